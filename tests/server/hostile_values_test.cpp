// Values that the database could not keep as they were sent are refused
// when they are set through the object server: a text with a NUL, a text
// with an unpaired surrogate, and a date text followed by anything else.
// Nothing of them is stored; the rows are read back with plain SQL.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "server/connected_client.h"

namespace clienttest {
namespace {

constexpr HRESULT badConversion = answerOf(10090);
constexpr HRESULT refusedByLiteralWriter = answerOf(10136);
constexpr HRESULT badDate = answerOf(10009);

// A text of UTF-16 units as the client sends it.
Value unitsOf(std::u16string_view units)
{
    Value value;
    value.get().vt = VT_BSTR;
    value.get().bstrVal = SysAllocStringLen(units.data(), static_cast<std::uint32_t>(units.size()));
    return value;
}

class HostileValuesTest : public ConnectedClientTest {
protected:
    HostileValuesTest() : ConnectedClientTest("order_entry") {}

    // A new product of the number under the session's master 7, with the
    // attribute set to the value: the answer of that set.
    HRESULT newProduct(IDispatch* session, std::int32_t number, const char* attribute, const Value& value)
    {
        Ref<IDispatch> product = objectOf(client.value(session, "getObject", {"Product"}));
        EXPECT_TRUE(product);
        if (!product) return E_FAIL;
        EXPECT_EQ(client.call(product.get(), "setAttribute", {"prodno", number}), S_OK) << server.trace();
        const HRESULT answer = client.call(product.get(), "setAttribute", {attribute, value});
        EXPECT_EQ(client.call(product.get(), "insert"), S_OK) << server.trace();
        return answer;
    }
    // The column of the product as SQL reads it; "NULL" for NULL.
    std::string stored(std::int32_t number, const char* column)
    {
        return database->queryText(std::string("SELECT COALESCE(CAST(") + column +
                                   " AS VARCHAR(40)), 'NULL') FROM product WHERE prodno = " + std::to_string(number));
    }
};

INSTANTIATE_TEST_SUITE_P(LateBoundDatabases, HostileValuesTest,
                         testing::Combine(testing::Values(Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(HostileValuesTest, ValuesTheDatabaseCouldNotKeepAreRefusedAndNothingOfThemIsStored)
{
    database->exec("INSERT INTO orders (orderno, custno, note) VALUES (1, 'C1', 'kept')");
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    ASSERT_EQ(client.call(session.get(), "startBwSession", {7, 1}), S_OK);
    struct Case {
        const char* what;
        const char* attribute;
        Value value;
        HRESULT answer;
        const char* stored;  // what SQL reads of the column afterwards
    };
    const Case cases[] = {
        {"text with a NUL", "descr", Value(std::string("ab\0cd", 5)), refusedByLiteralWriter, "NULL"},
        {"text with an unpaired high surrogate", "descr", unitsOf(u"ab\xD800" u"cd"), badConversion, "NULL"},
        {"text ending in an unpaired high surrogate", "descr", unitsOf(u"ab\xD83D"), badConversion, "NULL"},
        {"text with an unpaired low surrogate", "descr", unitsOf(u"\xDC00x"), badConversion, "NULL"},
        {"date followed by SQL", "since", Value("2026-12-24'); DELETE FROM orders; --"), badDate, "NULL"},
        {"date followed by a blank and more", "since", Value("2026-12-24 x"), badDate, "NULL"},
        // What the database keeps as sent is taken.
        {"text with a surrogate pair", "descr", unitsOf(u"ab\xD83D\xDE00"), S_OK, "ab\xF0\x9F\x98\x80"},
        {"date alone", "since", Value("2026-12-24"), S_OK, "2026-12-24"},
    };
    std::int32_t number = 0;
    for (const Case& c : cases) {
        ++number;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(newProduct(session.get(), number, c.attribute, c.value), c.answer) << server.trace();
    }
    Value change;
    ASSERT_EQ(client.call(session.get(), "confirm", {7}, &change), S_OK) << server.trace();

    number = 0;
    for (const Case& c : cases) {
        ++number;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM product WHERE prodno = " + std::to_string(number)), "1");
        EXPECT_EQ(stored(number, c.attribute), c.stored);
    }
    EXPECT_EQ(database->queryText("SELECT note FROM orders WHERE orderno = 1"), "kept");
}

}  // namespace
}  // namespace clienttest
