#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace taper {

// The whole of an input file (a parameters file, a heat program, a target
// profile), read so that no input can hang or swamp a reader: a folder is
// named as one, a file above the reader's size limit is refused before it
// is read, and a FIFO, socket or device that sends nothing for
// inputSilence_s is given up on (a FIFO without a writer never ends
// otherwise). Pipes that deliver, such as a shell's <(...), read as files.

// Seconds an input may stay silent before it is given up on.
inline constexpr int inputSilence_s = 10;

// Why an input cannot be read; what() is one line starting with the path:
// "run.json: is a folder, not a file".
class InputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of the file at path; "what" names its kind in messages ("a
// parameters file"). Throws InputFileError.
std::string readInputFile(const std::string& path, std::size_t maxBytes, const std::string& what);

// "1 MB", "1 GB": a size limit as messages state it.
std::string byteSizeText(std::size_t bytes);

}  // namespace taper
