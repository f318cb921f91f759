// The frame layout: what verifyFrame accepts and what it catches, and frames
// of every pixel format and size as the producer writes them.
#include <fstream>

#include "gentl/TraceCatalogue.h"
#include "sim/SimFrame.h"
#include "tests/sim/ProducerFixture.h"

namespace SimCtiTest {
namespace {

// Fills the whole frame with the body pattern first, then writes the number, the delivery time and
// the closing number over it. In a frame of 1000 bytes the body that remains is bytes 16 to 991.
// size must be at least 24, or the fields overlap or fall outside the vector.
std::vector<unsigned char> makeFrame(size_t size, uint64_t number) {
    std::vector<unsigned char> frame(size);
    for (size_t i = 0; i < size; ++i) frame[i] = SimCti::frameBodyByte(i, number);
    SimCti::writeLittleEndian64(frame.data(), number);
    SimCti::writeLittleEndian64(frame.data() + 8, 123456789);
    SimCti::writeLittleEndian64(frame.data() + size - 8, number);
    return frame;
}

TEST(FrameLayout, VerifyFindsEveryKindOfDamage) {
    const std::vector<unsigned char> good = makeFrame(1000, 300);
    EXPECT_EQ(SimCti::verifyFrame(good.data(), good.size()), 300u);
    EXPECT_EQ(SimCti::deliveryNanoseconds(good.data()), 123456789u);
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
        // The length handed to verifyFrame, which may differ from the vector's. The "too short"
        // row passes 23, one byte less than the 16-byte header and the 8-byte end together.
        size_t size;
        const char* reason;
    };
    // The rows differ in which check must catch them. The torn frame has 300 in front and 299 at
    // the end. The stale one has 301 in both places, so only the body can betray it: its pattern
    // was made for 300 and differs from the first body byte, 16.
    const Case cases[] = {
        {"torn: the end is of another frame", [](auto& f) { SimCti::writeLittleEndian64(f.data() + f.size() - 8, 299); },
         1000, "at the end"},
        {"one body byte changed", [](auto& f) { f[500] ^= 1; }, 1000, "byte 500"},
        {"never filled", [](auto& f) { std::fill(f.begin(), f.end(), 0); }, 1000, "never filled"},
        {"too short", [](auto&) {}, 23, "shorter"},
        {"stale body under a new header", [](auto& f) { SimCti::writeLittleEndian64(f.data(), 301);
                                                        SimCti::writeLittleEndian64(f.data() + f.size() - 8, 301); },
         1000, "byte 16"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, so that damage from one row does not reach the next.
        std::vector<unsigned char> frame = good;
        c.damage(frame);
        std::string why;
        EXPECT_FALSE(SimCti::verifyFrame(frame.data(), c.size, &why).has_value()) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
    EXPECT_FALSE(SimCti::verifyFrame(nullptr, 100).has_value());
}

// Width and height are text because they go straight into GenapiSetString. payload is the expected
// byte count, stated independently of the producer's own sum.
struct Geometry {
    const char* width;
    const char* height;
    const char* format;
    size_t payload;
};

class FramesOfEveryFormat : public OpenStreamTest, public ::testing::WithParamInterface<Geometry> {};

TEST_P(FramesOfEveryFormat, ArriveIntact) {
    const Geometry geometry = GetParam();
    ASSERT_EQ(gentl.GenapiSetString(port, "Width", geometry.width), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.GenapiSetString(port, "Height", geometry.height), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.GenapiSetString(port, "PixelFormat", geometry.format), GC_ERR_SUCCESS);
    // The payload the fixture read when it opened the stream belongs to the old geometry, so it is
    // read again after the three writes and before any buffer is announced.
    payload = static_cast<size_t>(getInteger(ds, "PayloadSize"));
    ASSERT_EQ(payload, geometry.payload);
    announce(2);
    const EVENT_HANDLE event = registerNewBuffer();
    ASSERT_EQ(gentl.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    // 300 frames cover every offset into the template (frame number & 0xFF).
    for (uint64_t expected = 1; expected <= 300; ++expected) {
        control.command("push");
        BUFFER_HANDLE buffer = nullptr;
        ASSERT_EQ(waitForBuffer(event, nullptr, &buffer), GC_ERR_SUCCESS);
        std::string why;
        // The check comes before the buffer is queued again, since the producer may write the next
        // frame into a queued buffer.
        ASSERT_EQ(SimCti::verifyFrame(bufferBase(buffer), payload, &why), expected) << why;
        // Two buffers serve 300 frames, so each one has to go back before the supply runs out.
        ASSERT_EQ(gentl.DSQueueBuffer(ds, buffer), GC_ERR_SUCCESS);
    }
}

// Packed sizes round up to whole bytes. Mono10p at 17 x 3 has 51 pixels, 510 bits or 63.75 bytes,
// hence 64; the 12-bit format at 333 x 77 needs 38461.5 bytes, hence 38462. The 32-byte frame is
// nearly all header and end, with 8 body bytes left.
INSTANTIATE_TEST_SUITE_P(Geometries, FramesOfEveryFormat,
                         ::testing::Values(Geometry{"640", "480", "Mono8", 307200},
                                           Geometry{"16", "2", "Mono8", 32},
                                           Geometry{"333", "77", "Mono16", 333 * 77 * 2},
                                           Geometry{"1024", "3", "RGB8", 1024 * 3 * 3},
                                           // Packed formats: one stream of bits, the last byte part-filled.
                                           Geometry{"17", "3", "Mono10p", 64},
                                           Geometry{"333", "77", "BayerRG12Packed", 38462},
                                           Geometry{"16", "2", "YCbCr422_8", 64},
                                           Geometry{"20", "2", "BGRa8", 160}));

class Files : public OpenStreamTest {
protected:
    // Files left by an earlier run are removed before the settings name them, so the test sees
    // lines of its own run only.
    void configure() override {
        logFile = Platform::executableDirectory() + "/sim-test-calls.log";
        traceFile = Platform::executableDirectory() + "/sim-test-traces.log";
        std::remove(logFile.c_str());
        std::remove(traceFile.c_str());
        control.command("set SIMCTI_CALL_LOG_FILE " + logFile);
        control.command("set SIMCTI_TRACE_FILE " + traceFile);
    }
    // The base class closes down first, because calls it makes can still be logged. Only then are
    // the files removed.
    void TearDown() override {
        OpenStreamTest::TearDown();
        std::remove(logFile.c_str());
        std::remove(traceFile.c_str());
    }
    // A file that cannot be opened gives an empty string, so a missing log shows up as a failed
    // comparison.
    static std::string contents(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string logFile;
    std::string traceFile;
};

TEST_F(Files, CallLogAndTracesAreWrittenAsTheyHappen) {
    const uint32_t count[] = {1, 0};
    gentl.GrabberTrace('I', Corvane::Traces::RegistryTlOpen::id, "i+", count);
    // The files are read while the producer is still open, so each line must have reached the file
    // by the time its call returned.
    const std::string calls = contents(logFile);
    // The 14 characters are "GCInitLib = 0" and its newline, which makes this call the first line
    // of the log.
    EXPECT_EQ(calls.substr(0, 14), "GCInitLib = 0\n");
    EXPECT_NE(calls.find("DevOpenDataStream DEV1 \"SimCtiStream0\" -> DS1 = 0\n"), std::string::npos);
    EXPECT_EQ(contents(traceFile), "I GenTL::tlOpen() // TL_HANDLE use count = 1\n");
}

}  // namespace
}  // namespace SimCtiTest
