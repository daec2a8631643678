#pragma once

#include <cstddef>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace taper {

// A measured or designed half-profile: radius against distance from the
// taper's centre. Points are sorted by z, z >= 0 (a negative z read from a
// file is mirrored: the taper is symmetric).
struct TargetProfile {
    std::vector<double> z_um;
    std::vector<double> radius_um;
    // Points whose radius is above the fiber's r0: a gauge's noise on the
    // untapered fiber, kept as measured (the fit weighs them like any other).
    std::size_t aboveR0 = 0;

    std::size_t size() const { return z_um.size(); }
};

// A file that cannot be used as a target; what() is one line naming the
// source and, where there is one, the line: "target.csv:7: bad number 'x'".
class TargetProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A measured radius may lie this fraction above r0: the untapered fiber
// measured with a gauge's noise and calibration (63.05 um at r0 = 63), or a
// fiber a little thicker than its nominal r0. Farther above, the point is
// not of this fiber.
inline constexpr double targetRadiusTolerance = 0.02;

// The largest radius a target may hold for a fiber of radius r0_um.
inline double largestTargetRadius(double r0_um)
{
    return r0_um * (1 + targetRadiusTolerance);
}

// Whether a radius counts as above r0. A part in 10^9 above r0 is still the
// fiber itself: the simulation's untouched segments come out a few ulp
// above r0, and no measurement resolves less.
inline bool isAboveR0(double radius_um, double r0_um)
{
    return radius_um > r0_um * (1 + 1e-9);
}

// Why a finite point (z, radius) cannot be a point of a taper drawn from a
// fiber of radius r0_um (what, and the column it is about), or an empty
// what when it can: a negative radius, a radius more than
// targetRadiusTolerance above r0, or |z| beyond the longest half taper any
// parameters can draw. One rule for files and arrays alike.
struct TargetPointFault {
    enum class Column { z, radius } column = Column::radius;
    std::string what;
};
TargetPointFault targetPointFault(double z_um, double radius_um, double r0_um);

// One data row of a two-column CSV file: its line number (1-based), values
// and their text quoted for messages.
struct CsvRow {
    std::size_t line;
    double value[2];
    std::string text[2];
};

// A CSV table of numbers: which of the headers offered it has, and its
// data rows (each with its 1-based line number, its values and their text
// quoted for messages).
struct CsvTable {
    std::size_t header = 0;  // index into the headers offered
    struct Row {
        std::size_t line;
        std::vector<double> value;
        std::vector<std::string> text;
    };
    std::vector<Row> rows;
    std::size_t linesRead = 0;
};

// Reads CSV text whose header is one of headers (each a list of column
// names; blank lines and lines starting with '#' skipped anywhere, a UTF-8
// byte-order mark before the first line too), every value a finite number
// in the C locale's form, as many on each row as the header names. Throws
// TargetProfileError as "source:line: what".
CsvTable readCsvTable(std::istream& in, const std::string& sourceName,
                      const std::vector<std::vector<std::string_view>>& headers);

// Reads CSV text with the header "column0,column1" (blank lines and lines
// starting with '#' skipped anywhere, a UTF-8 byte-order mark before the
// first line too), every value a finite number in the C
// locale's form. Throws TargetProfileError as "source:line: what". linesRead,
// when given, receives the number of lines read.
std::vector<CsvRow> readTwoColumnCsv(std::istream& in, const std::string& sourceName,
                                     std::string_view column0, std::string_view column1,
                                     std::size_t* linesRead = nullptr);

// Reads CSV text with the header "z_um,radius_um" (each column by its name;
// blank lines and lines starting with '#' are skipped anywhere), at least 3
// points, every value finite, every point one that targetPointFault takes.
// sourceName names the text in messages.
TargetProfile parseTargetProfile(std::istream& in, const std::string& sourceName, double r0_um);
TargetProfile parseTargetProfile(const std::string& text, const std::string& sourceName, double r0_um);

// A table file (a target profile, a heat program of up to ten million
// rows) above this size is refused before it is read.
inline constexpr std::size_t maxTableFileBytes = std::size_t{1000} * 1000 * 1000;

// The bytes of a table file; a folder, a file above maxTableFileBytes or a
// FIFO without a writer throws TargetProfileError naming the path ("what"
// names the table: "a target profile").
std::string readTableFile(const std::string& path, const std::string& what);

// The same from a file.
TargetProfile readTargetProfile(const std::string& path, double r0_um);

}  // namespace taper
