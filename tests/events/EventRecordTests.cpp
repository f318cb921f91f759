// Delivered bytes becoming records: what reaches the callbacks, and the
// traces around it, for every kind.
#include <gtest/gtest.h>

#include <cstring>

#include "events/Event.h"
#include "events/ProcessEvent.h"
#include "tests/TextLines.h"
#include "tests/events/OpenStream.h"
#include "tests/events/SimSession.h"

using namespace Corvane;
using namespace Corvane::Internal;
using TestSupport::RecordingCallbacks;
using TestSupport::SimSession;

namespace {

// The producer's rendered traces since the last "traces reset".
std::vector<std::string> traces(SimCti::Client& sim) { return TestSupport::textLines(sim.command("traces")); }

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Checks that `lines` begin with the given prefixes, one each, in order.
void expectPrefixes(const std::vector<std::string>& lines, const std::vector<std::string>& prefixes) {
    // The sizes must agree before the loop indexes both lists, and a surplus trace is a failure
    // too. The ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(lines.size(), prefixes.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < prefixes.size(); ++i) {
        EXPECT_TRUE(startsWith(lines[i], prefixes[i])) << lines[i] << "\n  expected to begin with: " << prefixes[i];
    }
}

// The primary template holds a null pointer, so a kind needs a specialisation below before it
// joins ProducerFilledKinds: the fixture appends this text to a std::string, which null would
// break.
template <typename Record>
const char* kindName;
template <> const char* kindName<IoControlData> = "IoControl";
template <> const char* kindName<CycleControlData> = "CycleControl";
template <> const char* kindName<DataStreamData> = "DataStream";
template <> const char* kindName<CxpInterfaceData> = "CxpInterface";
template <> const char* kindName<DeviceErrorData> = "DeviceError";
template <> const char* kindName<CxpDeviceData> = "CxpDevice";
template <> const char* kindName<RemoteDeviceData> = "RemoteDevice";

// Bytes as the producer would deliver them, none of them zero.
template <typename Record>
std::vector<unsigned char> deliveredBytes() {
    std::vector<unsigned char> bytes(sizeof(Record));
    // Gives values from 1 to 251: byte 0 is 1, byte 1 is 8, byte 36 is 1 + 252 % 251 = 2.
    // Neighbours differ and the pattern repeats only after 251 bytes, so a shifted or cut copy
    // shows up in a comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(1 + (i * 7) % 251);
    // The pattern would put a huge number into the size field of this kind, the only one here
    // whose record states how much of its payload is valid.
    if constexpr (std::is_same_v<Record, RemoteDeviceData>) {
        const uint32_t validBytes = 5;  // far less than the payload room
        std::memcpy(bytes.data() + offsetof(RemoteDeviceData, size), &validBytes, sizeof validBytes);
    }
    return bytes;
}

template <typename Record>
class ProducerFilledRecord : public ::testing::Test {
protected:
    SimSession session;
    RecordingCallbacks callbacks;
    // Belongs to no registered event. The expected traces end at "hEvent = ", so the number itself
    // is not compared.
    EVENT_HANDLE event = reinterpret_cast<EVENT_HANDLE>(uintptr_t{0x4711});
    // Both names derive from the kind: "IoControl" gives "onIoControlEvent" and "IoControlData".
    std::string callback = std::string("on") + kindName<Record> + "Event";
    std::string record = std::string(kindName<Record>) + "Data";
};

using ProducerFilledKinds = ::testing::Types<IoControlData, CycleControlData, DataStreamData, CxpInterfaceData,
                                             DeviceErrorData, CxpDeviceData, RemoteDeviceData>;
// Runs each TYPED_TEST once per listed kind. NewBufferData is absent because its record is not a
// plain copy of the delivered bytes; it has the NewBufferRecord fixture instead.
TYPED_TEST_SUITE(ProducerFilledRecord, ProducerFilledKinds);

