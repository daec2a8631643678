#include "text/Version.h"

namespace taper {

std::string_view programVersion()
{
    return TAPER_VERSION;  // the project's version, defined for this file only
}

std::string versionLine(std::string_view program)
{
    std::string line(program);
    line += ' ';
    line += programVersion();
    line += '\n';
    return line;
}

}  // namespace taper
