/*
 * Builds one log line and carries one result per producer call. A Call collects argument words and
 * outputs, begin() applies injected faults, and done() joins the pieces and hands the line to the
 * log; fail() and genapiFail() store their error first and then end in done(). While recording is
 * off the formatting is skipped, but faults, errors and results work as before. Log, labels,
 * faults and traces are shared through services().
 */
#include "sim/Call.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "sim/LibraryWindow.h"
#include "sim/Services.h"

namespace SimCti {

std::string quote(const char* text) {
    if (text == nullptr) return "null";
    return "\"" + std::string(text) + "\"";
}

Call::Call(const char* entry) : entry_(entry) { libraryWindow().note(entry); }

Call& Call::handle(const void* value) {
    if (!services().log.recording()) return *this;
    return word(services().labels.of(value));
}
Call& Call::text(const char* value) {
    if (!services().log.recording()) return *this;
    return word(quote(value));
}
Call& Call::number(const char* key, int64_t value) {
    if (!services().log.recording()) return *this;
    return word(std::string(key) + "=" + std::to_string(value));
}
Call& Call::unsignedNumber(const char* key, uint64_t value) {
    if (!services().log.recording()) return *this;
    return word(std::string(key) + "=" + std::to_string(value));
}
// Adds the separating space itself, so done() can append arguments_ straight to the entry name.
Call& Call::word(const std::string& value) {
    arguments_ += ' ';
    arguments_ += value;
    return *this;
}

void Call::output(const std::string& value) {
    if (!services().log.recording()) return;
    if (!outputs_.empty()) outputs_ += ' ';
    outputs_ += value;
}
void Call::outputHandle(const void* value) {
    if (services().log.recording()) output(services().labels.of(value));
}

// An injected code 0 comes back as an optional holding 0, so callers must test whether there is a
// value, not whether it is nonzero.
std::optional<GC_ERROR> Call::begin(const char* name) {
    if (const uint32_t delay = services().faults.delayFor(entry_)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    const auto injected = services().faults.failureFor(entry_, name);
    if (!injected) return std::nullopt;
    const std::string text =
        injected->text.empty() ? "simulated failure of " + std::string(entry_) : injected->text;
    if (std::strncmp(entry_, "Genapi", 6) == 0) {
        GenapiFailure failure;
        failure.code = injected->code;
        if (name != nullptr) failure.arguments.push_back(GenapiArgument::ofText(name));
        failure.arguments.push_back(GenapiArgument::ofText(text));
        failure.message = text;
        setGenapiError(failure);
    }
    setLastError(injected->code, text);
    return done(injected->code);
}

GC_ERROR Call::done(GC_ERROR result) {
    // The first done() writes the line and any later one only passes its result through. Argument
    // "DS1" and output "size=4" on DSGetInfo give "DSGetInfo DS1 -> size=4 = 0".
    if (!logged_ && services().log.recording()) {
        logged_ = true;
        std::string line = entry_;
        line += arguments_;
        if (!outputs_.empty()) line += " -> " + outputs_;
        line += " = " + std::to_string(result);
        services().log.add(std::move(line));
    }
    return result;
}

GC_ERROR Call::fail(GC_ERROR code, const std::string& text) {
    setLastError(code, text);
    return done(code);
}

GC_ERROR Call::genapiFail(const GenapiFailure& failure) {
    setGenapiError(failure);
    return done(GC_ERR_GENAPI);
}

int32_t loggedTrace(char level, uint64_t formatId, const char* text, const void* data) {
    // The cheap path builds no Call, so it makes the note() that the constructor would have made.
    // Neither path calls begin().
    if (!services().log.listsTraces()) {
        libraryWindow().note("GrabberTrace");
        return services().traces.receive(level, formatId, text, data);
    }
    Call call("GrabberTrace");
    char id[32];
    std::snprintf(id, sizeof id, "0x%llx", static_cast<unsigned long long>(formatId));
    call.word(std::string(1, level)).word(id);
    return call.done(services().traces.receive(level, formatId, text, data));
}

}  // namespace SimCti
