// The sequencer on a real stream of the simulated producer, with real
// threads: which calls a pop makes, how a second pop is refused, how a
// waiting pop is cancelled, ordering of pending events and configuration mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "events/EventSequencer.h"
#include "tests/events/EventSequencerPeer.h"
#include "tests/events/OpenStream.h"
#include "tests/events/SimSession.h"

using namespace Corvane;
using namespace Corvane::Internal;
using TestSupport::RecordingCallbacks;
using TestSupport::SimSession;
using TestSupport::waitUntil;

namespace {

// What one pop on another thread ended with.
struct PopOutcome {
    // Set only when pop returned. With gotData false, a code of 0 means that the failure was not a
    // gentl_error and only the text describes it.
    bool gotData = false;
    NewBufferData data{};
    GC_ERROR code = 0;  // of a gentl_error
    std::string error;  // message of any failure
};

// Holds a running stream and a sequencer with the new-buffer event registered. The member order
// matters: the sequencer uses session and callbacks, the peer uses the sequencer, and destruction
// goes the other way round.
class Sequencer : public ::testing::Test {
protected:
    SimSession session;
    TestSupport::OpenStream stream{*session.gentl};
    RecordingCallbacks callbacks;
    EventSequencer sequencer{*session.gentl, callbacks};
    EventSequencerPeer peer{sequencer};
    EVENT_HANDLE event = nullptr;

    void SetUp() override {
        stream.queueBuffers(4);
        event = session.gentl->gcRegisterEvent(stream.ds, EVENT_NEW_BUFFER);
        // registerEvent is refused outside configuration mode, and pop is refused inside it, so
        // the mode is left again at once.
        sequencer.configure(true);
        sequencer.registerEvent<NewBufferData>(stream.ds, event);
        sequencer.configure(false);
        // Started last, with buffers queued and the event registered, so that the first pushed
        // frame already has somewhere to go.
        stream.startTriggered();
    }

    // Undoes startTriggered in reverse, stream before camera, while the handles are still open;
    // the stream member closes them later. A stop that fails is ignored, since it is not what the
    // tests are about.
    void TearDown() override {
        try {
            session.gentl->dsStopAcquisition(stream.ds, ACQ_STOP_FLAGS_DEFAULT);
            session.gentl->genapiExecuteCommand(stream.port, "AcquisitionStop");
        } catch (...) {
        }
    }

    void push() { session.sim.command("push"); }
    // The number of calls now waiting inside the producer. Tests use it to know that a pop has
    // really reached its waiting call, which no sleep could guarantee.
    int64_t waiters() { return session.sim.counts().waiters; }

    // Turns every expected ending into a value, so that a pop on another thread can be examined by
    // the test's own thread.
    PopOutcome popNow(uint64_t timeout) {
        PopOutcome outcome;
        try {
            outcome.data = sequencer.pop<NewBufferData>(timeout);
            outcome.gotData = true;
        } catch (const gentl_error& e) {
            outcome.code = e.code;
            outcome.error = e.what();
        } catch (const std::exception& e) {
            outcome.error = e.what();
        }
        return outcome;
    }

    // A pop on its own thread. Should a test end early, the pop is cancelled
    // so that the thread can be joined.
    class AsyncPop {
    public:
        AsyncPop(Sequencer& test, uint64_t timeout)
            : test_(test), result_(std::async(std::launch::async, [&test, timeout] { return test.popNow(timeout); })) {}
        ~AsyncPop() {
            // The destructor of a future from std::async blocks until its thread ends, so an
            // endless pop would hang the test here. After outcome the future is no longer valid
            // and must not be waited on.
            if (result_.valid() && result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                test_.sequencer.cancel(allEventsFilter);
            }
        }
        bool finished() { return result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
        // The outcome; a pop still running after the hang guard fails the test.
        PopOutcome outcome() {
            if (result_.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
                ADD_FAILURE() << "the pop did not end";
                // Cancelled so that the get below can return; the failure is already recorded.
                test_.sequencer.cancel(allEventsFilter);
            }
            // get empties the future, so outcome can be called once, and finished not after it.
            return result_.get();
        }

    private:
        Sequencer& test_;
        std::future<PopOutcome> result_;
    };

