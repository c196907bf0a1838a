// What a session tells about the dictionary and the database, on SQLite
// and PostgreSQL, early- and late-bound, against a server copy made by
// ProgID: the classes with their parents and derived classes, the ODBC
// information values of the connection, the read-only grid of values a
// query selects, and the descriptors of a query's result.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/order_entry_client.h"
#include "server/session_support.h"

namespace clienttest {
namespace {

// Asks a session and its descriptors about classes, driver information, selected values and query
// results, and compares the answers with the order entry fixture's data. Each test takes a
// connected session() and calls members by name through client, so one body runs both early- and
// late-bound; newSession() shows the state before a connect. Some refused calls are checked twice,
// by the HRESULT below and by the id and arguments the session keeps in its error list. Answers
// that come as arrays are read through texts() and cell().
constexpr HRESULT badObject = answerOf(10088);
// Takes precedence over badClassName: an unknown class asked of an unconnected session gives this
// answer.
constexpr HRESULT noSession = answerOf(10091);
constexpr HRESULT badClassName = answerOf(10064);
constexpr HRESULT improperRefName = answerOf(10044);
constexpr HRESULT queryNotUnderstood = answerOf(10136);

// Copies the strings of a one-dimensional array in their order. A value of another type gives an
// empty vector, so VT_NULL and a wrong type look alike here, and tests that need the difference
// look at type(). The index starts at 0, so the array must have lower bound 0.
std::vector<std::string> texts(const Value& array)
{
    std::vector<std::string> out;
    if (array.type() != (VT_ARRAY | VT_BSTR)) return out;
    SAFEARRAY* values = array.get().parray;
    for (std::int32_t at = 0; at < static_cast<std::int32_t>(values->rgsabound[0].cElements); ++at) {
        BSTR item = nullptr;
        // The element comes out as a BSTR of the test's own, hence the SysFreeString after the
        // conversion.
        SafeArrayGetElement(values, &at, &item);
        out.push_back(utf8FromBstr(item));
        SysFreeString(item);
    }
    return out;
}

// Adds what the tests share: sqlGetInfo, whose SQLSTATE comes back through an argument, two
// readers of a (column, row) grid, and a descriptor lookup by class name.
class ClassInformationTest : public OrderEntryClientTest {
protected:
    // SQLGetInfo of the type: the member's answer, the SQLSTATE and the value.
    HRESULT sqlGetInfo(IDispatch* s, std::int32_t type, std::string& state, Value& value)
    {
        BSTR given = nullptr;
        HRESULT hr;
        if (client.binding() == Binding::early) {
            // The temporary interface reference lives to the end of the statement, so the object
            // stays held during the call.
            hr = interfaceOf<IVxSession>(s)->sqlGetInfo(type, &given, &value.get());
        } else {
            // The arguments stand in the order of the member's parameters, the type and then the
            // SQLSTATE.
            VARIANT args[2];
            VariantInit(&args[0]);
            args[0].vt = VT_I4;
            args[0].lVal = type;
            VariantInit(&args[1]);
            // Passes the address of given, so both bindings fill the same variable and the code
            // below serves both.
            args[1].vt = VT_BYREF | VT_BSTR;
            args[1].pbstrVal = &given;
            hr = sessiontest::lateCall(s, "sqlGetInfo", DISPATCH_METHOD, args, &value.get());
        }
        // A state left null becomes an empty text; SysFreeString accepts null, so the free needs
        // no test of its own.
        state = given != nullptr ? utf8FromBstr(given) : std::string();
        SysFreeString(given);
        return hr;
    }
    // The grid's element (column, row).
    static Value cell(const Value& grid, std::int32_t column, std::int32_t row)
    {
        Value out;
        const std::int32_t at[2] = {column, row};
        SafeArrayGetElement(grid.get().parray, at, &out.get());
        return out;
    }
    // Dimension 0 counts the columns and dimension 1 the rows.
    static std::uint32_t extent(const Value& grid, int dimension)
    {
        return grid.get().parray->rgsabound[dimension].cElements;
    }
    Ref<IDispatch> descriptor(IDispatch* s, const char* className)
    {
        // The Value returned by client.value dies with this statement, so the reference objectOf
        // adds is what keeps the descriptor alive.
        return objectOf(client.value(s, "getDescriptor", {className}));
    }
};

// Two bindings times two databases run every TEST_P here four times.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, ClassInformationTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(ClassInformationTest, ClassesComeFromTheDictionaryWithoutAConnection)
{
    Ref<IDispatch> early = newSession();
    ASSERT_TRUE(early);
    // This list is taken before any connect, so it can serve below as the part that does not come
    // from the fixture.
    const std::vector<std::string> builtIn = texts(client.value(early.get(), "getAllClasses"));
    ASSERT_FALSE(builtIn.empty());
    EXPECT_NE(std::find(builtIn.begin(), builtIn.end(), "NFwSession"), builtIn.end());
    EXPECT_EQ(std::find(builtIn.begin(), builtIn.end(), "Customer"), builtIn.end());
    // A name the dictionary lacks, before any connect.
    EXPECT_EQ(client.call(early.get(), "getDerivedClasses", {"Nobody"}), noSession);

    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    const std::vector<std::string> all = texts(client.value(s.get(), "getAllClasses"));
    // Must hold before the std::equal below, which walks all for the length of builtIn and would
    // otherwise run past its end.
    ASSERT_GT(all.size(), builtIn.size());
    EXPECT_TRUE(std::equal(builtIn.begin(), builtIn.end(), all.begin()));
    // The fixture's classes in the order of its dictionary.
    const auto customer = std::find(all.begin(), all.end(), "Customer");
    const auto agent = std::find(all.begin(), all.end(), "Agent");
    const auto ticket = std::find(all.begin(), all.end(), "Ticket");
    // One check against end() is enough: a missing Customer or Agent would be end() too, and fail
    // the comparison with its successor below.
    ASSERT_NE(ticket, all.end());
    EXPECT_LT(customer, agent);
    EXPECT_LT(agent, ticket);

    // A view is a sub class of its main object.
    EXPECT_EQ(texts(client.value(s.get(), "getDerivedClasses", {"Customer"})), std::vector<std::string>{"CustomerView"});
    // A class without derived classes answers VT_NULL and not an empty array; texts() would hide
    // that, so the type is compared.
    EXPECT_EQ(client.value(s.get(), "getDerivedClasses", {"Truck"}).type(), VT_NULL);
    EXPECT_EQ(texts(client.value(s.get(), "getDerivedClasses", {"Prospect"})), std::vector<std::string>{"Lead"});
    EXPECT_EQ(client.value(s.get(), "getParentClass", {"Customer"}).type(), VT_NULL);
    EXPECT_EQ(client.value(s.get(), "getParentClass", {"Truck"}).text(), "Vehicle");
    // The same unknown name as before the connect now reaches the class lookup and gets the other
    // answer.
    EXPECT_EQ(client.call(s.get(), "getDerivedClasses", {"Nobody"}), badClassName);
    EXPECT_EQ(client.call(s.get(), "getParentClass", {"Nobody"}), badClassName);
}

TEST_P(ClassInformationTest, SqlGetInfoAnswersTheDriversValueByItsSize)
{
    Ref<IDispatch> unconnected = newSession();
    ASSERT_TRUE(unconnected);
    std::string state;
    Value value;
    EXPECT_EQ(sqlGetInfo(unconnected.get(), 46, state, value), noSession);

    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    constexpr std::int32_t dbmsName = 17;
    constexpr std::int32_t txnCapable = 46;
    constexpr std::int32_t txnIsolationOption = 72;
    ASSERT_EQ(sqlGetInfo(s.get(), txnCapable, state, value), S_OK);
    // The VARIANT's type follows the size of the driver's value: two bytes give VT_I2, four give
    // VT_I4 and a text a BSTR.
    EXPECT_EQ(value.type(), VT_I2);
    EXPECT_EQ(value.number(), 2);
    ASSERT_EQ(sqlGetInfo(s.get(), txnIsolationOption, state, value), S_OK);
    EXPECT_EQ(value.type(), VT_I4);
    ASSERT_EQ(sqlGetInfo(s.get(), dbmsName, state, value), S_OK);
    EXPECT_EQ(value.text(), sqlite() ? "SQLite" : "PostgreSQL");
    // An information type no driver knows.
    ASSERT_EQ(sqlGetInfo(s.get(), 31999, state, value), S_OK);
    // The call itself succeeds; that the driver refused shows only in the empty value and the
    // five-character SQLSTATE.
    EXPECT_EQ(value.type(), VT_EMPTY);
    EXPECT_EQ(state.size(), 5u) << state;
}

TEST_P(ClassInformationTest, InfoArrayHoldsAColumnPerSelectedAttributeAndARowPerObject)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Value grid;
    ASSERT_EQ(client.call(s.get(), "getInfoArray",
                          {"Ticket", "SELECT ticketno, subject, ticketno WHERE ticketno <= 10",
                           Value::missing()},
                          &grid),
              S_OK)
        << server.trace();
    ASSERT_EQ(grid.type(), VT_ARRAY | VT_VARIANT);
    // The repeated ticketno gets a column of its own, so three selected names give three columns
    // although only two attributes differ.
    EXPECT_EQ(extent(grid, 0), 3u);
    EXPECT_EQ(extent(grid, 1), 10u);
    std::vector<std::string> subjects;
    for (std::int32_t row = 0; row < 10; ++row) subjects.push_back(cell(grid, 1, row).text());
    // The query has no ORDER BY, so the rows are sorted here first. "ticket 1" then comes before
    // "ticket 10", as its prefix.
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects.front(), "ticket 1");

