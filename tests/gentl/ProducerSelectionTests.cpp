// Which producer file the environment selects, and the errors for settings
// that select none.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <ostream>
#include <string>

#include "gentl/GenTL.h"
#include "tests/ScopedLocale.h"
#include "tests/gentl/TestSupport.h"

namespace {

using GenTLTests::ScopedVariable;

// Drives Corvane::defaultCtiPath() and ctiPathFromEnv() through environment variables and compares
// either the path returned or the message of the client_error thrown. Each table row holds the
// values of three variables and one expected outcome: path or error is set and the other is null.
// The parameterised test sets the variables before it makes the call, and two plain tests cover a
// Turkish locale and a variable name passed in directly. Only the text of the path is compared.
struct SelectionCase {
    const char* name;
    const char* producer;   // CORVANE_DEFAULT_GENTL_PRODUCER, null = unset
    const char* coaxpress;  // CORVANE_COAXPRESS_GENTL64_CTI
    const char* gige;       // CORVANE_GIGE_GENTL64_CTI
    const char* path;       // the path chosen, or null when an error is expected
    const char* error;      // the client_error's message
};

// GoogleTest finds this overload through the parameter's type and prints the case name in failure
// reports; without it the struct would be shown as raw bytes.
void PrintTo(const SelectionCase& value, std::ostream* out) { *out << value.name; }

// Names match as whole words in any letter case: "GIGE" selects GigE, while "coax", "gigevision"
// and "gige " are errors that quote the value as given. An empty selector is an unknown name,
// unlike an unset one, which selects CoaXPress. An empty path counts as not set.
const SelectionCase selectionCases[] = {
    {"UnsetReadsCoaXPress", nullptr, "/p/cxp.cti", "/p/gige.cti", "/p/cxp.cti", nullptr},
    {"CoaXPress", "coaxpress", "/p/cxp.cti", "/p/gige.cti", "/p/cxp.cti", nullptr},
    {"CoaXPressMixedCase", "CoaXPress", "/p/cxp.cti", "/p/gige.cti", "/p/cxp.cti", nullptr},
    {"GigE", "gige", "/p/cxp.cti", "/p/gige.cti", "/p/gige.cti", nullptr},
    {"GigEUpperCase", "GIGE", nullptr, "/p/gige.cti", "/p/gige.cti", nullptr},
    {"PathKeptUnchanged", "GigE", nullptr, " /no such/file.cti ", " /no such/file.cti ", nullptr},
    {"TrailingBlank", "gige ", "/p/cxp.cti", "/p/gige.cti", nullptr, "unknown CORVANE_DEFAULT_GENTL_PRODUCER: gige "},
    {"LeadingBlank", " gige", "/p/cxp.cti", "/p/gige.cti", nullptr, "unknown CORVANE_DEFAULT_GENTL_PRODUCER:  gige"},
    {"Prefix", "coax", "/p/cxp.cti", "/p/gige.cti", nullptr, "unknown CORVANE_DEFAULT_GENTL_PRODUCER: coax"},
    {"Longer", "gigevision", "/p/cxp.cti", "/p/gige.cti", nullptr,
     "unknown CORVANE_DEFAULT_GENTL_PRODUCER: gigevision"},
    {"Empty", "", "/p/cxp.cti", "/p/gige.cti", nullptr, "unknown CORVANE_DEFAULT_GENTL_PRODUCER: "},
    {"CoaXPressPathUnset", nullptr, nullptr, "/p/gige.cti", nullptr, "CORVANE_COAXPRESS_GENTL64_CTI is not set"},
    {"CoaXPressPathEmpty", "coaxpress", "", "/p/gige.cti", nullptr, "CORVANE_COAXPRESS_GENTL64_CTI is not set"},
    {"GigEPathUnset", "gige", "/p/cxp.cti", nullptr, nullptr, "CORVANE_GIGE_GENTL64_CTI is not set"},
    {"GigEPathEmpty", "gige", "/p/cxp.cti", "", nullptr, "CORVANE_GIGE_GENTL64_CTI is not set"},
};

// The instantiated tests belong to the suite Environment/ProducerSelection, so the plain TESTs
// below can use the same name without this fixture.
class ProducerSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(ProducerSelection, ChoosesThePathOrExplainsWhyNot) {
    const SelectionCase& c = GetParam();
    ScopedVariable producer("CORVANE_DEFAULT_GENTL_PRODUCER", c.producer);
    ScopedVariable coaxpress("CORVANE_COAXPRESS_GENTL64_CTI", c.coaxpress);
    ScopedVariable gige("CORVANE_GIGE_GENTL64_CTI", c.gige);
    if (c.path != nullptr) {
        EXPECT_EQ(Corvane::defaultCtiPath(), c.path);
    } else {
        const auto error = GenTLTests::thrownBy<Corvane::client_error>([] { Corvane::defaultCtiPath(); });
        EXPECT_STREQ(error.what(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Environment, ProducerSelection, testing::ValuesIn(selectionCases),
                         GenTLTests::CaseName());

// In a Turkish locale the C library lowers 'I' to a dotless i (or leaves it);
// the names are ASCII words and match as such whatever the locale.
TEST(ProducerSelection, NamesMatchWhateverTheHostsLocale) {
    const TestSupport::ScopedLocale turkish(LC_CTYPE, {"tr_TR.UTF-8", "tr_TR.utf8", "Turkish_Turkey.1254"},
                                            "tr_TR", "ISO-8859-9");
    // An empty name means that no candidate locale could be set, so the test is skipped instead of
    // passing under a locale that proves nothing.
    if (turkish.name().empty()) GTEST_SKIP() << "no Turkish locale can be set up here";
    ScopedVariable gige("CORVANE_GIGE_GENTL64_CTI", "/p/gige.cti");
    ScopedVariable coaxpress("CORVANE_COAXPRESS_GENTL64_CTI", "/p/cxp.cti");
    for (const char* name : {"GIGE", "GigE"}) {
        ScopedVariable producer("CORVANE_DEFAULT_GENTL_PRODUCER", name);
        EXPECT_EQ(Corvane::defaultCtiPath(), "/p/gige.cti") << name << " in " << turkish.name();
    }
    ScopedVariable producer("CORVANE_DEFAULT_GENTL_PRODUCER", "COAXPRESS");
    EXPECT_EQ(Corvane::defaultCtiPath(), "/p/cxp.cti") << "in " << turkish.name();
}

TEST(ProducerSelection, PathVariableNamedInItsError) {
    // Null keeps the variable unset even if the host happens to define it.
    ScopedVariable unset("VANTIX_TEST_NO_SUCH_VARIABLE", nullptr);
    const auto error =
        GenTLTests::thrownBy<Corvane::client_error>([] { Corvane::ctiPathFromEnv("VANTIX_TEST_NO_SUCH_VARIABLE"); });
    EXPECT_STREQ(error.what(), "VANTIX_TEST_NO_SUCH_VARIABLE is not set");
}

}  // namespace
