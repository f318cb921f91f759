// The grab tool's own parts, in process: options, statistics, image format
// and files, GenApi codes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "producer-common/LastError.h"
#include "tools/GenapiCodes.h"
#include "tools/GrabOptions.h"
#include "tools/GrabStatistics.h"
#include "tools/FramePicture.h"
#include "tools/ImageFile.h"
#include "tools/ImageFormat.h"
#include "tools/PngWriter.h"
#include "tools/SecondReport.h"
#include "tools/StopOnSignal.h"

namespace GrabTool {
namespace {

// The first stop signal runs the stop action once, on another thread than
// the one the signal interrupted (which may be waiting inside the library).
TEST(StopOnSignal, TheFirstSignalRunsTheStopOnAnotherThread) {
    // Atomic, because the stop action writes them on its thread while the test's thread reads
    // them.
    std::atomic<int> stops{0};
    std::atomic<bool> otherThread{false};
    const std::thread::id self = std::this_thread::get_id();
    // Before the first raise: without a handler, SIGTERM would end the test process.
    StopOnSignal::install();
    {
        // Lives in an inner block, so that the final counts are read after it has been destroyed.
        const StopOnSignal stopOnSignal([&] {
            // Set before stops is raised. The loop below waits for stops, so once it sees the
            // change this flag is already valid.
            otherThread.store(std::this_thread::get_id() != self);
            ++stops;
        });
        EXPECT_EQ(StopOnSignal::signalNumber(), 0);
        // raise() returns after the handler has run on this thread, so the signal number can be
        // checked at once. The stop action runs elsewhere and has to be waited for.
        std::raise(SIGTERM);
        EXPECT_EQ(StopOnSignal::signalNumber(), SIGTERM);
        // A limit, so that a stop that does not come fails the test instead of hanging it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (stops.load() == 0 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::raise(SIGTERM);  // only the first one counts
    }
    // Two signals were raised, and the action ran once.
    EXPECT_EQ(stops.load(), 1);
    EXPECT_TRUE(otherThread.load());
}

#ifndef _WIN32
// A second Ctrl-C ends the process at once, even while the stop hangs.
TEST(StopOnSignalDeathTest, ASecondInterruptExitsAtOnce) {
    // The threadsafe style runs the test binary anew for the child process instead of going on
    // from a bare fork, which suits code that uses threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child waits until the stop action is running, and hanging, before it raises the second
    // signal. The expected status is 128 + 2 = 130, so the fallback _Exit(1) cannot be taken for
    // success.
    EXPECT_EXIT(
        {
            std::atomic<bool> stopping{false};
            StopOnSignal::install();
            const StopOnSignal stopOnSignal([&] {
                stopping.store(true);
                for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
            });
            std::raise(SIGINT);
            while (!stopping.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::raise(SIGINT);
            std::_Exit(1);  // not reached
        },
        testing::ExitedWithCode(128 + SIGINT), "");
}
#endif

// An empty error text means the arguments were accepted; the other tests of the parser rely on
// this too.
TEST(GrabOptions, DefaultsWithoutArguments) {
    const ParseResult parsed = parseOptions({});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.frames, 100);
    EXPECT_EQ(parsed.options.mode, Mode::SoftwareTrigger);
    // Exposure is optional: no value means the option was not given, which is different from an
    // exposure of 0.
    EXPECT_FALSE(parsed.options.exposure);
    EXPECT_TRUE(parsed.options.triggerSetup);
    EXPECT_TRUE(parsed.options.producer.empty());
    EXPECT_TRUE(parsed.options.savePath.empty());
}

// One command line mixes the three ways to give a value: after a short option, after a long one,
// and inline behind '='.
TEST(GrabOptions, EveryOptionInLongShortAndInlineForms) {
    const ParseResult parsed = parseOptions({"-n", "7", "--mode=cycle", "-e", "33.5", "--set", "Width=64",
                                             "-c", "LineTermination=On", "--set=DeviceUserText=a=b", "-g",
                                             "Width", "--get=Height", "-p", "x.cti", "--frame-timeout", "0",
                                             "--no-trigger-setup", "-o", "f.png", "--save-frames=3"});
    ASSERT_EQ(parsed.error, "");
    const Options& o = parsed.options;
    EXPECT_EQ(o.frames, 7);
    EXPECT_EQ(o.mode, Mode::CycleStart);
    EXPECT_EQ(o.exposure, 33.5);
    // Fatal, because the entries are indexed below. The three are --set, -c and the inline --set=.
    ASSERT_EQ(o.writes.size(), 3u);
    // Command-line order is kept across camera and card writes.
    EXPECT_FALSE(o.writes[0].card);
    EXPECT_EQ(o.writes[0].name, "Width");
    EXPECT_EQ(o.writes[0].value, "64");
    // -c marks a write for the card; --set leaves the mark off, for the camera.
    EXPECT_TRUE(o.writes[1].card);
    EXPECT_EQ(o.writes[1].name, "LineTermination");
    // Only the first '=' separates name and value.
    EXPECT_EQ(o.writes[2].name, "DeviceUserText");
    EXPECT_EQ(o.writes[2].value, "a=b");
    // Both spellings of the option add to one list, in the order given.
    EXPECT_EQ(o.reads, (std::vector<std::string>{"Width", "Height"}));
    EXPECT_EQ(o.producer, "x.cti");
    // 0 is taken as a value and not as an error.
    EXPECT_EQ(o.frameTimeoutMs, 0);
    EXPECT_FALSE(o.triggerSetup);
    EXPECT_EQ(o.savePath, "f.png");
    EXPECT_EQ(o.saveFrames, 3);
}

TEST(GrabOptions, FramesZeroRunsUntilStoppedAndSetupOnlyGrabsNothing) {
    const ParseResult untilStopped = parseOptions({"-n", "0", "--save", "f.png", "--save-frames", "5"});
    ASSERT_EQ(untilStopped.error, "");
    EXPECT_EQ(untilStopped.options.frames, 0);
    EXPECT_FALSE(untilStopped.options.setupOnly);
    // Five frames to save are accepted beside a frame count of 0, because 0 sets no limit and is
    // not read as fewer than five.
    EXPECT_EQ(untilStopped.options.saveFrames, 5);
    const ParseResult setup = parseOptions({"--setup-only", "--set", "Width=64"});
    ASSERT_EQ(setup.error, "");
    EXPECT_TRUE(setup.options.setupOnly);
}

// Times are given, not measured: each line covers the time since the last.
TEST(SecondReport, OneLineEachSecondOverTheLastSecond) {
    using std::chrono::milliseconds;
    // A fixed made-up start; the steps add their offsets to it, so the test does not depend on the
    // real clock.
    const SecondReport::Clock::time_point start{};
    // Frames of exactly 1 MiB, which makes the MiB/s figure equal to the frames/s figure in the
    // lines below.
    SecondReport report(start, 1024 * 1024);
    // frames is the running total since the start, not the count of one step. An empty line means
    // that no report is due yet.
    struct Step {
        int64_t atMs;
        int64_t frames;
        std::optional<int64_t> lost;
        std::string line;
    };
    // Rates come from the change since the last printed line. At 3500 ms that is 150 - 100 = 50
    // frames in 2.5 s, so 20.0 per second; the silent step at 1500 ms does not move the base. An
    // unknown loss count prints as "-".
    const std::vector<Step> steps = {
        {0, 0, std::nullopt, ""},
        {999, 50, std::nullopt, ""},
        {1000, 100, std::nullopt, "    1.0 s: 100 frames, 100.0 frames/s, 100.0 MiB/s, lost -"},
        {1500, 110, std::nullopt, ""},
        // A slow frame: the interval is 2.5 s long, and the rate over it.
        {3500, 150, 3, "    3.5 s: 150 frames, 20.0 frames/s, 20.0 MiB/s, lost 3"},
        {4500, 150, 3, "    4.5 s: 150 frames, 0.0 frames/s, 0.0 MiB/s, lost 3"},
    };
    for (const Step& step : steps) {
        // The report remembers its last line between calls, so the steps have to run in this
        // order.
        EXPECT_EQ(report.update(start + milliseconds(step.atMs), step.frames, step.lost), step.line) << step.atMs;
    }
}

// "Name=" writes an empty text and must not be taken for a missing value.
TEST(GrabOptions, EmptyFeatureValueIsAValue) {
    const ParseResult parsed = parseOptions({"--set", "DeviceUserText="});
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.options.writes.size(), 1u);
    EXPECT_EQ(parsed.options.writes[0].value, "");
}

// The unknown option after --help would be an error if parsing went on.
TEST(GrabOptions, HelpStopsParsingAtOnce) {
    const ParseResult parsed = parseOptions({"--help", "--no-such-option"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.options.help);
}

// index counts from 0, and count is how many frames are to be saved in all.
struct SavedPathCase {
    std::string path;
    int64_t index;
    int64_t count;
    std::string expected;
};

// A single frame keeps the path as given. With more, the index plus 1 is added in six digits
// before the extension, so index 2 becomes 000003. A dot in a directory name does not start an
// extension, and neither does the leading dot of ".png", so there the number goes at the end.
TEST(GrabOptions, SavedFramePaths) {
    const std::vector<SavedPathCase> cases = {
        {"grab.png", 0, 1, "grab.png"},
        {"grab.png", 0, 3, "grab-000001.png"},
        {"out/grab.png", 2, 3, "out/grab-000003.png"},
        {"out.d/grab", 0, 2, "out.d/grab-000001"},
        {"out/.png", 0, 2, "out/.png-000001"},
        {"grab", 9, 10, "grab-000010"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(savedFramePath(c.path, c.index, c.count), c.expected) << c.path << " " << c.index;
    }
}

// Case is ignored, and the extension is looked for in the file name alone: "out.png/grab" has
// none. A bare "png" without a dot has none either. Unknown extensions give no type, not a
// default.
TEST(ImageFile, TypeComesFromTheExtension) {
    const std::vector<std::pair<std::string, std::optional<ImageFileType>>> cases = {
        {"grab.png", ImageFileType::Png}, {"out/GRAB.PNG", ImageFileType::Png}, {"a.b/grab.pgm", ImageFileType::Pgm},
        {"grab.Ppm", ImageFileType::Ppm}, {"grab.RAW", ImageFileType::Raw},    {"grab.jpg", std::nullopt},
        {"grab", std::nullopt},
        {"png", std::nullopt},            {"out.png/grab", std::nullopt},        {"", std::nullopt},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(imageFileType(path), type) << path;
}

TEST(ImageFile, EachTypeTakesTheFramesItCanHold) {
    struct Case {
        ImageFileType type;
        std::string pixelFormat;
        bool savable;
    };
    // Only libpng writes 16-bit pictures; stb's writer (Windows) does not.
    const bool deepPng = pngSupports(16);
    // Mono goes to PGM and colour to PPM, while Bayer frames are accepted by both. PNG depends on
    // the depth: formats of more than 8 bits pass when the writer can do 16.
    const std::vector<Case> cases = {
        {ImageFileType::Pgm, "Mono8", true},      {ImageFileType::Pgm, "Mono12p", true},
        {ImageFileType::Pgm, "BayerRG8", true},   {ImageFileType::Pgm, "RGB8", false},
        {ImageFileType::Pgm, "YCbCr422_8", false}, {ImageFileType::Ppm, "RGB8", true},
        {ImageFileType::Ppm, "BayerGB12Packed", true}, {ImageFileType::Ppm, "YCbCr422_8_CbYCrY", true},
        {ImageFileType::Ppm, "Mono8", false},     {ImageFileType::Ppm, "Mono16", false},
        {ImageFileType::Png, "Mono8", true},      {ImageFileType::Png, "BGRa8", true},
        {ImageFileType::Png, "BayerBG8", true},   {ImageFileType::Png, "Mono16", deepPng},
        {ImageFileType::Png, "BayerRG10p", deepPng}, {ImageFileType::Raw, "Mono10Packed", true},
        {ImageFileType::Raw, "RGBa8", true},
    };
    for (const Case& c : cases) {
        // Width and height are given as text, the form in which imageFormat takes them. The size
        // has no bearing on these cases.
        const auto format = imageFormat("64", "48", c.pixelFormat, nullptr);
        ASSERT_TRUE(format);
        // checkSavable answers with a message, and an empty one means the frame can be saved.
        EXPECT_EQ(checkSavable(c.type, *format).empty(), c.savable) << c.pixelFormat;
    }
#ifndef _WIN32
    // Fixes the answer on the other platforms. Without this, a build whose PNG writer lost 16-bit
    // support would just expect less in the table above and still pass.
    EXPECT_TRUE(deepPng);
#endif
}

// Small frames worked out by hand from the formats' definitions: the
// packings, the demosaicing and the YCbCr conversion. The full table of
// formats is checked against the simulated camera in tests/pixels.
std::vector<uint16_t> valuesOf(const PixelFormats::Picture& picture) {
    // Flattens a picture's bytes into one number per sample, so that 8-bit and 16-bit results can
    // be compared with the same kind of list.
    std::vector<uint16_t> values;
    // Steps one byte at depth 8 and two at depth 16.
    for (size_t i = 0; i < picture.bytes.size(); i += picture.depth / 8) {
        // 16-bit samples have their low byte first: the bytes 0xC0, 0xAB give 0xABC0.
        values.push_back(picture.depth == 8 ? picture.bytes[i]
                                            : static_cast<uint16_t>(picture.bytes[i] | (picture.bytes[i + 1] << 8)));
    }
    return values;
}

TEST(FramePicture, PackedSamplesUnpack) {
    struct Case {
        const char* format;
        int64_t width;
        std::vector<unsigned char> frame;
        std::vector<uint16_t> samples;
    };
    // The two 12-bit packings traced: in Mono12p the middle byte 0x3A gives its low nibble A to
    // the top of 0xABC and its high nibble 3 to the bottom of 0x123. In Mono12Packed the first
    // byte 0xAB is the top of the sample and the low nibble C of 0x3C the bottom. Swapping the two
    // schemes would fail both rows.
    const std::vector<Case> cases = {
        // 0xABC, 0x123: lowest bits first, one stream.
        {"Mono12p", 2, {0xBC, 0x3A, 0x12}, {0xABC, 0x123}},
        // 0x3FF, 0x001, 0x155, 0x2AA in 40 bits.
        {"Mono10p", 4, {0xFF, 0x07, 0x50, 0x95, 0xAA}, {0x3FF, 0x001, 0x155, 0x2AA}},
        // High bits in bytes 0 and 2, low bits in the middle byte's nibbles.
        {"Mono12Packed", 2, {0xAB, 0x3C, 0x12}, {0xABC, 0x123}},
        {"BayerRG10Packed", 2, {0xFF, 0x13, 0x40}, {0x3FF, 0x101}},
        // A last group that is not full: one sample in two bytes.
        {"Mono12Packed", 3, {0xAB, 0x3C, 0x12, 0x45, 0x06}, {0xABC, 0x123, 0x456}},
        // Bits above the format's depth are cleared.
        {"Mono10", 2, {0xFF, 0xFF, 0x01, 0x04}, {0x3FF, 0x001}},
    };
    for (const Case& c : cases) {
        // samplePicture keeps samples at their own value, so 0xABC stays 0xABC. picture(), tested
        // below, moves them to the top of 16 bits. find() is dereferenced unchecked, so the table
        // may list known formats only.
        const auto picture = PixelFormats::samplePicture(*PixelFormats::find(c.format), c.width, 1, c.frame.data(),
                                                         c.frame.size());
        EXPECT_EQ(valuesOf(picture), c.samples) << c.format;
    }
    // Two samples of 12 bits need 3 bytes and the call is told of 2. A short frame must be
    // refused, not read past its end.
    EXPECT_THROW(PixelFormats::samplePicture(*PixelFormats::find("Mono12p"), 2, 1, cases[0].frame.data(), 2),
                 std::invalid_argument);
}

TEST(FramePicture, PicturesOfEachKind) {
    struct Case {
        const char* format;
        int64_t width;
        int64_t height;
        std::vector<unsigned char> frame;
        std::vector<uint16_t> picture;
    };
    // In the first row R is 10, the greens are 20 and 30 and B is 40, so the red pixel gets green
    // (20 + 30) / 2 = 25. Mono12 moves up by 4 bits: 0x0ABC becomes 0xABC0. BGRa8 is turned to R,
    // G, B and loses its alpha. For YCbCr, R = 100 + 1.402 x (-10), about 86, and B = 100 + 1.772
    // x 20, about 135. In the clamped row, blue would be 0 - 1.772 x 128 and becomes 0.
    const std::vector<Case> cases = {
        // R G / G B: each pixel's missing colours are the means of its neighbours.
        {"BayerRG8", 2, 2, {10, 20, 30, 40}, {10, 25, 40, 10, 20, 40, 10, 30, 40, 10, 25, 40}},
        {"BayerBG8", 2, 2, {40, 20, 30, 10}, {10, 25, 40, 10, 20, 40, 10, 30, 40, 10, 25, 40}},
        // Means rounded half up: (1 + 2) / 2 = 2.
        {"BayerGR8", 2, 2, {1, 5, 9, 2}, {5, 1, 9, 5, 2, 9, 5, 2, 9, 5, 2, 9}},
        // 12-bit samples at the top of 16 bits.
        {"Mono12", 2, 1, {0xBC, 0x0A, 0x01, 0x00}, {0xABC0, 0x0010}},
        {"BGRa8", 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 7, 6, 5}},
        // Y 100, Cb 128 + 20, Cr 128 - 10 for both pixels of the pair.
        {"YCbCr422_8", 2, 1, {100, 148, 200, 118}, {86, 100, 135, 186, 200, 235}},
        {"YCbCr422_8_CbYCrY", 2, 1, {148, 100, 118, 200}, {86, 100, 135, 186, 200, 235}},
        // Clamped at both ends.
        {"YCbCr422_8", 2, 1, {0, 0, 255, 255}, {178, 0, 0, 255, 208, 28}},
    };
    for (const Case& c : cases) {
        const auto picture =
            PixelFormats::picture(*PixelFormats::find(c.format), c.width, c.height, c.frame.data(), c.frame.size());
        EXPECT_EQ(valuesOf(picture), c.picture) << c.format;
    }
}

// The meaning goes in directly behind the number, and the rest of the message is kept, as the row
// ending in "more" shows. A message with an unknown code, with no number or with no GenApi code at
// all comes back unchanged.
TEST(GenapiCodes, MessagesGetTheCodesMeaning) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GenTL error -10100, GenApi error code 3", "GenTL error -10100, GenApi error code 3 (code 3: value out of range)"},
        {"GenTL error -10100, GenApi error code 1 more", "GenTL error -10100, GenApi error code 1 (code 1: unknown feature) more"},
        {"GenTL error -10100, GenApi error code 99", "GenTL error -10100, GenApi error code 99"},
        {"GenTL error -10100, GenApi error code x", "GenTL error -10100, GenApi error code x"},
        {"GenTL error -1011, timed out", "GenTL error -1011, timed out"},
        {"", ""},
    };
    for (const auto& [message, expected] : cases) EXPECT_EQ(explainGenapiCode(message), expected);
}

TEST(GenapiCodes, EveryCodeOfTheSimulatedProducerHasAMeaning) {
    // Walks the codes from the first to the last by number, so it relies on them having no gaps. A
    // code added after GenapiUnknownQuery is not covered until this bound moves.
    for (int32_t code = ProducerCommon::GenapiUnknownFeature; code <= ProducerCommon::GenapiUnknownQuery; ++code) {
        EXPECT_NE(genapiCodeMeaning(code), "") << code;
    }
    EXPECT_EQ(genapiCodeMeaning(ProducerCommon::GenapiOutOfRange), "value out of range");
    // Empty stands for a code without a meaning, which is what the loop above tests against.
    EXPECT_EQ(genapiCodeMeaning(0), "");
}

// expected is filled by position: count, minimum, median, 99th percentile, maximum.
struct LatencyCase {
    std::string name;
    std::vector<int64_t> values;
    LatencySummary expected;
};

TEST(GrabStatistics, SummaryOfLatencies) {
    std::vector<int64_t> oneToHundred(100);
    std::iota(oneToHundred.begin(), oneToHundred.end(), 1);
    std::vector<int64_t> oneToThousandOne(1001);
    std::iota(oneToThousandOne.begin(), oneToThousandOne.end(), 1);
    // A long tail: the 99th percentile sees it, the median does not.
    std::vector<int64_t> tail(200, 10);
    // Three outliers among 200 values. The percentile's rank is 200 x 0.99 = 198, and in sorted
    // order 197 tens come first, so rank 198 is the smallest outlier, 5000.
    tail[5] = 5000;
    tail[77] = 7000;
    tail[150] = 9000;
    // The rank is rounded up: 1001 x 0.99 = 990.99 gives 991. With an even count the median is the
    // mean of the middle two, cut to a whole number: for 1..100, (50 + 51) / 2 gives 50. An empty
    // list gives zeros throughout.
    const std::vector<LatencyCase> cases = {
        {"empty", {}, {0, 0, 0, 0, 0}},
        {"one", {42}, {1, 42, 42, 42, 42}},
        {"two: median between", {30, 10}, {2, 10, 20, 30, 30}},
        {"odd count, unsorted", {9, 1, 5}, {3, 1, 5, 9, 9}},
        {"1..100: rank 99", oneToHundred, {100, 1, 50, 99, 100}},
        {"1..1001: rank 991", oneToThousandOne, {1001, 1, 501, 991, 1001}},
        {"tail", tail, {200, 10, 10, 5000, 9000}},
    };
    for (auto c : cases) {
        const LatencySummary s = summarizeLatencies(c.values);
        EXPECT_EQ(s.count, c.expected.count) << c.name;
        EXPECT_EQ(s.minimum, c.expected.minimum) << c.name;
        EXPECT_EQ(s.median, c.expected.median) << c.name;
        EXPECT_EQ(s.percentile99, c.expected.percentile99) << c.name;
        EXPECT_EQ(s.maximum, c.expected.maximum) << c.name;
    }
}

TEST(GrabStatistics, SummaryText) {
    // Times go in as nanoseconds: 2'000'000'000 is 2 s, so 200 frames make 100.0 per second, and
    // 1'500'000 prints as 1.500 ms.
    const std::string text = summaryText(200, 2'000'000'000, {200, 1'000'000, 1'500'000, 2'250'000, 3'000'000});
    EXPECT_EQ(text,
              "frames: 200\n"
              "elapsed: 2.000 s\n"
              "frame rate: 100.0 frames/s\n"
              "latency (ms): min 1.000 median 1.500 p99 2.250 max 3.000\n");
    // Without frames just the count is printed, so no rate is worked out from an elapsed time of
    // 0.
    EXPECT_EQ(summaryText(0, 0, {}), "frames: 0\n");
}

// The hint after a failed frame call fits what happened: frames that came
// incomplete, a camera that went away, a camera that fell silent after
// frames, and only a passive grab that never had a frame asks about the
// trigger.
TEST(GrabStatistics, FailureHintFitsWhatHappened) {
    struct Case {
        const char* message;
        int64_t framesBefore;
        bool passive;
        const char* expected;  // a part of the hint; empty: no hint
    };
    // The same timeout message appears three times with different outcomes: 381 frames before it
    // are named in the hint, a passive grab without frames is asked about the trigger, and a grab
    // that triggers by itself gets no hint.
    const Case cases[] = {
        {"Corvane_SetTriggerSoftware: the producer marked the frame incomplete", 5, true, "StreamPacketSize"},
        {"GenTL error -1010, the camera 127.0.0.1 is no longer reachable (...)", 0, true, "a stop and a start resume"},
        {"Corvane_SetTriggerSoftware: no frame arrived within 1000 ms", 381, true, "381 frames came before"},
        {"Corvane_SetTriggerSoftware: no frame arrived within 1000 ms", 0, true, "TriggerMode On?"},
        {"Corvane_SetTriggerSoftware: no frame arrived within 1000 ms", 0, false, ""},
        {"Corvane_SetTriggerSoftware: length 5 exceeds the frame's buffer", 0, true, ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.message) + ", " + std::to_string(each.framesBefore) + " before");
        const std::string hint = failureHint(each.message, each.framesBefore, each.passive);
        // Empty needs its own branch: find("") succeeds in any text, so the other branch would
        // accept whatever hint came back.
        if (*each.expected == '\0') {
            EXPECT_EQ(hint, "");
        } else {
            EXPECT_NE(hint.find(each.expected), std::string::npos) << hint;
        }
        // Frames that arrived show that triggering worked, so the hint must not send the user to
        // look there.
        if (each.framesBefore > 0) {
            EXPECT_EQ(hint.find("TriggerMode"), std::string::npos) << hint;
        }
    }
    EXPECT_NE(incompleteFramesHint(1988).find("1988 frames came incomplete"), std::string::npos);
}

TEST(ImageFormat, FrameSizesOfEachPacking) {
    struct Case {
        const char* pixelFormat;
        int64_t frameBytes;
    };
    // For 307200 pixels, Mono10p takes 10/8 bytes each, 384000 in all, and the packed 12-bit
    // format 3/2, which is 460800. Both divide evenly at this size, so rounding is left to the
    // check after the loop.
    for (const Case& c : {Case{"Mono8", 640 * 480}, Case{"Mono16", 640 * 480 * 2}, Case{"RGB8", 640 * 480 * 3},
                          Case{"BGRa8", 640 * 480 * 4}, Case{"Mono10p", 640 * 480 * 10 / 8},
                          Case{"BayerGB12Packed", 640 * 480 * 3 / 2}, Case{"YCbCr422_8", 640 * 480 * 2}}) {
        std::string error;
        auto format = imageFormat("640", "480", c.pixelFormat, &error);
        ASSERT_TRUE(format) << error;
        EXPECT_EQ(format->frameBytes(), c.frameBytes) << c.pixelFormat;
    }
    // A stream of bits: 17 x 3 10-bit samples take 510 bits, so 64 bytes.
    EXPECT_EQ(imageFormat("17", "3", "Mono10p", nullptr)->frameBytes(), 64);
}

TEST(ImageFormat, UnusableCameraAnswersAreRefused) {
    struct Case {
        const char* width;
        const char* height;
        const char* pixelFormat;
        const char* messagePart;
    };
    // The whole text has to be a number, so "640x" is refused and not read as 640. The 20-digit
    // height does not fit in 64 bits, and 2000000 is a proper number but above what is accepted.
    // An unknown format is quoted in the message, even when it is empty.
    const Case cases[] = {
        {"0", "480", "Mono8", "are not both whole numbers"},
        {"640", "-1", "Mono8", "are not both whole numbers"},
        {"640x", "480", "Mono8", "are not both whole numbers"},
        {"", "480", "Mono8", "are not both whole numbers"},
        {"640", "99999999999999999999", "Mono8", "are not both whole numbers"},
        {"640", "2000000", "Mono8", "are not both whole numbers"},
        {"640", "480", "Mono32", "PixelFormat \"Mono32\" is not one the tool reads (Mono8, Mono10, "},
        {"640", "480", "", "PixelFormat \"\" is not one the tool reads"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(imageFormat(c.width, c.height, c.pixelFormat, &error)) << c.width << " " << c.height;
        // Refusing is not enough: the message must also say which answer was unusable, so a part
        // of it is compared.
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace GrabTool
