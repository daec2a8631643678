#include "cli/SameFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <utility>

namespace taper {

namespace {

// What a path names: a device and inode where it exists, otherwise its
// absolute path in a resolved folder.
struct FileIdentity {
    std::optional<std::pair<dev_t, ino_t>> node;
    QString absolute;

    bool operator==(const FileIdentity& o) const
    {
        return node ? node == o.node : !o.node && absolute == o.absolute;
    }
};

// path with its folder resolved (links, "..") where that folder exists.
QString inRealFolder(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.absoluteDir().canonicalPath();  // empty: no such folder
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : folder + QLatin1Char('/') + info.fileName();
}

// Where a path that does not exist would be created: each symbolic link
// in the final name followed (a dangling link creates its target), at
// most as many as the system itself follows, each from its real folder.
QString newFileTarget(const QString& path)
{
    constexpr int most_links = 40;  // Linux's own limit (ELOOP)
    QString at = inRealFolder(path);
    for (int hop = 0; hop < most_links; ++hop) {
        const QString target = QFileInfo(at).symLinkTarget();  // absolute, even when dangling
        if (target.isEmpty())
            break;
        at = inRealFolder(target);
    }
    return at;
}

FileIdentity identify(const QString& path)
{
    FileIdentity id;
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        id.node = std::pair{st.st_dev, st.st_ino};
        return id;
    }
    id.absolute = newFileTarget(path);
    return id;
}

}  // namespace

QString sameFileFault(const std::vector<NamedPath>& paths)
{
    std::vector<std::pair<const NamedPath*, FileIdentity>> named;
    for (const NamedPath& p : paths)
        if (!p.path.isEmpty() && p.path != QLatin1String("-"))
            named.emplace_back(&p, identify(p.path));
    for (std::size_t i = 0; i < named.size(); ++i)
        for (std::size_t j = i + 1; j < named.size(); ++j)
            if (named[i].first->path == named[j].first->path || named[i].second == named[j].second) {
                const NamedPath& a = *named[i].first;
                const NamedPath& b = *named[j].first;
                if (a.path == b.path)
                    return QStringLiteral("%1 and %2 name the same file '%3'")
                        .arg(a.option, b.option, a.path);
                return QStringLiteral("%1 '%2' and %3 '%4' name the same file")
                    .arg(a.option, a.path, b.option, b.path);
            }
    return {};
}

}  // namespace taper
