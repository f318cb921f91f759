// Replacing the set of buffers: the exact producer calls, what a failure
// leaves, and the two operations on a delivered buffer.
#include <gtest/gtest.h>

#include "tests/grabber/GrabberFixture.h"

using namespace Corvane;
using Lines = std::vector<std::string>;

namespace {

// Checks what replacing a grabber's buffers asks of the simulated producer, by comparing its call
// log line for line with logs put together from the handles the grabber holds. SetUp opens the
// whole path, so a Buffers test starts with an open stream and a registered new-buffer event, and
// then clears the log just before the operation it studies. The helpers read the live buffer set
// when called, so the labels of a set about to be replaced must be taken beforehand.
class Buffers : public TestSupport::GrabberFixture {
protected:
    void SetUp() override { build(); }

    std::string bufferLabel(size_t index) { return label(impl().buffers.at(index)); }

    // Call this after the allocation: the labels come from the live set, and at() throws if that
    // set is shorter than from + count.
    Lines allocations(size_t from, size_t count, int64_t size) {
        Lines lines;
        for (size_t i = from; i < from + count; ++i) {
            lines.push_back(withLabels("DSAllocAndAnnounceBuffer {DS} size=" + std::to_string(size) + " -> " +
                                       bufferLabel(i) + " = 0"));
        }
        return lines;
    }
    // Takes labels instead of handles, so it can also describe buffers that were revoked and are
    // no longer in the set.
    Lines perBuffer(const std::string& entry, const Lines& labels) {
        Lines lines;
        for (const std::string& l : labels) lines.push_back(withLabels(entry + " {DS} " + l + " = 0"));
        return lines;
    }
    // Returns strings of its own, which stay usable after the next allocation has replaced the
    // handles.
    Lines labels() {
        Lines result;
        for (BUFFER_HANDLE b : impl().buffers) result.push_back(label(b));
        return result;
    }
    // The log of one ACQ_QUEUE_ALL_DISCARD, which the producer prints as op=4. The queues are
    // emptied first, the events after them.
    const Lines flush() { return withLabels(Lines{"DSFlushQueue {DS} op=4 = 0", "EventFlush {EVT} = 0"}); }
};

Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(Buffers, FourOfPayloadSizeOnAFreshGrabberAreAllAnnouncedThenAllQueued) {
    // Read before the log is cleared, or this read would show up as a second PayloadSize line.
    const int64_t payload = impl().payloadSize();
    sim().resetCallLog();
    const BufferRange range = grabber().allocateBuffers(4, 0);
    EXPECT_EQ(range.first, 0u);
    EXPECT_EQ(range.end, 4u);
    ASSERT_EQ(impl().buffers.size(), 4u);

    // Size 0 makes the grabber read PayloadSize, and it does so before the flush. No buffer is
    // queued until the last of the four is announced.
    EXPECT_EQ(sim().callLog(), concat({withLabels(Lines{"GenapiGetInteger {DS} \"PayloadSize\" = 0"}), flush(),
                                       allocations(0, 4, payload), perBuffer("DSQueueBuffer", labels())}));
    EXPECT_EQ(sim().counts().queued, 4);
}

TEST_F(Buffers, SecondAllocationRevokesTheFirstSetInIndexOrderBeforeAnnouncing) {
    grabber().allocateBuffers(4, 0);
    const Lines first = labels();
    sim().resetCallLog();
    // A size other than 0 is used as given, so the expected log has no PayloadSize read.
    grabber().allocateBuffers(3, 4096);

    EXPECT_EQ(sim().callLog(), concat({flush(), perBuffer("DSRevokeBuffer", first), allocations(0, 3, 4096),
                                       perBuffer("DSQueueBuffer", labels())}));
    // Four were announced, four revoked and three announced again, which leaves 3.
    EXPECT_EQ(sim().counts().announced, 3);
}

TEST_F(Buffers, CountZeroFlushesAndRevokesWithoutReadingThePayloadSize) {
    grabber().allocateBuffers(2, 1000);
    const Lines first = labels();
    sim().resetCallLog();
    // Size 0 would normally cause a PayloadSize read, but with no buffer to allocate the log must
    // not contain one.
    const BufferRange range = grabber().allocateBuffers(0, 0);
    EXPECT_EQ(range.first, 0u);
    EXPECT_EQ(range.end, 0u);
    EXPECT_TRUE(impl().buffers.empty());
    EXPECT_EQ(sim().callLog(), concat({flush(), perBuffer("DSRevokeBuffer", first)}));
    EXPECT_EQ(sim().counts().announced, 0);
}

TEST_F(Buffers, FailedThirdAllocationLeavesTwoAnnouncedAndNoneQueued) {
    // The 3 lets two announcements succeed and makes the third one fail with -1021.
    sim().command("fail DSAllocAndAnnounceBuffer 3 -1021 no memory");
    try {
        grabber().allocateBuffers(4, 0);
        FAIL() << "allocation succeeded";
    } catch (const gentl_error& e) {
        EXPECT_EQ(e.code, GC_ERR_OUT_OF_MEMORY);
    }
    // The set already has its full length when the failure comes, so its size does not tell how
    // many buffers exist. Null marks the entries that were never announced.
    ASSERT_EQ(impl().buffers.size(), 4u);
    EXPECT_NE(impl().buffers[0], nullptr);
    EXPECT_NE(impl().buffers[1], nullptr);
    EXPECT_EQ(impl().buffers[2], nullptr);
    EXPECT_EQ(impl().buffers[3], nullptr);
    EXPECT_TRUE(sim().callLog("DSQueueBuffer").empty());
    const auto counts = sim().counts();
    EXPECT_EQ(counts.announced, 2);
    EXPECT_EQ(counts.queued, 0);

    // A later allocation revokes exactly what was left announced.
    const Lines left = {label(impl().buffers[0]), label(impl().buffers[1])};
    sim().resetCallLog();
    grabber().allocateBuffers(1, 512);
    // Only two revocations are expected for the four entries: the null ones are skipped.
    EXPECT_EQ(sim().callLog("DSRevokeBuffer"), perBuffer("DSRevokeBuffer", left));
}

TEST_F(Buffers, FailedPayloadSizeReadChangesNothing) {
    grabber().allocateBuffers(2, 1000);
    sim().command("fail GenapiGetInteger:PayloadSize 1 -10100 unreadable");
    sim().resetCallLog();
    EXPECT_THROW(grabber().allocateBuffers(4, 0), genapi_error);
    // The one call is the failed read itself. It comes before the flush and the revocations, so
    // the old set of two stays announced.
    EXPECT_EQ(sim().callLog().size(), 1u);
    EXPECT_EQ(impl().buffers.size(), 2u);
}

// Has no SetUp of its own, because its test must open the device read-only.
class ReadOnlyBuffers : public TestSupport::GrabberFixture {};

TEST_F(ReadOnlyBuffers, DiscardingFlushWithoutARegisteredEventFlushesOnlyTheQueues) {
    build(0, 0, 0, DEVICE_ACCESS_READONLY);
    sim().resetCallLog();
    impl().flushQueue(ACQ_QUEUE_ALL_DISCARD);
    impl().flushQueue(ACQ_QUEUE_OUTPUT_DISCARD);
    // A read-only grabber registers no new-buffer event, so no EventFlush may follow either
    // discard.
    EXPECT_EQ(sim().callLog(), withLabels(Lines{"DSFlushQueue {DS} op=4 = 0", "DSFlushQueue {DS} op=1 = 0"}));
}

TEST_F(Buffers, OnlyDiscardingFlushesDropNewBufferEvents) {
    const struct {
        ACQ_QUEUE_TYPE operation;
        bool flushesEvents;
    } cases[] = {{ACQ_QUEUE_INPUT_TO_OUTPUT, false}, {ACQ_QUEUE_OUTPUT_DISCARD, true},
                 {ACQ_QUEUE_ALL_TO_INPUT, false},    {ACQ_QUEUE_UNQUEUED_TO_INPUT, false},
                 {ACQ_QUEUE_ALL_DISCARD, true}};
    for (const auto& c : cases) {
        // All five cases share the same expectation line, so the trace is what tells which
        // operation failed.
        SCOPED_TRACE(c.operation);
        sim().resetCallLog();
        impl().flushQueue(c.operation);
        EXPECT_EQ(sim().callLog("EventFlush").size(), c.flushesEvents ? 1u : 0u);
    }
}

TEST_F(Buffers, AcquiredBufferRequeuesAndReadsInformationThroughAnyGrabberOfTheGenTL) {
    grabber().allocateBuffers(1, 2048);
    // A delivered record as the sequencer would build it.
    const AcquiredBuffer buffer(NewBufferData{impl().dsh, impl().buffers[0], nullptr, 5});
    EXPECT_EQ(buffer.timestamp, 5u);
    EXPECT_EQ(buffer.info<uint64_t>(grabber(), BUFFER_INFO_SIZE), 2048u);
    EXPECT_NE(buffer.info<void*>(grabber(), BUFFER_INFO_BASE), nullptr);

    sim().resetCallLog();
    sim().command("fail DSQueueBuffer 1 -1013 not yours");
    EXPECT_THROW(buffer.requeue(grabber()), gentl_error);
    // Exactly one line with the injected code: requeue passes the failure on and does not try
    // again.
    EXPECT_EQ(sim().callLog("DSQueueBuffer"), withLabels(Lines{"DSQueueBuffer {DS} " + label(buffer.bh) + " = -1013"}));
}

}  // namespace
