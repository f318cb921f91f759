// One frame into every started stream: the oldest queued buffer of each is
// filled with the lock released, then delivered with its new-buffer events.
#include <algorithm>
#include <cstring>

#include "sim/Producer.h"
#include "sim/SimFrame.h"
#include "sim/TextValues.h"

namespace SimCti {

std::shared_ptr<const std::vector<unsigned char>> Producer::frameTemplateLocked(size_t payload) {
    // Byte j of the template is j & 0xFF, so the body of frame n is the slice
    // starting at n & 0xFF: one copy per frame.
    if (!template_ || template_->size() < payload + 256) {
        auto bytes = std::make_shared<std::vector<unsigned char>>(payload + 256);
        for (size_t j = 0; j < bytes->size(); ++j) (*bytes)[j] = static_cast<unsigned char>(j & 0xFF);
        template_ = std::move(bytes);
    }
    return template_;
}

void Producer::produceFrameLocked(Lock& lock) {
    const size_t payload = static_cast<size_t>(payloadSizeLocked());
    const auto frameTemplate = frameTemplateLocked(payload);
    const int64_t width = camera_.find("Width")->integer;
    const int64_t height = camera_.find("Height")->integer;
    const uint64_t pixelFormat = pixelFormatCode(camera_.find("PixelFormat")->text);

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
        buffer.discardAfterFill = false;
        unsigned char* data = buffer.data.get();
        const size_t frameSize = std::min(buffer.size, payload);
        const bool incomplete = buffer.size < payload;

        lock.unlock();
        std::memcpy(data, frameTemplate->data() + (number & 0xFF), frameSize);
        const uint64_t now = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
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
        if (filled.discardAfterFill) {
            filled.state = BufferState::Announced;
            filled.discardAfterFill = false;
        } else {
            filled.state = BufferState::Output;
            for (void* eventHandle : stream->events) {
                Event& event = events_.at(eventHandle);
                if (event.type == EVENT_NEW_BUFFER) {
                    event.queue.push_back({bufferHandle, filled.userPointer});
                    ++event.fired;
                }
            }
            ++stream->delivered;
            stream->incomplete += incomplete;
            ++counters_.delivered;
            if (stream->remaining != GENTL_INFINITE && --stream->remaining == 0) {
                stream->started = false;
                updateFreeRunLocked();
            }
        }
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

std::optional<std::string> Producer::push() {
    Lock lock(mutex_);
    if (initCount_ == 0) return std::nullopt;
    const Counters before = counters_;
    produceFrameLocked(lock);
    return "delivered=" + std::to_string(counters_.delivered - before.delivered) +
           " lost=" + std::to_string(counters_.lost - before.lost);
}

}  // namespace SimCti
