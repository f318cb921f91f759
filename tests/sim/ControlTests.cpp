// The control interface: injected failures and delays, the call log, trace
// records and reset.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#ifdef __linux__
#include <unistd.h>
#endif

#include "events/EventTraces.h"
#include "tests/sim/ProducerFixture.h"

namespace SimCtiTest {
namespace {

using Control = OpenStreamTest;

// The fail command takes a call name, which call to hit, an error code and an optional message.
// With 2 given, the first DSQueueBuffer succeeds, the second returns -1010 and the third and
// fourth succeed, so the failure is used up once it has fired.
TEST_F(Control, InjectedFailureHitsTheNthCallOnce) {
    control.command("fail DSQueueBuffer 2 -1010 cable unplugged");
    BUFFER_HANDLE buffers[3] = {};
    for (BUFFER_HANDLE& buffer : buffers) {
        ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(ds, payload, nullptr, &buffer), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(gentl.DSQueueBuffer(ds, buffers[0]), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSQueueBuffer(ds, buffers[1]), GC_ERR_IO);
    EXPECT_EQ(lastError(gentl), "-1010 cable unplugged");
    EXPECT_EQ(gentl.DSQueueBuffer(ds, buffers[2]), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSQueueBuffer(ds, buffers[1]), GC_ERR_SUCCESS);
    // The failing call did nothing: three buffers queued, not four.
    EXPECT_EQ(control.counts().queued, 3);
    // buffers[1] is labelled BUF2, so it appears twice: once with the injected code and once for
    // the retry. Failed calls are logged too, in call order.
    const std::vector<std::string> expected = {
        "DSQueueBuffer DS1 BUF1 = 0", "DSQueueBuffer DS1 BUF2 = -1010", "DSQueueBuffer DS1 BUF3 = 0",
        "DSQueueBuffer DS1 BUF2 = 0"};
    EXPECT_EQ(control.callLog("DSQueueBuffer"), expected);
}

// A feature name after the colon narrows the failure, and calls for other features do not advance
// the count. AcquisitionStop runs first and succeeds, yet the AcquisitionStart after it is still
// call 1 and fails.
TEST_F(Control, GenapiFailureCanBeLimitedToOneFeature) {
    control.command("fail GenapiExecuteCommand:AcquisitionStart 1 -10100 camera is busy");
    EXPECT_EQ(gentl.GenapiExecuteCommand(port, "AcquisitionStop"), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.GenapiExecuteCommand(port, "AcquisitionStart"), GC_ERR_GENAPI);
    // Asking with a null buffer only yields the size; the second call fills the block.
    size_t size = 0;
    ASSERT_EQ(gentl.GenapiGetLastError(nullptr, &size), GC_ERR_SUCCESS);
    // The block is an 8-byte head followed by two 16-byte entries, 40 bytes in all. The code sits
    // at offset 0, and each entry keeps its text pointer in its second half: 8 + 8 = 16 and 24 + 8
    // = 32.
    ASSERT_EQ(size, 8u + 2 * 16);
    std::vector<unsigned char> block(size);
    ASSERT_EQ(gentl.GenapiGetLastError(block.data(), &size), GC_ERR_SUCCESS);
    int32_t code = 0;
    const char* texts[2] = {};
    std::memcpy(&code, block.data(), 4);
    // The entries hold pointers, not characters: 40 bytes have no room for both strings. Copying 8
    // bytes relies on 64-bit pointers, and memcpy avoids reading a pointer in place from a byte
    // array.
    std::memcpy(&texts[0], block.data() + 16, 8);
    std::memcpy(&texts[1], block.data() + 32, 8);
    EXPECT_EQ(code, -10100);
    EXPECT_STREQ(texts[0], "AcquisitionStart");
    EXPECT_STREQ(texts[1], "camera is busy");
    EXPECT_EQ(gentl.GenapiExecuteCommand(port, "AcquisitionStart"), GC_ERR_SUCCESS);
    // Index 1, because the AcquisitionStop call is entry 0 of the filtered log.
    EXPECT_EQ(control.callLog("GenapiExecuteCommand").at(1),
              "GenapiExecuteCommand PORT1 \"AcquisitionStart\" = -10100");
}

// Both failures are set before the library is closed and initialised again, so they must outlive
// that cycle. Only "fail clear" removes the one that has not fired yet.
TEST_F(Control, FailuresSurviveInitialisationUntilClear) {
    control.command("fail TLOpen 2 -1001");
    control.command("fail DSClose 1 -1001");
    ASSERT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
    TL_HANDLE first = nullptr;
    TL_HANDLE second = nullptr;
    EXPECT_EQ(gentl.TLOpen(&first), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.TLOpen(&second), GC_ERR_ERROR);
    // No message was given in the command, so the producer supplies a default one naming the call.
    EXPECT_EQ(lastError(gentl), "-1001 simulated failure of TLOpen");
    control.command("fail clear");
    // A null handle tells the two outcomes apart: a failure still pending would return -1001,
    // while without it the ordinary handle check answers.
    EXPECT_EQ(gentl.DSClose(nullptr), GC_ERR_INVALID_HANDLE);
}

// The delay command takes a call name, which call to hit and the milliseconds to sleep. The
// delayed call still does its work and returns the right parent.
TEST_F(Control, DelayedCallSleepsBeforeItsWork) {
    control.command("delay DSGetParentDev 1 200");
    DEV_HANDLE parent = nullptr;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(gentl.DSGetParentDev(ds, &parent), GC_ERR_SUCCESS);
    // Only a lower bound is checked, so a slow machine cannot fail the test. The steady clock is
    // used because changes of the system time do not affect it.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(200));
    EXPECT_EQ(parent, dev);
}

// The list covers an empty command, an unknown one, missing arguments, a call number that is zero
// or no number, and unknown options. Calls are counted from 1, so 0 is refused. "0x10" is
// well-formed hexadecimal, unlike "0xZZ", but is refused as well.
TEST_F(Control, BadCommandsAreRefusedWithAReason) {
    const char* commands[] = {"", "frobnicate", "fail", "fail TLOpen 0 -1001", "fail TLOpen x -1001",
                              "delay TLOpen 1", "log what", "traces what", "label 0xZZ", "label 0x10"};
    for (const char* command : commands) {
        EXPECT_THROW(control.command(command), std::runtime_error) << command;
    }
    char answer[4];
    size_t size = sizeof answer;
    using ControlFn = int32_t (*)(const char*, char*, size_t*);
    // The exported function is called directly because the test needs its raw return codes and the
    // size it writes back, where the client throws an exception.
    auto direct = reinterpret_cast<ControlFn>(Platform::findSymbol(gentl.module, "SimCti_Control"));
    ASSERT_NE(direct, nullptr);
    // A buffer that is too small has its own code, -1016, so a caller can tell it from a refused
    // command, which returns -1, and retry with the size reported.
    EXPECT_EQ(direct("counts", answer, &size), -1016);
    EXPECT_GT(size, sizeof answer);
    // The size the answer needs came back in size; the buffer is still 4 bytes.
    size = sizeof answer;
    EXPECT_EQ(direct("no such command", answer, &size), -1);
}

// Reset forgets labels but closes nothing: dev still works as a handle. The next stream opened is
// called DS1 again, although the fixture's own stream had that label before.
TEST_F(Control, ResetClearsLogLabelsAndCounts) {
    control.reset();
    EXPECT_TRUE(control.callLog().empty());
    DS_HANDLE second = nullptr;
    ASSERT_EQ(gentl.DevOpenDataStream(dev, "SimCtiStream0", &second), GC_ERR_SUCCESS);
    // The device has lost its label, so the log shows its raw address. substr(2) drops the first
    // two characters of pointerText, and the literal "0x" takes their place.
    EXPECT_EQ(control.callLog(), std::vector<std::string>{"DevOpenDataStream 0x" + pointerText(dev).substr(2) +
                                                          " \"SimCtiStream0\" -> DS1 = 0"});
}

// There is no fixture here, so GCInitLib has not been called by this test. A refused push must
// also leave the count of produced frames at 0.
TEST(ControlWithoutInitialisation, PushIsRefused) {
    SimCti::Client control;
    control.reset();
    EXPECT_THROW(control.command("push"), std::runtime_error);
    EXPECT_EQ(control.counts().produced, 0);
}

// Trace calls are logged like any other call once asked for (a traced
// consumer makes several per frame), and every call made while the
// producer is not initialised (other than GCInitLib, GCGetInfo and
// GCGetLastError) is counted, so a test can see it after the consumer has
// closed the producer.
TEST(ControlWithoutInitialisation, CallsOutsideInitialisationAreCountedAndTracesLogged) {
    SimCti::Client control;
    control.reset();
    Entries gentl(SimCti::defaultPath());
    GC_ERROR code = 0;
    char text[64] = {};
    size_t size = sizeof text;
    // GCGetLastError is one of the exempt calls, so the count is still 0 afterwards.
    gentl.GCGetLastError(&code, text, &size);
    EXPECT_EQ(control.counts().outsideCalls, 0);
    gentl.GrabberTrace('D', 0x41, "", nullptr);
    EXPECT_EQ(control.counts().outsideCalls, 1) << "counted, whether listed or not";
    EXPECT_EQ(control.fullCallLog().size(), 0u) << "traces are listed only when asked for";
    control.command("log traces");
    gentl.GrabberTrace('D', 0x42, "", nullptr);
    TL_HANDLE tl = nullptr;
    EXPECT_NE(gentl.TLOpen(&tl), GC_ERR_SUCCESS);
    // Two traces and the TLOpen make 3: a call is counted even when it fails.
    EXPECT_EQ(control.counts().outsideCalls, 3);
    // The 0x41 trace came before "log traces" and is not listed afterwards, so the 0x42 trace is
    // the first entry. The TLOpen is the second, and the only one callLog returns.
    EXPECT_EQ(control.fullCallLog().front(), "GrabberTrace D 0x42 = 0");
    EXPECT_EQ(control.callLog().size(), 1u) << "callLog leaves the trace calls out";
    ASSERT_EQ(gentl.GCInitLib(), GC_ERR_SUCCESS);
    gentl.GrabberTrace('D', 0x42, "", nullptr);
    ASSERT_EQ(gentl.GCCloseLib(), GC_ERR_SUCCESS);
    // GCInitLib is exempt, and both the trace and the successful close ran while the producer was
    // initialised, so the count stays at 3. The second close comes too late and makes it 4.
    EXPECT_EQ(control.counts().outsideCalls, 3);
    EXPECT_NE(gentl.GCCloseLib(), GC_ERR_SUCCESS);
    EXPECT_EQ(control.counts().outsideCalls, 4);
    control.reset();
    EXPECT_EQ(control.counts().outsideCalls, 0);
}

TEST(Traces, RecordsRenderWithTheCatalogue) {
    SimCti::Client control;
    control.reset();
    Entries gentl(SimCti::defaultPath());
    // A trace with id 0 registers its string and returns a number for it. Later messages pass that
    // number as the word for an "s" letter.
    const int32_t path = gentl.GrabberTrace('I', 0, "/opt/x.cti", nullptr);
    const int32_t shared = gentl.GrabberTrace('I', 0, "true", nullptr);
    const uint32_t words[] = {static_cast<uint32_t>(path), static_cast<uint32_t>(shared)};
    // An ordinary message returns 0, since there is no text to refer to.
    EXPECT_EQ(gentl.GrabberTrace('I', Corvane::Traces::GenTLConstructed::id, "ss", words), 0);
    const uint32_t count[] = {0x10, 0x1, 2, 0};  // a handle of 0x100000010 and a count of 2
    // Each "i+" takes two words, low half first: 0x10 and 0x1 give 4294967312, and 2 and 0 give 2.
    // A plain "i" takes one word.
    gentl.GrabberTrace('I', Corvane::Traces::RegistryTlClose::id, "i+i+", count);
    const uint32_t filter[] = {0xff};
    gentl.GrabberTrace('D', Corvane::Traces::SequencerCancel::id, "i", filter);
    gentl.GrabberTrace('W', Corvane::Traces::StartRecovery::id, "", nullptr);
    // This id is not in the catalogue, so the record is rendered with its id and its argument in
    // decimal: 0xff becomes 255.
    gentl.GrabberTrace('E', 0x1234, "i", filter);
    const std::string rendered = control.command("traces");
    EXPECT_EQ(rendered,
              "I GenTL::GenTL(/opt/x.cti, shared = true)\n"
              "I GenTL::tlClose(TL_HANDLE tlh = 4294967312) // TL_HANDLE use count = 2\n"
              "D EventSequencer: cancel(filter=0xff)\n"
              "W Could not execute AcquisitionStart, try and recover by executing AcquisitionStop and "
              "AcquisitionStart again...\n"
              "E unknown trace 0x0000000000001234 255\n");
    // The raw form also lists the text registrations, which the rendered form leaves out, and
    // shows text references as plain numbers.
    const std::string raw = control.command("traces raw");
    char expected[128];
    std::snprintf(expected, sizeof expected, "I 0x0000000000000000 /opt/x.cti\nI 0x0000000000000000 true\n"
                  "I 0x%016llx ss %d %d\n",
                  static_cast<unsigned long long>(Corvane::Traces::GenTLConstructed::id), path, shared);
    // Only the beginning is compared; the remaining raw records are not checked here.
    EXPECT_EQ(raw.substr(0, std::strlen(expected)), expected);
    control.command("traces reset");
    EXPECT_EQ(control.command("traces"), "");
    // References of texts registered before a reset do not resolve to newer texts.
    gentl.GrabberTrace('D', 0, "new", nullptr);
    gentl.GrabberTrace('D', Corvane::Traces::Initialized::id, "s", words);
    // words still holds the numbers from before the reset. The single "s" uses only the first of
    // them, path, which must not turn into "new".
    EXPECT_EQ(control.command("traces"), "D initialized <unknown text " + std::to_string(path) + ">\n");
}

// Resident memory of this process, which holds the loaded producer.
size_t residentBytes() {
#ifdef __linux__
    // The first two fields of statm are the total and the resident size, both counted in pages,
    // hence the multiplication by the page size. If the file cannot be opened, resident stays 0.
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
#else
    // Zero stands for "not measured", and the caller then skips its memory check.
    return 0;
#endif
}

// A long-running host: the library's three messages per frame for an hour
// at 60 frames/s, and a consumer registering long texts; the producer keeps
// a bounded window and counts what it dropped.
TEST(Traces, AnHourOfMessagesKeepsABoundedWindow) {
    SimCti::Client control;
    control.reset();
    Entries gentl(SimCti::defaultPath());
    [[maybe_unused]] const size_t before = residentBytes();
    const std::string longText(64 * 1024, 't');
    const uint32_t words[] = {7, 8, 9, 10};
    // This gives 648000 messages. The integer division 648000 / 20000 is 32, so a text goes out on
    // every 32nd pass: 20250 texts, slightly more than the constant says.
    constexpr uint64_t messages = 3 * 60 * 3600;
    constexpr uint64_t texts = 20000;
    uint64_t sent = 0;
    for (uint64_t i = 0; i < messages; ++i, ++sent) {
        if (i % (messages / texts) == 0) {
            gentl.GrabberTrace('I', 0, longText.c_str(), nullptr);
            ++sent;
        }
        gentl.GrabberTrace('D', Corvane::Traces::SequencerCancel::id, "i", words);
    }
    // A message with no letters but words given: nothing to copy.
    gentl.GrabberTrace('W', Corvane::Traces::SequencerCancel::id, "", words);
    // The total is now 648000 + 20250 + 1 = 668251 records.
    ++sent;
    const std::string raw = control.command("traces raw");
    // Each raw record ends in one newline and the long text contains none, so counting newlines
    // counts records.
    const uint64_t kept = static_cast<uint64_t>(std::count(raw.begin(), raw.end(), '\n'));
    std::istringstream dropped(control.command("traces dropped"));
    std::string recordsWord, textsWord;
    uint64_t droppedRecords = 0, droppedTexts = 0;
    dropped >> recordsWord >> droppedRecords >> textsWord >> droppedTexts;
    EXPECT_EQ(recordsWord + textsWord, "recordstexts");
    // Nothing may vanish uncounted: a record is either still in the window or in the dropped
    // count. Dropped texts are counted separately and do not belong in this sum.
    EXPECT_EQ(kept + droppedRecords, sent);
    EXPECT_LE(kept, 100000u);
    EXPECT_GT(droppedTexts, 0u);
    const std::string rendered = control.command("traces");
    // The newest records must be the ones that survive. The last message had no letters, so its
    // word 7 is ignored and the placeholder shows "?".
    const std::string newest = "D EventSequencer: cancel(filter=0x7)\nW EventSequencer: cancel(filter=0x?)\n";
    ASSERT_GE(rendered.size(), newest.size());
    EXPECT_EQ(rendered.substr(rendered.size() - newest.size()), newest);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Unbounded, the texts alone would take 1.3 GB (the sanitizers keep
    // freed memory a while, so only the plain build measures).
    if (before != 0) {
        const size_t grown = residentBytes() - before;
        std::printf("resident memory grew by %.1f MB\n", static_cast<double>(grown) / (1 << 20));
        EXPECT_LT(grown, size_t{64} << 20);
    }
#endif
    // Reset clears the dropped counters along with the records.
    control.command("traces reset");
    EXPECT_EQ(control.command("traces dropped"), "records 0 texts 0");
}

// The producer keeps its own table of the library's messages: each one of
// them must render with the library's format text.
TEST(Traces, EveryMessageOfTheLibraryIsKnown) {
    SimCti::Client control;
    control.reset();
    Entries gentl(SimCti::defaultPath());
    std::string expected;
    for (const auto& entry : Corvane::Traces::catalogue) {
        gentl.GrabberTrace(entry.level, entry.id, "", nullptr);
        // Sent without arguments, every placeholder renders as '?'.
        std::string text(entry.format);
        // The search resumes at the replaced position, which is enough because "?" cannot begin
        // another placeholder.
        for (size_t at = text.find("%_"); at != std::string::npos; at = text.find("%_", at)) text.replace(at, 2, "?");
        expected += std::string(1, entry.level) + " " + text + "\n";
    }
    // Comparing the whole output also checks the order and that no record is missing or extra.
    EXPECT_EQ(control.command("traces"), expected);
}

}  // namespace
}  // namespace SimCtiTest