TYPED_TEST(ProducerFilledRecord, ReachesItsCallbackWholeBetweenEnteringAndLeavingTraces) {
    const auto bytes = deliveredBytes<TypeParam>();
    // Opening the session may leave traces of its own, and expectPrefixes wants an exact number of
    // lines.
    this->session.sim.command("traces reset");
    this->session.gentl->template processEvent<TypeParam>(this->callbacks, nullptr, this->event, bytes.data(),
                                                          bytes.size());

    // Has to be fatal, since records[0] is read next; the callbacks add one record for each call,
    // so one call means one record.
    ASSERT_EQ(this->callbacks.calls, std::vector<std::string>{this->callback});
    EXPECT_EQ(this->callbacks.records[0], bytes);  // reserved bytes and unused payload included
    expectPrefixes(traces(this->session.sim), {"D Entering " + this->callback + " for hEvent = ",
                                               "V " + this->record + " { timestamp, ",
                                               "D Leaving " + this->callback + " for hEvent = "});
}

// The record is traced before the callback runs, so two of the three lines are still there when it
// throws. The exception must come out of processEvent unchanged.
TYPED_TEST(ProducerFilledRecord, FailingCallbackSkipsTheLeavingTrace) {
    const auto bytes = deliveredBytes<TypeParam>();
    this->callbacks.throwOnCall = true;
    this->session.sim.command("traces reset");
    EXPECT_THROW(this->session.gentl->template processEvent<TypeParam>(this->callbacks, nullptr, this->event,
                                                                       bytes.data(), bytes.size()),
                 std::runtime_error);
    expectPrefixes(traces(this->session.sim),
                   {"D Entering " + this->callback + " for hEvent = ", "V " + this->record + " { timestamp, "});
}

TYPED_TEST(ProducerFilledRecord, InvokeDeliversTheStoredCopyWithCallbackTraces) {
    const auto bytes = deliveredBytes<TypeParam>();
    TypeParam original;
    std::memcpy(&original, bytes.data(), sizeof original);
    // Built from a typed record, not from raw bytes; comparing what invoke delivers with bytes
    // shows that the stored copy is whole.
    Event<TypeParam> stored(this->callbacks, original);
    EXPECT_EQ(stored.filterBit, EventKind<TypeParam>::filterBit);
    EXPECT_EQ(stored.timestamp, original.timestamp);

    this->session.sim.command("traces reset");
    stored.invoke(*this->session.gentl);
    ASSERT_EQ(this->callbacks.records.size(), 1u);
    EXPECT_EQ(this->callbacks.records[0], bytes);

    this->callbacks.throwOnCall = true;
    // The same event is invoked a second time, so the first invoke must not have used up the
    // record.
    EXPECT_THROW(stored.invoke(*this->session.gentl), std::runtime_error);
    // The traces cover both invocations: entering and leaving for the first, only entering for the
    // one that threw.
    expectPrefixes(traces(this->session.sim), {"I Entering callback " + this->callback + "(data)",
                                               "I Leaving callback " + this->callback + "(data)",
                                               "I Entering callback " + this->callback + "(data)"});
}

TEST(RemoteDeviceRecord, TraceReportsEventIdAndValidSize) {
    SimSession session;
    RecordingCallbacks callbacks;
    RemoteDeviceData record{};
    // 0x9abc is 39612 in decimal, the number looked for in the raw trace below.
    record.eventId = 0x9abc;
    record.size = 5;
    session.sim.command("traces reset");
    session.gentl->processEvent<RemoteDeviceData>(callbacks, nullptr, nullptr, &record, sizeof record);
    // The record trace carries exactly the two 32-bit words eventId and size.
    bool found = false;
    for (const std::string& line : traces(session.sim)) {
        if (startsWith(line, "V RemoteDeviceData")) found = true;
    }
    EXPECT_TRUE(found);
    // The rendered trace is checked only for its kind; the raw form shows the argument types and
    // values themselves.
    const std::string raw = session.sim.command("traces raw");
    EXPECT_NE(raw.find("ii 39612 5"), std::string::npos) << raw;
}

