// Events: new buffers on a data stream, errors on a device (its camera
// lost); registration, waiting with a time-out, kill and flush. A kill
// aborts the waits in progress on the event, nothing later.
#include <algorithm>
#include <cstring>

#include "arvcti/Answers.h"
#include "arvcti/Producer.h"
#include "arvcti/Trace.h"

namespace ArvCti {
namespace {

// Registers events on streams and devices and delivers their data to waiting consumers. events_
// owns each event, while its source keeps a plain pointer to it, and both are changed under
// mutex_. eventsGetData does the waiting for one or several events, and eventGetData wraps it for
// a single one. Waiters sleep on eventChanged_ and check everything afresh after each wake, so
// whoever changes an event's state in a way that should end a wait must notify it.
constexpr size_t newBufferDataSize = 16;
// Time-outs beyond this many milliseconds (about 31 years) wait without limit.
constexpr uint64_t longestTimeout = uint64_t{1} << 40;

std::string eventNotOpen(const void* handle) { return "event handle " + handleText(handle) + " is not registered"; }

// No value means no deadline. The cap keeps the sum in range: 2^40 ms is about 1.1e18 ns, while a
// signed 64-bit nanosecond count ends near 9.2e18.
std::optional<Clock::time_point> deadlineOf(const uint64_t* timeout) {
    if (timeout == nullptr || *timeout == GENTL_INFINITE || *timeout > longestTimeout) return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(*timeout);
}

// The text an error event carries, cut to fit its largest data.
size_t errorTextSize(const EventError& error) { return std::min(error.text.size(), errorEventDataSizeMax - 5); }
// Four bytes of code, the text and a closing zero: a text of 10 characters needs 15 bytes. A text
// too long is cut so that the total is exactly errorEventDataSizeMax.
size_t errorDataSize(const EventError& error) { return 4 + errorTextSize(error) + 1; }

// The buffer must hold errorDataSize(error) bytes; eventsGetData checks this before it calls.
void writeErrorData(const EventError& error, void* buffer) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::memcpy(bytes, &error.code, 4);
    std::memcpy(bytes + 4, error.text.data(), errorTextSize(error));
    bytes[4 + errorTextSize(error)] = 0;
}

// The data of the oldest event waiting, or of the largest one when none is.
size_t dataSizeOf(const Event& event) {
    if (event.type == EVENT_NEW_BUFFER) return newBufferDataSize;
    return event.errors.empty() ? errorEventDataSizeMax : errorDataSize(event.errors.front());
}

}  // namespace

