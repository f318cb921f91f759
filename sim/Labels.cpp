#include "sim/Labels.h"

#include <cstdio>

namespace SimCti {
namespace {

const char* const prefixes[] = {"TL", "IF", "DEV", "PORT", "DS", "BUF", "EVT"};

// Tokens lie in a range no allocation of this process is likely to use and
// are odd, so they are never the address of a real object.
constexpr uintptr_t tokenBase = sizeof(void*) == 8 ? uintptr_t(0x51C7A0000000ull) : uintptr_t(0x51C00000u);

}  // namespace

std::string pointerText(const void* pointer) {
    if (pointer == nullptr) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

void* Labels::issue(HandleKind kind) {
    std::lock_guard<std::mutex> guard(mutex_);
    void* token = reinterpret_cast<void*>(tokenBase + nextToken_++ * 16 + 1);
    const int index = static_cast<int>(kind);
    labels_[token] = prefixes[index] + std::to_string(++counters_[index]);
    return token;
}

std::string Labels::of(const void* handle) {
    if (auto label = find(handle)) return *label;
    return pointerText(handle);
}

std::optional<std::string> Labels::find(const void* handle) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = labels_.find(handle);
    if (found == labels_.end()) return std::nullopt;
    return found->second;
}

void Labels::reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    for (int& counter : counters_) counter = 0;
    labels_.clear();
}

}  // namespace SimCti
