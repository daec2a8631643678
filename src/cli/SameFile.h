#pragma once

#include <QString>

#include <vector>

namespace taper {

// A file an option names: an output, or an input such as --to.
struct NamedPath {
    QString option;  // "--profile"
    QString path;    // as given; empty or "-" (standard output): none
};

// The first two paths that name the same file, as "--a and --b name the
// same file 'x'", or empty. Files that exist are compared by device and
// inode, so a symbolic link, a hard link or another spelling of a path
// counts; new files by the path they would be created at, every link in
// the final name and the folder resolved.
QString sameFileFault(const std::vector<NamedPath>& paths);

}  // namespace taper
