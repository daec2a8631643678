#include "cli/OutputFile.h"

#include "cli/TaperSimCommand.h"

#include <cstdio>

namespace taper {

void printError(const std::string& message)
{
    std::fputs(("taper-sim: " + message + "\n").c_str(), stderr);
}

std::string local(const QString& s)
{
    return s.toLocal8Bit().toStdString();
}

bool writeStdout(const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

int finishStdout()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        printError("cannot write to standard output");
        return exit_output_failed;
    }
    return exit_ok;
}

bool OutputFile::writeAll(const std::string& text)
{
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        return fail(file.errorString());
    return commit();
}

bool OutputFile::report(const QString& why)
{
    printError(std::string("cannot write the ") + kind + " to '" + local(file.fileName())
               + "': " + local(why));
    return false;
}

} // namespace taper
