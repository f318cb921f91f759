// The producer's life: GCInitLib and GCCloseLib (counted, so that several
// users can share one loaded producer), the camera thread they start and
// stop, and the control commands that set up the next GCInitLib.
#include <cstdlib>
#include <optional>
#include <system_error>

#include "sim/Call.h"
#include "sim/LibraryWindow.h"
#include "sim/Producer.h"
#include "sim/Services.h"

namespace SimCti {

Services& services() {
    static Services instance;
    return instance;
}

Producer& producer() {
    static Producer instance;
    return instance;
}

void BufferMemory::operator()(unsigned char* data) const {
    if (owned) std::free(data);
}

Producer::~Producer() {
    // Unloaded without GCCloseLib: the frame thread must not outlive its code.
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    cameraChanged_.notify_all();
    if (frameThread_.joinable()) frameThread_.join();
}

GC_ERROR Producer::initLib() {
    Call call("GCInitLib");
    if (auto injected = call.begin()) return *injected;
    Lock lock(mutex_);
    closed_.wait(lock, [this] { return !closing_; });
    if (initCount_ > 0) {
        // Several users of one loaded producer each initialise it; the last
        // GCCloseLib closes it.
        ++initCount_;
        return call.ok();
    }
    Settings loaded;
    if (auto error = loadSettings(overrides_, loaded)) {
        return call.fail(GC_ERR_INVALID_PARAMETER, *error);
    }
    settings_ = loaded;
    services().log.setFile(settings_.callLogFile);
    services().log.setRecording(settings_.callLog);
    services().traces.setFile(settings_.traceFile);
    buildFeaturesLocked();
    cameraStarted_ = false;
    freeRunning_ = false;
    triggers_.clear();
    template_.reset();
    stopping_ = false;
    try {
        frameThread_ = std::thread([this] { frameLoop(); });
    } catch (const std::system_error& error) {
        return call.fail(GC_ERR_RESOURCE_EXHAUSTED,
                         std::string("cannot start the camera thread: ") + error.what());
    }
    initCount_ = 1;
    libraryWindow().open();
    return call.ok();
}

GC_ERROR Producer::closeLib() {
    Call call("GCCloseLib");
    // An injected failure is answered after the close has been done: the
    // caller unloads the file next, and on Windows a thread can no longer be
    // joined once the unloading has begun (the destructor's join would hang).
    const std::optional<GC_ERROR> injected = call.begin();
    auto answer = [&] { return injected ? *injected : call.ok(); };
    Lock lock(mutex_);
    if (initCount_ == 0) {
        return injected ? *injected : call.fail(GC_ERR_NOT_INITIALIZED, "GCInitLib has not been called");
    }
    if (--initCount_ > 0) return answer();
    closing_ = true;  // a GCInitLib meanwhile waits for the end of this close
    stopping_ = true;
    cameraChanged_.notify_all();
    std::thread thread = std::move(frameThread_);
    lock.unlock();
    if (thread.joinable()) thread.join();
    lock.lock();
    std::vector<void*> open;
    for (auto& [handle, tl] : transportLayers_) open.push_back(tl.handle);
    for (void* handle : open) closeTlLocked(lock, handle);
    cameraStarted_ = false;
    freeRunning_ = false;
    triggers_.clear();
    template_.reset();
    eventChanged_.notify_all();
    closing_ = false;
    closed_.notify_all();
    libraryWindow().close();
    return answer();
}

std::string Producer::counts() {
    std::lock_guard<std::mutex> guard(mutex_);
    size_t queued = 0;
    for (const auto& [handle, stream] : streams_) queued += stream.input.size();
    const size_t open = transportLayers_.size() + interfaces_.size() + devices_.size() + streams_.size();
    return "open_handles=" + std::to_string(open) + " announced=" + std::to_string(buffers_.size()) +
           " queued=" + std::to_string(queued) + " produced=" + std::to_string(counters_.produced) +
           " delivered=" + std::to_string(counters_.delivered) + " lost=" + std::to_string(counters_.lost) +
           " waiters=" + std::to_string(waiters_) +
           " outside_calls=" + std::to_string(libraryWindow().outsideCalls());
}

void Producer::reset() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        overrides_.clear();
        counters_ = Counters{};
    }
    libraryWindow().reset();
    services().faults.clear();
    services().log.clear();
    services().log.forgetSettings();
    services().traces.clear();
    services().labels.reset();
}

std::optional<std::string> Producer::setOverride(const std::string& name, const std::string& value) {
    Settings check;
    if (auto error = applySetting(check, name, value)) return error;
    std::lock_guard<std::mutex> guard(mutex_);
    overrides_[*canonicalSettingName(name)] = value;
    return std::nullopt;
}

}  // namespace SimCti
