// The lines of a text, as the tests compare them: split at line feeds, no
// empty line after a final one.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

inline std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace TestSupport
