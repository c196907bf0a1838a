// A BLOB written to a file over an existing one, in the static library,
// when the database read fails half way (the ODBC call double) and when the
// file may not grow (a child process under a file-size limit): the file
// keeps its contents and no temporary file is left beside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "objects/session.h"
#include "odbc/connection.h"
#include "odbc/faulty_calls.h"
#include "server/connected_client.h"
#include "server/data_object.h"

namespace clienttest {
namespace {

class StaticBlobFiles : public StaticSessionTest {
protected:
    StaticBlobFiles() : StaticSessionTest("order_entry") {}

    void SetUp() override
    {
        StaticSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        folder = qyx::test::freshDirectory("blobfiles");
        target = folder + "/out.bin";
        std::ofstream(target, std::ios::binary) << "old contents";
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
        StaticSessionTest::TearDown();
    }

    // The session's language, its business-layer session and dossier 1
    // under its master; null when a step fails.
    static IVxDataObject* dossierOf(VxSession& owner)
    {
        BSTR language = bstrFromUtf8(frameworkSeedLanguage);
        VARIANT languages;
        VariantInit(&languages);
        languages.vt = VT_BSTR;
        languages.bstrVal = language;
        const HRESULT put = owner.put_languageArray(languages);
        SysFreeString(language);
        if (put != S_OK || owner.startBwSession(7, 1) != S_OK) return nullptr;
        BSTR className = bstrFromUtf8("Dossier");
        const Value key = Value::array({1});
        const Value name = Value::array({"dossierno"});
        IVxDataObject* found = nullptr;
        const HRESULT hr = owner.getObjectByDataArray(className, key.get(), name.get(), &found);
        SysFreeString(className);
        if (hr != S_OK || found == nullptr || found->setMaster() != S_OK) return nullptr;
        return found;
    }
    static HRESULT toFile(IVxDataObject& dossier, const std::string& file)
    {
        BSTR attribute = bstrFromUtf8("scan");
        BSTR name = bstrFromUtf8(file);
        const HRESULT hr = dossier.getBlobAttributeToFile(attribute, name);
        SysFreeString(name);
        SysFreeString(attribute);
        return hr;
    }
    // The ErrorId and the first parameter of the newest status (the
    // driver's warnings of each chunk come before it); the statuses are
    // taken off the queue.
    static std::string newestError(VxSession& owner)
    {
        std::string newest = "(no error)";
        IDispatch* error = nullptr;
        std::int32_t set = 0;
        while (owner.getErrorObject(0, &error, &set) == S_OK && error != nullptr) {
            Value id;
            Value parameters;
            qyx::automation::callByName(error, "ErrorId", DISPATCH_PROPERTYGET, {}, &id.get());
            qyx::automation::callByName(error, "getErrorParameters", DISPATCH_METHOD, {}, &parameters.get());
            error->Release();
            error = nullptr;
            newest = id.text();
            if (parameters.type() == (VT_ARRAY | VT_BSTR) && parameters.get().parray->rgsabound[0].cElements > 0)
                newest += " " + utf8FromBstr(static_cast<BSTR*>(parameters.get().parray->pvData)[0]);
        }
        return newest;
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
        return names;
    }

    odbctest::FaultyCalls calls;
    std::string folder;
    std::string target;
};

INSTANTIATE_TEST_SUITE_P(Databases, StaticBlobFiles, testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return odbctest::kindName(info.param); });

TEST_P(StaticBlobFiles, AReadFailingAtTheSecondChunkLeavesTheFileAsItWas)
{
    VxSession* faulty = newSession();
    NBaSession& core = faulty->createCore();
    core.setOdbcCalls(calls);
    core.connect("000", "", "", "", "", "", database->getConnectString());
    IVxDataObject* dossier = dossierOf(*faulty);
    ASSERT_NE(dossier, nullptr);
    const int reads = calls.count("getData");
    calls.fail("getData", 2, 1, {{"HY000", 1, "injected failure"}});
    EXPECT_EQ(toFile(*dossier, target), answerOf(10032));
    EXPECT_EQ(calls.count("getData") - reads, 2);
    EXPECT_EQ(newestError(*faulty), "FW:10032");
    EXPECT_FALSE(core.getDbConnection()->isBlobTransferOpen());
    EXPECT_EQ(qyx::test::readFile(target), "old contents");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.bin"});
    // The BLOB reads whole again.
    EXPECT_EQ(toFile(*dossier, target), S_OK);
    EXPECT_EQ(qyx::test::readFile(target), std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10));
    dossier->Release();
}

// The child writes its answer and the error's first parameter to a pipe and
// ends without the process's shut-down, which is the parent's.
TEST_P(StaticBlobFiles, AFileThatMayNotGrowIsLeftAsItWas)
{
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        std::string answer = "(no dossier)";
        auto* own = new VxSession;
        connect(*own);
        if (IVxDataObject* dossier = dossierOf(*own)) {
            // The first chunk of 4 bytes fits, the second does not.
            const rlimit limit{4, RLIM_INFINITY};
            ::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const HRESULT hr = toFile(*dossier, target);
            answer = std::to_string(static_cast<std::uint32_t>(hr)) + " " + newestError(*own);
        }
        (void)!::write(channel[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(answer, std::to_string(0x80002779u) + " FW:10105 BLOB 27");
    EXPECT_EQ(qyx::test::readFile(target), "old contents");
    EXPECT_EQ(entries(), std::vector<std::string>{"out.bin"});
}

}  // namespace
}  // namespace clienttest
