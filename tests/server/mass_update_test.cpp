// A filter's mass update over the stock of subsidiary 001: every update
// operator on every chosen object, read back with plain SQL; the failures
// that leave every object and row as it was; the session's master numbers
// kept; and (through the static library with the ODBC call double) the one
// transaction that writes the change. The tree select's joined filter of
// another subsidiary is here too, beside the stock rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "objects/session.h"
#include "odbc/faulty_calls.h"
#include "server/connected_client.h"
#include "server/filter_support.h"
#include "server/order_entry_client.h"
#include "server/query_object_client.h"
#include "server/selection_object.h"

namespace clienttest {
namespace {

constexpr HRESULT badObject = answerOf(10088);
constexpr HRESULT dependsOnOther = answerOf(10042);
constexpr HRESULT badOperator = answerOf(10087);
constexpr HRESULT badOperation = answerOf(10111);

// The stock rows as the fixture seeds them, by stockno.
const char* const stockReset[] = {
    "UPDATE stock SET price = '10.50', level = 10, counted = '2026-01-01 08:00:00', remark = 'a' WHERE stockno = 1",
    "UPDATE stock SET price = '20.00', level = 20, counted = '2026-01-02 08:00:00', remark = 'b' WHERE stockno = 2",
    "UPDATE stock SET price = '30.25', level = 95, counted = '2026-01-03 08:00:00', remark = 'c' WHERE stockno = 3",
};

// Prices with their two decimals, however the text column keeps them.
std::vector<std::string> withTwoDecimals(std::vector<std::string> values)
{
    for (std::string& v : values) {
        if (v == "NULL") continue;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", std::stod(v));
        v = text;
    }
    return values;
}

struct Change {
    const char* attribute;
    const char* oper;
    const char* value;  // null: NULL
};

class MassUpdateTest : public OrderEntryClientTest {
protected:
    // A session of subsidiary 001.
    Ref<IDispatch> stockSession()
    {
        Ref<IDispatch> made = session();
        if (made) {
            EXPECT_EQ(client.put(made.get(), "SubsidiaryId", "001"), S_OK);
        }
        return made;
    }
    Ref<IDispatch> filterWith(IDispatch* owner, const std::vector<Change>& changes)
    {
        Ref<IDispatch> filter = objectOf(filters.value(owner, "getFilter", {"Stock"}));
        if (!filter) return filter;
        for (const Change& c : changes) {
            if (c.value == nullptr) {
                EXPECT_EQ(filters.call(filter.get(), "setAttributeNull", {c.attribute}), S_OK);
            } else {
                EXPECT_EQ(filters.call(filter.get(), "setAttribute", {c.attribute, c.value}), S_OK) << c.attribute;
            }
            EXPECT_EQ(filters.call(filter.get(), "setOperator", {c.attribute, c.oper}), S_OK) << c.oper;
        }
        return filter;
    }
    // A selection of every object, or of those the restriction keeps.
    Ref<IDispatch> selection(const char* attribute = nullptr, const char* oper = nullptr, const Value& value = Value())
    {
        Ref<IDispatch> made = querytest::createByProgId("VxSelection");
        if (attribute != nullptr) {
            EXPECT_EQ(client.call(made.get(), "addRestriction", {attribute, oper, value}), S_OK);
        }
        return made;
    }
    HRESULT massUpdate(IDispatch* filter, IDispatch* sel) { return filters.call(filter, "massUpdate", {Value(sel)}); }
    std::vector<std::string> column(const std::string& name)
    {
        std::vector<std::string> values =
            plainColumn(database->getConnectString(), "SELECT " + name + " FROM stock ORDER BY stockno", sqlite());
        // Timestamps to the second, whatever fraction the database shows.
        if (name == "counted")
            for (std::string& v : values) v = v.substr(0, 19);
        return name == "price" ? withTwoDecimals(values) : values;
    }
    // The pooled stock object of the number, through a filter of the
    // session.
    Ref<IDispatch> stock(IDispatch* owner, std::int32_t number)
    {
        Ref<IDispatch> filter = objectOf(filters.value(owner, "getFilter", {"Stock"}));
        EXPECT_EQ(filters.call(filter.get(), "setAttribute", {"stockno", number}), S_OK);
        return objectOf(filters.value(filter.get(), "getObject"));
    }
    // Each stock object's value of the attribute, whether it is modified,
    // and its master.
    std::vector<std::string> objectStates(IDispatch* owner, const char* attribute)
    {
        std::vector<std::string> states;
        for (std::int32_t number = 1; number <= 3; ++number) {
            Ref<IDispatch> object = stock(owner, number);
            if (!object) {
                states.emplace_back("none");
                continue;
            }
            const std::string value = textOf(client.value(object.get(), "getAttribute", {attribute}));
            states.push_back(value + " modified " + std::to_string(client.value(object.get(), "isModified").number()) +
                             " master " + std::to_string(client.value(object.get(), "getMaster").number()));
        }
        return states;
    }
    // A value as text: a decimal's own text, a number in decimal, "NULL".
    std::string textOf(const Value& value)
    {
        switch (value.type()) {
        case VT_DISPATCH: return client.value(value.object(), "toString").text();
        case VT_BSTR: return value.text();
        case VT_I4: return std::to_string(value.number());
        case VT_NULL: return "NULL";
        default: return "type " + std::to_string(value.type());
        }
    }
    std::pair<std::int32_t, std::int32_t> masterNumbers(IDispatch* owner)
    {
        return {client.value(owner, "getBwMaster").number(), client.value(owner, "getBwSessionId").number()};
    }

