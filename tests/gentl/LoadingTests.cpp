// Loading, binding, initialising and closing the producer, and what is left
// behind when one of those steps fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "gentl/GenTL.h"
#include "platform/Platform.h"
#include "sim/SimClient.h"
#include "tests/gentl/TestSupport.h"

namespace {

using namespace Corvane;
using GenTLTests::besideProgram;
using GenTLTests::ScriptedFile;
using GenTLTests::thrownBy;

// Follows a producer file through loading, binding, initialising and closing, and checks which
// later steps are skipped when one fails. The scripted producer shows by its counters whether it
// was initialised or closed, and by a marker in its own data whether the file was unloaded. The
// simulated producer's log shows which calls reached it. Tests that check unloading hold their
// ScriptedFile in an inner scope, because it keeps the file loaded as well.
TEST(Loading, FileThatCannotBeLoadedNamesThePathAndTheReason) {
    for (const std::string& path : {besideProgram("no-such-producer.cti"), besideProgram("gentl-not-a-library.cti")}) {
        const auto error = thrownBy<cti_loading_error>([&] { GenTL gentl(path, true); });
        const std::string message = error.what();
        const std::string head = "Cannot load " + path;
        // The system's reason, when it gives one, follows after a colon.
        EXPECT_TRUE(message == head || (message.starts_with(head + ": ") && message.size() > head.size() + 2))
            << message;
    }
}

// A producer file cut short, as an unfinished copy leaves it: refused with
// the reason before the system loader maps it (which would end this process
// when it touches a missing page). Each cut at a part the loader needs.
TEST(Loading, AProducerFileCutShortIsRefusedWithTheReason) {
    std::ifstream original(SimCti::defaultPath(), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 8192u);
    struct Cut {
        const char* what;
        size_t keep;
        const char* reason;
    };
    const Cut cuts[] = {
        {"nothing left", 0, "not a "},
        {"inside the first header", 40, ""},
        {"inside the code", whole.size() / 2, "the file is cut short: "},
        {"the last byte", whole.size() - 1, "the file is cut short: "},
    };
    const std::string path = besideProgram("gentl-cut-short.cti");
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(whole.data(), static_cast<std::streamsize>(cut.keep));
        }
        const auto error = thrownBy<cti_loading_error>([&] { GenTL gentl(path, true); });
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("Cannot load " + path + ": " + cut.reason, 0), 0u) << message;
        EXPECT_GT(message.size(), ("Cannot load " + path + ": ").size()) << message;
    }
    std::remove(path.c_str());
    // The whole file still loads.
    EXPECT_NO_THROW(GenTL(SimCti::defaultPath(), true));
}

// The marker survives only while some module reference keeps the file loaded.
bool scriptedFileWasUnloaded(const std::string& fileName = ScriptedProducer::fileName) {
    // Loading an unloaded file again gives it fresh data, so the marker reads 0; a module still
    // held would show the 1 that the test wrote. The caller's own ScriptedFile must be gone by
    // then.
    ScriptedFile fresh(fileName);
    return fresh.script().marker == 0;
}

TEST(Loading, FailingInitialisationThrowsItsErrorAndUnloadsWithoutClosing) {
    {
        ScriptedFile file;
        auto& script = file.script();
        script.marker = 1;
        script.initResult = GC_ERR_ACCESS_DENIED;
        script.lastErrorCode = GC_ERR_ACCESS_DENIED;
        const std::string text = "card in use";
        // std::string::copy writes no terminating NUL, so the text's length is carried by the two
        // size fields alone.
        text.copy(script.lastErrorText, text.size());
        script.lastErrorBytes = text.size();
        script.lastErrorReportedSize = text.size();

        const auto error = thrownBy<gentl_error>([&] { GenTL gentl(file.path(), true); });
        EXPECT_EQ(error.code, -1005);
        EXPECT_STREQ(error.what(), "GenTL error -1005, card in use");
        EXPECT_EQ(script.initCalls, 1);
        // GCCloseLib is owed only after a successful GCInitLib.
        EXPECT_EQ(script.closeCalls, 0);
    }
    EXPECT_TRUE(scriptedFileWasUnloaded());
}

TEST(Loading, DestructionClosesOnceAndUnloads) {
    {
        ScriptedFile file;
        file.script().marker = 1;
        {
            GenTL gentl(file.path(), false);
            EXPECT_EQ(file.script().initCalls, 1);
            EXPECT_EQ(file.script().closeCalls, 0);
        }
        // The counter can still be read after the GenTL is gone, because file keeps the module
        // loaded.
        EXPECT_EQ(file.script().closeCalls, 1);
    }
    EXPECT_TRUE(scriptedFileWasUnloaded());
}

// A name the library calls is required: binding stops at the first one
// missing, before the producer is called at all.
TEST(Loading, MissingCalledNameIsNamedAndUnloadsTheFileWithoutInitialising) {
    {
        ScriptedFile file(ScriptedProducer::withoutGenapiLastErrorFileName);
        file.script().marker = 1;
        const auto error = thrownBy<missing_gentl_symbol>([&] { GenTL gentl(file.path(), true); });
        EXPECT_EQ(error.what(), "Missing symbol GenapiGetLastError in " + file.path());
        EXPECT_EQ(file.script().initCalls, 0);
        EXPECT_EQ(file.script().traceCalls, 0);
    }
    EXPECT_TRUE(scriptedFileWasUnloaded(ScriptedProducer::withoutGenapiLastErrorFileName));
}

// The simulated producer, shared with the binding under test.
class SimulatedProducer : public testing::Test {
protected:
    SimCti::Client sim;
    void SetUp() override { sim.reset(); }
};

TEST_F(SimulatedProducer, FailingInitialisationIsNotClosed) {
    sim.command("fail GCInitLib 1 -1010 card not answering");
    const auto error = thrownBy<gentl_error>([] { GenTL gentl(SimCti::defaultPath(), true); });
    EXPECT_EQ(error.code, -1010);
    EXPECT_STREQ(error.what(), "GenTL error -1010, card not answering");
    EXPECT_EQ(sim.callLog(), (std::vector<std::string>{"GCInitLib = -1010"}));
    EXPECT_EQ(sim.command("traces"), "");
}

TEST_F(SimulatedProducer, DestructionLeavesForgottenHandlesOpenAndOnlyCloses) {
    auto gentl = std::make_unique<GenTL>(SimCti::defaultPath(), true);
    const TL_HANDLE tl = gentl->tlOpen();
    gentl->tlOpenInterface(tl, gentl->tlGetInterfaceID(tl, 0));
    // Clearing the log here leaves only what destruction calls. The handles opened above get no
    // close calls of their own: closing them is up to the caller.
    sim.resetCallLog();
    gentl.reset();
    EXPECT_EQ(sim.callLog(), (std::vector<std::string>{"GCCloseLib = 0"}));
}

}  // namespace
