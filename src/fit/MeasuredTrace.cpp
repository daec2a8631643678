/*
 * Reads a pull trace from CSV into elongation and transmission. Reader takes the text line by
 * line: the first line that is neither blank nor a comment fixes the Layout, and each later one is
 * checked and converted by it. Loss is converted as its row is read, while power stays raw until
 * the last row is in, because its reference level is a median over the start of the trace. Errors
 * carry the source name, and the line where one is to blame.
 */
#include "fit/MeasuredTrace.h"

#include "fit/TargetProfile.h"
#include "text/InputFile.h"
#include "text/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string_view>

namespace taper {

namespace {

// The set includes '\r' because std::getline leaves it at the end of lines from a CRLF file.
std::string_view trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Splits line at commas into out (reused between rows: a trace may hold
// millions of them).
void splitFields(std::string_view line, std::vector<std::string_view>& out)
{
    // clear() keeps the capacity, so later rows need no new allocation.
    out.clear();
    std::size_t start = 0;
    for (;;) {
        const auto comma = line.find(',', start);
        // Without a further comma, comma is npos and the length is huge; substr cuts it to the
        // rest of the line. A trailing comma yields an empty last field, so "1,2," has three.
        out.push_back(trimmed(line.substr(start, comma - start)));
        if (comma == std::string_view::npos)
            return;
        start = comma + 1;
    }
}

// Makes input text fit for a one-line message: at most 40 characters, with control and non-ASCII
// bytes shown as '?'.
std::string quoted(std::string_view s)
{
    std::string out;
    for (const char c : s.substr(0, 40))
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (s.size() > 40)
        out += "...";
    return "'" + out + "'";
}

// Which field of a row holds the axis and which the light.
struct Layout {
    std::size_t fields = 0;
    std::size_t axis = 0;
    std::size_t light = 0;
    bool time = false;
    MeasuredTrace::Light kind = MeasuredTrace::Light::transmission;
    std::string axisName, lightName;
};

// Good for one read(): the state builds up over the rows and the trace is moved out at the end. It
// holds references to the source name and options, which must outlive it.
class Reader {
public:
    Reader(const std::string& source, const MeasuredTraceOptions& o) : sourceName(source), options(o) { }

    MeasuredTrace read(std::istream& in);

private:
    MeasuredTraceError fail(std::size_t line, const std::string& what) const
    {
        return MeasuredTraceError(sourceName + ":" + std::to_string(line) + ": " + what);
    }

    void readHeader(std::string_view text, std::size_t line);
    void checkOptions(std::size_t line) const;
    double number(std::string_view field, const std::string& column, std::size_t line) const;
    void readRow(std::string_view text, std::size_t line);
    void normalise();

    const std::string& sourceName;
    const MeasuredTraceOptions& options;
    Layout layout;
    bool headerSeen = false;
    // Views into the line being read; they are invalid once read() fetches the next one.
    std::vector<std::string_view> fields;
    std::optional<double> start;  // of the pull, s (time axis)
    double lastAxis = 0;   // the axis as read, of the last row
    std::size_t rows = 0;  // read, with those before the pull
    // Runs parallel to the trace's vectors, so normalise() can name the line of a row long after
    // it was read.
    std::vector<std::size_t> lines;  // of the rows kept, for messages
    MeasuredTrace trace;
};

// Role 0 is the pull axis, role 1 the light; other columns are passed over but still count towards
// the number of fields. A second column for a role is refused, even a repeat of the same name.
void Reader::readHeader(std::string_view text, std::size_t line)
{
    splitFields(text, fields);
    layout.fields = fields.size();
    const std::pair<std::string_view, int> known[] = {
        {"elongation_um", 0}, {"time_s", 0}, {"power", 1}, {"transmission", 1}, {"loss_db", 1}};
    std::string found[2];
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (const auto& [name, role] : known) {
            if (fields[i] != name)
                continue;
            if (!found[role].empty())
                throw fail(line, "ambiguous header: both " + found[role] + " and " + std::string(name)
                                     + (role == 0 ? " give the pull axis" : " give the light"));
            found[role] = std::string(name);
            (role == 0 ? layout.axis : layout.light) = i;
        }
    if (found[0].empty())
        throw fail(line, "no column elongation_um or time_s for the pull axis in the header "
                             + quoted(text));
    if (found[1].empty())
        throw fail(line, "no column power, transmission or loss_db for the light in the header "
                             + quoted(text));
    layout.axisName = found[0];
    layout.lightName = found[1];
    layout.time = found[0] == "time_s";
    layout.kind = found[1] == "power"          ? MeasuredTrace::Light::power
                  : found[1] == "transmission" ? MeasuredTrace::Light::transmission
                                               : MeasuredTrace::Light::loss_db;
    trace.light = layout.kind;
    checkOptions(line);
}

// Runs as soon as the header is known, so options that don't suit the axis are reported before any
// row is parsed.
void Reader::checkOptions(std::size_t line) const
{
    if (layout.time && !options.pullSpeed_um_per_s)
        throw fail(line, "time_s: a time axis needs the pull speed (um/s) to give the elongation");
    if (!layout.time && options.pullSpeed_um_per_s)
        throw fail(line, "elongation_um: the pull speed and start time apply to a time_s axis only");
    if (!layout.time && options.start_s)
        throw fail(line, "elongation_um: the pull speed and start time apply to a time_s axis only");
    // An axis in elongation with a speed has been refused above, so a speed seen here belongs to a
    // time axis.
    if (options.pullSpeed_um_per_s
        && !(std::isfinite(*options.pullSpeed_um_per_s) && *options.pullSpeed_um_per_s > 0))
        throw MeasuredTraceError(sourceName + ": the pull speed "
                                 + shortestNumber(*options.pullSpeed_um_per_s)
                                 + " um/s is not a positive number");
    if (options.start_s && !std::isfinite(*options.start_s))
        throw MeasuredTraceError(sourceName + ": the start time " + shortestNumber(*options.start_s)
                                 + " s is not a finite number");
}

double Reader::number(std::string_view field, const std::string& column, std::size_t line) const
{
    double v = 0;
    const char* end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, v);
    // from_chars ignores the locale and stops at the first character that doesn't fit, so the ptr
    // test refuses "1.5V". A value too large for a double, such as 1e999, also ends here, through
    // ec.
    if (field.empty() || ec != std::errc() || ptr != end)
        throw fail(line, column + ": " + quoted(field) + " is not a number");
    // from_chars accepts "inf" and "nan", which would upset the comparisons and the median later.
    if (!std::isfinite(v))
        throw fail(line, column + ": " + quoted(field) + " is not a finite number");
    return v;
}

void Reader::readRow(std::string_view text, std::size_t line)
{
    splitFields(text, fields);
    if (fields.size() != layout.fields)
        throw fail(line, "expected " + std::to_string(layout.fields) + " fields as in the header, found "
                             + std::to_string(fields.size())
                             + (fields.size() > layout.fields ? " (numbers take a decimal point, not a comma)"
                                                               : ""));
    const double axis = number(fields[layout.axis], layout.axisName, line);
    const double light = number(fields[layout.light], layout.lightName, line);
    // Compares with the last row read, not the last kept, so the order also holds among rows
    // before the pull.
    if (rows > 0 && !(axis > lastAxis))
        throw fail(line, layout.axisName + ": " + quoted(fields[layout.axis])
                             + " does not increase (the row before has " + shortestNumber(lastAxis) + ")");
    if (layout.kind == MeasuredTrace::Light::power && !(light > 0))
        throw fail(line, "power: " + quoted(fields[layout.light]) + " is not positive");
    if (layout.kind == MeasuredTrace::Light::transmission && light < 0)
        throw fail(line, "transmission: " + quoted(fields[layout.light]) + " is negative");
    ++rows;
    lastAxis = axis;
    double elongation = axis;
    if (layout.time) {
        // Fixed once, at the first row: the given start time or else that row's own time.
        if (!start)
            start = options.start_s.value_or(axis);
        if (axis < *start)
            return;  // before the pull
        // With a start of 2 s and a speed of 100 um/s, the row at 5 s lies at 300 um.
        elongation = (axis - *start) * *options.pullSpeed_um_per_s;
    }
    // Tested after the rows before the pull have returned, so those don't use up the limit.
    if (trace.size() == maxMeasuredTraceRows)
        throw fail(line, "more than " + std::to_string(maxMeasuredTraceRows) + " rows");
    // A loss of 10 dB gives 0.1, and a negative loss gives more than 1. Power passes through
    // unscaled, to be divided in normalise().
    const double transmission =
        layout.kind == MeasuredTrace::Light::loss_db ? std::pow(10.0, -light / 10) : light;
    if (!std::isfinite(transmission))  // a gain of more than 3000 dB
        throw fail(line, "loss_db: " + quoted(fields[layout.light]) + " is no loss a fiber can have");
    trace.elongation_um.push_back(elongation);
    trace.transmission.push_back(transmission);
    lines.push_back(line);
}

// The power before the pull reads as transmission 1.
void Reader::normalise()
{
    if (layout.kind != MeasuredTrace::Light::power)
        return;
    const double first = trace.elongation_um.front();
    // One percent of the rows, rounded up: 250 rows give (250 + 99) / 100 = 3.
    const std::size_t byRows = std::max<std::size_t>(1, (trace.size() + 99) / 100);
    // Counts the rows up to and including first + powerLevelSpan_um. The elongations increase
    // strictly, as upper_bound needs, and the first row is itself in the span, so the count is at
    // least 1.
    const std::size_t byElongation = static_cast<std::size_t>(
        std::upper_bound(trace.elongation_um.begin(), trace.elongation_um.end(), first + powerLevelSpan_um)
        - trace.elongation_um.begin());
    // A copy, because nth_element reorders its range and the trace must keep its order. The larger
    // of the two counts is taken.
    std::vector<double> level(trace.transmission.begin(),
                              trace.transmission.begin()
                                  + static_cast<std::ptrdiff_t>(std::max(byRows, byElongation)));
    const auto middle = level.begin() + static_cast<std::ptrdiff_t>(level.size() / 2);
    std::nth_element(level.begin(), middle, level.end());
    double median = *middle;
    // With an even count, middle is the upper of the two central values, and the lower one is the
    // largest of those in front of it. For 3, 1, 4, 2 that is 3 and 2, so the median is 2.5.
    if (level.size() % 2 == 0)
        median = 0.5 * (median + *std::max_element(level.begin(), middle));
    trace.powerLevel = median;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const double power = trace.transmission[i];
        trace.transmission[i] = power / median;
        // Both powers are finite and positive, but the quotient can still overflow when the median
        // is tiny.
        if (!std::isfinite(trace.transmission[i]))
            throw fail(lines[i], "power: " + shortestNumber(power) + " over the level before the pull ("
                                     + shortestNumber(median) + ") is out of range");
    }
}

MeasuredTrace Reader::read(std::istream& in)
{
    std::string line;
    std::size_t lineNo = 0;
    while (std::getline(in, line)) {
        // Counts blank and comment lines too, so messages match the line numbers of the file.
        ++lineNo;
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#')
            continue;
        if (!headerSeen) {
            readHeader(text, lineNo);
            headerSeen = true;
        } else {
            readRow(text, lineNo);
        }
    }
    // getline ends the loop on a failed read just as at the end of the input; without this test a
    // truncated trace could pass as complete.
    if (in.bad())
        throw MeasuredTraceError(sourceName + ": read error");
    if (!headerSeen)
        throw fail(std::max<std::size_t>(lineNo, 1),
                   "no header naming the pull axis (elongation_um or time_s) and the light "
                   "(power, transmission or loss_db)");
    // Also guards normalise(), which reads the first row and takes a median.
    if (trace.size() < minMeasuredTraceRows)
        throw fail(lineNo, "only " + std::to_string(trace.size()) + " rows"
                               + (layout.time ? " from the start of the pull" : "") + "; a trace needs at least "
                               + std::to_string(minMeasuredTraceRows));
    normalise();
    // trace is a member, so a plain return would copy its vectors.
    return std::move(trace);
}

}  // namespace

MeasuredTrace parseMeasuredTrace(std::istream& in, const std::string& sourceName,
                                 const MeasuredTraceOptions& options)
{
    return Reader(sourceName, options).read(in);
}

MeasuredTrace parseMeasuredTrace(const std::string& text, const std::string& sourceName,
                                 const MeasuredTraceOptions& options)
{
    std::istringstream in(text);
    return parseMeasuredTrace(in, sourceName, options);
}

MeasuredTrace readMeasuredTrace(const std::string& path, const MeasuredTraceOptions& options)
{
    // Read whole first, as every input is: a folder, a silent FIFO or a file
    // too large is refused with the reason.
    std::string text;
    // Rethrown as MeasuredTraceError, so a caller meets an unreadable file and a bad row as the
    // same type.
    try {
        text = readInputFile(path, maxTableFileBytes, "a measured trace");
    } catch (const InputFileError& e) {
        throw MeasuredTraceError(e.what());
    }
    return parseMeasuredTrace(text, path, options);
}

}  // namespace taper