    FilterClient filters{std::get<0>(GetParam())};
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, MassUpdateTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// Each operator changes the three stock records of subsidiary 001 and
// leaves the record of 002 (and the subsidiary columns) alone.
TEST_P(MassUpdateTest, EachOperatorChangesEveryChosenObject)
{
    struct Case {
        Change change;
        std::vector<std::string> after;  // stockno 1 to 4
    };
    const Case cases[] = {
        {{"price", "+=", "10"}, {"20.50", "30.00", "40.25", "99.00"}},
        {{"price", "*=", "2"}, {"21.00", "40.00", "60.50", "99.00"}},
        {{"level", "/=", "3"}, {"3", "6", "31", "50"}},
        {{"level", "-=", "10"}, {"0", "10", "85", "50"}},
        {{"counted", "+=", "3600"},
         {"2026-01-01 09:00:00", "2026-01-02 09:00:00", "2026-01-03 09:00:00", "2026-01-04 08:00:00"}},
        {{"remark", "+=", "x"}, {"ax", "bx", "cx", "d"}},
        {{"remark", "", nullptr}, {"NULL", "NULL", "NULL", "d"}},
        {{"remark", "=", "z"}, {"z", "z", "z", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.change.attribute) + " " + c.change.oper);
        for (const char* reset : stockReset) database->exec(reset);
        Ref<IDispatch> s = stockSession();
        ASSERT_TRUE(s);
        Ref<IDispatch> filter = filterWith(s.get(), {c.change});
        ASSERT_TRUE(filter);
        Ref<IDispatch> all = selection();
        ASSERT_EQ(massUpdate(filter.get(), all.get()), S_OK) << server.trace();
        EXPECT_EQ(column(c.change.attribute), c.after);
        EXPECT_EQ(column("subsidiaryid"), (std::vector<std::string>{"001", "001", "001", "002"}));
        EXPECT_EQ(masterNumbers(s.get()), std::make_pair(7, 1));
        // The objects are stored and free again.
        for (const std::string& state : objectStates(s.get(), "stockno"))
            EXPECT_NE(state.find("modified 0 master -1"), std::string::npos) << state;
    }
}

// Only the selection chooses: the filter's own restriction plays no part.
TEST_P(MassUpdateTest, TheSelectionAloneChoosesTheObjects)
{
    Ref<IDispatch> s = stockSession();
    ASSERT_TRUE(s);
    Ref<IDispatch> filter = filterWith(s.get(), {{"level", "+=", "1"}});
    ASSERT_EQ(filters.call(filter.get(), "setAttribute", {"remark", "a"}), S_OK);
    Ref<IDispatch> some = selection("stockno", ">=", 2);
    ASSERT_EQ(massUpdate(filter.get(), some.get()), S_OK) << server.trace();
    // The remark "a" was a restriction with no operator: written as well.
    EXPECT_EQ(column("level"), (std::vector<std::string>{"10", "21", "96", "50"}));
    EXPECT_EQ(column("remark"), (std::vector<std::string>{"a", "a", "a", "d"}));

    const std::size_t mark = server.trace().size();
    Ref<IDispatch> none = selection("stockno", "=", 99);
    EXPECT_EQ(massUpdate(filter.get(), none.get()), S_OK);
    EXPECT_EQ(server.trace().find("UPDATE", mark), std::string::npos);
    Ref<IDispatch> nothing = selection();
    ASSERT_EQ(client.put(nothing.get(), "SelectionType", 0), S_OK);
    EXPECT_EQ(massUpdate(filter.get(), nothing.get()), S_OK);
    EXPECT_EQ(masterNumbers(s.get()), std::make_pair(7, 1));
    EXPECT_EQ(column("level"), (std::vector<std::string>{"10", "21", "96", "50"}));
}

// Whatever fails, every object reads its before values and is neither
// modified nor under a master; nothing was written; and the session has
// its master numbers again.
TEST_P(MassUpdateTest, AFailureLeavesEveryObjectAndRowAsItWas)
{
    struct Case {
        const char* name;
        std::vector<Change> changes;
        HRESULT answer;  // S_FALSE: any failure
        std::vector<std::string> parameters;
    };
    const Case cases[] = {
        // The third object's level would be 105.
        {"a range exceeded at the second attribute of the third object",
         {{"price", "+=", "1"}, {"level", "+=", "10"}},
         S_FALSE,
         {}},
        {"NULL with an operator", {{"remark", "+=", nullptr}}, badOperator, {"+="}},
        {"an operator the domain does not have",
         {{"price", "+=", "1"}, {"remark", "-=", "x"}},
         badOperation,
         {"-=", "remark"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<IDispatch> s = stockSession();
        ASSERT_TRUE(s);
        ASSERT_EQ(client.call(s.get(), "startBwSession", {5, 7}), S_OK);
        const std::vector<std::string> prices = objectStates(s.get(), "price");
        Ref<IDispatch> filter = filterWith(s.get(), c.changes);
        Ref<IDispatch> all = selection();
        const HRESULT hr = massUpdate(filter.get(), all.get());
        if (c.answer == S_FALSE) {
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        } else {
            EXPECT_EQ(hr, c.answer);
            const std::vector<ErrorStatus> all = statuses(s.get());
            ASSERT_FALSE(all.empty());
            EXPECT_EQ(all.back().parameters, c.parameters);
        }
        EXPECT_EQ(masterNumbers(s.get()), std::make_pair(5, 7));
        EXPECT_EQ(objectStates(s.get(), "price"), prices);
        EXPECT_EQ(objectStates(s.get(), "level"),
                  (std::vector<std::string>{"10 modified 0 master -1", "20 modified 0 master -1",
                                            "95 modified 0 master -1"}));
        EXPECT_EQ(column("price"), (std::vector<std::string>{"10.50", "20.00", "30.25", "99.00"}));
        EXPECT_EQ(column("level"), (std::vector<std::string>{"10", "20", "95", "50"}));
    }
}

// The client edits the second record under its own master: the update
// stops there and the first record is rolled back.
TEST_P(MassUpdateTest, AnObjectUnderTheClientsMasterStopsTheUpdate)
{
    Ref<IDispatch> s = stockSession();
    ASSERT_TRUE(s);
    Ref<IDispatch> edited = stock(s.get(), 2);
    ASSERT_TRUE(edited);
    ASSERT_EQ(client.call(edited.get(), "setMaster"), S_OK) << server.trace();
    std::vector<std::string> prices = objectStates(s.get(), "price");
    Ref<IDispatch> filter = filterWith(s.get(), {{"price", "+=", "10"}});
    Ref<IDispatch> all = selection();
    EXPECT_EQ(massUpdate(filter.get(), all.get()), dependsOnOther);
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10042", {"7"}}));
    EXPECT_EQ(objectStates(s.get(), "price"), prices);
    EXPECT_NE(prices[1].find("modified 0 master 7"), std::string::npos) << prices[1];
    EXPECT_NE(prices[0].find("modified 0 master -1"), std::string::npos) << prices[0];
    EXPECT_EQ(column("price"), (std::vector<std::string>{"10.50", "20.00", "30.25", "99.00"}));
    EXPECT_EQ(masterNumbers(s.get()), std::make_pair(7, 1));
}

TEST_P(MassUpdateTest, NothingAsTheSelectionIsRefused)
{
    Ref<IDispatch> s = stockSession();
    ASSERT_TRUE(s);
    Ref<IDispatch> filter = filterWith(s.get(), {{"price", "+=", "10"}});
    EXPECT_EQ(massUpdate(filter.get(), nullptr), badObject);
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10088", {"1"}}));
    EXPECT_EQ(column("price"), (std::vector<std::string>{"10.50", "20.00", "30.25", "99.00"}));
}

// The joined filter's own subsidiary values restrict nothing; every class
// of the query keeps to the session's subsidiary, as the statement writer
// makes it.
TEST_P(MassUpdateTest, AJoinedFiltersOtherSubsidiaryRestrictsNothing)
{
    Ref<IDispatch> s = stockSession();
    ASSERT_TRUE(s);
    Ref<IDispatch> first = objectOf(filters.value(s.get(), "getFilter", {"Stock"}));
    Ref<IDispatch> joined = objectOf(filters.value(s.get(), "getFilter", {"Stock"}));
    Ref<IDispatch> sameArticle = reference(s.get(), "Stock", "sameArticle");
    ASSERT_TRUE(first && joined && sameArticle);
    ASSERT_EQ(filters.call(joined.get(), "setAttribute", {"subsidiaryid", "003"}), S_OK);
    ASSERT_EQ(filters.call(joined.get(), "setAttribute", {"remark", "b"}), S_OK);
    Value made;
    ASSERT_EQ(filters.call(
                  first.get(), "getTreeSelect",
                  {Value::array({Value(first.get()), Value(sameArticle.get()), Value(joined.get())}), Value::missing()},
                  &made),
              S_OK)
        << server.trace();
    Ref<IDispatch> container = objectOf(made);
    ASSERT_TRUE(container);
    std::vector<std::string> rows;
    for (Value object = client.value(container.get(), "firstObject"); object.object() != nullptr;
         object = client.value(container.get(), "nextObject"))
        rows.push_back(std::to_string(client.value(object.object(), "getAttribute", {"stockno"}).number()));
    EXPECT_EQ(rows, plainColumn(database->getConnectString(),
                                "SELECT DISTINCT a.stockno FROM stock a, stock b WHERE b.artno = a.artno AND "
                                "a.subsidiaryid = '001' AND b.subsidiaryid = '001' AND b.remark = 'b' ORDER BY "
                                "a.stockno",
                                sqlite()));
    EXPECT_EQ(rows, (std::vector<std::string>{"1", "2"}));
}

// Through the static library: the statements of the calls, in order.
class StaticMassUpdateTest : public StaticSessionTest {
protected:
    StaticMassUpdateTest() : StaticSessionTest("order_entry") {}

    // A session over the call double, of subsidiary 001 with master 7, and
    // its filter of Stock raising the price by 10.
    IVxDataFilter* priceFilter()
    {
        VxSession* faulty = newSession();
        NBaSession& core = faulty->createCore();
        core.setOdbcCalls(calls);
        core.connect("000", "", "", "", "", "", database->getConnectString());
        BSTR text = bstrFromUtf8("001");
        EXPECT_EQ(faulty->put_SubsidiaryId(text), S_OK);
        SysFreeString(text);
        EXPECT_EQ(faulty->startBwSession(7, 1), S_OK);
        BSTR className = bstrFromUtf8("Stock");
        IVxDataFilter* filter = nullptr;
        EXPECT_EQ(faulty->getFilter(className, &filter), S_OK);
        SysFreeString(className);
        if (filter == nullptr) return nullptr;
        BSTR name = bstrFromUtf8("price");
        BSTR oper = bstrFromUtf8("+=");
        const Value ten("10");
        EXPECT_EQ(filter->setAttribute(name, ten.get()), S_OK);
        EXPECT_EQ(filter->setOperator(name, oper), S_OK);
        SysFreeString(oper);
        SysFreeString(name);
        return filter;
    }
    // The UPDATEs of the stock table and the COMMITs during the call.
    std::vector<std::string> writesDuring(const std::function<HRESULT()>& call, HRESULT expected)
    {
        std::vector<std::string> writes;
        calls.afterCall = [&writes](const std::string& name, const std::string& text) {
            if (name == "transact" && text == "COMMIT") writes.emplace_back("COMMIT");
            if ((name == "prepare" || name == "execDirect") && text.starts_with("UPDATE") &&
                text.find("stock") != std::string::npos)
                writes.emplace_back("UPDATE");
        };
        EXPECT_EQ(call(), expected);
        calls.afterCall = nullptr;
        // A read's COMMIT before the first change writes nothing.
        while (!writes.empty() && writes.front() == "COMMIT") writes.erase(writes.begin());
        return writes;
    }

    odbctest::FaultyCalls calls;
};

INSTANTIATE_TEST_SUITE_P(Databases, StaticMassUpdateTest,
                         testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return odbctest::kindName(info.param); });

TEST_P(StaticMassUpdateTest, ThreeObjectsAreWrittenInOneTransaction)
{
    IVxDataFilter* filter = priceFilter();
    ASSERT_NE(filter, nullptr);
    auto* all = new qyx::server::VxSelection();
    const std::vector<std::string> writes = writesDuring([&] { return filter->massUpdate(all); }, S_OK);
    // One statement prepared for the three rows, or one per row, and one
    // commit after them.
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), "COMMIT");
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "COMMIT"), 1);
    EXPECT_EQ(withTwoDecimals(plainColumn(database->getConnectString(), "SELECT price FROM stock ORDER BY stockno",
                                          GetParam() == TestDatabase::SQLite)),
              (std::vector<std::string>{"20.50", "30.00", "40.25", "99.00"}));

    // A selection of none writes nothing and commits nothing.
    BSTR attribute = bstrFromUtf8("stockno");
    BSTR oper = bstrFromUtf8("=");
    const Value missing(99);
    auto* none = new qyx::server::VxSelection();
    ASSERT_EQ(none->addRestriction(attribute, oper, missing.get()), S_OK);
    SysFreeString(oper);
    SysFreeString(attribute);
    EXPECT_TRUE(writesDuring([&] { return filter->massUpdate(none); }, S_OK).empty());
    none->Release();
    all->Release();
    filter->Release();
}

}  // namespace
}  // namespace clienttest
