#include "fit/TargetProfile.h"

#include "sim/FiberLayout.h"
#include "text/InputFile.h"
#include "text/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <sstream>
#include <string_view>

namespace taper {

namespace {

constexpr std::size_t minimumPoints = 3;

std::string_view trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const auto comma = line.find(',', start);
        out.push_back(trimmed(line.substr(start, comma - start)));
        if (comma == std::string_view::npos)
            return out;
        start = comma + 1;
    }
}

// Keeps the text of a bad field short and printable in a one-line message.
std::string quoted(std::string_view s)
{
    std::string out;
    for (const char c : s.substr(0, 40))
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (s.size() > 40)
        out += "...";
    return "'" + out + "'";
}

// "2 %": the tolerance as the messages state it.
const std::string tolerancePercent = shortestNumber(targetRadiusTolerance * 100) + " %";

}  // namespace

TargetPointFault targetPointFault(double z_um, double radius_um, double r0_um)
{
    using Column = TargetPointFault::Column;
    if (radius_um < 0)
        return {Column::radius, "negative radius " + shortestNumber(radius_um)};
    if (radius_um > largestTargetRadius(r0_um))
        return {Column::radius, "radius " + shortestNumber(radius_um) + " um is more than "
                                    + tolerancePercent
                                    + " above the fiber radius r0 = " + shortestNumber(r0_um) + " um"};
    constexpr double longest = longestHalfLength_um();
    if (std::fabs(z_um) > longest)
        return {Column::z,
                "z " + shortestNumber(z_um)
                    + " um is farther from the taper centre than any taper reaches ("
                    + shortestNumber(std::ceil(longest))
                    + " um: the half fiber laid out at the largest L0 and x0 with the fewest segments, "
                      "drawn by x0 / 2 in the fewest steps)"};
    return {};
}

namespace {

std::string headerText(const std::vector<std::string_view>& columns)
{
    std::string out;
    for (const std::string_view c : columns) {
        if (!out.empty())
            out += ',';
        out.append(c);
    }
    return out;
}

}  // namespace

CsvTable readCsvTable(std::istream& in, const std::string& sourceName,
                      const std::vector<std::vector<std::string_view>>& headers)
{
    auto fail = [&sourceName](std::size_t lineNo, const std::string& what) {
        return TargetProfileError(sourceName + ":" + std::to_string(lineNo) + ": " + what);
    };
    std::string expected;
    for (std::size_t h = 0; h < headers.size(); ++h) {
        expected += h == 0 ? "'" : h + 1 == headers.size() ? " or '" : ", '";
        expected += headerText(headers[h]);
        expected += '\'';
    }
    CsvTable table;
    bool headerSeen = false;
    std::size_t lineNo = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++lineNo;
        std::string_view text = trimmed(line);
        // A byte-order mark, which some spreadsheets write, is no text.
        if (lineNo == 1 && text.substr(0, 3) == "\xEF\xBB\xBF")
            text = trimmed(text.substr(3));
        if (text.empty() || text.front() == '#')
            continue;
        const std::vector<std::string_view> f = fields(text);
        if (!headerSeen) {
            // Every column by its name: a file of diameters (z_um,diameter_um)
            // is no profile of radii.
            const auto match = std::find_if(headers.begin(), headers.end(),
                                            [&f](const auto& h) { return f == h; });
            if (match == headers.end())
                throw fail(lineNo, "expected the header " + expected + ", found " + quoted(text));
            table.header = static_cast<std::size_t>(match - headers.begin());
            headerSeen = true;
            continue;
        }
        const std::vector<std::string_view>& columns = headers[table.header];
        if (f.size() != columns.size())
            throw fail(lineNo, "expected " + std::to_string(columns.size()) + " columns ("
                                   + headerText(columns) + "), found " + std::to_string(f.size()));
        CsvTable::Row row{lineNo, std::vector<double>(f.size()), std::vector<std::string>(f.size())};
        for (std::size_t c = 0; c < f.size(); ++c) {
            const char* end = f[c].data() + f[c].size();
            const auto [ptr, ec] = std::from_chars(f[c].data(), end, row.value[c]);
            // from_chars leaves out-of-range text unconverted; it is no usable
            // number either way.
            if (f[c].empty() || ec != std::errc() || ptr != end)
                throw fail(lineNo, "bad number " + quoted(f[c]));
            if (!std::isfinite(row.value[c]))
                throw fail(lineNo, "value " + quoted(f[c]) + " is not finite");
            row.text[c] = quoted(f[c]);
        }
        table.rows.push_back(std::move(row));
    }
    if (in.bad())
        throw TargetProfileError(sourceName + ": read error");
    if (!headerSeen)  // an empty file or comments only: name its first line
        throw fail(lineNo > 0 ? lineNo : 1, "no header " + expected);
    table.linesRead = lineNo;
    return table;
}

std::vector<CsvRow> readTwoColumnCsv(std::istream& in, const std::string& sourceName,
                                     std::string_view column0, std::string_view column1,
                                     std::size_t* linesRead)
{
    CsvTable table = readCsvTable(in, sourceName, {{column0, column1}});
    std::vector<CsvRow> rows;
    rows.reserve(table.rows.size());
    for (CsvTable::Row& r : table.rows)
        rows.push_back({r.line, {r.value[0], r.value[1]}, {std::move(r.text[0]), std::move(r.text[1])}});
    if (linesRead)
        *linesRead = table.linesRead;
    return rows;
}

TargetProfile parseTargetProfile(std::istream& in, const std::string& sourceName, double r0_um)
{
    auto fail = [&sourceName](std::size_t lineNo, const std::string& what) {
        return TargetProfileError(sourceName + ":" + std::to_string(lineNo) + ": " + what);
    };
    std::size_t linesRead = 0;
    const std::vector<CsvRow> rows = readTwoColumnCsv(in, sourceName, "z_um", "radius_um", &linesRead);
    TargetProfile points;
    for (const CsvRow& row : rows) {
        const double z = row.value[0], radius = row.value[1];
        if (const TargetPointFault fault = targetPointFault(z, radius, r0_um); !fault.what.empty())
            throw fail(row.line, fault.what);
        points.aboveR0 += isAboveR0(radius, r0_um) ? 1 : 0;
        points.z_um.push_back(std::fabs(z));
        points.radius_um.push_back(radius);
    }
    if (points.size() < minimumPoints)
        throw fail(linesRead, "only " + std::to_string(points.size())
                                  + " points; a target profile needs at least 3");

    // Sorted by z; equal z keep their file order (a stable sort), so the
    // mirrored half of a symmetric file interleaves deterministically.
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&points](std::size_t a, std::size_t b) {
        return points.z_um[a] < points.z_um[b];
    });
    TargetProfile sorted;
    sorted.aboveR0 = points.aboveR0;
    for (const std::size_t i : order) {
        sorted.z_um.push_back(points.z_um[i]);
        sorted.radius_um.push_back(points.radius_um[i]);
    }
    return sorted;
}

TargetProfile parseTargetProfile(const std::string& text, const std::string& sourceName, double r0_um)
{
    std::istringstream in(text);
    return parseTargetProfile(in, sourceName, r0_um);
}

std::string readTableFile(const std::string& path, const std::string& what)
{
    try {
        return readInputFile(path, maxTableFileBytes, what);
    } catch (const InputFileError& e) {
        throw TargetProfileError(e.what());
    }
}

TargetProfile readTargetProfile(const std::string& path, double r0_um)
{
    std::istringstream in(readTableFile(path, "a target profile"));
    return parseTargetProfile(in, path, r0_um);
}

}  // namespace taper
