// A file that a record store appends its lines to, each flushed at once so
// that a crash of the host loses nothing that was recorded.
#pragma once

#include <fstream>
#include <string>

namespace ProducerCommon {

class AppendFile {
public:
    // Empty path: no file. Naming the open file again keeps it open.
    void open(const std::string& path) {
        if (path == path_ && (path.empty() || file_.is_open())) return;
        if (file_.is_open()) file_.close();
        path_ = path;
        if (!path.empty()) file_.open(path, std::ios::app);
    }
    bool isOpen() const { return file_.is_open(); }
    void writeLine(const std::string& line) { file_ << line << '\n' << std::flush; }

private:
    std::string path_;
    std::ofstream file_;
};

}  // namespace ProducerCommon
