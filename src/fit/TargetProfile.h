#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace taper {

// A measured or designed half-profile: radius against distance from the
// taper's centre. Points are sorted by z, z >= 0 (a negative z read from a
// file is mirrored: the taper is symmetric).
struct TargetProfile {
    std::vector<double> z_um;
    std::vector<double> radius_um;

    std::size_t size() const { return z_um.size(); }
};

// A file that cannot be used as a target; what() is one line naming the
// source and, where there is one, the line: "target.csv:7: bad number 'x'".
class TargetProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest radius a target may hold for a fiber of radius r0_um. A part in
// 10^9 above r0 is still the fiber itself: the simulation's untouched
// segments come out a few ulp above r0, and no measurement resolves less.
inline double largestTargetRadius(double r0_um)
{
    return r0_um * (1 + 1e-9);
}

// Reads CSV text with the header "z_um,radius_um" (blank lines and lines
// starting with '#' are skipped anywhere), at least 3 points, every value
// finite, radii from 0 to largestTargetRadius(r0_um). sourceName names the text in messages.
TargetProfile parseTargetProfile(std::istream& in, const std::string& sourceName, double r0_um);
TargetProfile parseTargetProfile(const std::string& text, const std::string& sourceName, double r0_um);

// The same from a file.
TargetProfile readTargetProfile(const std::string& path, double r0_um);

} // namespace taper