    EXPECT_EQ(client.call(s.get(), "getInfoArray", {"Ticket", "WHERE ticketno = 1", Value::missing()}),
              queryNotUnderstood);
    EXPECT_EQ(client.call(s.get(), "getInfoArray", {"Ticket", "SELECT subject FROM Ticket", "x"}), badObject);
    // The status argument is the position of the refused argument counted from 1: "x" stands
    // third, where a flag or nothing is expected.
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10088", {"3"}}));
    EXPECT_EQ(client.call(s.get(), "getInfoArray", {"Nobody", "SELECT a FROM Nobody", Value::missing()}),
              badClassName);
}

TEST_P(ClassInformationTest, InfoArrayFromThePoolShowsUnconfirmedChanges)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> customer = stored(s.get(), "Customer", "custno", "C1");
    ASSERT_TRUE(customer);
    ASSERT_EQ(client.call(customer.get(), "setMaster"), S_OK);
    // The change is not confirmed, so only the pool holds "Changed" while the database still has
    // "Baker".
    ASSERT_EQ(client.call(customer.get(), "setAttribute", {"name", "Changed"}), S_OK) << server.trace();
    const auto nameOfC1 = [&](const Value& checkPool) {
        Value grid;
        EXPECT_EQ(client.call(s.get(), "getInfoArray",
                              {"Customer", "SELECT custno, name WHERE custno = 'C1'", checkPool}, &grid),
                  S_OK)
            << server.trace();
        // Anything but a single row gives "?", which matches neither expected name, and cell() is
        // not asked for an element that may not exist.
        if (grid.type() != (VT_ARRAY | VT_VARIANT) || extent(grid, 1) != 1) return std::string("?");
        return cell(grid, 1, 0).text();
    };
    // Value has no constructor for a flag, and a C++ bool would pick the one for numbers and
    // arrive as VT_I4, so the VARIANT is filled by hand.
    VARIANT yes;
    VariantInit(&yes);
    yes.vt = VT_BOOL;
    yes.boolVal = VARIANT_TRUE;
    Value pooled;
    VariantCopy(&pooled.get(), &yes);
    EXPECT_EQ(nameOfC1(pooled), "Changed");
    // From here on this local hides the stored() helper used above to fetch the customer.
    Value stored;
    stored.get().vt = VT_BOOL;
    stored.get().boolVal = VARIANT_FALSE;
    EXPECT_EQ(nameOfC1(stored), "Baker");
}

