/*
 * Counts calls down against lists of one-shot rules, under one mutex. A rule starts with its call
 * number, and each matching call lowers it by one; at zero it is due, and it is removed when it
 * fires. A rule with nth 1 is therefore due on the next matching call.
 */
#include "sim/Faults.h"

namespace SimCti {

void Faults::addFailure(const std::string& entry, const std::string& name, int64_t nth, GC_ERROR code,
                        const std::string& text) {
    std::lock_guard<std::mutex> guard(mutex_);
    failures_.push_back({entry, name, nth, {code, text}});
}

void Faults::addDelay(const std::string& entry, int64_t nth, uint32_t milliseconds) {
    std::lock_guard<std::mutex> guard(mutex_);
    delays_.push_back({entry, nth, milliseconds});
}

void Faults::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    failures_.clear();
    delays_.clear();
}

std::optional<InjectedFailure> Faults::failureFor(const char* entry, const char* name) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::optional<InjectedFailure> fired;
    for (auto rule = failures_.begin(); rule != failures_.end();) {
        // A rule with a name skips calls that pass null or another name, and its count stays as it
        // was.
        const bool matches =
            rule->entry == entry && (rule->name.empty() || (name != nullptr && rule->name == name));
        if (matches && --rule->remaining <= 0) {
            if (!fired) {
                fired = rule->failure;
                rule = failures_.erase(rule);
                continue;
            }
            // With two rules of nth 2, the second call fires the first rule and sets the other
            // back to 1, so that one fires on the third call.
            rule->remaining = 1;  // two rules due on one call: the later one fails the next call
        }
        ++rule;
    }
    return fired;
}

uint32_t Faults::delayFor(const char* entry) {
    std::lock_guard<std::mutex> guard(mutex_);
    uint32_t total = 0;
    for (auto rule = delays_.begin(); rule != delays_.end();) {
        if (rule->entry == entry && --rule->remaining <= 0) {
            // Delays due on the same call add up: 100 and 50 ms return 150.
            total += rule->milliseconds;
            rule = delays_.erase(rule);
            continue;
        }
        ++rule;
    }
    return total;
}

}  // namespace SimCti