TEST(ShortDelivery, FillsTheRestOfTheRecordWithZerosInsteadOfReadingOn) {
    SimSession session;
    RecordingCallbacks callbacks;
    // Only timestamp and numid delivered; what lies behind must not be read.
    const std::vector<unsigned char> bytes(12, 0xab);
    // The vector holds exactly 12 bytes, so copying a full record would run past its allocation.
    session.gentl->processEvent<IoControlData>(callbacks, nullptr, nullptr, bytes.data(), bytes.size());
    ASSERT_EQ(callbacks.records.size(), 1u);
    std::vector<unsigned char> expected(sizeof(IoControlData), 0);
    std::fill(expected.begin(), expected.begin() + 12, 0xab);
    EXPECT_EQ(callbacks.records[0], expected);
}

TEST(EventPtrConversion, RefusesAnotherKindOfTheSameLayout) {
    RecordingCallbacks callbacks;
    IoControlData record{};
    record.timestamp = 42;
    EventPtr event(std::make_unique<Event<IoControlData>>(callbacks, record));
    EXPECT_EQ(event.as<IoControlData>().data.timestamp, 42u);
    try {
        // The try block is there to check the message as well as the type. FAIL returns instead of
        // throwing, so the handler below cannot swallow it.
        event.as<CycleControlData>();
        FAIL() << "converted an IoControlData event to CycleControlData";
    } catch (const client_error& e) {
        EXPECT_STREQ(e.what(), "EventPtr bad cast");
    }
    // An empty pointer must throw like a wrong kind does, not be dereferenced.
    EXPECT_THROW(EventPtr{}.as<NewBufferData>(), client_error);
}

// Kind 0 on a real buffer of the producer.
class NewBufferRecord : public ::testing::Test {
protected:
    SimSession session;
    // Has to follow session: its initialiser uses the session's gentl, and reverse destruction
    // closes the stream before the session goes.
    TestSupport::OpenStream stream{*session.gentl};
    RecordingCallbacks callbacks;
    EVENT_HANDLE event = reinterpret_cast<EVENT_HANDLE>(uintptr_t{0x4712});
    // An arbitrary value that is compared but never dereferenced.
    void* userPointer = reinterpret_cast<void*>(uintptr_t{0x1234567});

    void SetUp() override { stream.queueBuffers(1); }

    void process() {
        // The delivery holds only the buffer handle and the user pointer, in this order. The
        // record's stream handle comes from the module argument below and its time from a producer
        // query.
        void* delivered[2] = {stream.buffers[0], userPointer};
        session.gentl->processEvent<NewBufferData>(callbacks, stream.ds, event, delivered, sizeof delivered);
    }
};

TEST_F(NewBufferRecord, TakesStreamFromTheModuleAndTimeFromTheProducer) {
    // Asked for before the trace reset, so that this query cannot add to the three lines expected
    // below.
    const auto expectedTime =
        session.gentl->dsGetBufferInfo<uint64_t>(stream.ds, stream.buffers[0], BUFFER_INFO_EVENT_TIMESTAMP);
    session.sim.command("traces reset");
    process();

    ASSERT_EQ(callbacks.records.size(), 1u);
    NewBufferData record;
    std::memcpy(&record, callbacks.records[0].data(), sizeof record);
    EXPECT_EQ(record.dsh, stream.ds);
    EXPECT_EQ(record.bh, stream.buffers[0]);
    EXPECT_EQ(record.userPointer, userPointer);
    EXPECT_EQ(record.timestamp, expectedTime);
    expectPrefixes(traces(session.sim), {"D Entering onNewBufferEvent for hEvent = ", "V NewBufferData { dsh, bh=",
                                         "D Leaving onNewBufferEvent for hEvent = "});
}

TEST_F(NewBufferRecord, FailingTimeQueryTracesNothingAndDeliversNothing) {
    session.sim.command("traces reset");
    // Makes the first DSGetBufferInfo call after this point fail with the given code and message.
    session.sim.command("fail DSGetBufferInfo 1 -1010 time is broken");
    try {
        process();
        FAIL() << "processEvent succeeded without its time";
    } catch (const gentl_error& e) {
        EXPECT_EQ(e.code, -1010);
        EXPECT_NE(std::string(e.what()).find("time is broken"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(callbacks.calls.empty());
    // An empty list shows that the time is fetched before even the entering trace is written.
    EXPECT_TRUE(traces(session.sim).empty()) << ::testing::PrintToString(traces(session.sim));
}

}  // namespace
