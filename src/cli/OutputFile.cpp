#include "cli/OutputFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

bool flushStdout()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        printError("cannot write to standard output");
        return false;
    }
    return true;
}

bool writesInPlace(const QString& path)
{
    // The process's own streams: /dev/stdout is a link into /proc/self/fd,
    // whose entries name whatever the descriptor holds (a pipe, a terminal,
    // a file a shell opened); replacing them helps no one.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute.startsWith(QLatin1String("/dev/")) || absolute.startsWith(QLatin1String("/proc/")))
        return true;
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;  // a new file (or one that cannot be reached: open says why)
    return !S_ISREG(st.st_mode);
}

bool OutputFile::open()
{
    if (writesInPlace(name)) {
        // Appending, without truncating: a file that standard output also
        // holds keeps what is already there; devices and FIFOs have no end.
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return report(QString::fromLocal8Bit(std::strerror(errno)));
        auto direct = std::make_unique<QFile>(name);
        if (!direct->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return report(direct->errorString());
        }
        file = std::move(direct);
        return true;
    }
    file = std::make_unique<QSaveFile>(name);
    return file->open(QIODevice::WriteOnly) || report(file->errorString());
}

bool OutputFile::commit()
{
    if (auto* save = dynamic_cast<QSaveFile*>(file.get()))
        return save->commit() || report(save->errorString());
    const bool flushed = file->flush();
    const QString why = file->errorString();
    file->close();
    return flushed || report(why);
}

bool OutputFile::writeAll(const QByteArray& data)
{
    if (file->write(data) != data.size())
        return fail(file->errorString());
    return commit();
}

bool OutputFile::writeAll(const std::string& text)
{
    return writeAll(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
}

bool OutputFile::fail(const QString& why)
{
    if (auto* save = dynamic_cast<QSaveFile*>(file.get()))
        save->cancelWriting();
    return report(why);
}

bool OutputFile::report(const QString& why)
{
    printError("cannot write the " + kind + " to '" + local(name) + "': " + local(why));
    return false;
}

}  // namespace taper
