// Dynamic loading: a library beside the program, a symbol in it, and the
// reasons given when a file cannot be loaded.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/Platform.h"
#include "platform/ToolSupport.h"

namespace {

// Paths are built from the executable's folder, so the tests do not depend on the working
// directory they are started from.
std::string besideProgram(const std::string& fileName) { return Platform::executableDirectory() + "/" + fileName; }

TEST(Library, LoadsBindsAndCallsAnExport) {
    std::string reason;
    // ASSERT ends the test on a null module, since the calls below need a real one; the reason is
    // printed with the failure.
    void* module = Platform::loadLibrary(besideProgram(PLATFORM_TEST_LIBRARY), reason);
    ASSERT_NE(module, nullptr) << reason;

    void* symbol = Platform::findSymbol(module, "platformTestAnswer");
    ASSERT_NE(symbol, nullptr);
    // The cast must match the export's real signature, int with no arguments. C linkage in
    // TestLibrary.cpp keeps the name unmangled, so the plain string finds it.
    auto answer = reinterpret_cast<int (*)()>(symbol);
    EXPECT_EQ(answer(), 42);

    EXPECT_EQ(Platform::findSymbol(module, "noSuchExport"), nullptr);
    // The answer pointer leads into the module, so it must not be called after this line.
    Platform::freeLibrary(module);
}

TEST(Library, FreeingNullIsHarmless) { Platform::freeLibrary(nullptr); }

struct UnloadableCase {
    const char* name;
    std::string path;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UnloadableCase.
void PrintTo(const UnloadableCase& value, std::ostream* out) { *out << value.name; }

class UnloadableFile : public testing::TestWithParam<UnloadableCase> {};

TEST_P(UnloadableFile, GivesNullAndAReason) {
    std::string reason;
    void* module = Platform::loadLibrary(GetParam().path, reason);
    EXPECT_EQ(module, nullptr);
    EXPECT_FALSE(reason.empty());
    // Reached with a module when the load unexpectedly worked: EXPECT lets the test go on, and the
    // library is still released.
    if (module != nullptr) Platform::freeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, UnloadableFile,
    testing::Values(UnloadableCase{"MissingFile", besideProgram("no-such-library.cti")},
                    UnloadableCase{"MissingFolder", besideProgram("no-such-folder/no-such-library.cti")},
                    UnloadableCase{"NotALibrary", besideProgram("platform-not-a-library.cti")}),
    [](const testing::TestParamInfo<UnloadableCase>& param) { return std::string(param.param.name); });

}  // namespace
