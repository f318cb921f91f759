// The environment, the program's folder and the error message.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/Platform.h"
#include "platform/ToolSupport.h"

namespace {

// Sets, replaces and removes one environment variable and reads it back, then checks the program's
// folder and that an error message returns without a user. The cases keep an empty value apart
// from a missing one: the first gives an empty string, the second no value.
constexpr const char* variable = "VANTIX_PLATFORM_TEST_VARIABLE";

struct EnvironmentCase {
    const char* name;
    const char* set;  // null: removed
    std::optional<std::string> expected;
};

// Found by GoogleTest through the type's namespace, so that failures show the case name and not
// the raw bytes.
void PrintTo(const EnvironmentCase& value, std::ostream* out) { *out << value.name; }

class Environment : public testing::TestWithParam<EnvironmentCase> {
protected:
    // Keeps a value from reaching later tests.
    void TearDown() override { Platform::setEnvironmentVariable(variable, nullptr); }
};

TEST_P(Environment, ReadsWhatWasSet) {
    // Gives the Removed case something to remove, and makes the others overwrite.
    Platform::setEnvironmentVariable(variable, "something else first");
    Platform::setEnvironmentVariable(variable, GetParam().set);
    EXPECT_EQ(Platform::environmentVariable(variable), GetParam().expected);
}

// The LongValue case keeps a pointer into this string, so it must outlive the tests.
const std::string longValue(1000, 'x');  // longer than a first guess of the size

INSTANTIATE_TEST_SUITE_P(
    Platform, Environment,
    testing::Values(EnvironmentCase{"Value", "C:\\producers\\card.cti", "C:\\producers\\card.cti"},
                    EnvironmentCase{"Blanks", " gige ", " gige "},
                    EnvironmentCase{"EmptyIsAValue", "", std::string()},
                    EnvironmentCase{"LongValue", longValue.c_str(), longValue},
                    EnvironmentCase{"Removed", nullptr, std::nullopt}),
    [](const testing::TestParamInfo<EnvironmentCase>& param) { return std::string(param.param.name); });

TEST(ExecutableDirectory, HoldsTheRunningProgram) {
    std::string directory = Platform::executableDirectory();
    ASSERT_FALSE(directory.empty());
    // Callers add the separator themselves.
    EXPECT_NE(directory.back(), '/');
    EXPECT_NE(directory.back(), '\\');
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(directory) / PLATFORM_TEST_PROGRAM)) << directory;
}

// Without a display (tests, services) the message must not wait for anyone.
TEST(ErrorMessage, ReturnsWithoutAUser) { Platform::showErrorMessage("platform test: an error shown to no one"); }

}  // namespace
