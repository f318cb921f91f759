/*
 * Runs the simulated camera: initLib loads the settings and starts the frame thread, closeLib
 * joins it and closes what is still open, and in between frameLoop sleeps until a free-running or
 * triggered frame is due. Camera thread and push both make frames through produceFrameLocked,
 * which fills the oldest queued buffer of each started stream and queues its event entries. They
 * share the module maps under mutex_, which is released during the copy, so entries are looked up
 * again after it. Functions ending in Locked expect the caller to hold that mutex.
 */
#include "sim/Producer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "sim/PreciseTimers.h"
#include "sim/Services.h"
#include "sim/SimFrame.h"
#include "sim/TextValues.h"

namespace SimCti {

Services& services() {
    static Services instance;
    return instance;
}

Producer& producer() {
    static Producer instance;
    return instance;
}

void BufferMemory::operator()(unsigned char* data) const { std::free(data); }

Producer::~Producer() {
    // Unloaded without GCCloseLib: the frame thread must not outlive its code.
    {
        // Set under the mutex, so that frameLoop cannot test stopping_ and then miss the
        // notification before it begins to wait.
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
    // Loaded into a local first, so a refused setting leaves settings_ as it was and the library
    // uninitialised.
    Settings loaded;
    if (auto error = loadSettings(overrides_, loaded)) {
        return call.fail(GC_ERR_INVALID_PARAMETER, *error);
    }
    settings_ = loaded;
    services().log.setFile(settings_.callLogFile);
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
    // Set only once the thread has started: after a failed start the count is still 0 and the next
    // GCInitLib tries again.
    initCount_ = 1;
    return call.ok();
}

GC_ERROR Producer::closeLib() {
    Call call("GCCloseLib");
    if (auto injected = call.begin()) return *injected;
    Lock lock(mutex_);
    if (initCount_ == 0) return call.fail(GC_ERR_NOT_INITIALIZED, "GCInitLib has not been called");
    if (--initCount_ > 0) return call.ok();
    closing_ = true;  // a GCInitLib meanwhile waits for the end of this close
    stopping_ = true;
    cameraChanged_.notify_all();
    // Moved out and joined with the mutex released, because frameLoop must take mutex_ to see
    // stopping_ and finish; joining under the lock would deadlock.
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
    return call.ok();
}

// Ports, events and buffers are not in open_handles: one layer, interface, device and stream with
// three announced buffers give "open_handles=4 announced=3".
std::string Producer::counts() {
    std::lock_guard<std::mutex> guard(mutex_);
    size_t queued = 0;
    for (const auto& [handle, stream] : streams_) queued += stream.input.size();
    const size_t open = transportLayers_.size() + interfaces_.size() + devices_.size() + streams_.size();
    return "open_handles=" + std::to_string(open) + " announced=" + std::to_string(buffers_.size()) +
           " queued=" + std::to_string(queued) + " produced=" + std::to_string(counters_.produced) +
           " delivered=" + std::to_string(counters_.delivered) + " lost=" + std::to_string(counters_.lost) +
           " waiters=" + std::to_string(waiters_);
}

// Leaves the library itself running: settings_ stays until a GCInitLib opens the library anew, and
// streams keep their own frame counts. A handle still open is named by its hexadecimal value from
// then on.
void Producer::reset() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        overrides_.clear();
        counters_ = Counters{};
    }
    services().faults.clear();
    services().log.clear();
    services().traces.clear();
    services().labels.reset();
}

// Tries the value on scratch Settings first, so a refused one never reaches overrides_. The
// canonical name is the key, so a later value for the same setting replaces the earlier one.
std::optional<std::string> Producer::setOverride(const std::string& name, const std::string& value) {
    Settings check;
    if (auto error = applySetting(check, name, value)) return error;
    std::lock_guard<std::mutex> guard(mutex_);
    overrides_[*canonicalSettingName(name)] = value;
    return std::nullopt;
}

// ---- lookups -------------------------------------------------------------

