// A program that works with session cores starts the layers in order:
// ddLibMain(1), the built-in dictionaries, libfwInitialize(1), then the
// core as the current session. A connect or a class load before a step
// has run is refused with a status that names the step, and the program
// goes on.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/manager.h"
#include "foundation/exception.h"
#include "foundation/status.h"
#include "metadata/cl_desc.h"
#include "metadata/domain.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "objects/session.h"
#include "objects/start_up.h"
#include "objects_support.h"
#include "odbc/odbc_support.h"

namespace {

using objtest::raisedBy;
using odbctest::TestDatabase;

// Every layer stopped, as before a program's start-up.
void stopEverything()
{
    libfwInitialize(0);
    NBwClDesc::releaseStatics();
    NBwDomain::clearDomainMap();
    ddLibMain(0);
}

// The layers started up to the step: 1 the dictionary manager, 2 the
// built-in dictionaries, 3 the framework classes.
void startUpTo(int steps)
{
    stopEverything();
    if (steps >= 1) ddLibMain(1);
    std::string messages;
    if (steps >= 2) {
        ASSERT_TRUE(loadBuiltInDictionaries(messages)) << messages;
    }
    if (steps >= 3) libfwInitialize(1);
}

// The texts of the core's statuses, newest first.
std::vector<std::string> statusTexts(NBaSession& core)
{
    std::vector<std::string> texts;
    const NBaStatusPtrList& statuses = core.statusQueue().getStatuses();
    for (NBaStatusPtrList::Position at = statuses.getHeadPosition(); at != nullptr;) {
        const SPtr<NBaStatus>& status = statuses.getNext(at);
        texts.push_back(status->getKey() + " " + status->getText());
    }
    return texts;
}

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override { database.runScript("sql/framework_sqlite.sql"); }
    void TearDown() override
    {
        currentSession = nullptr;
        stopEverything();
        ddLibMain(1);
    }

    TestDatabase database{TestDatabase::SQLite};
};

TEST_F(StartUpTest, AConnectBeforeAStepOfTheStartUpIsRefusedWithAStatusNamingIt)
{
    struct Case {
        const char* label;
        int steps;
        bool otherCurrent;  // another core current instead of none
        const char* named;
    };
    const std::vector<Case> cases = {
        {"nothing started", 0, false, "ddLibMain(1)"},
        {"only the dictionary manager", 1, false, "loadBuiltInDictionaries"},
        {"no framework classes", 2, false, "libfwInitialize(1)"},
        {"no current session", 3, false, "set currentSession to the session core"},
        {"another core current", 3, true, "another session is current"},
    };
    for (const Case& c : cases) {
        startUpTo(c.steps);
        NBaSession other;
        NBaSession core;
        core.setLanguages({frameworkSeedLanguage});
        currentSession = c.otherCurrent ? &other : nullptr;
        EXPECT_EQ(raisedBy([&] { core.connect("000", "", "", "", "", "", database.getConnectString()); }),
                  VxMsgAlien)
            << c.label;
        EXPECT_EQ(core.getDbConnection(), nullptr) << c.label;
        const std::vector<std::string> texts = statusTexts(core);
        ASSERT_EQ(texts.size(), 1u) << c.label;
        EXPECT_EQ(texts[0].rfind("FW:10000 NBaSession::connect refused: ", 0), 0u) << texts[0];
        EXPECT_NE(texts[0].find(c.named), std::string::npos) << c.label << ": " << texts[0];
        EXPECT_EQ(other.statusQueue().getCount(), 0) << c.label;
        currentSession = &core;
    }
}

TEST_F(StartUpTest, ACoreConnectsOnceEveryStepHasRun)
{
    startUpTo(3);
    NBaSession core;
    currentSession = &core;
    core.setLanguages({frameworkSeedLanguage});
    EXPECT_EQ(missingStartUpStep(core), "");
    EXPECT_EQ(raisedBy([&] { core.connect("000", "", "", "", "", "", database.getConnectString()); }), 0)
        << (statusTexts(core).empty() ? std::string() : statusTexts(core).front());
    EXPECT_NE(core.getDbConnection(), nullptr);
}

TEST_F(StartUpTest, AClassLoadBeforeTheDictionaryManagerStartsIsRefusedWithAStatusNamingIt)
{
    stopEverything();
    NBaSession core;
    currentSession = &core;
    EXPECT_EQ(raisedBy([&] { core.getPool().getClassDescriptor("Member"); }), VxMsgAlien);
    const std::vector<std::string> texts = statusTexts(core);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "FW:10000 Loading class Member refused: " + std::string(ddNotStartedText) + ".");
}

}  // namespace
