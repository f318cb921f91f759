#include "arvcti/Trace.h"

namespace ArvCti {

Traces& traces() {
    static Traces instance;
    return instance;
}

void Traces::setFile(const std::string& path) {
    store_.setFile(path);
    std::lock_guard<std::mutex> guard(mutex_);
    file_.open(path);
    enabled_ = !path.empty();
}

int32_t Traces::grabberTrace(char level, uint64_t formatId, const char* text, const void* data) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Without a file nothing is kept; a text registration still gets a
        // reference of its own.
        if (!enabled_) return formatId == 0 ? ++unrecordedTexts_ : 0;
    }
    return store_.receive(level, formatId, text, data);
}

void Traces::text(char level, const char* text) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (enabled_ && file_.isOpen() && text != nullptr) file_.writeLine(std::string(1, level) + " " + text);
}

}  // namespace ArvCti
