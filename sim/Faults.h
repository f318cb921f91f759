// Injected failures and delays: "the n-th next call of an entry point
// (optionally only calls naming a feature) fails once" and "the n-th next
// call sleeps before doing its work".
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gentl/ProducerApi.h"

namespace SimCti {

struct InjectedFailure {
    GC_ERROR code;
    std::string text;
};

class Faults {
public:
    // name empty: any call of the entry point counts.
    void addFailure(const std::string& entry, const std::string& name, int64_t nth, GC_ERROR code,
                    const std::string& text);
    void addDelay(const std::string& entry, int64_t nth, uint32_t milliseconds);
    void clear();

    // Counts this call against the rules of its entry point; name may be null.
    std::optional<InjectedFailure> failureFor(const char* entry, const char* name);
    uint32_t delayFor(const char* entry);

private:
    struct FailureRule {
        std::string entry;
        std::string name;
        int64_t remaining;
        InjectedFailure failure;
    };
    struct DelayRule {
        std::string entry;
        int64_t remaining;
        uint32_t milliseconds;
    };

    std::mutex mutex_;
    std::vector<FailureRule> failures_;
    std::vector<DelayRule> delays_;
};

}  // namespace SimCti
