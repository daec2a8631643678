#pragma once

#include <QSaveFile>
#include <QString>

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

// Flushes standard output: exit_ok, or exit_output_failed with a message.
int finishStdout();

// An output file, written as a whole or not at all: opened before anything
// runs, so that a wrong directory is reported at once, and put in place
// only when complete.
class OutputFile {
public:
    OutputFile(const QString& path, const char* what) : file(path), kind(what) { }

    bool open() { return file.open(QIODevice::WriteOnly) || report(file.errorString()); }
    QIODevice& device() { return file; }
    bool commit() { return file.commit() || report(file.errorString()); }

    // Writes text and puts the file in place; false, with a message, when
    // that fails (the file is then left as it was).
    bool writeAll(const std::string& text);

    // Drops what was written; the file is left as it was.
    bool fail(const QString& why)
    {
        file.cancelWriting();
        return report(why);
    }

private:
    bool report(const QString& why);

    QSaveFile file;
    const char* kind;  // "profile", "outline"
};

} // namespace taper