TransportLayer* Producer::findTl(const void* handle) {
    // The lookups return pointers into map nodes: these survive changes to other entries but not
    // the erasure of their own, so look up again after releasing mutex_.
    auto found = transportLayers_.find(handle);
    return found == transportLayers_.end() ? nullptr : &found->second;
}
Interface* Producer::findIf(const void* handle) {
    auto found = interfaces_.find(handle);
    return found == interfaces_.end() ? nullptr : &found->second;
}
Device* Producer::findDev(const void* handle) {
    auto found = devices_.find(handle);
    return found == devices_.end() ? nullptr : &found->second;
}
Stream* Producer::findDs(const void* handle) {
    auto found = streams_.find(handle);
    return found == streams_.end() ? nullptr : &found->second;
}
Buffer* Producer::findBuffer(const Stream& stream, const void* handle) {
    auto found = buffers_.find(handle);
    if (found == buffers_.end() || found->second.stream != stream.handle) return nullptr;
    return &found->second;
}
Event* Producer::findEvent(const void* handle) {
    auto found = events_.find(handle);
    return found == events_.end() ? nullptr : &found->second;
}

// ---- camera state --------------------------------------------------------

bool Producer::acquiringLocked() const {
    if (cameraStarted_) return true;
    for (const auto& [handle, stream] : streams_) {
        if (stream.started) return true;
    }
    return false;
}

// In bytes: 640 by 480 at 2 bytes per pixel gives 614400. A missing feature gives 0; an unknown
// format counts as 1 byte per pixel.
int64_t Producer::payloadSizeLocked() const {
    const Feature* width = camera_.find("Width");
    const Feature* height = camera_.find("Height");
    const Feature* format = camera_.find("PixelFormat");
    if (width == nullptr || height == nullptr || format == nullptr) return 0;
    return width->integer * height->integer * bytesPerPixel(format->text).value_or(1);
}

// Exposure plus payload bits over the link rate: 200 us and 1,000,000 bytes at 10 Gbps give 200 us
// + 800 us = 1 ms.
Clock::duration Producer::frameLatencyLocked() const {
    const Feature* exposure = camera_.find("ExposureTime");
    const double exposureSeconds = (exposure != nullptr ? exposure->real : settings_.exposureUs) * 1e-6;
    const double transferSeconds =
        static_cast<double>(payloadSizeLocked()) * 8.0 / (settings_.linkGbps * 1e9);
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(exposureSeconds + transferSeconds));
}

void Producer::updateFreeRunLocked() {
    bool streamStarted = false;
    for (const auto& [handle, stream] : streams_) streamStarted = streamStarted || stream.started;
    const Feature* mode = camera_.find("TriggerMode");
    const bool shouldRun = cameraStarted_ && streamStarted && mode != nullptr && mode->text == "Off";
    // Only the change from stopped to running sets the first due time; a repeated call leaves the
    // schedule alone.
    if (shouldRun && !freeRunning_) nextFreeRunFrame_ = Clock::now() + frameLatencyLocked();
    freeRunning_ = shouldRun;
    cameraChanged_.notify_all();
}

// ---- frames --------------------------------------------------------------

std::shared_ptr<const std::vector<unsigned char>> Producer::frameTemplateLocked(size_t payload) {
    // Byte j of the template is j & 0xFF, so the body of frame n is the slice
    // starting at n & 0xFF: one copy per frame.
    if (!template_ || template_->size() < payload + 256) {
        // The 256 extra bytes leave room for the largest offset, 255. Frame 258 starts at 258 &
        // 0xFF = 2, so its pattern runs 2, 3, 4.
        auto bytes = std::make_shared<std::vector<unsigned char>>(payload + 256);
        for (size_t j = 0; j < bytes->size(); ++j) (*bytes)[j] = static_cast<unsigned char>(j & 0xFF);
        template_ = std::move(bytes);
    }
    return template_;
}

