// Where GrabberTrace and the trace functions go: the trace store renders
// the library's messages; with ARVCTI_TRACE_FILE set, every message and
// trace text is appended to that file as it arrives.
#pragma once

#include <mutex>
#include <string>

#include "producer-common/AppendFile.h"
#include "producer-common/TraceStore.h"

namespace ArvCti {

class Traces {
public:
    void setFile(const std::string& path);
    int32_t grabberTrace(char level, uint64_t formatId, const char* text, const void* data);
    void text(char level, const char* text);

private:
    ProducerCommon::TraceStore store_;
    std::mutex mutex_;
    ProducerCommon::AppendFile file_;
    bool enabled_ = false;
    int32_t unrecordedTexts_ = 0;
};

Traces& traces();

}  // namespace ArvCti
