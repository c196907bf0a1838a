// Sessions that confirm at the same time on one database: new orders whose
// keys come from fillWithNextFreeKey, each with its lines, written by
// several processes (children of this test binary) and by two sessions of
// one process; a next free key that another session stored first is taken
// afresh by the confirm's repetition, the lines following their order.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_support.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"

extern char** environ;

namespace objtest {
namespace {

// A child writer: QYX_CONFIRM_WRITER holds "<read end of the start pipe>
// <writer number> <orders> <retries>", QYX_CONFIRM_DATABASE the connection
// string.
constexpr const char* writerVariable = "QYX_CONFIRM_WRITER";
constexpr const char* databaseVariable = "QYX_CONFIRM_DATABASE";

// The note of an order and the article of its lines: the writer and the
// order's number within it.
std::string tagOf(int writer, int order) { return std::to_string(writer * 1000 + order); }

// A new object of the class with the values, for insertion under the
// core's master; with `nextKey` its last key attribute takes the next free
// key first. None when a step failed (its status is queued).
SPtr<NBwClass> newObject(NBaSession& core, const std::string& className,
                         const std::vector<std::pair<std::string, std::string>>& values, bool nextKey)
{
    SPtr<NBwClass> object;
    NBwClass::create(core, className, object, 0);
    for (const auto& [name, value] : values) {
        if (object->setAttribute(object->getClassDesc()->getAttrIndex(name), value) != 0) return nullptr;
    }
    object->setData(object->getClassData());
    if (nextKey && object->fillWithNextFreeKey() != 1) return nullptr;
    NBwClass::insertInPool(core, object, nullptr);
    return object;
}

// An order of three lines, confirmed: 0, else the confirm's code (or 1
// when an object could not be made).
std::uint32_t confirmOrder(NBaSession& core, int writer, int order)
{
    const std::string tag = tagOf(writer, order);
    const SPtr<NBwClass> head = newObject(core, "Order", {{"custno", "C1"}, {"note", tag}}, true);
    if (!head) return 1;
    const std::string orderno = head->getClassData()->getValue(0)->textValue();
    for (int line = 1; line <= 3; ++line) {
        if (!newObject(core, "OrderLine",
                       {{"orderno", orderno}, {"lineno", std::to_string(line)}, {"artno", tag}, {"qty", "1"}}, false))
            return 1;
    }
    return confirm(core, 1);
}

// The child's work; its exit code: 0 every order confirmed.
int runWriter(const char* arguments)
{
    int startFd = -1;
    int writer = 0;
    int orders = 0;
    int retries = 0;
    if (std::sscanf(arguments, "%d %d %d %d", &startFd, &writer, &orders, &retries) != 4) return 10;
    std::string messages;
    if (!loadSessionDictionaries(messages, fixtureText("dictionary/order_entry.dd"))) return 11;
    int result = 0;
    {
        NBaSession core;
        currentSession = &core;
        core.setLanguages({frameworkSeedLanguage});
        try {
            core.connect("000", "", "", "", "", "", std::getenv(databaseVariable));
        } catch (const NBaException& e) {
            std::cerr << "writer " << writer << ": connect raised " << e.statusCode << "\n";
            return 12;
        }
        core.startBwSession(1, 1);
        core.serializationRetryCount = static_cast<std::int16_t>(retries);
        // All writers start together: the parent closes the pipe's write end.
        char c;
        while (::read(startFd, &c, 1) > 0) {
        }
        for (int order = 0; order < orders && result == 0; ++order) {
            const std::uint32_t code = confirmOrder(core, writer, order);
            if (code == 0) continue;
            std::cerr << "writer " << writer << ": order " << order << " refused with " << (code & 0x7FFFFFFFu)
                      << ":";
            const NBaStatusPtrList& list = core.statusQueue().getStatuses();
            for (NBaStatusPtrList::Position pos = list.getHeadPosition(); pos != nullptr;) {
                const SPtr<NBaStatus>& status = list.getNext(pos);
                std::cerr << " [" << status->getKey();
                for (const std::string& parameter : status->getParameters()) std::cerr << " " << parameter;
                std::cerr << "]";
            }
            std::cerr << "\n";
            result = 13;
        }
        currentSession = &core;
    }
    currentSession = nullptr;
    releaseSessionDictionaries();
    return result;
}

// A child started with the writer variable does its work instead of the
// tests and leaves.
class WriterEnvironment : public ::testing::Environment {
public:
    void SetUp() override { std::_Exit(runWriter(std::getenv(writerVariable))); }
};

[[maybe_unused]] const bool writerRegistered = [] {
    if (std::getenv(writerVariable) != nullptr) ::testing::AddGlobalTestEnvironment(new WriterEnvironment);
    return true;
}();

class ConcurrentConfirmTest : public CoreTest {
protected:
    ConcurrentConfirmTest() : CoreTest("order_entry") {}
    void SetUp() override
    {
        CoreTest::SetUp();
        if (IsSkipped()) return;
        database->exec("INSERT INTO customer (custno, name) VALUES ('C1', 'one')");
    }