// Enters and returns with mutex_ held but may release it in between, so callers must not rely on
// state they read before.
void Producer::produceFrameLocked(Lock& lock) {
    const size_t payload = static_cast<size_t>(payloadSizeLocked());
    const auto frameTemplate = frameTemplateLocked(payload);
    const int64_t width = camera_.find("Width")->integer;
    const int64_t height = camera_.find("Height")->integer;
    const uint64_t pixelFormat = pixelFormatCode(camera_.find("PixelFormat")->text);

    // Handles are gathered first because streams_ may change while the lock is released, which
    // could invalidate an iterator.
    std::vector<void*> targets;
    for (const auto& [handle, stream] : streams_) {
        if (stream.started) targets.push_back(stream.handle);
    }
    if (targets.empty()) {
        ++counters_.produced;
        ++counters_.lost;
        return;
    }
    bool anyFilled = false;
    for (void* streamHandle : targets) {
        Stream* stream = findDs(streamHandle);
        if (stream == nullptr || !stream->started) continue;
        // A lost frame uses up its number too, so the loss shows as a gap in the frame IDs: 4,
        // then 6.
        const uint64_t number = ++stream->frameNumber;
        if (stream->input.empty()) {
            ++stream->lost;
            ++counters_.lost;
            continue;
        }
        void* bufferHandle = stream->input.front();
        stream->input.pop_front();
        Buffer& buffer = buffers_.at(bufferHandle);
        buffer.state = BufferState::Filling;
        // Cleared before the unlock, so that a true value afterwards means a flush came during
        // this copy.
        buffer.discardAfterFill = false;
        unsigned char* data = buffer.data.get();
        const size_t frameSize = std::min(buffer.size, payload);
        const bool incomplete = buffer.size < payload;

        // Other calls need not wait for a large copy. The local frameTemplate keeps its bytes
        // alive even if template_ is replaced meanwhile.
        lock.unlock();
        std::memcpy(data, frameTemplate->data() + (number & 0xFF), frameSize);
        const uint64_t now = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
        // The number stands at both ends, so a reader can check that they belong to one frame. A
        // shorter frame keeps only the pattern.
        if (frameSize >= minimumFrameBytes) {
            writeLittleEndian64(data, number);
            writeLittleEndian64(data + 8, now);
            writeLittleEndian64(data + frameSize - frameTrailerBytes, number);
        }
        lock.lock();

        // Revoke and close wait for the fill, so buffer and stream still exist.
        Buffer& filled = buffers_.at(bufferHandle);
        stream = findDs(streamHandle);
        filled.filled = frameSize;
        filled.frameId = number;
        filled.deliveryNanoseconds = now;
        filled.width = width;
        filled.height = height;
        filled.pixelFormat = pixelFormat;
        filled.newData = true;
        filled.incomplete = incomplete;
        // Flushed during the copy: the buffer returns unqueued, without an event, and the frame
        // counts as neither delivered nor lost.
        if (filled.discardAfterFill) {
            filled.state = BufferState::Announced;
            filled.discardAfterFill = false;
        } else {
            filled.state = BufferState::Output;
            for (void* eventHandle : stream->events) {
                Event& event = events_.at(eventHandle);
                if (event.type == EVENT_NEW_BUFFER) event.queue.push_back({bufferHandle, filled.userPointer});
            }
            ++stream->delivered;
            ++counters_.delivered;
            // Only delivered frames use up the requested count. At 0 the stream stops itself, and
            // free running ends if no other stream is started.
            if (stream->remaining != GENTL_INFINITE && --stream->remaining == 0) {
                stream->started = false;
                updateFreeRunLocked();
            }
        }
        // Set for a discarded frame too, since a revoke or close waiting for the fill must still
        // be woken.
        anyFilled = true;
    }
    // Counted when its copies are done, so that a snapshot of the counts
    // always has produced = delivered + lost (with one stream).
    ++counters_.produced;
    if (anyFilled) {
        // Woken with mutex_ released, a consumer does not wake into a held
        // lock and sleep on it again.
        lock.unlock();
        fillFinished_.notify_all();
        eventChanged_.notify_all();
        lock.lock();
    }
}

