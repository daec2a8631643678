/*
 * Reads a taper's measured profile from CSV or arrays and turns it into either drawn segments or a
 * whole taper with z increasing. The header picks the path: the five-column form goes to
 * drawnHalf, the two-column form to measuredTaperOf, which also serves arrays. Both apply the same
 * Checks, and a TaperPointPlaces supplies the wording of the place, so one set of rules reports
 * file lines or point numbers.
 */
#include "fit/MeasuredTaper.h"

#include "fit/TargetProfile.h"
#include "text/NumberText.h"

#include <cmath>
#include <sstream>

namespace taper {

namespace {

// The columns of the drawn form (index,z_um,radius_um,length_um,temperature_k).
enum Column { drawnZ = 1, drawnRadius = 2, drawnLength = 3, drawnTemperature = 4 };
constexpr std::size_t drawnHeader = 0;  // the first header offered

// The rules of a taper's points, for a file (places are "name:LINE") and
// for arrays (places are "name: point I") alike.
class Checks {
public:
    // Keeps a reference to places, which must outlive this object; r0 is copied.
    Checks(const TaperPointPlaces& places, double r0) : places_(places), r0_(r0) {}

    TargetProfileError fail(std::size_t i, const std::string& what) const
    {
        return TargetProfileError(places_.where(i) + ": " + what);
    }

    // Point i: z beyond the point before, a radius the fiber can have.
    void point(std::span<const double> z, std::span<const double> radius, std::size_t i) const
    {
        // Written as a negated comparison so that a NaN in either z fails too.
        if (i > 0 && !(z[i] > z[i - 1]))
            throw fail(i, "z " + shortestNumber(z[i]) + " um does not increase (" + places_.name(i - 1)
                              + ": " + shortestNumber(z[i - 1]) + " um)");
        // The target's rules: no radius far above r0, no z beyond any taper.
        if (const TargetPointFault fault = targetPointFault(z[i], radius[i], r0_); !fault.what.empty())
            throw fail(i, fault.what);
        // Comes after the target's own rules, so their message wins when both apply; a NaN radius
        // would also fail here.
        if (!(radius[i] > 0))
            throw fail(i, "radius " + shortestNumber(radius[i]) + " um is not positive");
    }

    bool atR0(double radius) const { return std::fabs(radius - r0_) <= targetRadiusTolerance * r0_; }

    // An end of the taper: at the untapered radius, within the tolerance.
    void end(double radius, std::size_t i, const char* which) const
    {
        if (atR0(radius))
            return;
        const double off = radius - r0_;
        throw fail(i, std::string("the profile ") + which + " at radius " + shortestNumber(radius) + " um, "
                          + significantNumber(std::fabs(off), 4) + " um ("
                          + significantNumber(100 * std::fabs(off) / r0_, 3) + " %) "
                          + (off < 0 ? "below" : "above") + " the fiber radius r0 = " + shortestNumber(r0_)
                          + " um; a taper's ends lie within "
                          + shortestNumber(100 * targetRadiusTolerance) + " % of it");
    }

    // last is the index handed to where() for the message, since there may be no point to blame.
    void count(std::size_t points, std::size_t last) const
    {
        if (points < 2)
            throw fail(last, "only " + std::to_string(points) + " points; a taper needs at least 2");
    }

private:
    const TaperPointPlaces& places_;
    double r0_;
};

// The file's places: each point by its line.
class FileLines final : public TaperPointPlaces {
public:
    FileLines(const std::string& sourceName, const CsvTable& t) : TaperPointPlaces(sourceName), t_(t) {}
    std::string where(std::size_t i) const override
    {
        // An index past the last row gives the last line read, which is how a file with too few
        // rows is reported. name() has no such fallback and needs an existing row.
        return source + ":" + std::to_string(i < t_.rows.size() ? t_.rows[i].line : t_.linesRead);
    }
    std::string name(std::size_t i) const override { return "line " + std::to_string(t_.rows[i].line); }

private:
    const CsvTable& t_;
};

std::vector<double> column(const CsvTable& t, std::size_t c)
{
    std::vector<double> out;
    out.reserve(t.rows.size());
    for (const CsvTable::Row& row : t.rows)
        out.push_back(row.value[c]);
    return out;
}

// Needs at least one row, which the caller's count check ensures. z is checked for order but not
// stored: the segments carry radius, length and temperature. Only the outer end is held to r0, as
// the last row is the thin side of a half profile.
MeasuredTaper drawnHalf(const CsvTable& t, const Checks& checks)
{
    const std::vector<double> z = column(t, drawnZ), radius = column(t, drawnRadius);
    MeasuredTaper out;
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        checks.point(z, radius, i);
        const double length = t.rows[i].value[drawnLength];
        if (!(length > 0))
            throw checks.fail(i, "length " + shortestNumber(length) + " um is not positive");
        out.halfProfile.push_back({radius[i], length, t.rows[i].value[drawnTemperature]});
    }
    checks.end(radius.front(), 0, "starts");  // the outer end
    return out;
}

}  // namespace