TEST_P(ClassInformationTest, InfoDescriptorCopiesTheKeyAsThePoolFlagSays)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> orders = descriptor(s.get(), "Order");
    ASSERT_TRUE(orders);
    Ref<IDispatch> plain = objectOf(client.value(orders.get(), "getInfoDescriptor", {"", "note = 'first'", Value::missing()}));
    ASSERT_TRUE(plain);
    // With the flag left out the key is not copied: no key attributes, and orderno is not
    // persistent in the new descriptor.
    EXPECT_EQ(client.value(plain.get(), "getNrOfKeyAttributes").number(), 0);
    EXPECT_EQ(client.value(plain.get(), "isAttributePersistent", {"orderno"}).number(), 0);
    const std::string name = client.value(plain.get(), "getClassName").text();
    // The expected name is the class, a byte 1, a dash and at least one more character: 5 + 1 + 1
    // + 1 makes 8, hence more than 7.
    ASSERT_GT(name.size(), 7u);
    EXPECT_EQ(name.substr(0, 6), "Order\x01");
    EXPECT_EQ(name[6], '-');

    Value yes;
    yes.get().vt = VT_BOOL;
    yes.get().boolVal = VARIANT_TRUE;
    Ref<IDispatch> keyed = objectOf(client.value(orders.get(), "getInfoDescriptor", {"", "", yes}));
    ASSERT_TRUE(keyed);
    EXPECT_EQ(client.value(keyed.get(), "getNrOfKeyAttributes").number(), 1);
    // VARIANT_TRUE reads as -1 through number(), so the flag is compared with 0 and not with 1.
    EXPECT_NE(client.value(keyed.get(), "isAttributePersistent", {"orderno"}).number(), 0);

    EXPECT_EQ(client.call(orders.get(), "getInfoDescriptor", {"", "", "x"}), badObject);
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10088", {"3"}}));
}

