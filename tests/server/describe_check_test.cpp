// The check of a class's table against its description through the object
// server: the order example's own tables pass on SQLite and PostgreSQL, in
// the column types that each database stores them in; a table that lacks a
// column, or keeps an integer attribute in a text column, is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "objects/framework_script.h"
#include "server/connected_client.h"

namespace clienttest {
namespace {

constexpr HRESULT describeError = answerOf(10127);
constexpr HRESULT convertibleTypes = answerOf(10123);
constexpr HRESULT precisionBias = answerOf(10125);

class DescribeCheckTest : public ConnectedClientTest {
protected:
    DescribeCheckTest()
        : ConnectedClientTest(ClientFixture{std::string(QYX_FIXTURES_DIR) + "/../../examples/orders/orders.dd",
                                            "../../examples/orders/orders_sqlite.sql",
                                            "../../examples/orders/orders_postgresql.sql"})
    {
    }

    // A connected session whose status texts come in the seed language.
    Ref<IDispatch> speakingSession()
    {
        Ref<IDispatch> session = connectedSession();
        if (session) {
            EXPECT_EQ(client.put(session.get(), "languageArray", Value(frameworkSeedLanguage)), S_OK);
        }
        return session;
    }
    // The texts of the statuses of the session's newest call, in the order
    // the error objects hand them out.
    std::vector<std::string> statusTexts(IDispatch* session)
    {
        std::vector<std::string> texts;
        std::int32_t set = 1;
        for (int guard = 0; guard < 40 && set != 0; ++guard) {
            IDispatch* object = nullptr;
            VARIANT args[2];
            args[0].vt = VT_I4;
            args[0].lVal = set;
            args[1].vt = VT_BYREF | VT_DISPATCH;
            args[1].ppdispVal = &object;
            Value next;
            if (sessiontest::lateCall(session, "getErrorObject", DISPATCH_METHOD, args, &next.get()) != S_OK) break;
            if (object == nullptr) break;
            Value text;
            sessiontest::lateCall(object, "errorText", DISPATCH_PROPERTYGET, {}, &text.get());
            texts.push_back(text.text());
            object->Release();
            set = next.number();
        }
        return texts;
    }
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DescribeCheckTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(DescribeCheckTest, TheOrderExamplesTablesMatchTheirClasses)
{
    Ref<IDispatch> session = speakingSession();
    ASSERT_TRUE(session);
    for (const char* name : {"Customer", "Address", "Article", "Order", "OrderLine", "OrderSummary"}) {
        EXPECT_EQ(client.call(session.get(), "describeCheck", {name}), S_OK)
            << name << "\n"
            << testing::PrintToString(statusTexts(session.get()));
    }
}

// A column the read selects is missing: the class cannot be described. An
// integer attribute in a text column, a date in a timestamp column:
// described, and the differences named; the member fails with the last one.
TEST_P(DescribeCheckTest, TablesThatDifferFromTheirClassesAreRefused)
{
    database->exec("DROP TABLE address");
    database->exec("CREATE TABLE address (id INTEGER NOT NULL PRIMARY KEY, classid VARCHAR(20), customer INTEGER, "
                   "street VARCHAR(60), city VARCHAR(60))");
    database->exec("DROP TABLE orders");
    database->exec("CREATE TABLE orders (id INTEGER NOT NULL PRIMARY KEY, classid VARCHAR(20), customer INTEGER, "
                   "order_date TIMESTAMP, state VARCHAR(1), optimisticcount INTEGER)");
    database->exec("DROP TABLE orderline");
    database->exec("CREATE TABLE orderline (order_id INTEGER NOT NULL, position INTEGER NOT NULL, "
                   "classid VARCHAR(20), article VARCHAR(10), quantity INTEGER, price " +
                   std::string(sqlite() ? "VARCHAR(14)" : "NUMERIC(12,2)") + ", PRIMARY KEY (order_id, position))");
    Ref<IDispatch> session = speakingSession();
    ASSERT_TRUE(session);

    EXPECT_EQ(client.call(session.get(), "describeCheck", {"Address"}), describeError);
    std::vector<std::string> texts = statusTexts(session.get());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "The columns of class Address could not be described."), texts.end())
        << testing::PrintToString(texts);

    EXPECT_EQ(client.call(session.get(), "describeCheck", {"OrderLine"}), convertibleTypes) << server.trace();
    texts = statusTexts(session.get());
    EXPECT_EQ(texts, (std::vector<std::string>{"Type SQL_INTEGER mismatches type SQL_VARCHAR for attribute article; "
                                               "these types might be convertible."}));

    // A timestamp column stands for timestamps, not for a date (whose
    // length it does not have either).
    EXPECT_EQ(client.call(session.get(), "describeCheck", {"Order"}), precisionBias) << server.trace();
    texts = statusTexts(session.get());
    ASSERT_EQ(texts.size(), 2u) << testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "Type SQL_CHAR mismatches type SQL_TIMESTAMP for attribute date; these types might be "
                        "convertible.");
    EXPECT_EQ(texts[1].rfind("Precision mismatch for attribute date: dictionary 10, database ", 0), 0u) << texts[1];
}

}  // namespace
}  // namespace clienttest
