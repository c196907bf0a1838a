/*
 * Checks that a memory fault inside a guarded call ends the process with a fault line, and that a
 * fault elsewhere still reaches the handler installed before. The crashing functions run in
 * death-test child processes, and the parent judges them by exit code and standard error: 255 with
 * the fault line for the guard, 7 for the test's own handler, 3 for the pipe relay. The last test
 * crashes nothing and instead compares the signal state before, inside and after nested scopes.
 */
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "automation/fault_guard.h"
#include "automation/server_fixture.h"

namespace {

using namespace qyx::test;

// A regular expression matched against the child's standard error, hence the escaped dots; the
// address differs from run to run, so any hex digits match.
const char* const faultLine = "Uncaught exception \\.\\.\\. c0000005 0x[0-9a-f]+";

void touchForbiddenMemory()
{
    // A page mapped with PROT_NONE allows no access, so the write below faults; volatile keeps the
    // compiler from dropping the store.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

void testHandler(int, siginfo_t*, void*)
{
    // Only write and _exit are used because both may be called in a signal handler. The length
    // leaves out the terminating null.
    const char line[] = "the test's own handler\n";
    (void)!write(STDERR_FILENO, line, sizeof line - 1);
    // Differs from the guard's 255, so the exit code tells which handler ended the process.
    _exit(7);
}

void installTestHandler()
{
    struct sigaction action {};
    action.sa_sigaction = testHandler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
}

// A client object whose every call faults.
class FaultingClient final : public IDispatch {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = iid == IID_IUnknown || iid == IID_IDispatch ? this : nullptr;
        return *object != nullptr ? S_OK : E_NOINTERFACE;
    }
    // The counts are constants because the object lives on the stack of faultInCallBack and is
    // never deleted through Release.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t count, LCID, DISPID* ids) override
    {
        // Each name resolves to 1, so that a call by name gets past the lookup and reaches the
        // faulting Invoke.
        for (std::uint32_t i = 0; i < count; ++i) ids[i] = 1;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override
    {
        touchForbiddenMemory();
        return S_OK;
    }
};

void crashLateBound()
{
    registerTestServer();
    IQyxTest* object = createTestObject();
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    object->Invoke(dispidOf(object, "crash"), IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
}

void crashEarlyBound()
{
    registerTestServer();
    // Goes straight through the interface without Invoke, so the member has to be guarded on this
    // path too.
    createTestObject()->crash();
}

// The fault line read back from the named descriptor, written to standard
// error by the parent of the faulting process.
void crashIntoDescriptor()
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) _exit(1);
    // Set before the fork, so the child inherits both the setting and the open write end.
    qyx::automation::setFaultGuardDescriptor(pipeEnds[1]);
    if (fork() == 0) {
        // With standard error closed, the line can reach the parent through the pipe alone.
        close(STDERR_FILENO);
        qyx::automation::FaultGuard guard;
        touchForbiddenMemory();
    }
    // While the parent held its own write end open, read would block forever if the child ended
    // without writing; closed, it returns 0.
    close(pipeEnds[1]);
    char text[128] = {};
    const ssize_t n = read(pipeEnds[0], text, sizeof text - 1);
    if (n > 0) (void)!write(STDERR_FILENO, text, static_cast<std::size_t>(n));
    _exit(3);
}

void faultAfterCalls()
{
    // Installed before the first call into the server, so it is the earlier handler that a guard
    // has to put back.
    installTestHandler();
    registerTestServer();
    IQyxTest* object = createTestObject();
    BSTR name = nullptr;
    object->get_name(&name);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    object->Invoke(dispidOf(object, "startUps"), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                   nullptr);
    // Both calls have returned by now, so the fault belongs to this program and must not yield the
    // fault line.
    touchForbiddenMemory();
}

void faultInCallBack()
{
    installTestHandler();
    registerTestServer();
    IQyxTest* object = createTestObject();
    FaultingClient client;
    BSTR member = bstrFromUtf8("boom");
    VARIANT result;
    // The fault happens while the server's member is still on the stack, but in client code, so
    // the test's handler must get it.
    object->callBack(&client, member, &result);
}

class FaultGuardDeath : public ::testing::Test {
protected:
    // In this style the child runs the test program anew up to the death statement instead of
    // going on from a bare fork. It must be set before the first EXPECT_EXIT.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FaultGuardDeath, AFaultingMemberEndsTheProcessWithTheLine)
{
    EXPECT_EXIT(crashLateBound(), ::testing::ExitedWithCode(255), faultLine);
    EXPECT_EXIT(crashEarlyBound(), ::testing::ExitedWithCode(255), faultLine);
}

TEST_F(FaultGuardDeath, TheLineAlsoGoesToTheNamedDescriptor)
{
    EXPECT_EXIT(crashIntoDescriptor(), ::testing::ExitedWithCode(3), faultLine);
}

TEST_F(FaultGuardDeath, FaultsOutsideGuardedScopesReachTheEarlierHandler)
{
    // A fault of the caller's own code after calls into the server, and one
    // inside a call-back that a member makes into a client object.
    EXPECT_EXIT(faultAfterCalls(), ::testing::ExitedWithCode(7), "the test's own handler");
    EXPECT_EXIT(faultInCallBack(), ::testing::ExitedWithCode(7), "the test's own handler");
}

TEST(FaultGuard, NestedScopesRestoreExactlyWhatTheyReplaced)
{
    struct sigaction before {};
    // A null new action only reads the current one.
    sigaction(SIGSEGV, nullptr, &before);
    stack_t stackBefore{};
    sigaltstack(nullptr, &stackBefore);
    {
        qyx::automation::FaultGuard outer;
        struct sigaction guarded {};
        sigaction(SIGSEGV, nullptr, &guarded);
        {
            qyx::automation::FaultGuard inner;
            qyx::automation::FaultGuardSuspension suspended;
            struct sigaction during {};
            sigaction(SIGSEGV, nullptr, &during);
            EXPECT_EQ(during.sa_sigaction, before.sa_sigaction);
            {
                // A guard opened and closed during a suspension must put back the suspended state,
                // not the handler of the outer guard.
                qyx::automation::FaultGuard nested;
            }
            sigaction(SIGSEGV, nullptr, &during);
            EXPECT_EQ(during.sa_sigaction, before.sa_sigaction);
        }
        // The locals of the block ended in reverse order, the suspension before the inner guard,
        // which leaves the outer guard's handler in place.
        struct sigaction after {};
        sigaction(SIGSEGV, nullptr, &after);
        EXPECT_EQ(after.sa_sigaction, guarded.sa_sigaction);
        EXPECT_NE(after.sa_sigaction, before.sa_sigaction);
    }
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
    // Only these two flags are compared, not the whole flag word.
    const int kept = SA_SIGINFO | SA_ONSTACK;
    EXPECT_EQ(after.sa_flags & kept, before.sa_flags & kept);
    stack_t stackAfter{};
    sigaltstack(nullptr, &stackAfter);
    // The alternate signal stack is process state as well and must come back with the handler.
    EXPECT_EQ(stackAfter.ss_flags, stackBefore.ss_flags);
    EXPECT_EQ(stackAfter.ss_sp, stackBefore.ss_sp);
}

}  // namespace