    // A new order for insertion under the core's master, its key the next
    // free one, or the given one set by the application after taking it.
    SPtr<NBwClass> newOrder(NBaSession& core, const std::string& note, const std::string& setKey)
    {
        use(core);
        SPtr<NBwClass> order;
        NBwClass::create(core, "Order", order, 0);
        set(*order, "custno", "C1");
        set(*order, "note", note);
        order->setData(order->getClassData());
        EXPECT_EQ(order->fillWithNextFreeKey(), 1);
        if (!setKey.empty()) set(*order, "orderno", setKey);
        NBwClass::insertInPool(core, order, nullptr);
        return order;
    }

    // Starts the writers, lets them go at once and answers their exit codes.
    std::vector<int> runWriters(int writers, int orders, int retries)
    {
        const char* helper = std::getenv("QYX_TEST_HELPER");
        const std::string exe = helper != nullptr && *helper != '\0' ? helper : "/proc/self/exe";
        int start[2];
        EXPECT_EQ(::pipe(start), 0);
        std::vector<pid_t> children;
        for (int writer = 0; writer < writers; ++writer) {
            std::vector<std::string> env;
            for (char** e = environ; *e != nullptr; ++e) {
                if (std::strncmp(*e, "QYX_CONFIRM_", 12) != 0) env.emplace_back(*e);
            }
            env.push_back(std::string(writerVariable) + "=" + std::to_string(start[0]) + " " +
                          std::to_string(writer) + " " + std::to_string(orders) + " " + std::to_string(retries));
            env.push_back(std::string(databaseVariable) + "=" + database->getConnectString());
            std::vector<char*> envp;
            for (std::string& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            std::vector<char*> argv{const_cast<char*>(exe.c_str()), nullptr};
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(start[1]);
                // gtest's banner of the child is no output of the test.
                const int quiet = ::open("/dev/null", O_WRONLY);
                if (quiet >= 0) ::dup2(quiet, 1);
                ::execve(exe.c_str(), argv.data(), envp.data());
                ::_exit(127);
            }
            children.push_back(pid);
        }
        ::close(start[0]);
        // Time for every child to connect before the start.
        ::usleep(200 * 1000);
        ::close(start[1]);
        std::vector<int> codes;
        for (const pid_t pid : children) {
            int status = 0;
            codes.push_back(::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        return codes;
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, ConcurrentConfirmTest,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

// Eight processes confirm orders of three lines at once; every order is
// stored once, with its own three lines.
TEST_P(ConcurrentConfirmTest, OrdersOfSeveralProcessesAreEachStoredOnceWithTheirLines)
{
    constexpr int writers = 8;
    constexpr int orders = 12;
    // Under contention a writer may lose the next key many times in a row
    // (on PostgreSQL each loss costs a serialization failure and a
    // duplicate): the retry count leaves room for it.
    const std::vector<int> codes = runWriters(writers, orders, 1000);
    EXPECT_EQ(codes, std::vector<int>(writers, 0));
    const std::string all = std::to_string(writers * orders);
    EXPECT_EQ(query("SELECT COUNT(*) FROM orders"), all);
    EXPECT_EQ(query("SELECT COUNT(DISTINCT note) FROM orders"), all);
    EXPECT_EQ(query("SELECT COUNT(*) FROM orderline"), std::to_string(3 * writers * orders));
    // Each line belongs to the order it was made for, each order has three.
    EXPECT_EQ(query("SELECT COUNT(*) FROM orderline l JOIN orders o ON o.orderno = l.orderno "
                    "WHERE o.note <> CAST(l.artno AS VARCHAR(40))"),
              "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM orders o WHERE (SELECT COUNT(*) FROM orderline l "
                    "WHERE l.orderno = o.orderno) <> 3"),
              "0");
}

// Two sessions take the same next free key; the second confirm meets the
// first one's row. With a retry left it takes a fresh key, and its lines,
// the line detail under the first line and a line's quotation (a reference
// by a plain attribute) follow; without one, or when the application set
// the key itself after taking it, the refusal names the key.
TEST_P(ConcurrentConfirmTest, ATakenNextFreeKeyIsTakenAfreshByTheRetry)
{
    database->exec("INSERT INTO orders (orderno, custno, note) VALUES (1, 'C1', 'old')");
    const struct {
        const char* name;
        std::int16_t retries;
        const char* setKey;  // set by the application after fillWithNextFreeKey
        bool stored;
    } cases[] = {
        {"retry", 1, "", true},
        {"no retry", 0, "", false},
        {"key set by the application", 1, "1", false},
    };
    int next = 1;  // the greatest order number stored
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++next;
        NBaSession& mine = newCore();
        mine.serializationRetryCount = c.retries;
        const SPtr<NBwClass> order = newOrder(mine, "mine", c.setKey);
        const std::string orderno = *c.setKey != '\0' ? c.setKey : std::to_string(next);
        ASSERT_EQ(text(*order, "orderno"), orderno);
        std::vector<SPtr<NBwClass>> lines;
        for (const char* line : {"1", "2"}) lines.push_back(insert(mine, "OrderLine", {{"orderno", orderno}, {"lineno", line}}));
        set(*lines[1], "quoteno", orderno);
        const SPtr<NBwClass> detail = insert(mine, "LineDetail", {{"orderno", orderno}, {"lineno", "1"}, {"seq", "1"}});

        NBaSession& theirs = newCore();
        const SPtr<NBwClass> other = newOrder(theirs, "theirs", "");
        ASSERT_EQ(text(*other, "orderno"), std::to_string(next));
        ASSERT_EQ(confirm(theirs, 1), 0u);

        use(mine);
        const std::uint32_t code = confirm(mine, 1);
        if (c.stored) {
            const std::string fresh = std::to_string(++next);
            EXPECT_EQ(code, 0u) << ::testing::PrintToString(statusKeys(mine));
            EXPECT_EQ(text(*order, "orderno"), fresh);
            EXPECT_EQ(query("SELECT note FROM orders WHERE orderno = " + fresh), "mine");
            EXPECT_EQ(rows("orderline",
                           "CAST(orderno AS VARCHAR(9)) || ',' || CAST(lineno AS VARCHAR(9)) || ',' || "
                           "COALESCE(CAST(quoteno AS VARCHAR(9)), '-')",
                           "orderno, lineno"),
                      fresh + ",1,-|" + fresh + ",2," + fresh);
            EXPECT_EQ(query("SELECT COUNT(*) FROM linedetail WHERE orderno = " + fresh + " AND lineno = 1"), "1");
            EXPECT_EQ(text(*detail, "orderno"), fresh);
            // The pool finds the order by its new key.
            SPtr<NBwClass> found;
            ASSERT_EQ(NBwClass::getByKey(mine, order->getKey(), 0, found), 1);
            EXPECT_EQ(found.get(), order.get());
            EXPECT_NE(settings.trace().find("Next free key Order/" + orderno + " of Order was taken, the fresh one is Order/" + fresh),
                      std::string::npos);
        } else {
            EXPECT_EQ(idOf(code), static_cast<std::uint32_t>(VxMsgInsertObjectFailed));
            // The refusal names the key that is taken; nothing of the order is
            // stored and its objects keep their keys.
            const std::string key = "Order/" + orderno;
            EXPECT_EQ(order->getKeyString(), key);
            EXPECT_EQ(parametersOf(mine, "FW:10040"), (std::vector<std::string>{key, "Order"}));
            EXPECT_EQ(parametersOf(mine, "FW:10142"), (std::vector<std::string>{"Order", key}));
            EXPECT_EQ(parametersOf(mine, "FW:10034"), (std::vector<std::string>{"Order", key}));
            EXPECT_EQ(query("SELECT COUNT(*) FROM orders WHERE note = 'mine'"), "1");  // the first case's
            EXPECT_EQ(query("SELECT COUNT(*) FROM orderline WHERE orderno = " + orderno), "0");
            EXPECT_EQ(text(*lines[0], "orderno"), orderno);
        }
        destroy(theirs);
        destroy(mine);
    }
}

}  // namespace
}  // namespace objtest