std::string TaperPointPlaces::where(std::size_t i) const
{
    return source + ": point " + std::to_string(i);
}

std::string TaperPointPlaces::name(std::size_t i) const
{
    return "point " + std::to_string(i);
}

MeasuredTaper measuredTaperOf(std::span<const double> z_um, std::span<const double> radius_um,
                              double r0_um, const TaperPointPlaces& places)
{
    const Checks checks(places, r0_um);
    // Must precede the point checks, which index both spans by the size of z.
    if (z_um.size() != radius_um.size())
        throw TargetProfileError(places.source + ": " + std::to_string(z_um.size()) + " z and "
                                 + std::to_string(radius_um.size()) + " radii");
    checks.count(z_um.size(), z_um.empty() ? 0 : z_um.size() - 1);
    for (std::size_t i = 0; i < z_um.size(); ++i)
        checks.point(z_um, radius_um, i);
    // A negative first z cannot belong to a half profile from the centre, so it counts as whole
    // even when the radius is thin, and the end check below then rejects it.
    const bool whole = checks.atR0(radius_um.front()) || z_um.front() < 0;
    if (whole)
        checks.end(radius_um.front(), 0, "starts");
    checks.end(radius_um.back(), z_um.size() - 1, "ends");
    MeasuredTaper out;
    // Walks backwards so that the negated z still increase: z = 0, 10, 20 gives -20, -10 here, and
    // the append below makes -20, -10, 0, 10, 20. A half profile starting at z = 5 gets no point
    // at 0, just -5 and 5.
    if (!whole)  // the mirror image first; a point at z = 0 once
        for (std::size_t i = z_um.size(); i-- > 0;)
            if (z_um[i] > 0) {
                out.z_um.push_back(-z_um[i]);
                out.radius_um.push_back(radius_um[i]);
            }
    out.z_um.insert(out.z_um.end(), z_um.begin(), z_um.end());
    out.radius_um.insert(out.radius_um.end(), radius_um.begin(), radius_um.end());
    return out;
}

MeasuredTaper parseMeasuredTaper(std::istream& in, const std::string& sourceName, double r0_um)
{
    const CsvTable t = readCsvTable(
        in, sourceName,
        {{"index", "z_um", "radius_um", "length_um", "temperature_k"}, {"z_um", "radius_um"}});
    const FileLines lines(sourceName, t);
    const Checks checks(lines, r0_um);
    // Done before the branch, because both forms go on to read the first row's radius.
    checks.count(t.rows.size(), t.rows.size());  // past the last row: the file's last line
    if (t.header == drawnHeader)
        return drawnHalf(t, checks);
    return measuredTaperOf(column(t, 0), column(t, 1), r0_um, lines);
}

MeasuredTaper parseMeasuredTaper(const std::string& text, const std::string& sourceName, double r0_um)
{
    std::istringstream in(text);
    return parseMeasuredTaper(in, sourceName, r0_um);
}

MeasuredTaper readMeasuredTaper(const std::string& path, double r0_um)
{
    std::istringstream in(readTableFile(path, "a taper profile"));
    return parseMeasuredTaper(in, path, r0_um);
}

}  // namespace taper
