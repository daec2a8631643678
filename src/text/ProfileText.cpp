#include "text/ProfileText.h"

#include "text/NumberText.h"

namespace taper {

std::string profileCsv(const std::vector<Segment>& profile)
{
    std::string out = "index,z_um,radius_um,length_um,temperature_k\n";
    out.reserve(out.size() + profile.size() * 80);  // about 80 characters a row
    double z = 0;
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const Segment& s = profile[i];
        out += std::to_string(i);
        out += ',';
        out += shortestNumber(z);
        out += ',';
        out += shortestNumber(s.radius);
        out += ',';
        out += shortestNumber(s.length);
        out += ',';
        out += shortestNumber(s.temperature);
        out += '\n';
        z += s.length;
    }
    return out;
}

}  // namespace taper
