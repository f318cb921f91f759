// The library's outside surface as the system's loader sees it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "platform/Platform.h"
#include "platform/ToolSupport.h"
#include "sim/SimFrame.h"
#include "tests/api/ApiFixture.h"

namespace ApiTest {
namespace {

// Checks the built library from outside in two ways, both starting from this path: one test lists
// the dynamic symbols with nm and compares them with the expected set, the other loads the file at
// run time and looks up the same names. The second test then runs a whole camera session through
// the pointers it found, from init to dispose, so a symbol that exists but does not work also
// fails.
const std::string libraryPath = Platform::executableDirectory() + "/" + VANTIX_LIBRARY_FILE;

// The number in each name is the length of the function name and the letters after it are the
// parameter types. In _Z12Corvane_Initii, Corvane_Init has 12 characters and ii means two ints;
// PKcS0_ is const char* twice. Changing a parameter type therefore changes the exported name,
// while changing the return type does not.
const std::set<std::string> twelveNames = {
    "_Z12Corvane_Initi",
    "_Z12Corvane_Initii",
    "_Z15Corvane_Disposev",
    "_Z19Corvane_CameraStartv",
    "_Z18Corvane_CameraStopv",
    "_Z26Corvane_SetTriggerSoftwarePvx",
    "_Z23Corvane_SetExposureTimed",
    "_Z23Corvane_SetConfigrationPKcS0_",
    "_Z23Corvane_SetConfigrationPKci",
    "_Z27Corvane_SetCardConfigrationPKcS0_",
    "_Z27Corvane_SetCardConfigrationPKci",
    "_Z23Corvane_GetConfigrationPKcPc",
};

TEST(ExportTable, ExactlyTheTwelveFunctionsAreExported) {
    FILE* pipe = popen(("nm -D --defined-only '" + libraryPath + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char chunk[4096];
    while (const size_t read = std::fread(chunk, 1, sizeof chunk, pipe)) listing.append(chunk, read);
    // A non-zero exit status from nm stops the test here, and since stderr was merged into the
    // listing, the failure shows nm's own message.
    ASSERT_EQ(pclose(pipe), 0) << listing;

    std::set<std::string> exported;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A line such as "0000000000001a20 T _Z12Corvane_Initi" yields three fields. A line with
        // fewer leaves name empty and is skipped.
        fields >> address >> type >> name;
        if (!name.empty()) exported.insert(name);
    }
    // Set equality works both ways: a missing function fails, and so does an extra symbol that
    // leaks out.
    EXPECT_EQ(exported, twelveNames) << listing;
}

// A host without the header: it loads the library and finds each function
// by its decorated name.
TEST_F(CameraApi, AHostFindsTheTwelveByNameAndDrivesTheCamera) {
    std::string reason;
    void* library = Platform::loadLibrary(libraryPath, reason);
    ASSERT_NE(library, nullptr) << reason;
    for (const std::string& name : twelveNames) {
        EXPECT_NE(Platform::findSymbol(library, name.c_str()), nullptr) << name;
    }
    // The symbol carries no return type, so these casts must agree with the library by hand.
    auto init = reinterpret_cast<int (*)(int, int)>(Platform::findSymbol(library, "_Z12Corvane_Initii"));
    auto set = reinterpret_cast<int (*)(const char*, const char*)>(
        Platform::findSymbol(library, "_Z23Corvane_SetConfigrationPKcS0_"));
    auto get = reinterpret_cast<int (*)(const char*, char*)>(Platform::findSymbol(library, "_Z23Corvane_GetConfigrationPKcPc"));
    auto start = reinterpret_cast<int (*)()>(Platform::findSymbol(library, "_Z19Corvane_CameraStartv"));
    auto trigger = reinterpret_cast<int (*)(void*, long long)>(
        Platform::findSymbol(library, "_Z26Corvane_SetTriggerSoftwarePvx"));
    auto stop = reinterpret_cast<int (*)()>(Platform::findSymbol(library, "_Z18Corvane_CameraStopv"));
    auto dispose = reinterpret_cast<int (*)()>(Platform::findSymbol(library, "_Z15Corvane_Disposev"));
    // Calling through a null pointer would crash the test program, so the test ends here if a
    // lookup failed.
    ASSERT_TRUE(init && set && get && start && trigger && stop && dispose);

    EXPECT_EQ(init(0, 0), 0);
    char width[32];
    EXPECT_EQ(get("Width", width), 0);
    EXPECT_EQ(std::string(width), std::to_string(smallWidth));
    EXPECT_EQ(set("TriggerMode", "On"), 0);
    EXPECT_EQ(start(), 0);
    std::vector<unsigned char> frame(smallFrameBytes);
    EXPECT_EQ(trigger(frame.data(), smallFrameBytes), 0);
    // Comparing with an optional holding 1 rejects both a damaged frame, which has no number, and
    // an intact frame other than the first.
    EXPECT_EQ(SimCti::verifyFrame(frame.data(), frame.size()), std::optional<uint64_t>(1));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(dispose(), 0);
    // Unloading comes last because the function pointers above are invalid afterwards.
    Platform::freeLibrary(library);
}

}  // namespace
}  // namespace ApiTest
