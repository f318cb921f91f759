// New-buffer events: registration, waiting with time-out, kill and flush.
// A kill aborts the waits in progress on the event, nothing later.
#include <algorithm>
#include <cstring>

#include "sim/Call.h"
#include "sim/Producer.h"
#include "sim/Services.h"

namespace SimCti {
namespace {

// Two pointers of 8 bytes each, as writeEventData lays them out.
constexpr size_t newBufferDataSize = 16;
// Time-outs beyond this many milliseconds (about 31 years) wait without limit.
constexpr uint64_t longestTimeout = uint64_t{1} << 40;

bool isDeviceEventType(EVENT_TYPE type) {
    return type == EVENT_REMOTE_DEVICE || (type >= 1001 && type <= 1006);
}

std::string eventNotOpen(const void* handle) {
    return "event handle " + services().labels.of(handle) + " is not registered";
}

// Puts the buffer handle in bytes 0 to 7 and the user pointer in bytes 8 to 15, in the machine's
// own byte order. The copy by memcpy asks no alignment of the target, but the caller must have
// made sure that it holds 16 bytes.
void writeEventData(const EventData& data, void* buffer) {
    unsigned char bytes[newBufferDataSize];
    std::memcpy(bytes, &data.buffer, 8);
    std::memcpy(bytes + 8, &data.userPointer, 8);
    std::memcpy(buffer, bytes, sizeof bytes);
}

}  // namespace

GC_ERROR Producer::gcRegisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type, EVENT_HANDLE* out) {
    Call call("GCRegisterEvent");
    call.handle(source).number("type", type);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Stream* stream = findDs(source);
    Device* device = findDev(source);
    if (stream == nullptr && device == nullptr) {
        // A module that exists but signals nothing: the call is valid, the event is not offered.
        if (findTl(source) != nullptr || findIf(source) != nullptr) {
            return call.fail(GC_ERR_NOT_IMPLEMENTED, services().labels.of(source) + " signals no events");
        }
        return call.fail(GC_ERR_INVALID_HANDLE,
                         "event source " + services().labels.of(source) + " is not an open data stream or device");
    }
    if (out == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the event handle pointer is null");
    if ((stream != nullptr && type != EVENT_NEW_BUFFER) || (device != nullptr && !isDeviceEventType(type))) {
        return call.fail(GC_ERR_NOT_IMPLEMENTED, "event type " + std::to_string(type) + " is not offered by " +
                                                     services().labels.of(source));
    }
    // Every registration gets its own handle and its own copy of the events.
    void* handle = services().labels.issue(HandleKind::Event);
    Event& event = events_[handle];
    event.handle = handle;
    event.source = source;
    event.type = type;
    (stream != nullptr ? stream->events : device->events).push_back(handle);
    *out = handle;
    call.outputHandle(handle);
    return call.ok();
}

// The caller holds mutex_. An unknown handle is ignored. The source is read from the event before
// the erase destroys it, and the handle leaves the source's list as well, because other methods
// look up the listed handles with at().
void Producer::destroyEventLocked(void* handle) {
    Event* event = findEvent(handle);
    if (event == nullptr) return;
    auto forget = [handle](std::vector<void*>& list) {
        list.erase(std::remove(list.begin(), list.end(), handle), list.end());
    };
    if (Stream* stream = findDs(event->source)) forget(stream->events);
    if (Device* device = findDev(event->source)) forget(device->events);
    events_.erase(handle);
    eventChanged_.notify_all();  // waits on it end
}

// Ends each registration of this type on the source, not just one, since the call names no event
// handle.
GC_ERROR Producer::gcUnregisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type) {
    Call call("GCUnregisterEvent");
    call.handle(source).number("type", type);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    // A copy is needed: destroyEventLocked erases from the source's own list, which would
    // invalidate the iterators of a loop running over it.
    std::vector<void*> registered;
    if (Stream* stream = findDs(source)) registered = stream->events;
    else if (Device* device = findDev(source)) registered = device->events;
    else return call.fail(GC_ERR_INVALID_HANDLE, "event source " + services().labels.of(source) + " is not open");
    bool found = false;
    for (void* handle : registered) {
        if (events_.at(handle).type != type) continue;
        destroyEventLocked(handle);
        found = true;
    }
    if (!found) {
        return call.fail(GC_ERR_NOT_AVAILABLE, "no event of type " + std::to_string(type) +
                                                   " is registered on " + services().labels.of(source));
    }
    return call.ok();
}