TEST_P(ClassInformationTest, InfoDescriptorKeepsReferencesWithTheirFromAttributes)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> agents = descriptor(s.get(), "Agent");
    ASSERT_TRUE(agents);
    // Agent's accounts start from code and region, which are no keys.
    Ref<IDispatch> kept = objectOf(client.value(
        agents.get(), "getInfoDescriptor", {"AgentAccounts", "", Value::missing(), Value::array({"accounts"})}));
    ASSERT_TRUE(kept);
    EXPECT_EQ(client.value(kept.get(), "getNrOfReferences").number(), 1);
    // Two of the three attributes are code and region, brought in by the reference.
    EXPECT_EQ(client.value(kept.get(), "getNrOfAttributes").number(), 3);
    for (const char* from : {"code", "region"})
        EXPECT_EQ(client.call(kept.get(), "getAttributeLength", {from}), S_OK) << from;
    EXPECT_EQ(client.value(kept.get(), "getClassName").text(), "AgentAccounts");
    // A named descriptor is found by its name.
    Ref<IDispatch> found = descriptor(s.get(), "AgentAccounts");
    ASSERT_TRUE(found);
    EXPECT_EQ(client.value(found.get(), "getNrOfReferences").number(), 1);

    // A FROM attribute already there is not added twice.
    Ref<IDispatch> customers = descriptor(s.get(), "Customer");
    Ref<IDispatch> twice = objectOf(client.value(customers.get(), "getInfoDescriptor",
                                                 {"", "", Value::missing(), Value::array({"orders", "agent"})}));
    ASSERT_TRUE(twice);
    EXPECT_EQ(client.value(twice.get(), "getNrOfReferences").number(), 2);
    EXPECT_EQ(client.value(twice.get(), "getNrOfAttributes").number(), 2);
}

TEST_P(ClassInformationTest, InfoDescriptorRefusesBadReferencesAndLeavesNoNameBehind)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> agents = descriptor(s.get(), "Agent");
    ASSERT_TRUE(agents);
    EXPECT_EQ(client.call(agents.get(), "getInfoDescriptor", {"", "", Value::missing(), Value::array({7})}),
              badObject);
    // For a bad element the status names its index in the array, from 0; for an argument that is
    // no array, below, it names the argument's position, 4.
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10088", {"0"}}));
    EXPECT_EQ(client.call(agents.get(), "getInfoDescriptor", {"", "", Value::missing(), Value("accounts")}),
              badObject);
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10088", {"4"}}));

    EXPECT_EQ(client.call(agents.get(), "getInfoDescriptor",
                          {"Broken", "", Value::missing(), Value::array({"nowhere"})}),
              improperRefName);
    // A refused call must not register its name, or a later lookup would find a half-made
    // descriptor.
    EXPECT_EQ(client.call(s.get(), "getDescriptor", {"Broken"}), badClassName);

    // A restriction the parser refuses still gives a descriptor.
    Value made;
    ASSERT_EQ(client.call(agents.get(), "getInfoDescriptor", {"", "name = = 'x'", Value::missing()}, &made), S_OK);
    EXPECT_NE(made.object(), nullptr);
    std::vector<std::string> ids;
    // The parser's message is searched in the whole list, so it need not be the first status.
    for (const ErrorStatus& status : statuses(s.get())) ids.push_back(status.id);
    EXPECT_NE(std::find(ids.begin(), ids.end(), "FW:10136"), ids.end());
}

}  // namespace
}  // namespace clienttest
