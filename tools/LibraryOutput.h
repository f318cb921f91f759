// Catches what the library prints on the standard output during one call:
// the message of a failure, which the tool then prints itself, with the
// meaning of a GenApi code added. The library prints through the C
// run-time's stdout, which it shares with the tool.
#pragma once

#include <cstdio>
#include <string>

namespace GrabTool {

class LibraryOutput {
public:
    // Without a temporary file for it (or a standard output to redirect),
    // nothing is caught and the library prints as it would.
    LibraryOutput();
    ~LibraryOutput();
    LibraryOutput(const LibraryOutput&) = delete;
    LibraryOutput& operator=(const LibraryOutput&) = delete;

    // Points the standard output at the file until end(), which returns
    // what was printed meanwhile.
    void begin();
    std::string end();

private:
    std::FILE* file_ = nullptr;
    int savedOutput_ = -1;
};

}  // namespace GrabTool