// Waits on several events at once. The entries are checked first, then each pass takes at most one
// item per entry and the call returns as soon as a pass delivered something, so the caller must
// read received in each entry to see which were served. Two entries naming the same event take two
// successive items from its queue.
GC_ERROR Producer::eventsGetData(S_CORVANE_EVENT_GET_DATA_ENTRY* entries, size_t count,
                                 const uint64_t* timeout) {
    Call call("CorvaneEventsGetData");
    for (size_t i = 0; entries != nullptr && i < count; ++i) call.handle(entries[i].hEvent);
    call.word(timeout == nullptr ? "timeout=none" : "timeout=" + std::to_string(*timeout));
    if (auto injected = call.begin()) return *injected;
    if (entries == nullptr || count == 0) {
        return call.fail(GC_ERR_INVALID_PARAMETER, "CorvaneEventsGetData needs at least one entry");
    }
    Lock lock(mutex_);
    // The kill counts at entry are the reference for this wait. If an event stands at 3 and
    // eventKill raises it to 4, the wait ends; a wait begun afterwards starts from 4 and is not
    // affected.
    std::vector<uint64_t> kills(count);
    for (size_t i = 0; i < count; ++i) {
        S_CORVANE_EVENT_GET_DATA_ENTRY& entry = entries[i];
        const Event* event = findEvent(entry.hEvent);
        if (event == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, eventNotOpen(entry.hEvent));
        if (entry.pBuffer == nullptr || entry.piSize == nullptr) {
            return call.fail(GC_ERR_INVALID_PARAMETER, "entry " + std::to_string(i) + " has no buffer or size");
        }
        if (event->type == EVENT_NEW_BUFFER && *entry.piSize < newBufferDataSize) {
            const size_t given = *entry.piSize;
            *entry.piSize = newBufferDataSize;
            return call.fail(GC_ERR_BUFFER_TOO_SMALL, "entry " + std::to_string(i) + ": " + std::to_string(given) +
                                                          " bytes cannot hold the 16 bytes of a new buffer");
        }
        entry.received = 0;
        kills[i] = event->kills;
    }
    std::optional<Clock::time_point> deadline;
    // Without a deadline the wait has no limit. The cap also keeps the sum with the current time
    // from overflowing for huge values.
    if (timeout != nullptr && *timeout != GENTL_INFINITE && *timeout <= longestTimeout) {
        deadline = Clock::now() + std::chrono::milliseconds(*timeout);
    }
    bool waiting = false;
    // Returns from the loop go through here so that waiters_ is lowered exactly when this call
    // raised it. A direct return after a wait would leave the count too high.
    auto leave = [&](GC_ERROR result, const std::string& text) {
        if (waiting) --waiters_;
        return result == GC_ERR_SUCCESS ? call.ok() : call.fail(result, text);
    };
    for (;;) {
        // The events are looked up again on each pass because the wait releases mutex_, and
        // another thread may have unregistered one meanwhile. This runs before the queues are
        // read, so a kill wins over data that is already there, and that data stays queued.
        for (size_t i = 0; i < count; ++i) {
            const Event* event = findEvent(entries[i].hEvent);
            if (event == nullptr) return leave(GC_ERR_ABORT, "event " + services().labels.of(entries[i].hEvent) +
                                                                 " was closed during the wait");
            if (event->kills != kills[i]) {
                return leave(GC_ERR_ABORT, "the wait on " + services().labels.of(entries[i].hEvent) + " was killed");
            }
        }
        bool received = false;
        for (size_t i = 0; i < count; ++i) {
            // at() cannot throw here: the loop above found these handles under the same lock.
            Event& event = events_.at(entries[i].hEvent);
            if (event.queue.empty() || entries[i].received != 0) continue;
            const EventData data = event.queue.front();
            event.queue.pop_front();
            writeEventData(data, entries[i].pBuffer);
            *entries[i].piSize = newBufferDataSize;
            entries[i].received = 1;
            received = true;
            // The buffer is searched for and may be absent, as an entry holds only its handle. The
            // state changes only from Output, so a buffer that has moved on to another state is
            // left as it is.
            auto buffer = buffers_.find(data.buffer);
            if (buffer != buffers_.end() && buffer->second.state == BufferState::Output) {
                buffer->second.state = BufferState::Announced;  // now the consumer's
            }
        }
        if (received) return leave(GC_ERR_SUCCESS, "");
        // A call without a time-out only collects what is already there.
        if (timeout == nullptr) return leave(GC_ERR_SUCCESS, "");
        // The queues come before the deadline, so data that arrives just in time is still
        // delivered. A time-out of 0 therefore makes one pass and then reports GC_ERR_TIMEOUT,
        // whereas a null time-out reports success with nothing received.
        if (deadline && Clock::now() >= *deadline) {
            return leave(GC_ERR_TIMEOUT, "no event data within " + std::to_string(*timeout) + " ms");
        }
        // Counted once per call, at the first sleep, however often the loop wakes up.
        if (!waiting) {
            waiting = true;
            ++waiters_;
        }
        // The wait may also wake for other events or for no reason; the next pass then finds
        // nothing and sleeps again until the same absolute deadline, so wake-ups do not lengthen
        // the time-out.
        if (deadline) eventChanged_.wait_until(lock, *deadline);
        else eventChanged_.wait(lock);
    }
}

