#pragma once

#include <string>
#include <string_view>

namespace taper {

// The release of the programs and the module, as the build names it ("1.0").
std::string_view programVersion();

// "taper-sim 1.0\n": what --version prints for program.
std::string versionLine(std::string_view program);

}  // namespace taper
