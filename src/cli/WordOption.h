#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include "text/Words.h"

#include <cstddef>

namespace taper {

// One of an option's words and what it chooses.
template <class T>
using OptionWord = Word<T>;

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
