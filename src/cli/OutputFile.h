#pragma once

#include <QFileDevice>
#include <QString>

#include <memory>
#include <string>

namespace taper {

// How taper-sim's outputs leave the process: messages on stderr, text on
// stdout, and files written whole or not at all.

// "taper-sim: message" on standard error.
void printError(const std::string& message);

// s in the local 8-bit encoding, for messages.
std::string local(const QString& s);

// False when not all of text reached standard output.
bool writeStdout(const std::string& text);

// Flushes standard output: true, or false with a message.
bool flushStdout();

// Whether path names something an output is written into as it is rather
// than replaced: a device, a FIFO, a socket, or a name for one of the
// process's own streams (/dev/stdout, /proc/self/fd/N). Anything else (a
// regular file, a symbolic link to one, a new name) is replaced whole.
bool writesInPlace(const QString& path);

// Seconds an output FIFO may wait for its reader when it is opened.
inline constexpr int outputReaderWait_s = 10;

// An output file, opened before anything runs, so that a wrong directory is
// reported at once. A regular file (or a new one) is written to a temporary
// file beside it and renamed over it only when complete, so a failed run
// leaves it as it was; a device or FIFO is written directly, never replaced
// (renaming over /dev/null would make it a regular file). A FIFO that has
// no reader for outputReaderWait_s is refused instead of waited on for ever.
class OutputFile {
public:
    OutputFile(const QString& path, std::string what) : name(path), kind(std::move(what)) { }

    bool open();
    const QString& path() const { return name; }
    QIODevice& device() { return *file; }
    // Puts the file in place (or flushes the device).
    bool commit();

    // Writes text and puts the file in place; false, with a message, when
    // that fails (a regular file is then left as it was).
    bool writeAll(const std::string& text);
    bool writeAll(const QByteArray& data);

    // Drops what was written to a regular file; reports why, returns false.
    bool fail(const QString& why);

private:
    bool report(const QString& why);

    QString name;
    std::string kind;  // "profile", "outline", ...
    std::unique_ptr<QFileDevice> file;
};

}  // namespace taper
