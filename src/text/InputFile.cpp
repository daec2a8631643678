#include "text/InputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace taper {

namespace {

// Closes the descriptor however the read ends.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

[[noreturn]] void fault(const std::string& path, const std::string& why)
{
    throw InputFileError(path + ": " + why);
}

std::string tooLarge(const std::string& what, std::size_t maxBytes)
{
    return "larger than " + byteSizeText(maxBytes) + ", more than " + what + " ever holds";
}

}  // namespace

std::string byteSizeText(std::size_t bytes)
{
    constexpr std::size_t mb = 1000 * 1000;
    if (bytes >= 1000 * mb && bytes % (1000 * mb) == 0)
        return std::to_string(bytes / (1000 * mb)) + " GB";
    if (bytes >= mb && bytes % mb == 0)
        return std::to_string(bytes / mb) + " MB";
    return std::to_string(bytes) + " bytes";
}

std::string readInputFile(const std::string& path, std::size_t maxBytes, const std::string& what)
{
    // Non-blocking, so that opening a FIFO without a writer returns at once;
    // the silence is then timed by poll.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        fault(path, "cannot read the file");
    struct stat st { };
    if (::fstat(file.fd, &st) != 0)
        fault(path, "cannot read the file");
    if (S_ISDIR(st.st_mode))
        fault(path, "is a folder, not " + what);
    const bool regular = S_ISREG(st.st_mode);
    if (regular && static_cast<unsigned long long>(st.st_size) > maxBytes)
        fault(path, tooLarge(what, maxBytes));

    std::string text;
    char buffer[65536];
    for (;;) {
        if (!regular) {
            pollfd p{file.fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, inputSilence_s * 1000);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                fault(path, "nothing came in " + std::to_string(inputSilence_s)
                                + " s (a FIFO needs a writer)");
        }
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n == 0)
            return text;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            fault(path, errno == EISDIR ? "is a folder, not " + what : "cannot read the file");
        }
        // A file that grows while it is read, or a device without an end.
        if (text.size() + static_cast<std::size_t>(n) > maxBytes)
            fault(path, tooLarge(what, maxBytes));
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace taper