    void expectClientError(const std::function<void()>& action, const std::string& message) {
        try {
            // Any other exception type passes through and fails the test that made the call.
            action();
            ADD_FAILURE() << "no client_error \"" << message << "\"";
        } catch (const client_error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }

    bool isOurBuffer(BUFFER_HANDLE bh) const {
        return std::find(stream.buffers.begin(), stream.buffers.end(), bh) != stream.buffers.end();
    }

    bool hasTrace(const std::string& text) {
        return session.sim.command("traces").find(text) != std::string::npos;
    }
};

TEST_F(Sequencer, PendingEventIsReturnedWithoutAnyProducerCall) {
    push();
    // Without a timeout this is the non-waiting fetch: it moves the frame's event from the
    // producer into the sequencer's slot for kind 0, new buffer.
    peer.fetchEvents(newBufferFilter, nullptr);
    ASSERT_TRUE(peer.hasPending(0));
    // Clears the fetch itself from the log, so that whatever is logged later comes from the pop.
    session.sim.resetCallLog();

    const PopOutcome outcome = popNow(GENTL_INFINITE);
    ASSERT_TRUE(outcome.gotData) << outcome.error;
    EXPECT_TRUE(isOurBuffer(outcome.data.bh));
    EXPECT_EQ(outcome.data.dsh, stream.ds);
    EXPECT_TRUE(session.sim.callLog().empty()) << ::testing::PrintToString(session.sim.callLog());
    EXPECT_FALSE(peer.hasPending(0));
}

TEST_F(Sequencer, DataHeldByTheProducerComesFromTheNonWaitingCall) {
    push();
    session.sim.resetCallLog();
    const PopOutcome outcome = popNow(GENTL_INFINITE);
    ASSERT_TRUE(outcome.gotData) << outcome.error;
    EXPECT_TRUE(isOurBuffer(outcome.data.bh));
    const auto calls = session.sim.callLog("CorvaneEventsGetData");
    // One call means that the pop stopped at the first, non-waiting one; with an endless timeout
    // of its own, a waiting call would have shown a different timeout.
    ASSERT_EQ(calls.size(), 1u) << ::testing::PrintToString(calls);
    EXPECT_NE(calls[0].find("timeout=none"), std::string::npos) << calls[0];
}

TEST_F(Sequencer, PopWithoutDataWaitsForTheNextFrame) {
    AsyncPop pop(*this, GENTL_INFINITE);
    // Pushing earlier could let the non-waiting call find the frame, and the waiting path would go
    // untested.
    ASSERT_TRUE(waitUntil([&] { return waiters() == 1; }));
    EXPECT_FALSE(pop.finished());
    push();
    const PopOutcome outcome = pop.outcome();
    ASSERT_TRUE(outcome.gotData) << outcome.error;
    EXPECT_TRUE(isOurBuffer(outcome.data.bh));
    EXPECT_EQ(peer.busyMask(), 0u);
}

TEST_F(Sequencer, SecondPopIsRefusedWithoutDisturbingTheWaitingOne) {
    AsyncPop first(*this, GENTL_INFINITE);
    ASSERT_TRUE(waitUntil([&] { return waiters() == 1; }));
    session.sim.resetCallLog();

    expectClientError([&] { sequencer.pop<NewBufferData>(GENTL_INFINITE); }, "Grabber is busy in another thread");
    EXPECT_TRUE(session.sim.callLog().empty());  // refused before reaching the producer
    // The bit belongs to the first pop; the refused one must not clear it on its way out, or a
    // third pop would be let in.
    EXPECT_EQ(peer.busyMask(), newBufferFilter);
    EXPECT_EQ(waiters(), 1);

    push();
    const PopOutcome outcome = first.outcome();
    ASSERT_TRUE(outcome.gotData) << outcome.error;
    EXPECT_EQ(peer.busyMask(), 0u);
}

TEST_F(Sequencer, OfTwoConcurrentPopsExactlyOneWaits) {
    // Holds both threads back until set_value, so that they reach pop as nearly together as
    // possible.
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    auto racer = [&] {
        started.wait();
        return popNow(GENTL_INFINITE);
    };
    auto a = std::async(std::launch::async, racer);
    auto b = std::async(std::launch::async, racer);
    go.set_value();
    // No frame has been pushed and both timeouts are endless, so a pop that is ready by now can
    // only be a refused one.
    ASSERT_TRUE(waitUntil([&] {
        return a.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
               b.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    ASSERT_TRUE(waitUntil([&] { return waiters() == 1; }));
    push();
    const PopOutcome first = a.get();
    const PopOutcome second = b.get();
    // Which thread wins is open, so only the difference is checked: one has data, the other the
    // refusal.
    EXPECT_NE(first.gotData, second.gotData);
    const PopOutcome& refused = first.gotData ? second : first;
    EXPECT_EQ(refused.error, "Grabber is busy in another thread");
}

TEST_F(Sequencer, CancelEndsTheWaitingPopWithAbortAndLeavesNothingBusy) {
    AsyncPop pop(*this, GENTL_INFINITE);
    ASSERT_TRUE(waitUntil([&] { return waiters() == 1; }));
    sequencer.cancel(newBufferFilter);
    // cancel returns only once the pop has left.
    EXPECT_EQ(peer.busyMask(), 0u);
    const PopOutcome outcome = pop.outcome();
    EXPECT_FALSE(outcome.gotData);
    EXPECT_EQ(outcome.code, GC_ERR_ABORT) << outcome.error;
}

TEST_F(Sequencer, CancelKillsAgainWhenTheFirstKillCameBeforeTheWait) {
    // The waiting call (the pop's second) pauses before it starts waiting, so
    // the kills made meanwhile find no waiter and are lost; a cancel that
    // killed only once would leave the pop waiting for ever.
    session.sim.command("delay CorvaneEventsGetData 2 100");
    session.sim.resetCallLog();
    AsyncPop pop(*this, GENTL_INFINITE);
    // The pop is marked busy before its waiting call begins, and during the pause no waiter would
    // be counted, so the busy mask is the sign to wait for here.
    ASSERT_TRUE(waitUntil([&] { return peer.busyMask() != 0; }));
    sequencer.cancel(newBufferFilter);

    const PopOutcome outcome = pop.outcome();
    EXPECT_EQ(outcome.code, GC_ERR_ABORT) << outcome.error;
    EXPECT_EQ(peer.busyMask(), 0u);
    const size_t kills = session.sim.callLog("CorvaneEventKill").size();
    // How many kills fit into the pause depends on timing, so only a lower bound holds.
    EXPECT_GE(kills, 1u);
    RecordProperty("kills", static_cast<int>(kills));  // many: every pass during the pause
}

TEST_F(Sequencer, CancelWithoutAPopReturnsAtOnceAndLeavesNoMark) {
    session.sim.resetCallLog();
    session.sim.command("traces reset");
    sequencer.cancel(newBufferFilter);
    // With no kind busy there is nothing to kill, and a kill sent anyway could hit a later wait.
    EXPECT_TRUE(session.sim.callLog("CorvaneEventKill").empty());
    EXPECT_TRUE(hasTrace("D EventSequencer: cancel(filter=0x"));

    // A cancel that stayed in force would end this pop with an abort instead of giving it the
    // frame.
    AsyncPop pop(*this, GENTL_INFINITE);
    ASSERT_TRUE(waitUntil([&] { return waiters() == 1; }));
    push();
    EXPECT_TRUE(pop.outcome().gotData);
}

TEST_F(Sequencer, TakeOldestComparesTimestampsAsUnsignedAndPrefersTheLowerKindOnATie) {
    constexpr uint64_t topBit = uint64_t{1} << 63;
    struct Case {
        uint64_t newBufferTime;
        uint64_t ioControlTime;
        uint64_t expectedBit;
    };
    // Times with the top bit set separate unsigned from signed comparison: as a signed number 2^63
    // is negative and would count as older than 1, and ~0 would be -1 and older than 0. The pair 7
    // and 7 settles the tie.
    const Case cases[] = {
        {topBit, 1, EventKind<IoControlData>::filterBit},
        {1, topBit, newBufferFilter},
        {7, 7, newBufferFilter},
        {~uint64_t{0}, 0, EventKind<IoControlData>::filterBit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.newBufferTime << " vs " << c.ioControlTime);
        // Calling the sequencer's own event handlers fills the pending slots directly, with chosen
        // times and no producer involved.
        sequencer.onNewBufferEvent(NewBufferData{stream.ds, nullptr, nullptr, c.newBufferTime});
        IoControlData io{};
        io.timestamp = c.ioControlTime;
        sequencer.onIoControlEvent(io);

        EventPtr oldest = peer.takeOldest(newBufferFilter | EventKind<IoControlData>::filterBit);
        ASSERT_TRUE(oldest);
        EXPECT_EQ(oldest->filterBit, c.expectedBit);
        // The other one stays pending and comes next.
        EXPECT_EQ(peer.hasPending(0) + peer.hasPending(1), 1);
        EventPtr next = peer.takeOldest(allEventsFilter);
        ASSERT_TRUE(next);
        EXPECT_NE(next->filterBit, c.expectedBit);
        // Both slots have to be empty again, or a leftover would take part in the next case.
        EXPECT_FALSE(peer.takeOldest(allEventsFilter));
    }
}

TEST_F(Sequencer, TakeOldestIgnoresKindsOutsideTheFilter) {
    IoControlData io{};
    // Time 0 is older than 99, so only the filter can keep this event from being chosen.
    io.timestamp = 0;
    sequencer.onIoControlEvent(io);
    sequencer.onNewBufferEvent(NewBufferData{stream.ds, nullptr, nullptr, 99});
    EventPtr taken = peer.takeOldest(newBufferFilter);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->filterBit, newBufferFilter);
    EXPECT_FALSE(peer.takeOldest(newBufferFilter));
    EXPECT_TRUE(peer.hasPending(1));
}

TEST_F(Sequencer, PopAfterTeardownFindsNoRegistration) {
    sequencer.configure(true);
    // Drops the registration made in SetUp, which is allowed only in configuration mode.
    sequencer.reset();
    sequencer.configure(false);
    expectClientError([&] { sequencer.pop<NewBufferData>(0); }, "Grabber has no registered event for this filter");
    EXPECT_EQ(peer.busyMask(), 0u);
}

TEST_F(Sequencer, PopDuringAnotherThreadsConfigurationIsRefused) {
    // The thread has ended before the pop is tried, so the mode outlives the thread that entered
    // it and is held by the sequencer.
    std::thread([&] { sequencer.configure(true); }).join();
    session.sim.command("traces reset");
    session.sim.resetCallLog();
    expectClientError([&] { sequencer.pop<NewBufferData>(GENTL_INFINITE); }, "Grabber is reconfiguring");
    EXPECT_EQ(peer.busyMask(), 0u);
    EXPECT_TRUE(hasTrace("D EventSequencer client_error: Grabber is reconfiguring"));
    // The refusal comes before the producer is asked for data.
    EXPECT_TRUE(session.sim.callLog("CorvaneEventsGetData").empty());
    // Left from a different thread than the one that entered, which the sequencer accepts.
    sequencer.configure(false);
}

TEST_F(Sequencer, NestedConfigurationCancelsOnceAndEndsWithTheOuterScope) {
    session.sim.command("traces reset");
    sequencer.configure(true);
    sequencer.configure(true);
    sequencer.configure(false);
    // Two entries less one leave: still 1, so pops stay refused until the outer leave.
    EXPECT_EQ(peer.configurationDepth(), 1u);
    expectClientError([&] { sequencer.pop<NewBufferData>(GENTL_INFINITE); }, "Grabber is reconfiguring");
    const std::string traces = session.sim.command("traces");
    size_t cancels = 0;
    // Counts the cancel traces by searching on from one place past each hit. Only the entry that
    // takes the depth from 0 to 1 may cancel.
    for (size_t at = traces.find("EventSequencer: cancel("); at != std::string::npos;
         at = traces.find("EventSequencer: cancel(", at + 1)) {
        ++cancels;
    }
    EXPECT_EQ(cancels, 1u) << traces;

    sequencer.configure(false);
    EXPECT_EQ(peer.configurationDepth(), 0u);
    push();
    EXPECT_TRUE(popNow(GENTL_INFINITE).gotData);
}

// One leave too many must not wrap the depth, which would hold off every
// later pop for good.
TEST_F(Sequencer, LeavingConfigurationOnceTooOftenIsRefused) {
    sequencer.configure(true);
    sequencer.configure(false);
    // Refused at depth 0, where an unsigned count less one would become 2^64 - 1.
    expectClientError([&] { sequencer.configure(false); }, "Not in configuration mode");
    EXPECT_EQ(peer.configurationDepth(), 0u);
    push();
    EXPECT_TRUE(popNow(GENTL_INFINITE).gotData);
}

TEST_F(Sequencer, ConfigurationEntryWaitsOutAPopInProgress) {
    AsyncPop pop(*this, GENTL_INFINITE);
    ASSERT_TRUE(waitUntil([&] { return waiters() == 1; }));
    // Entering cancels the waiting pop and returns only when it has left, so no pop is still
    // running while registrations change.
    sequencer.configure(true);
    EXPECT_EQ(peer.busyMask(), 0u);
    EXPECT_EQ(pop.outcome().code, GC_ERR_ABORT);
    sequencer.configure(false);
}

TEST_F(Sequencer, FlushDropsThePendingEventSoTheNextPopWaits) {
    push();
    peer.fetchEvents(newBufferFilter, nullptr);
    ASSERT_TRUE(peer.hasPending(0));
    session.sim.resetCallLog();
    sequencer.flushEvent<NewBufferData>(event);
    EXPECT_FALSE(peer.hasPending(0));
    EXPECT_EQ(session.sim.callLog("EventFlush").size(), 1u);

    // The time-out shows that neither the sequencer nor the producer kept the flushed event. The
    // limit is finite because no further frame is pushed.
    const PopOutcome outcome = popNow(10);
    EXPECT_FALSE(outcome.gotData);
    EXPECT_EQ(outcome.code, GC_ERR_TIMEOUT) << outcome.error;
}

TEST_F(Sequencer, FailingFlushHasAlreadyDroppedThePendingEvent) {
    push();
    peer.fetchEvents(newBufferFilter, nullptr);
    ASSERT_TRUE(peer.hasPending(0));
    // The producer's flush fails, yet the slot is already empty, so a failed flush cannot leave an
    // old event for the next pop.
    session.sim.command("fail EventFlush 1 -1006 gone");
    EXPECT_THROW(sequencer.flushEvent<NewBufferData>(event), gentl_error);
    EXPECT_FALSE(peer.hasPending(0));
}

TEST_F(Sequencer, RegisteringAKindDropsItsPendingEvent) {
    push();
    peer.fetchEvents(newBufferFilter, nullptr);
    ASSERT_TRUE(peer.hasPending(0));
    sequencer.configure(true);
    // The same stream and handle are registered again; the pending event goes even though the
    // registration stays what it was.
    sequencer.registerEvent<NewBufferData>(stream.ds, event);
    sequencer.configure(false);
    EXPECT_FALSE(peer.hasPending(0));
    EXPECT_EQ(peer.registeredEvent(0), event);
}

// A second record of a kind whose first one was not taken replaces it; the
// first is released (the sanitizer builds see a leak otherwise).
TEST_F(Sequencer, PendingEventIsReplacedByTheNextOfItsKind) {
    // Only the addresses matter: they serve as two distinct user pointers to tell the records
    // apart.
    int first = 0;
    int second = 0;
    sequencer.onNewBufferEvent(NewBufferData{stream.ds, stream.buffers[0], &first, 5});
    sequencer.onNewBufferEvent(NewBufferData{stream.ds, stream.buffers[1], &second, 6});
    const EventPtr taken = peer.takeOldest(newBufferFilter);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken.as<NewBufferData>().data.userPointer, &second);
    // A kind has a single slot, so the record with time 5 is gone and not merely behind the one
    // with time 6.
    EXPECT_FALSE(peer.takeOldest(newBufferFilter));
}

TEST_F(Sequencer, ResetAndRegisterNeedConfigurationMode) {
    expectClientError([&] { sequencer.reset(); }, "Not in configuration mode");
    expectClientError([&] { sequencer.registerEvent<NewBufferData>(stream.ds, event); }, "Not in configuration mode");
    // The refused reset must not have cleared the handle before it noticed the missing mode.
    EXPECT_EQ(peer.registeredEvent(0), event);  // unchanged
}

TEST_F(Sequencer, WaitingCallThatReturnsWithoutDataIsReported) {
    // The waiting call (the pop's second) succeeds without doing its work.
    session.sim.command("fail CorvaneEventsGetData 2 0");
    session.sim.command("traces reset");
    expectClientError([&] { sequencer.pop<NewBufferData>(GENTL_INFINITE); }, "Grabber got no event data");
    // The busy bit has to go on this path as well, or every later pop would be refused.
    EXPECT_EQ(peer.busyMask(), 0u);
    EXPECT_TRUE(hasTrace("E EventSequencer client_error: Grabber got no event data"));
}

// A producer that answers the non-waiting call with a time-out has no data
// yet: the pop goes on to the waiting call, which gets the frame.
TEST_F(Sequencer, TimeOutOfTheNonWaitingCallMeansNoDataYet) {
    // The frame is already there, so the second call can return it at once; only the injected
    // time-out hides it from the first.
    push();
    session.sim.command("fail CorvaneEventsGetData 1 -1011 nothing yet");
    session.sim.resetCallLog();
    const PopOutcome outcome = popNow(GENTL_INFINITE);
    ASSERT_TRUE(outcome.gotData) << outcome.error;
    EXPECT_TRUE(isOurBuffer(outcome.data.bh));
    EXPECT_EQ(peer.busyMask(), 0u);
    EXPECT_EQ(session.sim.callLog("CorvaneEventsGetData").size(), 2u)
        << ::testing::PrintToString(session.sim.callLog());
}

TEST_F(Sequencer, ProducerFailuresReachThePopAndClearBusy) {
    struct Case {
        const char* fault;
        bool pushFirst;
        GC_ERROR code;
    };
    // pushFirst steers the pop: with a frame waiting it ends at the first call, without one it
    // goes on to the second. In the last case the event has been fetched and fails when its record
    // is built.
    const Case cases[] = {
        {"fail CorvaneEventsGetData 1 -1010 link down", true, -1010},  // the non-waiting call
        {"fail CorvaneEventsGetData 2 -1010 link down", false, -1010},  // the waiting call
        {"fail DSGetBufferInfo 1 -1006 no such buffer", true, -1006},   // turning data into a record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        if (c.pushFirst) push();
        session.sim.command(c.fault);
        // Finite, so that a fault that does not strike ends in a time-out and a wrong code, not in
        // a hang.
        const PopOutcome outcome = popNow(50);
        EXPECT_FALSE(outcome.gotData);
        EXPECT_EQ(outcome.code, c.code) << outcome.error;
        EXPECT_EQ(peer.busyMask(), 0u);
        // Removes a fault that was not used up, so that it cannot strike in the next case.
        session.sim.command("fail clear");
        // Anything received stays with the producer or is lost; start clean.
        sequencer.flushEvent<NewBufferData>(event);
    }
    push();
    // After all the failures the sequencer must still deliver a frame normally.
    EXPECT_TRUE(popNow(GENTL_INFINITE).gotData);
}

}  // namespace
