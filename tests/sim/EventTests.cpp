// Waiting for new-buffer events: no wait, time-out, kill from another thread,
// several entries, flush, and the standard EventGetData / EventKill.
#include <atomic>
#include <thread>

#include "sim/SimFrame.h"
#include "tests/sim/ProducerFixture.h"

namespace SimCtiTest {
namespace {

// Gives each test four announced buffers, one registered new-buffer event and a started
// acquisition on the stream. The camera itself is not started here, so frames come one at a time
// from the push command, except in the concurrent test, which starts it.
class Events : public OpenStreamTest {
protected:
    void SetUp() override {
        OpenStreamTest::SetUp();
        // A fatal assertion leaves only the function it is in. Without this check, set-up would go
        // on with handles that the base class failed to open.
        if (HasFatalFailure()) return;
        buffers = announce(4);
        event = registerNewBuffer();
        ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    }
    // Waits until the producer itself reports this many threads inside a wait. Tests call it
    // before a kill, because a kill with no wait in progress is not remembered: sent too early, it
    // would leave the thread waiting without end.
    bool waiterInside(int64_t count = 1) {
        return eventually([&] { return control.counts().waiters == count; });
    }

    std::vector<BUFFER_HANDLE> buffers;
    EVENT_HANDLE event = nullptr;
};

// The transport layer and the interface signal nothing: registering an
// event there is a valid call the producer does not offer.
TEST_F(Events, ModulesWithoutEventsAnswerNotImplemented) {
    EVENT_HANDLE registered = nullptr;
    EXPECT_EQ(gentl.GCRegisterEvent(tl, EVENT_NEW_BUFFER, &registered), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(gentl.GCRegisterEvent(iface, EVENT_MODULE, &registered), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(registered, nullptr);
    // The address of a local variable serves as a handle the producer never gave out. It must be
    // reported as invalid, not as a module without events.
    int notOpen = 0;
    EXPECT_EQ(gentl.GCRegisterEvent(&notOpen, EVENT_NEW_BUFFER, &registered), GC_ERR_INVALID_HANDLE);
}

// A null time-out polls: with nothing queued the call still succeeds, unlike a wait that runs out
// of time. Callers must therefore look at the buffer, not just the result, to know whether a frame
// came.
TEST_F(Events, NullTimeoutNeverWaits) {
    BUFFER_HANDLE buffer = nullptr;
    EXPECT_EQ(waitForBuffer(event, nullptr, &buffer), GC_ERR_SUCCESS);
    EXPECT_EQ(buffer, nullptr);
    control.command("push");
    EXPECT_EQ(waitForBuffer(event, nullptr, &buffer), GC_ERR_SUCCESS);
    EXPECT_EQ(buffer, buffers[0]);
    // The log reads the same for the empty poll and the one that got a frame.
    EXPECT_EQ(control.callLog("CorvaneEventsGetData"),
              (std::vector<std::string>{"CorvaneEventsGetData EVT1 timeout=none = 0",
                                        "CorvaneEventsGetData EVT1 timeout=none = 0"}));
}

TEST_F(Events, TimeoutEndsAWaitWithoutData) {
    const uint64_t timeout = 50;
    BUFFER_HANDLE buffer = nullptr;
    EXPECT_EQ(waitForBuffer(event, &timeout, &buffer), GC_ERR_TIMEOUT);
    EXPECT_EQ(control.callLog("CorvaneEventsGetData").back(), "CorvaneEventsGetData EVT1 timeout=50 = -1011");
    // A wait that timed out must leave the waiter count, or later checks of waiterInside would be
    // wrong.
    EXPECT_EQ(control.counts().waiters, 0);
}

TEST_F(Events, AWaitEndsWhenAFrameArrives) {
    // The result starts at 1, which is neither success nor an abort, so a thread that never stored
    // its result would be noticed. The buffer needs no atomic, as it is read only after the join.
    std::atomic<GC_ERROR> result{1};
    BUFFER_HANDLE buffer = nullptr;
    std::thread waiter([&] { result = waitForBuffer(event, &infinite, &buffer); });
    ASSERT_TRUE(waiterInside());
    control.command("push");
    waiter.join();
    EXPECT_EQ(result, GC_ERR_SUCCESS);
    EXPECT_EQ(buffer, buffers[0]);
}

TEST_F(Events, KillAbortsTheWaitInProgressOnly) {
    // A kill with no wait in progress has no effect on a later wait.
    ASSERT_EQ(gentl.CorvaneEventKill(event), GC_ERR_SUCCESS);
    // The frame is already queued, so the infinite wait below returns at once unless the earlier
    // kill was wrongly kept.
    control.command("push");
    BUFFER_HANDLE buffer = nullptr;
    EXPECT_EQ(waitForBuffer(event, &infinite, &buffer), GC_ERR_SUCCESS);

    std::atomic<GC_ERROR> result{1};
    std::thread waiter([&] {
        BUFFER_HANDLE ignored = nullptr;
        result = waitForBuffer(event, &infinite, &ignored);
    });
    ASSERT_TRUE(waiterInside());
    ASSERT_EQ(gentl.CorvaneEventKill(event), GC_ERR_SUCCESS);
    waiter.join();
    EXPECT_EQ(result, GC_ERR_ABORT);
    EXPECT_EQ(control.counts().waiters, 0);
    EXPECT_EQ(control.callLog("CorvaneEventsGetData").back(),
              "CorvaneEventsGetData EVT1 timeout=18446744073709551615 = -1012");
}

// Three threads wait on the same event handle, and one kill must release all of them.
TEST_F(Events, KillWakesEveryWaiterOfTheEvent) {
    std::atomic<int> aborted{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            BUFFER_HANDLE ignored = nullptr;
            if (waitForBuffer(event, &infinite, &ignored) == GC_ERR_ABORT) ++aborted;
        });
    }
    // All three must be inside first: a thread arriving after the kill would never return, and its
    // join would hang.
    ASSERT_TRUE(waiterInside(3));
    ASSERT_EQ(gentl.EventKill(event), GC_ERR_SUCCESS);
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(aborted, 3);
}

// The stream is closed while a thread is still waiting on its event. The waiter gets the same
// result as after a kill.
TEST_F(Events, ClosingTheStreamEndsTheWait) {
    std::atomic<GC_ERROR> result{1};
    std::thread waiter([&] {
        BUFFER_HANDLE ignored = nullptr;
        result = waitForBuffer(event, &infinite, &ignored);
    });
    ASSERT_TRUE(waiterInside());
    ASSERT_EQ(gentl.DSClose(ds), GC_ERR_SUCCESS);
    waiter.join();
    EXPECT_EQ(result, GC_ERR_ABORT);
}

// Registering the same event type twice gives two handles, each with its own delivery: one push
// reaches both with identical data, and neither takes the frame from the other.
TEST_F(Events, SeveralEntriesAreFilledInOneCall) {
    EVENT_HANDLE second = registerNewBuffer();
    EXPECT_NE(second, event);
    control.command("push");
    unsigned char first[16] = {}, other[16] = {};
    size_t firstSize = 16, otherSize = 16;
    S_CORVANE_EVENT_GET_DATA_ENTRY entries[2] = {{event, first, &firstSize, 7, 0}, {second, other, &otherSize, 7, 0}};
    ASSERT_EQ(gentl.CorvaneEventsGetData(entries, 2, nullptr), GC_ERR_SUCCESS);
    EXPECT_NE(entries[0].received, 0);
    EXPECT_NE(entries[1].received, 0);
    EXPECT_EQ(std::memcmp(first, other, 16), 0);
    // Nothing left: both entries come back unreceived after a time-out.
    const uint64_t timeout = 10;
    EXPECT_EQ(gentl.CorvaneEventsGetData(entries, 2, &timeout), GC_ERR_TIMEOUT);
    // The previous call had set these flags, so each call must write them anew, even when it times
    // out.
    EXPECT_EQ(entries[0].received, 0);
    EXPECT_EQ(entries[1].received, 0);
}

// Both frames are dropped by one flush, and the event stays registered and usable.
TEST_F(Events, FlushDropsWhatIsQueued) {
    control.command("push");
    control.command("push");
    ASSERT_EQ(gentl.EventFlush(event), GC_ERR_SUCCESS);
    BUFFER_HANDLE buffer = nullptr;
    EXPECT_EQ(waitForBuffer(event, nullptr, &buffer), GC_ERR_SUCCESS);
    EXPECT_EQ(buffer, nullptr);
}

// Every wait here has an infinite time-out, so a bad entry must be refused before any waiting
// starts; otherwise the test would hang.
TEST_F(Events, BadEntriesAreRefused) {
    unsigned char data[16];
    size_t small = 8;
    size_t enough = 16;
    int stranger = 0;
    S_CORVANE_EVENT_GET_DATA_ENTRY tooSmall{event, data, &small, 0, 0};
    S_CORVANE_EVENT_GET_DATA_ENTRY unknown{&stranger, data, &enough, 0, 0};
    S_CORVANE_EVENT_GET_DATA_ENTRY noBuffer{event, nullptr, &enough, 0, 0};
    EXPECT_EQ(gentl.CorvaneEventsGetData(&tooSmall, 1, &infinite), GC_ERR_BUFFER_TOO_SMALL);
    // The refused call writes the needed size back, changing 8 to 16.
    EXPECT_EQ(small, 16u);
    EXPECT_EQ(gentl.CorvaneEventsGetData(&unknown, 1, &infinite), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl.CorvaneEventsGetData(&noBuffer, 1, &infinite), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl.CorvaneEventsGetData(nullptr, 1, &infinite), GC_ERR_INVALID_PARAMETER);
    // The entry has an unknown handle, but a count of 0 is reported first, as an invalid
    // parameter.
    EXPECT_EQ(gentl.CorvaneEventsGetData(&unknown, 0, &infinite), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(gentl.CorvaneEventKill(&stranger), GC_ERR_INVALID_HANDLE);
    EVENT_HANDLE other = nullptr;
    EXPECT_EQ(gentl.GCRegisterEvent(ds, EVENT_ERROR, &other), GC_ERR_NOT_IMPLEMENTED);
}

TEST_F(Events, StandardEventGetDataWaitsAndIsKilled) {
    unsigned char data[16];
    size_t size = 0;
    // With a null buffer the call only reports the size and consumes nothing.
    EXPECT_EQ(gentl.EventGetData(event, nullptr, &size, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 16u);
    size = sizeof data;
    // Here the time-out is passed by value, in milliseconds, and running out of time is an error.
    EXPECT_EQ(gentl.EventGetData(event, data, &size, 20), GC_ERR_TIMEOUT);
    control.command("push");
    EXPECT_EQ(gentl.EventGetData(event, data, &size, GENTL_INFINITE), GC_ERR_SUCCESS);
    BUFFER_HANDLE buffer = nullptr;
    // The first 8 of the 16 bytes are the buffer handle.
    std::memcpy(&buffer, data, 8);
    EXPECT_EQ(buffer, buffers[0]);

    std::atomic<GC_ERROR> result{1};
    std::thread waiter([&] {
        unsigned char ignored[16];
        size_t ignoredSize = sizeof ignored;
        result = gentl.EventGetData(event, ignored, &ignoredSize, GENTL_INFINITE);
    });
    ASSERT_TRUE(waiterInside());
    ASSERT_EQ(gentl.EventKill(event), GC_ERR_SUCCESS);
    waiter.join();
    EXPECT_EQ(result, GC_ERR_ABORT);
}

TEST_F(Events, UnregisteringRemovesTheEvent) {
    // An event is unregistered by its module and type, not by its handle. After that the old
    // handle is invalid, and a second attempt finds nothing to remove.
    ASSERT_EQ(gentl.GCUnregisterEvent(ds, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.EventFlush(event), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gentl.GCUnregisterEvent(ds, EVENT_NEW_BUFFER), GC_ERR_NOT_AVAILABLE);
    // The device offers the card's event types; they register and stay quiet.
    EVENT_HANDLE cardEvent = nullptr;
    EXPECT_EQ(gentl.GCRegisterEvent(dev, 1002, &cardEvent), GC_ERR_SUCCESS);
    unsigned char data[24];
    size_t size = sizeof data;
    S_CORVANE_EVENT_GET_DATA_ENTRY entry{cardEvent, data, &size, 0, 0};
    // The poll succeeds with nothing received, which shows that the handle is accepted although no
    // data ever came.
    EXPECT_EQ(gentl.CorvaneEventsGetData(&entry, 1, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(entry.received, 0);
}

// Many threads at once, as the library and a host do: a waiter that
// requeues, a killer, feature readers, while the camera runs fast.
TEST_F(Events, ConcurrentCallsKeepFramesIntact) {
    // The rate is passed as a string although it is a number. At 3000 frames per second, 300
    // frames take at least about a tenth of a second, so many kills fall within the run.
    ASSERT_EQ(gentl.GenapiSetString(port, "AcquisitionFrameRate", "3000"), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.GenapiExecuteCommand(port, "AcquisitionStart"), GC_ERR_SUCCESS);
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::atomic<int> broken{0};
    std::thread consumer([&] {
        while (frames < 300) {
            BUFFER_HANDLE buffer = nullptr;
            const GC_ERROR result = waitForBuffer(event, &hangGuardMs, &buffer);
            // Aborts are expected here, as the killer thread causes them; the consumer simply
            // waits again.
            if (result == GC_ERR_ABORT) continue;
            // Any other error, such as the guard time-out, ends the loop early. The frame count
            // below then fails instead of the test hanging.
            if (result != GC_ERR_SUCCESS) break;
            void* base = nullptr;
            size_t size = sizeof base;
            INFO_DATATYPE type = 0;
            gentl.DSGetBufferInfo(ds, buffer, BUFFER_INFO_BASE, &type, &base, &size);
            // The content is checked before the buffer is queued again, since the producer may
            // overwrite it from then on.
            if (!SimCti::verifyFrame(base, payload)) ++broken;
            gentl.DSQueueBuffer(ds, buffer);
            ++frames;
        }
        // This is reached on both ways out of the loop. Without it the killer and the reader would
        // run forever.
        done = true;
    });
    std::thread killer([&] {
        while (!done) {
            gentl.CorvaneEventKill(event);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Reads and writes features and asks for the counts, so that these calls overlap with waits,
    // kills and frame delivery.
    std::thread reader([&] {
        while (!done) {
            int64_t value = 0;
            gentl.GenapiGetInteger(ds, "PayloadSize", &value);
            gentl.GenapiSetString(port, "ExposureTime", "900");
            control.counts();
        }
    });
    // The consumer is joined first because it is the one that sets done, which the other two
    // threads wait for.
    consumer.join();
    killer.join();
    reader.join();
    EXPECT_EQ(frames, 300);
    EXPECT_EQ(broken, 0);
}

}  // namespace
}  // namespace SimCtiTest
