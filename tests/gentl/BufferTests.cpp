// The sequence forms of the buffer operations on the simulated producer:
// null slots skipped, the count always the sequence's length, and a failure
// stopping at its slot.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gentl/GenTL.h"
#include "tests/gentl/SimSupport.h"
#include "tests/gentl/TestSupport.h"

namespace {

using namespace Corvane;
using GenTLTests::thrownBy;

// Checks the span forms of announce, queue and revoke, and a fetch from an empty event, with one
// freshly opened chain per test. SetUp opens the chain, reads the payload size that the buffers
// are announced with, and clears the call log last, so that the counts from calls() cover the test
// body alone. A test that announces buffers also revokes those still announced before it ends.
class Buffers : public GenTLTests::SimGenTL {
protected:
    GenTLTests::Chain chain;
    size_t payload = 0;
    void SetUp() override {
        SimGenTL::SetUp();
        chain = GenTLTests::openChain(*gentl, 4);
        payload = static_cast<size_t>(gentl->genapiGetInteger(chain.ds, "PayloadSize"));
        sim.resetCallLog();
    }
};

TEST_F(Buffers, AnnounceFillsEverySlotInOrder) {
    std::array<BUFFER_HANDLE, 3> slots{};
    EXPECT_EQ(gentl->dsAllocAndAnnounceBuffer(chain.ds, payload, slots), 3u);
    for (BUFFER_HANDLE slot : slots) EXPECT_NE(slot, nullptr);
    EXPECT_EQ(calls("DSAllocAndAnnounceBuffer"), 3u);
    EXPECT_EQ(gentl->dsGetBufferInfo<uint64_t>(chain.ds, slots[0], BUFFER_INFO_SIZE), payload);
    EXPECT_NE(gentl->dsGetBufferInfo<void*>(chain.ds, slots[0], BUFFER_INFO_BASE), nullptr);
    EXPECT_EQ(gentl->dsRevokeBuffer(chain.ds, slots), 3u);
}

TEST_F(Buffers, QueueAndRevokeSkipNullSlotsAndCountThem) {
    std::array<BUFFER_HANDLE, 3> slots{};
    gentl->dsAllocAndAnnounceBuffer(chain.ds, payload, slots);
    std::array<BUFFER_HANDLE, 3> withGap = {slots[0], nullptr, slots[2]};
    // The count is the span's length, not the number of buffers queued: three slots with one gap
    // return 3 after two producer calls.
    EXPECT_EQ(gentl->dsQueueBuffer(chain.ds, std::span<const BUFFER_HANDLE>(withGap)), 3u);
    EXPECT_EQ(calls("DSQueueBuffer"), 2u);
    gentl->dsFlushQueue(chain.ds, ACQ_QUEUE_ALL_DISCARD);
    EXPECT_EQ(gentl->dsRevokeBuffer(chain.ds, withGap), 3u);
    EXPECT_EQ(withGap, (std::array<BUFFER_HANDLE, 3>{}));
    EXPECT_EQ(calls("DSRevokeBuffer"), 2u);
    // Revoking nulled only the copy in withGap; slots still holds the middle handle, which was
    // neither queued nor revoked so far.
    gentl->dsRevokeBuffer(chain.ds, std::span<BUFFER_HANDLE>(&slots[1], 1));
}

TEST_F(Buffers, FailedAnnounceStopsAtItsSlot) {
    // A non-null address of the test's own tells an untouched slot apart from one that was filled
    // or nulled.
    int sentinel = 0;
    std::array<BUFFER_HANDLE, 3> slots = {&sentinel, &sentinel, &sentinel};
    sim.command("fail DSAllocAndAnnounceBuffer 2 -1021 out of buffer memory");
    const auto error = thrownBy<gentl_error>([&] { gentl->dsAllocAndAnnounceBuffer(chain.ds, payload, slots); });
    EXPECT_EQ(error.code, -1021);
    EXPECT_STREQ(error.what(), "GenTL error -1021, out of buffer memory");
    EXPECT_NE(slots[0], &sentinel);
    EXPECT_NE(slots[0], nullptr);
    EXPECT_EQ(slots[1], &sentinel);
    EXPECT_EQ(slots[2], &sentinel);
    EXPECT_EQ(calls("DSAllocAndAnnounceBuffer"), 2u);
    // Only the first slot holds a real handle; a longer span would hand the sentinel's address to
    // the producer.
    gentl->dsRevokeBuffer(chain.ds, std::span<BUFFER_HANDLE>(slots.data(), 1));
}

TEST_F(Buffers, FailedRevokeKeepsItsSlotAndTheOnesAfter) {
    std::array<BUFFER_HANDLE, 3> slots{};
    gentl->dsAllocAndAnnounceBuffer(chain.ds, payload, slots);
    const auto announced = slots;
    sim.command("fail DSRevokeBuffer 2 -1004 buffer busy");
    EXPECT_EQ(thrownBy<gentl_error>([&] { gentl->dsRevokeBuffer(chain.ds, slots); }).code, -1004);
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(slots[1], announced[1]);
    EXPECT_EQ(slots[2], announced[2]);
    // The same array can be passed again after a failure: slot 0 is already null and skipped, the
    // other two are revoked.
    EXPECT_EQ(gentl->dsRevokeBuffer(chain.ds, slots), 3u);
    EXPECT_EQ(slots, (std::array<BUFFER_HANDLE, 3>{}));
}

TEST_F(Buffers, WaitWithoutTimeoutOnAnEmptyEventReturnsAtOnceWithNothing) {
    const EVENT_HANDLE event = gentl->gcRegisterEvent(chain.ds, EVENT_NEW_BUFFER);
    std::array<unsigned char, 64> data{};
    size_t size = data.size();
    std::array<S_CORVANE_EVENT_GET_DATA_ENTRY, 1> entries{{{event, data.data(), &size, 0, 0}}};
    gentl->corvaneEventsGetData(entries, nullptr);
    EXPECT_EQ(entries[0].received, 0);
}

}  // namespace