void Producer::frameLoop() {
    usePreciseTimers();
    Lock lock(mutex_);
    while (!stopping_) {
        std::optional<Clock::time_point> due;
        if (freeRunning_) due = nextFreeRunFrame_;
        // The earlier source wins. At a tie the trigger is served first below, and the free-run
        // frame stays due for the next turn.
        if (!triggers_.empty() && (!due || triggers_.front() < *due)) due = triggers_.front();
        if (!due) {
            cameraChanged_.wait(lock);
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (now < *due) {
            cameraChanged_.wait_until(lock, *due);
            continue;
        }
        if (!triggers_.empty() && triggers_.front() == *due) {
            triggers_.pop_front();
        } else {
            const double rate = camera_.find("AcquisitionFrameRate")->real;
            const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
            // Stepping from the due time, not from now, keeps lateness from adding up. With a 10
            // ms period, a frame due at 0 but served at 15 puts the next at 10, made up at once;
            // served at 25, 10 + 10 < 25 moves it to 25.
            nextFreeRunFrame_ += period;
            // A camera that fell behind does not burst to catch up.
            if (nextFreeRunFrame_ + period < now) nextFreeRunFrame_ = now;
        }
        produceFrameLocked(lock);
    }
}

// Needs no started camera. Frames the camera thread finishes while the copy has the lock released
// are in the difference too. With no stream started the answer is "delivered=0 lost=1".
std::optional<std::string> Producer::push() {
    Lock lock(mutex_);
    if (initCount_ == 0) return std::nullopt;
    const Counters before = counters_;
    produceFrameLocked(lock);
    return "delivered=" + std::to_string(counters_.delivered - before.delivered) +
           " lost=" + std::to_string(counters_.lost - before.lost);
}

// ---- output protocols ----------------------------------------------------

GC_ERROR writeInfo(Call& call, INFO_DATATYPE type, const void* value, size_t valueSize,
                   INFO_DATATYPE* typeOut, void* buffer, size_t* size) {
    if (size == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the size pointer is null");
    // Answered for a size query and for a buffer that is too small as well.
    if (typeOut != nullptr) *typeOut = type;
    if (buffer == nullptr) {
        *size = valueSize;
        return call.ok();
    }
    if (*size < valueSize) {
        const size_t given = *size;
        *size = valueSize;
        return call.fail(GC_ERR_BUFFER_TOO_SMALL, "a buffer of " + std::to_string(given) +
                                                      " bytes is too small, " +
                                                      std::to_string(valueSize) + " needed");
    }
    std::memcpy(buffer, value, valueSize);
    *size = valueSize;
    return call.ok();
}

GC_ERROR writeInfoString(Call& call, const std::string& text, INFO_DATATYPE* typeOut, void* buffer,
                         size_t* size) {
    return writeInfo(call, INFO_DATATYPE_STRING, text.c_str(), text.size() + 1, typeOut, buffer, size);
}

GC_ERROR writeString(Call& call, const std::string& text, char* buffer, size_t* size) {
    if (size == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the size pointer is null");
    // "SimCtiDevice0" has 13 characters and needs 14 bytes; a buffer of 13 gets no text, only the
    // 14 in *size.
    const size_t need = text.size() + 1;
    if (buffer == nullptr) {
        call.output("size=" + std::to_string(need));
        *size = need;
        return call.ok();
    }
    if (*size < need) {
        const size_t given = *size;
        *size = need;
        return call.fail(GC_ERR_BUFFER_TOO_SMALL, "a buffer of " + std::to_string(given) +
                                                      " bytes is too small, " + std::to_string(need) +
                                                      " needed");
    }
    std::memcpy(buffer, text.c_str(), need);
    *size = need;
    return call.ok();
}

}  // namespace SimCti