GC_ERROR Producer::gcRegisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type, EVENT_HANDLE* out) {
    Lock lock(mutex_);
    Stream* stream = findDs(source);
    Device* device = findDev(source);
    if (stream == nullptr && device == nullptr) {
        // A module that exists but signals nothing: the call is valid, the event is not offered.
        if (findTl(source) != nullptr || findIf(source) != nullptr) {
            return fail(GC_ERR_NOT_IMPLEMENTED, handleText(source) + " signals no events");
        }
        return fail(GC_ERR_INVALID_HANDLE, "event source " + handleText(source) + " is not an open data stream or device");
    }
    if (out == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the event handle pointer is null");
    // A source is either a stream or a device, so one of the two pointers is null and only the
    // other's event type is compared.
    if ((stream != nullptr && type != EVENT_NEW_BUFFER) || (device != nullptr && type != EVENT_ERROR)) {
        return fail(GC_ERR_NOT_IMPLEMENTED, "event type " + std::to_string(type) +
                                                " is not offered; data streams signal new buffers, devices errors");
    }
    auto event = std::make_unique<Event>();
    event->source = source;
    event->type = type;
    (stream != nullptr ? stream->events : device->events).push_back(event.get());
    *out = event.get();
    events_.emplace(event.get(), std::move(event));
    return GC_ERR_SUCCESS;
}

// The caller holds mutex_. The event is taken off its source's list before events_ frees it, so no
// list keeps a dangling pointer.
void Producer::destroyEventLocked(Event* event) {
    auto forget = [event](std::vector<Event*>& list) { list.erase(std::remove(list.begin(), list.end(), event), list.end()); };
    if (Stream* stream = findDs(event->source)) forget(stream->events);
    if (Device* device = findDev(event->source)) forget(device->events);
    events_.erase(event);
    eventChanged_.notify_all();  // waits on it end
}

GC_ERROR Producer::gcUnregisterEvent(EVENT_SRC_HANDLE source, EVENT_TYPE type) {
    Lock lock(mutex_);
    // A copy, since destroyEventLocked shortens the source's own list during the loop.
    std::vector<Event*> registered;
    if (Stream* stream = findDs(source)) registered = stream->events;
    else if (Device* device = findDev(source)) registered = device->events;
    else return fail(GC_ERR_INVALID_HANDLE, "event source " + handleText(source) + " is not open");
    bool found = false;
    for (Event* event : registered) {
        if (event->type != type) continue;
        destroyEventLocked(event);
        found = true;
    }
    if (!found) return fail(GC_ERR_NOT_AVAILABLE, "no event of type " + std::to_string(type) + " is registered");
    return GC_ERR_SUCCESS;
}

// Succeeds as soon as at least one entry has data; received tells which ones. mutex_ is held
// throughout except while waiting.
GC_ERROR Producer::eventsGetData(S_CORVANE_EVENT_GET_DATA_ENTRY* entries, size_t count, const uint64_t* timeout) {
    if (entries == nullptr || count == 0) {
        return fail(GC_ERR_INVALID_PARAMETER, "CorvaneEventsGetData needs at least one entry");
    }
    Lock lock(mutex_);
    // The kill counts at entry. If an event stands at 2 and eventKill raises it to 3, this wait
    // aborts on its next pass, whereas a call starting later records 3 and is unaffected.
    std::vector<uint64_t> kills(count);
    for (size_t i = 0; i < count; ++i) {
        S_CORVANE_EVENT_GET_DATA_ENTRY& entry = entries[i];
        const Event* event = findEvent(entry.hEvent);
        if (event == nullptr) return fail(GC_ERR_INVALID_HANDLE, eventNotOpen(entry.hEvent));
        if (entry.pBuffer == nullptr || entry.piSize == nullptr) {
            return fail(GC_ERR_INVALID_PARAMETER, "entry " + std::to_string(i) + " has no buffer or size");
        }
        // The size of a new buffer's data is fixed, so it can be checked before waiting. An
        // error's size depends on its text and is checked once one is there. In both cases the
        // size needed is written back.
        if (event->type == EVENT_NEW_BUFFER && *entry.piSize < newBufferDataSize) {
            const size_t given = *entry.piSize;
            *entry.piSize = newBufferDataSize;
            return fail(GC_ERR_BUFFER_TOO_SMALL, "entry " + std::to_string(i) + ": " + std::to_string(given) +
                                                     " bytes cannot hold the 16 bytes of a new buffer");
        }
        entry.received = 0;
        kills[i] = event->kills;
    }
    const auto deadline = deadlineOf(timeout);
    for (;;) {
        for (size_t i = 0; i < count; ++i) {
            // Looked up by handle on every pass, because the event may have been destroyed while
            // the wait had released mutex_.
            const Event* event = findEvent(entries[i].hEvent);
            if (event == nullptr) return fail(GC_ERR_ABORT, "the event was unregistered during the wait");
            if (event->kills != kills[i]) return fail(GC_ERR_ABORT, "the wait was killed");
        }
        // An error's text must fit before any entry takes its event, so
        // that a refused call loses none.
        for (size_t i = 0; i < count; ++i) {
            // Cannot be null: the loop above found every event, and mutex_ has not been released
            // since.
            const Event& event = *findEvent(entries[i].hEvent);
            if (event.errors.empty() || *entries[i].piSize >= errorDataSize(event.errors.front())) continue;
            const size_t given = *entries[i].piSize;
            *entries[i].piSize = errorDataSize(event.errors.front());
            return fail(GC_ERR_BUFFER_TOO_SMALL, "entry " + std::to_string(i) + ": " + std::to_string(given) +
                                                     " bytes cannot hold the " + std::to_string(*entries[i].piSize) +
                                                     " bytes of the error waiting");
        }
        bool received = false;
        for (size_t i = 0; i < count; ++i) {
            Event& event = *findEvent(entries[i].hEvent);
            if (entries[i].received != 0) continue;
            if (!event.errors.empty()) {
                writeErrorData(event.errors.front(), entries[i].pBuffer);
                *entries[i].piSize = errorDataSize(event.errors.front());
                // Removed last, as the data and its size are both read from the front of the
                // queue.
                event.errors.pop_front();
                entries[i].received = 1;
                received = true;
                continue;
            }
            if (event.queue.empty()) continue;
            const EventData data = event.queue.front();
            event.queue.pop_front();
            // Bytes 0 to 7 carry the buffer's handle, bytes 8 to 15 the user pointer. Copying
            // bytewise asks no alignment of the consumer's memory.
            std::memcpy(entries[i].pBuffer, &data.buffer, 8);
            std::memcpy(static_cast<unsigned char*>(entries[i].pBuffer) + 8, &data.userPointer, 8);
            *entries[i].piSize = newBufferDataSize;
            entries[i].received = 1;
            received = true;
            if (data.buffer->state == BufferState::Output) data.buffer->state = BufferState::Announced;  // the consumer's
        }
        // A call without a time-out only collects what is already there.
        if (received || timeout == nullptr) return GC_ERR_SUCCESS;
        // No frame comes from a lost camera: the wait ends now, with why.
        for (size_t i = 0; i < count; ++i) {
            // Checked after collecting, so frames queued before the loss are still delivered.
            // Entries for a device's error event give no stream here; cameraLost queues an error
            // for them instead.
            const Stream* stream = findDs(findEvent(entries[i].hEvent)->source);
            if (stream != nullptr && stream->device->lost.load()) {
                const std::string message = lostMessage(*stream->device);
                return fail(GC_ERR_IO, message);
            }
        }
        // Comes after collecting, so a time-out of 0 still makes one full pass before it fails. An
        // event arriving just as the deadline passes is likewise delivered.
        if (deadline && Clock::now() >= *deadline) {
            const std::string message = "no event data within " + std::to_string(*timeout) + " ms";
            traces().text('W', ("wait timed out: " + message).c_str());
            return fail(GC_ERR_TIMEOUT, message);
        }
        // Releases mutex_ while asleep and holds it again on return. A wake without cause does no
        // harm, as the loop tests every condition again.
        if (deadline) eventChanged_.wait_until(lock, *deadline);
        else eventChanged_.wait(lock);
    }
}

GC_ERROR Producer::eventGetData(EVENT_HANDLE event, void* buffer, size_t* size, uint64_t timeout) {
    if (size == nullptr) return fail(GC_ERR_INVALID_PARAMETER, "the size pointer is null");
    // A null buffer asks only for the size: nothing is waited for or taken from the queue.
    if (buffer == nullptr) {
        Lock lock(mutex_);
        const Event* found = findEvent(event);
        if (found == nullptr) return fail(GC_ERR_INVALID_HANDLE, eventNotOpen(event));
        *size = dataSizeOf(*found);
        return GC_ERR_SUCCESS;
    }
    // The caller's size pointer goes into the entry, so the size written there, on success or when
    // the buffer is too small, reaches the caller directly.
    S_CORVANE_EVENT_GET_DATA_ENTRY entry{event, buffer, size, 0, 0};
    const GC_ERROR result = eventsGetData(&entry, 1, &timeout);
    if (result == GC_ERR_SUCCESS && entry.received == 0) return fail(GC_ERR_TIMEOUT, "no event data");
    return result;
}

GC_ERROR Producer::eventFlush(EVENT_HANDLE eventHandle) {
    Lock lock(mutex_);
    Event* event = findEvent(eventHandle);
    if (event == nullptr) return fail(GC_ERR_INVALID_HANDLE, eventNotOpen(eventHandle));
    // Discarded buffers leave the Output state just as delivered ones do in eventsGetData.
    for (const EventData& data : event->queue) {
        if (data.buffer->state == BufferState::Output) data.buffer->state = BufferState::Announced;
    }
    event->queue.clear();
    event->errors.clear();
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::eventKill(EVENT_HANDLE eventHandle) {
    {
        Lock lock(mutex_);
        Event* event = findEvent(eventHandle);
        if (event == nullptr) return fail(GC_ERR_INVALID_HANDLE, eventNotOpen(eventHandle));
        // Counted under mutex_, so a waiter cannot miss the kill between comparing the counts and
        // going to sleep.
        ++event->kills;
    }
    eventChanged_.notify_all();
    return GC_ERR_SUCCESS;
}

}  // namespace ArvCti
