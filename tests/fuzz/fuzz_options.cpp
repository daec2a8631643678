// libFuzzer target over taper-sim's option parser and sweep-range parser.
// The input is a command line, one argument per line; the whole input is
// also given to the sweep-range parser as one NAME=START:STOP:STEP. Any
// input must end in a parse or a one-line refusal: no crash, no undefined
// behaviour, no hang.
#include "cli/CommandLine.h"
#include "cli/Sweep.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace taper;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    // A refusal is one non-empty line, unless it quotes an input that holds
    // line breaks.
    const bool inputBreaks = text.find('\n') != std::string::npos;
    SweepAxis axis;
    std::string error;
    if (!parseSweepAxis(text, axis, error)
        && (error.empty() || (!inputBreaks && error.find('\n') != std::string::npos)))
        __builtin_trap();

    // The arguments hold no line break, so neither may a refusal.
    QStringList arguments{QStringLiteral("taper-sim")};
    arguments += QString::fromUtf8(text.data(), qsizetype(text.size())).split(QLatin1Char('\n'));
    const CliParse parse = parseCommandLine(arguments);
    if (parse.status == CliParse::Status::error
        && (parse.text.isEmpty() || parse.text.contains(QLatin1Char('\n'))))
        __builtin_trap();
    return 0;
}
