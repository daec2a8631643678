#include "optics/OpticsCsv.h"

#include "text/NumberText.h"

namespace taper {

std::string adiabaticityCsv(const AdiabaticityReport& report)
{
    std::string out = "index,z_um,radius_um,slope_mrad,angle_mrad,limit_mrad,ratio\n";
    out.reserve(out.size() + report.segments.size() * 100);  // about 100 characters a row
    for (const SegmentAdiabaticity& s : report.segments) {
        out += std::to_string(s.index);
        for (const double v : {s.z_um, s.radius_um, s.slope_mrad, s.angle_mrad, s.limit_mrad, s.ratio}) {
            out += ',';
            out += shortestNumber(v);
        }
        out += '\n';
    }
    return out;
}

std::string traceCsv(const std::vector<TransmissionTracePoint>& points)
{
    std::string out = "pass,extrusion_um,elongation_um,waist_radius_um,transmission,loss_db\n";
    for (const TransmissionTracePoint& p : points) {
        out += std::to_string(p.pass);
        for (const double v :
             {p.extrusion_um, p.elongation_um, p.waist_radius_um, p.transmission, p.loss_db}) {
            out += ',';
            out += shortestNumber(v);
        }
        out += '\n';
    }
    return out;
}

}  // namespace taper
