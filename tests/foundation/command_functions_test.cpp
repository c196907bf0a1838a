/*
 * Exercises a registry that maps names to callable functions: lookup order, install and remove
 * results, ids given on demand, usage counting through holders, argument passing and trace output.
 * Each test but the one on the process registry builds a local manager and installs methods that
 * live on the test's own stack, so results are compared by address. The methods share
 * recordArguments as their handler, which leaves what it received in lastArguments. The trace test
 * runs in a fixture that points the settings store and the trace file at a temporary directory and
 * puts the environment back afterwards.
 */
#include "foundation/command_functions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/layer_setting.h"
#include "foundation/trace.h"
#include "platform/registry.h"

namespace {

// What the last call of a command function received.
std::vector<NBaIosArg> lastArguments;

// Overwrites the recorded arguments on each call, so a check must follow its call directly. The
// result 42 differs from the 0 that a default NBaIosCommandFunction returns, which shows that the
// handler really ran.
std::int32_t recordArguments(NBaIosArg a1, NBaIosArg a2, NBaIosArg a3, NBaIosArg a4, NBaIosArg a5)
{
    lastArguments = {a1, a2, a3, a4, a5};
    return 42;
}

// Ten functions of one library sharing one usage counter, as the framework
// classes install them.
struct FrameworkFunctions {
    // Declared before the methods so that it is already 0 when their constructors receive its
    // address. The methods and the array refer to this very object: the array of a copied instance
    // would still list the methods of the original.
    std::int32_t usage = 0;
    NBaIosMethod company{"NFwCompany", recordArguments, &usage};
    NBaIosMethod lock{"NFwLock", recordArguments, &usage};
    NBaIosMethod session{"NFwSession", recordArguments, &usage};
    NBaIosMethod statusInfo{"NFwStatusInfo", recordArguments, &usage};
    NBaIosMethod containerResult{"NFwContainerResult", recordArguments, &usage};
    NBaIosMethod selection{"NFwSelection", recordArguments, &usage};
    NBaIosMethod orderBy{"NFwOrderBy", recordArguments, &usage};
    NBaIosMethod contentId{"NFwContentId", recordArguments, &usage};
    NBaIosMethod classSubsRoot{"NFwClassSubsRoot", recordArguments, &usage};
    NBaIosMethod subsRootGroup{"NFwSubsRootGroup", recordArguments, &usage};
    // Ten pointers and the terminator fill the 11 slots. The manager receives a bare pointer
    // without a length, so the null marks the end; a new method needs a larger bound and a place
    // before it. The first entry matters too, because the trace lines name an array by it.
    NBaIosMethod* array[11] = {&company,   &lock,    &session,   &statusInfo,    &containerResult,
                               &selection, &orderBy, &contentId, &classSubsRoot, &subsRootGroup,
                               nullptr};
};

// Walks the single methods from head to tail. GetNext returns the element at pos and moves pos on,
// and pos turns null after the last one, so an empty list gives an empty vector.
std::vector<std::string> methodNames(const NBaIosCommandFunctionManager& manager)
{
    std::vector<std::string> out;
    for (auto pos = manager.getMethods().GetHeadPosition(); pos != nullptr;) {
        out.push_back(manager.getMethods().GetNext(pos)->getName());
    }
    return out;
}

// Gives the installed arrays head first, by address, so that an order check compares identity and
// not the names inside.
std::vector<NBaIosMethod**> arrayList(const NBaIosCommandFunctionManager& manager)
{
    std::vector<NBaIosMethod**> out;
    for (auto pos = manager.getArrays().GetHeadPosition(); pos != nullptr;) {
        out.push_back(manager.getArrays().GetNext(pos));
    }
    return out;
}

TEST(CommandFunctionRegistryTest, FoundEntriesMoveToTheHeadOfTheirList)
{
    NBaIosCommandFunctionManager manager;
    FrameworkFunctions framework;
    std::int32_t otherUsage = 0;
    NBaIosMethod report("Report", recordArguments, &otherUsage);
    NBaIosMethod* other[] = {&report, nullptr};
    ASSERT_EQ(manager.install(framework.array), 1);
    ASSERT_EQ(manager.install(other), 1);
    // A new array goes to the head, so the list shows the reverse of the order of installation.
    EXPECT_EQ(arrayList(manager), (std::vector<NBaIosMethod**>{other, framework.array}));

    // A hit on one method moves the whole array that holds it: {other, framework.array} becomes
    // {framework.array, other}.
    EXPECT_EQ(manager.find("NFwLock"), &framework.lock);
    EXPECT_EQ(arrayList(manager), (std::vector<NBaIosMethod**>{framework.array, other}));
    // Two more hits in the array already at the head leave it there; the hit on Report then brings
    // the other array back to the front.
    EXPECT_EQ(manager.find("NFwLock"), &framework.lock);
    EXPECT_EQ(manager.find("NFwCompany"), &framework.company);
    EXPECT_EQ(manager.find("Report"), &report);
    EXPECT_EQ(arrayList(manager), (std::vector<NBaIosMethod**>{other, framework.array}));

    std::int32_t singleUsage = 0;
    NBaIosMethod first("First", recordArguments, &singleUsage);
    NBaIosMethod second("Second", recordArguments, &singleUsage);
    NBaIosMethod third("Third", recordArguments, &singleUsage);
    for (NBaIosMethod* method : {&first, &second, &third}) ASSERT_EQ(manager.install(method), 1);
    EXPECT_EQ(methodNames(manager), (std::vector<std::string>{"Third", "Second", "First"}));
    // Second leaves the middle for the head while the rest keep their relative order: Third,
    // Second, First becomes Second, Third, First.
    EXPECT_EQ(manager.find("Second"), &second);
    EXPECT_EQ(methodNames(manager), (std::vector<std::string>{"Second", "Third", "First"}));
    EXPECT_EQ(manager.find("First"), &first);
    EXPECT_EQ(methodNames(manager), (std::vector<std::string>{"First", "Second", "Third"}));
    // Moving an entry must neither lose nor duplicate it, so three installs still give three
    // entries after two moves.
    EXPECT_EQ(manager.getMethods().GetCount(), 3);
}

TEST(CommandFunctionRegistryTest, NamesAreExactAndSingleMethodsShadowArrays)
{
    NBaIosCommandFunctionManager manager;
    FrameworkFunctions framework;
    manager.install(framework.array);
    // Lookup compares case and full length: another case, a shortened name and a lengthened name
    // all miss.
    EXPECT_EQ(manager.find("nfwlock"), nullptr);
    EXPECT_EQ(manager.find("NFwLoc"), nullptr);
    EXPECT_EQ(manager.find("NFwLockX"), nullptr);
    EXPECT_EQ(manager.find(""), nullptr);
    EXPECT_EQ(manager.find("NFwSubsRootGroup"), &framework.subsRootGroup);

    std::int32_t usage = 0;
    // A single method wins over an array entry of the same name although the array was installed
    // earlier. Removing it uncovers the array's entry again, so the array itself was left
    // unchanged.
    NBaIosMethod ownLock("NFwLock", recordArguments, &usage);
    manager.install(&ownLock);
    EXPECT_EQ(manager.find("NFwLock"), &ownLock);
    EXPECT_EQ(manager.remove(&ownLock), 1);
    EXPECT_EQ(manager.find("NFwLock"), &framework.lock);
}

TEST(CommandFunctionRegistryTest, InstallAndRemove)
{
    NBaIosCommandFunctionManager manager;
    FrameworkFunctions framework;
    // An array that holds just the terminator counts as success for both install and remove, but
    // it leaves no entry in the list.
    NBaIosMethod* empty[] = {nullptr};
    EXPECT_EQ(manager.install(empty), 1);
    EXPECT_TRUE(manager.getArrays().IsEmpty());
    EXPECT_EQ(manager.remove(empty), 1);

    // Removing something that was not installed gives 0 and is no error, for arrays and single
    // methods alike.
    EXPECT_EQ(manager.remove(framework.array), 0);
    EXPECT_EQ(manager.remove(&framework.lock), 0);
    ASSERT_EQ(manager.install(framework.array), 1);
    // A method of an array is not a single method.
    EXPECT_EQ(manager.remove(&framework.lock), 0);
    // The first removal succeeds, the second finds nothing left, and the names of the array can no
    // longer be looked up.
    EXPECT_EQ(manager.remove(framework.array), 1);
    EXPECT_EQ(manager.remove(framework.array), 0);
    EXPECT_EQ(manager.find("NFwCompany"), nullptr);

    std::int32_t usage = 0;
    NBaIosMethod single("Single", recordArguments, &usage);
    EXPECT_EQ(manager.install(&single), 1);
    EXPECT_EQ(manager.remove(&single), 1);
    EXPECT_EQ(manager.find("Single"), nullptr);
    // Null is refused with 0, unlike the empty array above. The casts choose the overload, since a
    // bare nullptr would fit both pointer types equally well.
    EXPECT_EQ(manager.install(static_cast<NBaIosMethod*>(nullptr)), 0);
    EXPECT_EQ(manager.install(static_cast<NBaIosMethod**>(nullptr)), 0);
    EXPECT_TRUE(manager.getMethods().IsEmpty());
}

TEST(CommandFunctionRegistryTest, IdsAreGivenOnFirstRequestFrom1000)
{
    NBaIosCommandFunctionManager manager;
    FrameworkFunctions framework;
    manager.install(framework.array);
    // peekId reports an id that was already given and hands out none itself: it answers 0 here,
    // and the next request still starts at 1000.
    EXPECT_EQ(manager.peekId("NFwSession"), 0);
    // Ids follow the order of the requests and not the place in the array: NFwSession gets 1000,
    // NFwLock gets 1001 although it stands earlier, and a repeated request returns the first
    // answer.
    EXPECT_EQ(manager.getID(&framework.session), 1000);
    EXPECT_EQ(manager.getID(&framework.lock), 1001);
    EXPECT_EQ(manager.getID(&framework.session), 1000);
    EXPECT_EQ(manager.peekId("NFwLock"), 1001);
    EXPECT_EQ(manager.peekId("Unknown"), 0);

    std::int32_t id = -1;
    // This lookup also gives an id on first request, so NFwCompany takes the next number, 1002.
    NBaIosMethodRef ref = manager.getMethodAndId("NFwCompany", id);
    EXPECT_EQ(ref.getMethod(), &framework.company);
    EXPECT_EQ(id, 1002);
    // Set back to -1 so that an untouched output can be told from a written 0: an unknown name
    // must leave it alone.
    id = -1;
    EXPECT_FALSE(manager.getMethodAndId("Unknown", id).isValid());
    EXPECT_EQ(id, -1);
    // NFwOrderBy was installed with the others but never requested, so it still has no id.
    EXPECT_EQ(manager.peekId("NFwOrderBy"), 0);
}

TEST(CommandFunctionRegistryTest, HoldersShareTheLibrarysUsageCounter)
{
    NBaIosCommandFunctionManager manager;
    FrameworkFunctions framework;
    manager.install(framework.array);
    {
        NBaIosMethodRef company = manager.getMethod("NFwCompany");
        EXPECT_EQ(framework.usage, 1);
        {
            NBaIosMethodRef copy(company);
            NBaIosMethodRef lock = manager.getMethod("NFwLock");
            // One count for each live holder, whichever method it holds: company, copy and lock
            // make 3.
            EXPECT_EQ(framework.usage, 3);
            // The assignment gives up NFwLock and takes NFwCompany. Both count on the same
            // counter, so the total stays at 3.
            lock = copy;
            EXPECT_EQ(framework.usage, 3);
            // Assigning a holder to itself must keep both the count and the method; title and
            // description below show that NFwCompany is still held.
            NBaIosMethodRef& same = lock;
            lock = same;
            EXPECT_EQ(framework.usage, 3);
            EXPECT_EQ(lock.title(), "NFwCompany title");
            EXPECT_EQ(lock.description(), "NFwCompany description");
        }
        // The end of the block destroys copy and lock, which takes the count from 3 back to 1.
        EXPECT_EQ(framework.usage, 1);
        // A failed lookup gives a holder without a method. It adds nothing to the counter until
        // company is assigned to it, which raises the count to 2.
        NBaIosMethodRef none = manager.getMethod("Missing");
        EXPECT_FALSE(none.isValid());
        EXPECT_EQ(none.title(), "NULL title");
        EXPECT_EQ(none.description(), "NULL description");
        none = company;
        EXPECT_EQ(framework.usage, 2);
        // Assigning an empty holder gives up the method, so only the one in none is still counted.
        company = NBaIosMethodRef();
        EXPECT_EQ(framework.usage, 1);
    }
    EXPECT_EQ(framework.usage, 0);
    // Both calls return the new count. Because the counter is shared, a use acquired through one
    // method can be released through another: 1, then 0.
    EXPECT_EQ(framework.company.acquire(), 1);
    EXPECT_EQ(framework.lock.release(), 0);
}

TEST(CommandFunctionRegistryTest, CallsPassPointerWidthArgumentsUnchanged)
{
    NBaIosCommandFunctionManager manager;
    FrameworkFunctions framework;
    manager.install(framework.array);
    NBaIosMethodRef ref = manager.getMethod("NFwStatusInfo");
    ASSERT_TRUE(ref.isValid());

    int session = 0;
    const NBaIosArg pointer = reinterpret_cast<NBaIosArg>(&session);
    // Needs more than 32 bits, so passing it through a narrower type would change it. The address
    // and the -1 check pointers and sign in the same call.
    const NBaIosArg wide = static_cast<NBaIosArg>(0x123456789ABLL);
    EXPECT_EQ(ref.getMethod()->call(pointer, 7, wide, -1, 0), 42);
    EXPECT_EQ(lastArguments, (std::vector<NBaIosArg>{pointer, 7, wide, -1, 0}));
    EXPECT_EQ(reinterpret_cast<int*>(lastArguments[0]), &session);

    NBaIosCommandFunction nothing;
    EXPECT_EQ(nothing.call(1, 2, 3, 4, 5), 0);
    EXPECT_EQ(framework.lock.getFlags(), 0x1101u);
    // Still 0, because nothing in this test requested an id for the method.
    EXPECT_EQ(framework.lock.getId(), 0);
}

// Depends on nothing being installed in the process-wide registry beforehand, which is why the
// other tests use managers of their own. An entry left there by a test that ran earlier would make
// this one fail.
TEST(CommandFunctionRegistryTest, TheProcessRegistryStartsEmpty)
{
    NBaIosCommandFunctionManager& registry = NBaIosCommandFunctionManager::instance();
    EXPECT_TRUE(registry.getArrays().IsEmpty());
    EXPECT_TRUE(registry.getMethods().IsEmpty());
    EXPECT_TRUE(registry.IsKindOf(QYX_RUNTIME_CLASS(NBaObject)));
}

// --- Trace lines ---------------------------------------------------------------

namespace reg = qyx::platform;
namespace fs = std::filesystem;

// Traces at level 2 into a file of a fresh directory, with the settings in a
// registry store of its own.
class TracedRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so it needs a writable string; the finished name is
        // taken over after the call succeeded.
        std::string pattern = (fs::temp_directory_path() / "qyx-cfm-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directories(dir + "/registry");
        fs::create_directories(dir + "/empty");
        // Copied into a string, because the pointer from getenv may no longer be valid once setenv
        // changes the variable. An empty optional means that the variable was not set, which
        // differs from set but empty.
        if (const char* old = std::getenv("QYX_REGISTRY_DIR")) oldRegistryDir = old;
        ::setenv("QYX_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
        // The data is the raw little-endian DWORD 2. The explicit length 4 is needed because the
        // literal would otherwise end at its first zero byte.
        setValue("Trace Level", reg::REG_DWORD, std::string("\x02\0\0\0", 4));
        // The terminating zero belongs to the data of a REG_SZ value, so it is appended and
        // counted in the size.
        setValue("Trace Output File", reg::REG_SZ, tracePath() + '\0');
        NBaTrace::setProductKey("");
        // Comes after the variable and both values are in place, since the test relies on the new
        // level and file being in force.
        NBaTrace::reset();
    }
    // Switches to a store without settings before the reset, so that tracing does not take up this
    // test's file again, and deletes the directory last. The variable ends as it was found:
    // restored if it had a value, removed if it had none.
    void TearDown() override
    {
        ::setenv("QYX_REGISTRY_DIR", (dir + "/empty").c_str(), 1);
        NBaTrace::reset();
        if (oldRegistryDir) {
            ::setenv("QYX_REGISTRY_DIR", oldRegistryDir->c_str(), 1);
        } else {
            ::unsetenv("QYX_REGISTRY_DIR");
        }
        fs::remove_all(dir);
    }

    // Creates the key if needed and stores the bytes as they are, so the caller must supply the
    // layout that fits the type. A failed ASSERT_EQ leaves this function but not its caller.
    static void setValue(const std::string& name, std::uint32_t type, const std::string& data)
    {
        reg::RegKey key;
        ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, layerEnvironmentKey, key), reg::ERROR_SUCCESS);
        ASSERT_EQ(reg::RegSetValueEx(key, name, type, data.data(), static_cast<std::uint32_t>(data.size())),
                  reg::ERROR_SUCCESS);
        reg::RegCloseKey(key);
    }
    std::string tracePath() const { return dir + "/cfm.trc"; }
    // Reads the file anew on each call, without the line ends; a file that cannot be opened gives
    // an empty list.
    std::vector<std::string> traceLines() const
    {
        std::ifstream in(tracePath(), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool traced(const std::string& line) const
    {
        const std::vector<std::string> lines = traceLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::string dir;
    std::optional<std::string> oldRegistryDir;
};

TEST_F(TracedRegistryTest, RegistryOperationsAreTracedAtLevel2)
{
    NBaIosCommandFunctionManager manager;
    FrameworkFunctions framework;
    std::int32_t usage = 0;
    NBaIosMethod single("Single", recordArguments, &usage);
    manager.install(&single);
    manager.install(framework.array);
    manager.find("Missing");
    manager.getID(&framework.lock);
    // The holder is a temporary that lives until the end of the full statement, so the method
    // stays in use during the call.
    manager.getMethod("NFwLock").getMethod()->call(0, 0, 0, 0, 0);
    manager.remove(&single);
    manager.remove(framework.array);
    // Removes nothing and must therefore trace nothing: eight statements lead to seven expected
    // lines.
    manager.remove(framework.array);

    const std::vector<std::string> expected = {
        "NBaIosCommandFunctionManager::install: installed ptr Single",
        "NBaIosCommandFunctionManager::install: installed array starting with NFwCompany",
        "NBaIosCommandFunctionManager::find: Missing not found; default implementation will be used",
        "NBaIosCommandFunctionManager::getID: new ID 1000 = NFwLock",
        "Call QYX function NFwLock",
        "NBaIosCommandFunctionManager::remove: removed Single",
        "NBaIosCommandFunctionManager::remove: removed array starting with NFwCompany",
    };
    std::vector<std::string> lines = traceLines();
    std::vector<std::string> registryLines;
    for (const std::string& line : lines) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Other lines in the trace file do not disturb the comparison.
        if (line.rfind("NBaIosCommandFunctionManager::", 0) == 0 || line.rfind("Call QYX", 0) == 0) {
            registryLines.push_back(line);
        }
    }
    EXPECT_EQ(registryLines, expected);
}

}  // namespace