// The single-event form of eventsGetData, with the same rules for kills, deadlines and buffer
// states. A null buffer asks only for the size: it returns at once and takes nothing from the
// queue.
GC_ERROR Producer::eventGetData(EVENT_HANDLE eventHandle, void* buffer, size_t* size, uint64_t timeout) {
    Call call("EventGetData");
    call.handle(eventHandle).unsignedNumber("timeout", timeout);
    if (auto injected = call.begin()) return *injected;
    if (size == nullptr) return call.fail(GC_ERR_INVALID_PARAMETER, "the size pointer is null");
    Lock lock(mutex_);
    const Event* found = findEvent(eventHandle);
    if (found == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, eventNotOpen(eventHandle));
    if (buffer == nullptr) {
        // The size a delivery of this event type takes.
        *size = found->type == EVENT_NEW_BUFFER ? newBufferDataSize : found->type == EVENT_REMOTE_DEVICE ? 1032 : 24;
        return call.ok();
    }
    if (found->type == EVENT_NEW_BUFFER && *size < newBufferDataSize) {
        const size_t given = *size;
        *size = newBufferDataSize;
        return call.fail(GC_ERR_BUFFER_TOO_SMALL, std::to_string(given) +
                                                      " bytes cannot hold the 16 bytes of a new buffer");
    }
    // The count is copied because the pointer found must not be used after a wait, during which
    // the event can be destroyed.
    const uint64_t kills = found->kills;
    std::optional<Clock::time_point> deadline;
    if (timeout != GENTL_INFINITE && timeout <= longestTimeout) {
        deadline = Clock::now() + std::chrono::milliseconds(timeout);
    }
    bool waiting = false;
    auto leave = [&](GC_ERROR result, const std::string& text) {
        if (waiting) --waiters_;
        return result == GC_ERR_SUCCESS ? call.ok() : call.fail(result, text);
    };
    for (;;) {
        Event* event = findEvent(eventHandle);
        if (event == nullptr) return leave(GC_ERR_ABORT, "the event was closed during the wait");
        // Tested before the queue, so a killed wait returns without consuming an item.
        if (event->kills != kills) return leave(GC_ERR_ABORT, "the wait was killed");
        if (!event->queue.empty()) {
            const EventData data = event->queue.front();
            event->queue.pop_front();
            writeEventData(data, buffer);
            *size = newBufferDataSize;
            auto delivered = buffers_.find(data.buffer);
            if (delivered != buffers_.end() && delivered->second.state == BufferState::Output) {
                delivered->second.state = BufferState::Announced;
            }
            return leave(GC_ERR_SUCCESS, "");
        }
        if (deadline && Clock::now() >= *deadline) {
            return leave(GC_ERR_TIMEOUT, "no event data within " + std::to_string(timeout) + " ms");
        }
        if (!waiting) {
            waiting = true;
            ++waiters_;
        }
        if (deadline) eventChanged_.wait_until(lock, *deadline);
        else eventChanged_.wait(lock);
    }
}

// Discards what this event has queued and gives the buffers back as Announced, so they can be
// revoked or queued again. They do not return to the input queue by themselves. Waiting threads
// need no notification, since there is nothing new for them to collect.
GC_ERROR Producer::eventFlush(EVENT_HANDLE eventHandle) {
    Call call("EventFlush");
    call.handle(eventHandle);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Event* event = findEvent(eventHandle);
    if (event == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, eventNotOpen(eventHandle));
    for (const EventData& data : event->queue) {
        auto buffer = buffers_.find(data.buffer);
        // Only Output is reset; a buffer that is queued or being filled again belongs to the
        // engine.
        if (buffer != buffers_.end() && buffer->second.state == BufferState::Output) {
            buffer->second.state = BufferState::Announced;
        }
    }
    event->queue.clear();
    return call.ok();
}

// Raises a counter instead of setting a flag, so nothing has to be reset and several waits on the
// same event all see the change. With nobody waiting, the call has no later effect.
GC_ERROR Producer::eventKill(EVENT_HANDLE eventHandle, const char* entry) {
    Call call(entry);
    call.handle(eventHandle);
    if (auto injected = call.begin()) return *injected;
    std::lock_guard<std::mutex> guard(mutex_);
    Event* event = findEvent(eventHandle);
    if (event == nullptr) return call.fail(GC_ERR_INVALID_HANDLE, eventNotOpen(eventHandle));
    ++event->kills;
    // The condition variable is shared by waits on other events too, so all are woken and each
    // compares its own counts.
    eventChanged_.notify_all();
    return call.ok();
}

}  // namespace SimCti
