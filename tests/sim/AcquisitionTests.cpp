// Buffers, queues and acquisition: free run and triggers deliver verified
// frames into queued buffers only; the queue operations and buffer
// information behave as a consumer relies on.
#include <cstring>
#include <set>
#include <string>

#include "sim/SimFrame.h"
#include "tests/sim/ProducerFixture.h"

namespace SimCtiTest {
namespace {

class Acquisition : public OpenStreamTest {
protected:
    // Waits for the next frame, checks its content and gives the buffer back.
    uint64_t nextFrame(EVENT_HANDLE event) {
        // Stays null when the wait fails. The function then returns 0, which is no frame number,
        // as frames count from 1.
        BUFFER_HANDLE buffer = nullptr;
        EXPECT_EQ(waitForBuffer(event, &hangGuardMs, &buffer), GC_ERR_SUCCESS) << lastError(gentl);
        if (buffer == nullptr) return 0;
        std::string why;
        // The content must be checked before the buffer is queued again, because the producer may
        // fill a queued buffer at once.
        const auto number = SimCti::verifyFrame(bufferBase(buffer), payload, &why);
        EXPECT_TRUE(number.has_value()) << why;
        EXPECT_EQ(gentl.DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
        return number.value_or(0);
    }

    template <typename T>
    T info(BUFFER_HANDLE buffer, BUFFER_INFO_CMD command, INFO_DATATYPE expectedType) {
        T value{};
        // Starts at -1, which is none of the expected types, so a call that leaves it unset fails
        // the check.
        INFO_DATATYPE type = -1;
        size_t size = sizeof value;
        EXPECT_EQ(gentl.DSGetBufferInfo(ds, buffer, command, &type, &value, &size), GC_ERR_SUCCESS) << command;
        EXPECT_EQ(type, expectedType) << command;
        EXPECT_EQ(size, sizeof value) << command;
        return value;
    }

    uint64_t dsInfo(STREAM_INFO_CMD command) {
        uint64_t value = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof value;
        EXPECT_EQ(gentl.DSGetInfo(ds, command, &type, &value, &size), GC_ERR_SUCCESS);
        // Serves counters and flags alike. A one-byte answer, such as the grabbing flag, is cut to
        // its low byte.
        return size == 1 ? (value & 0xff) : value;
    }
};

TEST_F(Acquisition, FreeRunDeliversConsecutiveVerifiedFrames) {
    ASSERT_EQ(gentl.GenapiSetString(port, "AcquisitionFrameRate", "1000"), GC_ERR_SUCCESS);
    announce(4);
    const EVENT_HANDLE event = registerNewBuffer();
    start();
    uint64_t previous = 0;
    for (int i = 0; i < 30; ++i) {
        const uint64_t number = nextFrame(event);
        // The numbers need only rise: a frame lost for want of a queued buffer leaves a gap. Since
        // previous starts at 0, a failed nextFrame, which returns 0, ends the test here.
        ASSERT_GT(number, previous);
        previous = number;
    }
    stop();
    // Read after the stop, so that no new frame changes the counts while they are compared.
    // Delivered may exceed 30, as frames go on arriving until the stop.
    const SimCti::Counts counts = control.counts();
    EXPECT_GE(counts.delivered, 30);
    EXPECT_EQ(counts.produced, counts.delivered + counts.lost);
}

TEST_F(Acquisition, CameraAndStreamMustBothBeStarted) {
    announce(2);
    const EVENT_HANDLE event = registerNewBuffer();
    const uint64_t shortWait = 100;
    BUFFER_HANDLE buffer = nullptr;
    // Starts the stream alone, without the camera, so the wait must run out. The camera's own
    // command follows, and then the same wait succeeds, this time with the long hang guard.
    ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_EQ(waitForBuffer(event, &shortWait, &buffer), GC_ERR_TIMEOUT);
    ASSERT_EQ(gentl.GenapiExecuteCommand(port, "AcquisitionStart"), GC_ERR_SUCCESS);
    EXPECT_EQ(waitForBuffer(event, &hangGuardMs, &buffer), GC_ERR_SUCCESS);
    stop();
    const SimCti::Counts counts = control.counts();
    EXPECT_EQ(counts.produced, counts.delivered + counts.lost);
}

TEST_F(Acquisition, EachTriggerGivesOneFrame) {
    struct Case {
        const char* source;
        void* module;
        const char* command;
    };
    // The two triggers are commands of different modules, the port and the device, so each case
    // carries the handle to run its command on.
    const Case cases[] = {{"Software", port, "TriggerSoftware"}, {"CycleControl", dev, "StartCycle"}};
    announce(2);
    const EVENT_HANDLE event = registerNewBuffer();
    // Set before the start, so that no free-running frame can take a number.
    ASSERT_EQ(gentl.GenapiSetString(port, "TriggerMode", "On"), GC_ERR_SUCCESS);
    start();
    uint64_t expected = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(gentl.GenapiSetString(port, "TriggerSource", c.source), GC_ERR_SUCCESS);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(gentl.GenapiExecuteCommand(c.module, c.command), GC_ERR_SUCCESS);
            // The numbering carries on across the sources: 1 to 3 for Software, 4 to 6 for
            // CycleControl. Exact equality shows that a trigger makes one frame and that switching
            // the source makes none.
            EXPECT_EQ(nextFrame(event), ++expected) << c.source;
        }
    }
    // A trigger from the source not chosen makes no frame.
    ASSERT_EQ(gentl.GenapiExecuteCommand(port, "TriggerSoftware"), GC_ERR_SUCCESS);
    // The wait is expected to run out, so it is kept short. CycleControl is still the chosen
    // source here.
    const uint64_t shortWait = 100;
    BUFFER_HANDLE buffer = nullptr;
    EXPECT_EQ(waitForBuffer(event, &shortWait, &buffer), GC_ERR_TIMEOUT);
    stop();
    // Two sources with three triggers each. The ignored trigger counts neither as produced nor as
    // lost.
    EXPECT_EQ(control.counts().produced, 6);
    EXPECT_EQ(control.counts().lost, 0);
}

TEST_F(Acquisition, FramesWithoutAQueuedBufferAreLostAndCounted) {
    const std::vector<BUFFER_HANDLE> buffers = announce(1);
    const EVENT_HANDLE event = registerNewBuffer();
    // The camera is not started, so frames come from the "push" commands alone and the counts are
    // exact.
    ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_EQ(control.command("push"), "delivered=1 lost=0");
    // The reply speaks of this push, not of totals: the single buffer was filled by the first push
    // and has not been queued again.
    EXPECT_EQ(control.command("push"), "delivered=0 lost=1");
    BUFFER_HANDLE buffer = nullptr;
    ASSERT_EQ(waitForBuffer(event, nullptr, &buffer), GC_ERR_SUCCESS);
    EXPECT_EQ(buffer, buffers[0]);
    // Makes the buffer available again; without it the third push would be lost like the second.
    ASSERT_EQ(gentl.DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    control.command("push");
    ASSERT_EQ(waitForBuffer(event, nullptr, &buffer), GC_ERR_SUCCESS);
    // Frame 2 was lost: the buffer now holds frame 3.
    EXPECT_EQ(SimCti::verifyFrame(bufferBase(buffer), payload), 3u);
    EXPECT_EQ(dsInfo(2), 1u);  // STREAM_INFO_NUM_UNDERRUN
    const SimCti::Counts counts = control.counts();
    EXPECT_EQ(counts.produced, 3);
    EXPECT_EQ(counts.delivered, 2);
    EXPECT_EQ(counts.lost, 1);
}

TEST_F(Acquisition, StreamCountsLastAcrossStopAndStart) {
    std::vector<BUFFER_HANDLE> buffers = announce(1);
    BUFFER_HANDLE small = nullptr;  // shorter than a frame: filled incomplete
    ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(ds, payload / 2, nullptr, &small), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DSQueueBuffer(ds, small), GC_ERR_SUCCESS);
    // In each round the first push fills the full buffer, the second fills the small one, and the
    // third finds none. That makes 3 started, 2 delivered, 1 underrun and 1 incomplete, and two
    // rounds double these numbers. The incomplete frame counts as delivered too.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        for (int i = 0; i < 3; ++i) control.command("push");  // two fill, one finds no buffer
        stop();
        // Puts both filled buffers back in the input queue; otherwise the second round would have
        // nothing to fill.
        ASSERT_EQ(gentl.DSFlushQueue(ds, ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(dsInfo(STREAM_INFO_NUM_STARTED), 6u);
    EXPECT_EQ(dsInfo(STREAM_INFO_NUM_DELIVERED), 4u);
    EXPECT_EQ(dsInfo(STREAM_INFO_NUM_UNDERRUN), 2u);
    EXPECT_EQ(dsInfo(STREAM_INFO_CORVANE_NUM_INCOMPLETE), 2u);
}

TEST_F(Acquisition, FrameCountStopsTheStream) {
    announce(4);
    // The last argument limits the run to two frames. Four buffers are queued, so the third push
    // fails to deliver because of the limit and not for want of a buffer.
    ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, 2), GC_ERR_SUCCESS);
    EXPECT_EQ(dsInfo(8), 1u);  // STREAM_INFO_IS_GRABBING
    for (int i = 0; i < 3; ++i) control.command("push");
    EXPECT_EQ(control.counts().delivered, 2);
    EXPECT_EQ(dsInfo(8), 0u);
    EXPECT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, 0), GC_ERR_INVALID_PARAMETER);
    // Works without a stop call before it, because reaching the frame count has already ended the
    // earlier run. The next start is refused, as this one is endless and still running.
    ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(gentl.DSStopAcquisition(ds, ACQ_STOP_FLAGS_KILL), GC_ERR_SUCCESS);
    // The stream was stopped by the line before, so this shows that stopping a stopped stream
    // succeeds.
    EXPECT_EQ(gentl.DSStopAcquisition(ds, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

TEST_F(Acquisition, BufferInformationHasTypedAnswers) {
    const std::vector<BUFFER_HANDLE> buffers = announce(1);
    // announce has queued the buffer already. After the push the same query must answer 0, as
    // delivery takes the buffer out of the queue.
    EXPECT_EQ(info<bool8_t>(buffers[0], BUFFER_INFO_IS_QUEUED, INFO_DATATYPE_BOOL8), 1);
    ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    control.command("push");
    const BUFFER_HANDLE buffer = buffers[0];
    void* base = info<void*>(buffer, BUFFER_INFO_BASE, INFO_DATATYPE_PTR);
    EXPECT_EQ(info<size_t>(buffer, BUFFER_INFO_SIZE, INFO_DATATYPE_SIZET), payload);
    EXPECT_EQ(info<size_t>(buffer, BUFFER_INFO_SIZE_FILLED, INFO_DATATYPE_SIZET), payload);
    EXPECT_EQ(info<uint64_t>(buffer, BUFFER_INFO_FRAMEID, INFO_DATATYPE_UINT64), 1u);
    EXPECT_EQ(info<size_t>(buffer, BUFFER_INFO_WIDTH, INFO_DATATYPE_SIZET), 640u);
    EXPECT_EQ(info<bool8_t>(buffer, BUFFER_INFO_NEW_DATA, INFO_DATATYPE_BOOL8), 1);
    EXPECT_EQ(info<bool8_t>(buffer, BUFFER_INFO_IS_QUEUED, INFO_DATATYPE_BOOL8), 0);
    EXPECT_EQ(info<void*>(buffer, BUFFER_INFO_USER_PTR, INFO_DATATYPE_PTR), nullptr);
    const uint64_t microseconds = info<uint64_t>(buffer, BUFFER_INFO_EVENT_TIMESTAMP, INFO_DATATYPE_UINT64);
    // The frame holds its delivery time in nanoseconds and the query answers the same instant in
    // microseconds, rounded down: 1234567 ns become 1234.
    EXPECT_EQ(microseconds, SimCti::deliveryNanoseconds(base) / 1000);
    // The comparison works because the time stamps count from the epoch of steady_clock, not from
    // the calendar time.
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    EXPECT_LE(microseconds, static_cast<uint64_t>(now.count()));

    // With no buffer the call succeeds and reports the size needed.
    INFO_DATATYPE type = 0;
    size_t size = 0;
    EXPECT_EQ(gentl.DSGetBufferInfo(ds, buffer, BUFFER_INFO_EVENT_TIMESTAMP, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 8u);
    uint32_t narrow = 0;
    // Four bytes are too few for a 64-bit answer. The call must refuse and still put the needed 8
    // in size, so that a consumer can try again.
    size = sizeof narrow;
    EXPECT_EQ(gentl.DSGetBufferInfo(ds, buffer, BUFFER_INFO_FRAMEID, &type, &narrow, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(gentl.DSGetBufferInfo(ds, buffer, 4321, &type, &narrow, &size), GC_ERR_NOT_IMPLEMENTED);
    // The address of a local variable is a valid pointer but no handle of the producer, which must
    // notice the difference.
    int stranger = 0;
    EXPECT_EQ(gentl.DSGetBufferInfo(ds, &stranger, BUFFER_INFO_BASE, &type, &base, &size), GC_ERR_INVALID_HANDLE);
}

// SIMCTI_BUFFER_INFO: the forms of other makes answer what a consumer must
// have in full, and completeness and filled size in their own way.
struct InfoForm {
    const char* form;
    GC_ERROR refusal;        // for every command beyond the must-haves; 0: answered
    // The types and the size below are compared just for forms that answer; the refusing forms
    // leave them 0.
    INFO_DATATYPE filledType;
    INFO_DATATYPE incompleteType;
    size_t filledSize;       // bytes of the filled-size answer
};

// Uses WithParamInterface because Acquisition already brings in testing::Test; TestWithParam would
// add that base a second time.
class BufferInfoForms : public Acquisition, public testing::WithParamInterface<InfoForm> {
protected:
    void configure() override { control.command(std::string("set SIMCTI_BUFFER_INFO ") + GetParam().form); }
};

TEST_P(BufferInfoForms, AnswerAsTheFormSays) {
    const InfoForm& f = GetParam();
    const std::vector<BUFFER_HANDLE> buffers = announce(1);
    ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    control.command("push");
    const BUFFER_HANDLE buffer = buffers[0];
    // The queries up to the loop must succeed in every form, including those that refuse the rest.
    EXPECT_NE(info<void*>(buffer, BUFFER_INFO_BASE, INFO_DATATYPE_PTR), nullptr);
    EXPECT_EQ(info<size_t>(buffer, BUFFER_INFO_SIZE, INFO_DATATYPE_SIZET), payload);
    EXPECT_EQ(info<void*>(buffer, BUFFER_INFO_USER_PTR, INFO_DATATYPE_PTR), nullptr);
    EXPECT_GT(info<uint64_t>(buffer, BUFFER_INFO_TIMESTAMP, INFO_DATATYPE_UINT64), 0u);
    EXPECT_GT(info<uint64_t>(buffer, BUFFER_INFO_EVENT_TIMESTAMP, INFO_DATATYPE_UINT64), 0u);
    // 17: whether the buffer holds an image, one of the standard image information.
    for (BUFFER_INFO_CMD command : {BUFFER_INFO_IS_INCOMPLETE, BUFFER_INFO_SIZE_FILLED, BUFFER_INFO_FRAMEID, 17}) {
        // Raw bytes with room for the widest answer, because type and width differ between the
        // forms and are judged afterwards.
        unsigned char value[8] = {};
        INFO_DATATYPE type = 0;
        size_t size = sizeof value;
        const GC_ERROR result = gentl.DSGetBufferInfo(ds, buffer, command, &type, value, &size);
        // A refusing form has to give its own error code for all four commands, and there is no
        // answer to look at then.
        if (f.refusal != 0) {
            EXPECT_EQ(result, f.refusal) << command;
            continue;
        }
        ASSERT_EQ(result, GC_ERR_SUCCESS) << command;
        if (command == BUFFER_INFO_IS_INCOMPLETE) {
            EXPECT_EQ(type, f.incompleteType);
            EXPECT_EQ(value[0], 0);
        } else if (command == BUFFER_INFO_SIZE_FILLED) {
            EXPECT_EQ(type, f.filledType);
            EXPECT_EQ(size, f.filledSize);
            // Zeroed first, so that a 4-byte answer fills the low half on a little-endian machine
            // and the rest stays 0. One comparison then serves the 4-byte and the 8-byte forms.
            uint64_t filled = 0;
            std::memcpy(&filled, value, size);
            EXPECT_EQ(filled, payload);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachForm, BufferInfoForms,
    testing::Values(InfoForm{"full", 0, INFO_DATATYPE_SIZET, INFO_DATATYPE_BOOL8, sizeof(size_t)},
                    InfoForm{"minimal", GC_ERR_NOT_AVAILABLE, 0, 0, 0},
                    InfoForm{"not-implemented", GC_ERR_NOT_IMPLEMENTED, 0, 0, 0},
                    InfoForm{"invalid-parameter", GC_ERR_INVALID_PARAMETER, 0, 0, 0},
                    InfoForm{"uint64", 0, INFO_DATATYPE_UINT64, INFO_DATATYPE_BOOL8, 8},
                    InfoForm{"uint32", 0, INFO_DATATYPE_UINT32, INFO_DATATYPE_UINT32, 4}),
    [](const testing::TestParamInfo<InfoForm>& f) {
        std::string name = f.param.form;
        // GoogleTest allows letters, digits and underscores in a test name, so "not-implemented"
        // becomes "not_implemented".
        for (char& c : name) c = c == '-' ? '_' : c;
        return name;
    });

TEST_F(Acquisition, ABufferSmallerThanThePayloadIsFilledAndMarkedIncomplete) {
    BUFFER_HANDLE buffer = nullptr;
    ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(ds, 1000, nullptr, &buffer), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    control.command("push");
    EXPECT_EQ(info<bool8_t>(buffer, BUFFER_INFO_IS_INCOMPLETE, INFO_DATATYPE_BOOL8), 1);
    EXPECT_EQ(info<size_t>(buffer, BUFFER_INFO_SIZE_FILLED, INFO_DATATYPE_SIZET), 1000u);
    // The part that fits must still be true frame content, so the check covers just the first 1000
    // bytes and finds frame 1.
    EXPECT_EQ(SimCti::verifyFrame(bufferBase(buffer), 1000), 1u);
}

TEST_F(Acquisition, QueueOperationsMoveBuffersAsAsked) {
    struct Case {
        ACQ_QUEUE_TYPE operation;
        // For example, moving unqueued buffers to the input adds the announced one to the queued
        // one, giving 2, and leaves the delivered buffer's event waiting. Moving all to the input
        // gives 3 and takes that event away.
        int64_t queuedAfter;  // of 3 buffers: 1 queued, 1 delivered, 1 announced only
        bool eventsAfter;
    };
    const Case cases[] = {
        {ACQ_QUEUE_INPUT_TO_OUTPUT, 0, true}, {ACQ_QUEUE_OUTPUT_DISCARD, 1, false},
        {ACQ_QUEUE_ALL_TO_INPUT, 3, false},   {ACQ_QUEUE_UNQUEUED_TO_INPUT, 2, true},
        {ACQ_QUEUE_ALL_DISCARD, 0, false},
    };
    const EVENT_HANDLE event = registerNewBuffer();
    // One run serves all cases. The camera stays off, so the one push per case decides what is
    // delivered.
    ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    for (const Case& c : cases) {
        std::vector<BUFFER_HANDLE> buffers(3);
        for (BUFFER_HANDLE& buffer : buffers) {
            ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(ds, payload, nullptr, &buffer), GC_ERR_SUCCESS);
        }
        ASSERT_EQ(gentl.DSQueueBuffer(ds, buffers[0]), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DSQueueBuffer(ds, buffers[1]), GC_ERR_SUCCESS);
        control.command("push");  // buffers[0] delivered, buffers[1] queued, buffers[2] announced
        ASSERT_EQ(gentl.DSFlushQueue(ds, c.operation), GC_ERR_SUCCESS);
        EXPECT_EQ(control.counts().queued, c.queuedAfter) << c.operation;
        BUFFER_HANDLE delivered = nullptr;
        // Without a timeout the call succeeds even when no event waits, and then leaves the handle
        // null; that null is what the next line tests.
        EXPECT_EQ(waitForBuffer(event, nullptr, &delivered), GC_ERR_SUCCESS) << c.operation;
        EXPECT_EQ(delivered != nullptr, c.eventsAfter) << c.operation;
        // Needed before the revokes, since a queued buffer cannot be revoked. The event flush then
        // keeps a leftover event from reaching the next case.
        ASSERT_EQ(gentl.DSFlushQueue(ds, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.EventFlush(event), GC_ERR_SUCCESS);
        for (BUFFER_HANDLE buffer : buffers) EXPECT_EQ(gentl.DSRevokeBuffer(ds, buffer, nullptr, nullptr), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(gentl.DSFlushQueue(ds, 9), GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(control.counts().announced, 0);
}

TEST_F(Acquisition, QueuedBuffersCannotBeQueuedTwiceOrRevoked) {
    const std::vector<BUFFER_HANDLE> buffers = announce(1);
    // announce has already queued the buffer, so this is the second time.
    EXPECT_EQ(gentl.DSQueueBuffer(ds, buffers[0]), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(gentl.DSRevokeBuffer(ds, buffers[0], nullptr, nullptr), GC_ERR_RESOURCE_IN_USE);
    ASSERT_EQ(gentl.DSFlushQueue(ds, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    // Both pointers start as non-null values, their own addresses, so finding null afterwards
    // proves that the call wrote them.
    void* memory = &memory;
    void* userPointer = &userPointer;
    EXPECT_EQ(gentl.DSRevokeBuffer(ds, buffers[0], &memory, &userPointer), GC_ERR_SUCCESS);
    EXPECT_EQ(memory, nullptr);
    EXPECT_EQ(userPointer, nullptr);
    // The first revoke ended the handle's life, so using it again is an invalid handle and not a
    // buffer in use.
    EXPECT_EQ(gentl.DSRevokeBuffer(ds, buffers[0], nullptr, nullptr), GC_ERR_INVALID_HANDLE);
    BUFFER_HANDLE none = nullptr;
    EXPECT_EQ(gentl.DSAllocAndAnnounceBuffer(ds, 0, nullptr, &none), GC_ERR_INVALID_PARAMETER);
    // The largest value size_t can hold: the request must come back as an error code, not as an
    // exception or a crash.
    EXPECT_EQ(gentl.DSAllocAndAnnounceBuffer(ds, ~size_t{0}, nullptr, &none), GC_ERR_OUT_OF_MEMORY);
}

TEST_F(Acquisition, TheUserPointerTravelsWithTheEvent) {
    // Used for its address alone; the test checks that the same pointer comes back with the event.
    int tag = 0;
    BUFFER_HANDLE buffer = nullptr;
    ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(ds, payload, &tag, &buffer), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    const EVENT_HANDLE event = registerNewBuffer();
    ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    control.command("push");
    BUFFER_HANDLE delivered = nullptr;
    void* userPointer = nullptr;
    ASSERT_EQ(waitForBuffer(event, nullptr, &delivered, &userPointer), GC_ERR_SUCCESS);
    EXPECT_EQ(delivered, buffer);
    EXPECT_EQ(userPointer, &tag);
}

TEST_F(Acquisition, ClosingAStreamWhileFramesFlowReleasesEverything) {
    ASSERT_EQ(gentl.GenapiSetString(port, "AcquisitionFrameRate", "5000"), GC_ERR_SUCCESS);
    announce(3);
    const EVENT_HANDLE event = registerNewBuffer();
    start();
    for (int i = 0; i < 5; ++i) nextFrame(event);
    // Closed on purpose without a stop, while frames arrive at up to 5000 a second and buffers are
    // still queued. The close itself has to end the run, drop the buffers and end the event's
    // handle, as the checks below require.
    ASSERT_EQ(gentl.DSClose(ds), GC_ERR_SUCCESS);
    const SimCti::Counts counts = control.counts();
    EXPECT_EQ(counts.announced, 0);
    EXPECT_EQ(counts.queued, 0);
    EXPECT_EQ(gentl.EventFlush(event), GC_ERR_INVALID_HANDLE);
}

}  // namespace
}  // namespace SimCtiTest

namespace SimCtiTest {
namespace {

class SlowLink : public OpenStreamTest {
    void configure() override {
        // 307200 bytes are 2457600 bits, and at 10 million bits a second they take 0.24576 s. With
        // the exposure of 100 ms a frame needs at least 345.76 ms.
        control.command("set SIMCTI_LINK_GBPS 0.01");  // 307200 bytes take 245.76 ms
        control.command("set SIMCTI_EXPOSURE_US 100000");
    }
};

TEST_F(SlowLink, ATriggeredFrameArrivesAfterExposureAndTransfer) {
    announce(1);
    const EVENT_HANDLE event = registerNewBuffer();
    ASSERT_EQ(gentl.GenapiSetString(port, "TriggerMode", "On"), GC_ERR_SUCCESS);
    start();
    // Taken before the command is sent, so the measured time includes the call and cannot come out
    // too short.
    const auto triggered = std::chrono::steady_clock::now();
    ASSERT_EQ(gentl.GenapiExecuteCommand(port, "TriggerSoftware"), GC_ERR_SUCCESS);
    BUFFER_HANDLE buffer = nullptr;
    ASSERT_EQ(waitForBuffer(event, &hangGuardMs, &buffer), GC_ERR_SUCCESS);
    // Uses the delivery time written in the frame, not the moment the wait returned, so a slow
    // wake-up of the test cannot hide a frame that came too early. The value counts from the epoch
    // of steady_clock and can be compared with the time above.
    const auto delivered = std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(SimCti::deliveryNanoseconds(bufferBase(buffer))));
    // A lower bound only, because a busy machine can add delay but cannot take any away.
    EXPECT_GE(delivered - triggered, std::chrono::microseconds(100000 + 245760));
    stop();
}

}  // namespace
}  // namespace SimCtiTest
