#include "cli/OutputFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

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

namespace {

// Opens a device, FIFO or stream for writing; -1 with errno set otherwise.
// Appending, without truncating: a file that standard output also holds
// keeps what is already there; devices and FIFOs have no end. Opened
// without blocking, since a FIFO would otherwise wait for its reader for
// ever: ENXIO (no reader yet) is tried again for outputReaderWait_s, and
// the writes then block as usual.
int openInPlace(const QString& path)
{
    using namespace std::chrono;
    const QByteArray native = QFile::encodeName(path);
    const auto giveUp = steady_clock::now() + seconds(outputReaderWait_s);
    int fd = -1;
    while ((fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK)) < 0
           && errno == ENXIO && steady_clock::now() < giveUp)
        std::this_thread::sleep_for(milliseconds(50));
    if (fd < 0)
        return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

}  // namespace

bool OutputFile::open()
{
    if (writesInPlace(name)) {
        const int fd = openInPlace(name);
        if (fd < 0)
            return report(errno == ENXIO ? QStringLiteral("no reader opened the FIFO within %1 s")
                                               .arg(outputReaderWait_s)
                                         : QString::fromLocal8Bit(std::strerror(errno)));
        auto direct = std::make_unique<QFile>(name);
        // Unbuffered: a write that fails (a reader gone: EPIPE) says why at once.
        if (!direct->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                          QFileDevice::AutoCloseHandle)) {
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
    errno = 0;
    if (file->write(data) != data.size()) {
        // A write cut short (a FIFO's reader gone) leaves Qt without an
        // error of its own; the system's says why.
        const int why = errno;
        return fail(why != 0 ? QString::fromLocal8Bit(std::strerror(why)) : file->errorString());
    }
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
