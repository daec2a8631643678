#pragma once

#include <QCommandLineParser>
#include <QString>

namespace taper {

// The one table of options that do not go together, checked after every
// value has been read and before anything runs. Empty, or the one-line
// refusal of the first conflict in the table's order.
QString conflictFault(const QCommandLineParser& parser);

}  // namespace taper
