// Features of camera, card and data stream: values as text, types, ranges,
// access, the feature-list query and the GenApi error block.
#include <cstring>

#include "sim/SharedErrors.h"
#include "tests/sim/ProducerFixture.h"

namespace SimCtiTest {
namespace {

// The decoded form of the error block. kinds has one entry for each argument, in block order,
// while texts and integers hold just the arguments of their own kind, so their indexes do not line
// up with kinds. Kinds {0, 0, 1, 1} give two texts and two integers.
struct GenapiError {
    int32_t code = 0;
    std::vector<int32_t> kinds;
    std::vector<std::string> texts;
    std::vector<int64_t> integers;
};

// Reads the block of GenapiGetLastError as the library does.
GenapiError genapiError(const Entries& gentl) {
    GenapiError error;
    size_t size = 0;
    // Two calls: a null buffer asks for the size, then the same size variable goes in with a block
    // of that length.
    EXPECT_EQ(gentl.GenapiGetLastError(nullptr, &size), GC_ERR_SUCCESS);
    std::vector<unsigned char> block(size);
    EXPECT_EQ(gentl.GenapiGetLastError(block.data(), &size), GC_ERR_SUCCESS);
    // The header is two 4-byte fields, so a shorter block has nothing to decode. The caller then
    // gets code 0 and empty lists, and the copies below stay inside the block.
    if (size < 8) return error;
    uint32_t count = 0;
    std::memcpy(&error.code, block.data(), 4);
    std::memcpy(&count, block.data() + 4, 4);
    // After the 8-byte header come entries of 16 bytes, with the kind at offset 0 and the value at
    // offset 8. Four arguments make 8 + 16 * 4 = 72 bytes.
    EXPECT_EQ(size, 8 + 16 * size_t{count});
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = block.data() + 8 + 16 * i;
        int32_t kind = 0;
        std::memcpy(&kind, entry, 4);
        error.kinds.push_back(kind);
        if (kind == 0) {
            const char* text = nullptr;
            // A text entry holds the address of the characters, not the characters, and the 8-byte
            // copy fits a 64-bit pointer. emplace_back then copies the text itself, so the result
            // does not depend on the block after the return.
            std::memcpy(&text, entry + 8, 8);
            error.texts.emplace_back(text);
        } else if (kind == 1) {
            int64_t value = 0;
            std::memcpy(&value, entry + 8, 8);
            error.integers.push_back(value);
        }
    }
    return error;
}

using Features = OpenStreamTest;

// The writes build on each other: Width 800 and PixelFormat RGB8 are still set when the stream's
// geometry is read after the loop. A row that changes either of them needs new numbers there.
TEST_F(Features, CameraValuesTravelAsText) {
    struct Case {
        const char* name;
        const char* value;
        const char* readBack;
    };
    const Case cases[] = {
        {"ExposureTime", "33.3333", "33.3333"}, {"ExposureTime", "250", "250"},
        {"Width", "800", "800"},                {"PixelFormat", "RGB8", "RGB8"},
        {"TriggerMode", "On", "On"},            {"TriggerSource", "CycleControl", "CycleControl"},
        {"AcquisitionFrameRate", "2500.5", "2500.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gentl.GenapiSetString(port, c.name, c.value), GC_ERR_SUCCESS) << c.name << " " << lastError(gentl);
        EXPECT_EQ(getString(port, c.name), c.readBack) << c.name;
    }
    EXPECT_EQ(getString(port, "DeviceVendorName"), "Simulated Vision");
    // Geometry follows the camera: 800 x 480 RGB8.
    EXPECT_EQ(getInteger(ds, "Width"), 800);
    EXPECT_EQ(getInteger(ds, "Height"), 480);
    EXPECT_EQ(getInteger(ds, "PayloadSize"), 800 * 480 * 3);
    // The front entry is the oldest GenapiSetString call in the log, so it belongs to the first
    // row of the table. Reordering the rows changes this line.
    EXPECT_EQ(control.callLog("GenapiSetString").front(), "GenapiSetString PORT1 \"ExposureTime\" \"33.3333\" = 0");
}

TEST_F(Features, RefusedWritesNameTheFeatureAndTheValue) {
    struct Case {
        void* module;
        const char* name;
        const char* value;
        // The call returns GC_ERR_GENAPI for each row; this finer code is read from the error
        // block.
        int32_t genapiCode;
    };
    // The rows separate text that cannot be parsed from values beyond a limit: "12.5x" is invalid
    // because of its trailing letter and "8.5" because Width takes whole numbers, while "5" is a
    // proper number that ExposureTime does not allow. The last row shows that features belong to a
    // module: Width exists on the port but not on the device.
    const Case cases[] = {
        {port, "NoSuchFeature", "1", SimCti::GenapiUnknownFeature},
        {port, "ExposureTime", "abc", SimCti::GenapiInvalidValue},
        {port, "ExposureTime", "12.5x", SimCti::GenapiInvalidValue},
        {port, "ExposureTime", "5", SimCti::GenapiOutOfRange},
        {port, "Width", "100000", SimCti::GenapiOutOfRange},
        {port, "Width", "8.5", SimCti::GenapiInvalidValue},
        {port, "PixelFormat", "Mono32", SimCti::GenapiInvalidValue},
        {port, "DeviceVendorName", "Someone", SimCti::GenapiNotWritable},
        {port, "AcquisitionStart", "1", SimCti::GenapiWrongType},
        {ds, "PayloadSize", "12", SimCti::GenapiNotWritable},
        {dev, "Width", "640", SimCti::GenapiUnknownFeature},
    };
    for (const Case& c : cases) {
        // This has to stop the test on an unexpected success, since the block read next would
        // otherwise not describe this write.
        ASSERT_EQ(gentl.GenapiSetString(c.module, c.name, c.value), GC_ERR_GENAPI) << c.name << "=" << c.value;
        const GenapiError error = genapiError(gentl);
        EXPECT_EQ(error.code, c.genapiCode) << c.name << "=" << c.value;
        ASSERT_GE(error.texts.size(), 1u);
        EXPECT_EQ(error.texts[0], c.name);
        // The first text is the feature name. The refused value follows as the second text, but
        // for an unknown feature the test asks for the name alone.
        if (c.genapiCode != SimCti::GenapiUnknownFeature) {
            ASSERT_GE(error.texts.size(), 2u) << c.name;
            EXPECT_EQ(error.texts[1], c.value);
        }
        EXPECT_NE(lastError(gentl).find(c.name), std::string::npos) << lastError(gentl);
    }
    // The refused writes of "abc", "12.5x" and "5" must leave the exposure time as it was.
    EXPECT_EQ(getString(port, "ExposureTime"), "1000");
}

TEST_F(Features, OutOfRangeCarriesTheLimits) {
    ASSERT_EQ(gentl.GenapiSetString(port, "Height", "1"), GC_ERR_GENAPI);
    const GenapiError error = genapiError(gentl);
    // Two texts come first, the name and the refused value, then two integers, the lower and the
    // upper limit. Height 1 lies just below the minimum of 2.
    EXPECT_EQ(error.kinds, (std::vector<int32_t>{0, 0, 1, 1}));
    EXPECT_EQ(error.integers, (std::vector<int64_t>{2, 16384}));
}

TEST_F(Features, PayloadChangesAreRefusedWhileAcquiring) {
    start();
    // The width is 640 here, so 1024 would change the payload size in the middle of an
    // acquisition.
    EXPECT_EQ(gentl.GenapiSetString(port, "Width", "1024"), GC_ERR_GENAPI);
    EXPECT_EQ(genapiError(gentl).code, SimCti::GenapiAccessDenied);
    EXPECT_EQ(gentl.GenapiSetString(port, "PixelFormat", "Mono16"), GC_ERR_GENAPI);
    // The same value, and features that leave the payload alone, are fine.
    EXPECT_EQ(gentl.GenapiSetString(port, "Width", "640"), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.GenapiSetString(port, "ExposureTime", "500"), GC_ERR_SUCCESS);
    stop();
    // The very write that was refused above goes through once the acquisition has stopped.
    EXPECT_EQ(gentl.GenapiSetString(port, "Width", "1024"), GC_ERR_SUCCESS);
}

TEST_F(Features, ReadsCheckTheType) {
    int64_t value = 0;
    // Integer reads do not convert: ExposureTime is refused although its text, "1000", would parse
    // as an integer.
    EXPECT_EQ(gentl.GenapiGetInteger(port, "ExposureTime", &value), GC_ERR_GENAPI);
    EXPECT_EQ(genapiError(gentl).code, SimCti::GenapiWrongType);
    EXPECT_EQ(gentl.GenapiGetInteger(port, "Width", &value), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 640);
    EXPECT_EQ(gentl.GenapiExecuteCommand(port, "Width"), GC_ERR_GENAPI);
    // getString turns a failed read into the text "error" plus a code, so failures can be compared
    // like values. A command has no value to read.
    EXPECT_EQ(getString(port, "TriggerSoftware"), "error -10100");
    EXPECT_EQ(gentl.GenapiExecuteCommand(dev, "StartCycle"), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.GenapiSetString(dev, "CycleMinimumPeriod", "250"), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.GenapiSetString(dev, "LineTermination", "Off"), GC_ERR_SUCCESS);
}

TEST_F(Features, InvalidModulesAndNullArgumentsAreGenapiFailures) {
    int stranger = 0;
    int64_t value = 0;
    // Feature calls report a bad module as GC_ERR_GENAPI, with GenapiInvalidHandle in the block.
    // The handle calls of the open chain return GC_ERR_INVALID_HANDLE directly.
    EXPECT_EQ(gentl.GenapiGetInteger(&stranger, "Width", &value), GC_ERR_GENAPI);
    EXPECT_EQ(genapiError(gentl).code, SimCti::GenapiInvalidHandle);
    EXPECT_EQ(gentl.GenapiExecuteCommand(nullptr, "TriggerSoftware"), GC_ERR_GENAPI);
    EXPECT_EQ(gentl.GenapiSetString(port, nullptr, "1"), GC_ERR_GENAPI);
    EXPECT_EQ(gentl.GenapiGetInteger(port, "Width", nullptr), GC_ERR_GENAPI);
    EXPECT_EQ(genapiError(gentl).code, SimCti::GenapiInvalidArgument);
}

TEST_F(Features, LongTextsNeedTheSizeQuery) {
    const std::string text(300, 'u');
    ASSERT_EQ(gentl.GenapiSetString(port, "DeviceUserText", text.c_str()), GC_ERR_SUCCESS);
    std::vector<char> buffer(128);
    size_t size = buffer.size();
    // size is both input and output: 128 goes in as the capacity and 301 comes out, which is 300
    // characters and the terminator.
    EXPECT_EQ(gentl.GenapiGetString(port, "DeviceUserText", buffer.data(), &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 301u);
    size = 0;
    // With a null buffer the call is a pure size query and succeeds, even though size is 0 on
    // entry.
    EXPECT_EQ(gentl.GenapiGetString(port, "DeviceUserText", nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 301u);
    buffer.resize(size);
    EXPECT_EQ(gentl.GenapiGetString(port, "DeviceUserText", buffer.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(std::string(buffer.data()), text);
    EXPECT_EQ(gentl.GenapiSetString(port, "DeviceUserText", std::string(5000, 'x').c_str()), GC_ERR_GENAPI);
    EXPECT_EQ(genapiError(gentl).code, SimCti::GenapiTooLong);
}

TEST_F(Features, FeatureListQueryAnswersPerModule) {
    // The form "=? name" answers with the name and a newline if the module has the feature, and
    // with an empty text if not. A missing feature is therefore no error, unlike the unknown query
    // "@?what" below.
    EXPECT_EQ(getString(ds, "@!features =? BufferHeight"), "");
    EXPECT_EQ(getString(ds, "@!features =? PayloadSize"), "PayloadSize\n");
    EXPECT_EQ(getString(port, "@!features =? TriggerSoftware"), "TriggerSoftware\n");
    EXPECT_EQ(getString(dev, "@!features =? TriggerSoftware"), "");
    EXPECT_EQ(getString(ds, "@!features"), "Width\nHeight\nPayloadSize\n");
    EXPECT_EQ(getString(ds, "@?what"), "error -10100");
    EXPECT_EQ(genapiError(gentl).code, SimCti::GenapiUnknownQuery);
}

// These settings must be in force before the stream is opened, because the test reads their effect
// from the open stream without writing any feature.
class StreamWithBufferHeight : public OpenStreamTest {
    void configure() override {
        control.command("set SIMCTI_BUFFER_HEIGHT 1");
        control.command("set SIMCTI_HEIGHT 100");
        control.command("set SIMCTI_PIXEL_FORMAT Mono16");
    }
};

TEST_F(StreamWithBufferHeight, ListsBufferHeight) {
    EXPECT_EQ(getString(ds, "@!features =? BufferHeight"), "BufferHeight\n");
    EXPECT_EQ(getInteger(ds, "BufferHeight"), 100);
    // The width keeps its 640 and Mono16 takes two bytes per pixel: 640 * 100 * 2 = 128000.
    EXPECT_EQ(payload, 640u * 100 * 2);
}

}  // namespace
}  // namespace SimCtiTest
