#pragma once

#include "optics/FiberOptics.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <cstddef>

namespace taper {

// One of an option's words and what it chooses.
template <class T>
struct OptionWord {
    const char* word;
    T value;
};

// --mode-model and --coupled-model.
inline constexpr OptionWord<ModeModel> modeModelWords[] = {
    {modeModelName(ModeModel::vector), ModeModel::vector},
    {modeModelName(ModeModel::scalar), ModeModel::scalar}};

// A word option (--engine fast|reference, --mode-model vector|scalar,
// --dispersion none|silica): leaves value alone when the option is not
// given; otherwise sets it and returns empty, or returns the one-line error
// "--NAME: 'TEXT' is not NOUN; allowed: WORD, WORD".
template <class T, std::size_t N>
QString readWordOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                       const char* noun, const OptionWord<T> (&words)[N], T& value)
{
    if (!parser.isSet(option))
        return {};
    const QString text = parser.value(option);
    QStringList allowed;
    for (const OptionWord<T>& w : words) {
        if (text == QLatin1String(w.word)) {
            value = w.value;
            return {};
        }
        allowed << QLatin1String(w.word);
    }
    return QStringLiteral("--%1: '%2' is not %3; allowed: %4")
        .arg(option.names().first(), text, QLatin1String(noun), allowed.join(QLatin1String(", ")));
}

}  // namespace taper
