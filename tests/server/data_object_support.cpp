/*
 * Calls a data object's members by name, either through its C++ interface or through automation's
 * late binding, so that one test body can check both ways. DataObject::call picks the route: a
 * table of early-bound calls, or late() with a dispatch call. Both routes fill the same VARIANTs
 * and answer with the member's own HRESULT. DataObjectTest prepares the database and a connected
 * session in a fixed order, and its getObject wraps each new object with the binding of the
 * running test.
 */
#include "server/data_object_support.h"

#include <stdexcept>

#include "automation/bstr.h"
#include "automation/loader.h"
#include "automation/safearray.h"
#include "objects/framework_script.h"

namespace dataobjecttest {

namespace {

using Early = std::function<HRESULT(IVxDataObject&, std::vector<VARIANT>&, VARIANT*, VARIANT*)>;

// The text stays owned by the VARIANT. An argument of another type is passed on as a null BSTR.
BSTR bstrOf(const VARIANT& v) { return v.vt == VT_BSTR ? v.bstrVal : nullptr; }

// Writes the result only when the call succeeded and the caller asked for one, and hands hr back
// unchanged so that a table entry can return it directly.
HRESULT giveBool(HRESULT hr, VARIANT_BOOL value, VARIANT* result)
{
    if (SUCCEEDED(hr) && result != nullptr) {
        result->vt = VT_BOOL;
        result->boolVal = value;
    }
    return hr;
}

HRESULT giveLong(HRESULT hr, std::int32_t value, VARIANT* result)
{
    if (SUCCEEDED(hr) && result != nullptr) {
        result->vt = VT_I4;
        result->lVal = value;
    }
    return hr;
}

// Takes ownership of value: it moves into result, or is freed here when the call failed or no
// result is wanted. SysFreeString accepts null, so a member that set nothing is fine.
HRESULT giveText(HRESULT hr, BSTR value, VARIANT* result)
{
    if (SUCCEEDED(hr) && result != nullptr) {
        result->vt = VT_BSTR;
        result->bstrVal = value;
    } else {
        SysFreeString(value);
    }
    return hr;
}

// A boolean member of one text argument.
template <HRESULT (IVxDataObject::*member)(BSTR, VARIANT_BOOL*)>
HRESULT boolOfName(IVxDataObject& o, std::vector<VARIANT>& a, VARIANT* r, VARIANT*)
{
    VARIANT_BOOL value = 0;
    const HRESULT hr = (o.*member)(bstrOf(a[0]), &value);
             return giveBool(hr, value, r);
}

// The member writes straight into the caller's VARIANT, so r is passed through as it came, even
// when it is null.
template <HRESULT (IVxDataObject::*member)(BSTR, VARIANT*)>
HRESULT variantOfName(IVxDataObject& o, std::vector<VARIANT>& a, VARIANT* r, VARIANT*)
{
    return (o.*member)(bstrOf(a[0]), r);
}

// Built once, on first use. Entries index their arguments without checking the count, so a test
// must pass as many as the member takes: two for setAttribute, three for evalProperty.
const std::map<std::string, Early>& earlyMembers()
{
    static const std::map<std::string, Early> members{
        {"ObjectType",
         [](IVxDataObject& o, auto&, VARIANT* r, VARIANT*) {
             BSTR value = nullptr;
             const HRESULT hr = o.get_ObjectType(&value);
             return giveText(hr, value, r);
         }},
        {"extRefCount",
         [](IVxDataObject& o, auto&, VARIANT* r, VARIANT*) {
             std::int32_t value = 0;
             const HRESULT hr = o.get_extRefCount(&value);
             return giveLong(hr, value, r);
         }},
        {"insert", [](IVxDataObject& o, auto&, VARIANT*, VARIANT*) { return o.insert(); }},
        {"getAttribute", variantOfName<&IVxDataObject::getAttribute>},
        {"getAttributeByString",
         [](IVxDataObject& o, auto& a, VARIANT* r, VARIANT*) {
             BSTR value = nullptr;
             const HRESULT hr = o.getAttributeByString(bstrOf(a[0]), &value);
             return giveText(hr, value, r);
         }},
        {"setAttribute",
         [](IVxDataObject& o, auto& a, VARIANT* r, VARIANT*) {
             VARIANT_BOOL value = 0;
             const HRESULT hr = o.setAttribute(bstrOf(a[0]), a[1], &value);
             return giveBool(hr, value, r);
         }},
        {"willAttributeChange",
         [](IVxDataObject& o, auto& a, VARIANT* r, VARIANT* extra) {
             VARIANT_BOOL representation = 0;
             VARIANT_BOOL value = 0;
             const HRESULT hr = o.willAttributeChange(bstrOf(a[0]), a[1], &representation, &value);
             // This member has two out values: the representation flag goes to extra and the
             // answer to r. The first return value can be dropped because the next line returns
             // the same hr.
             giveBool(hr, representation, extra);
             return giveBool(hr, value, r);
         }},
        {"getNormalizedValue",
         [](IVxDataObject& o, auto& a, VARIANT* r, VARIANT*) { return o.getNormalizedValue(a[0], a[1], r); }},
        {"isAttributeNull", boolOfName<&IVxDataObject::isAttributeNull>},
        {"getAttributePrevious", variantOfName<&IVxDataObject::getAttributePrevious>},
        {"isAttributePreviousNull", boolOfName<&IVxDataObject::isAttributePreviousNull>},
        {"getAttributeBeforeImage", variantOfName<&IVxDataObject::getAttributeBeforeImage>},
        {"isAttributeBeforeImageNull", boolOfName<&IVxDataObject::isAttributeBeforeImageNull>},
        {"evalProperty",
         [](IVxDataObject& o, auto& a, VARIANT* r, VARIANT*) {
             return o.evalProperty(bstrOf(a[0]), bstrOf(a[1]), bstrOf(a[2]), r);
         }},
    };
    return members;
}

}  // namespace

// The vector is a shallow copy, so its texts are the very BSTRs the caller passed in. They are
// freed before returning, and the caller must not use or free them afterwards. Arguments of other
// types are left alone.
HRESULT DataObject::call(const std::string& name, std::vector<VARIANT> arguments, VARIANT* result, VARIANT* extra)
{
    HRESULT hr = S_OK;
    if (binding_ == Binding::early) {
        const auto found = earlyMembers().find(name);
        // Throwing keeps a name missing from the table apart from an HRESULT answered by the
        // object.
        if (found == earlyMembers().end()) throw std::logic_error("no early-bound member " + name);
        hr = found->second(*object_, arguments, result, extra);
    } else {
        // An out parameter travels by reference after the arguments.
        VARIANT_BOOL representation = 0;
        if (extra != nullptr) {
            VARIANT out;
            VariantInit(&out);
            // The server writes through this pointer into the local flag, which therefore has to
            // outlive the call. giveBool then copies it to extra, on success only.
            out.vt = VT_BYREF | VT_BOOL;
            out.pboolVal = &representation;
            arguments.push_back(out);
        }
        // These two are read as properties and everything else is invoked as a method. A further
        // property added to the table needs its name here as well.
        const bool property = name == "ObjectType" || name == "extRefCount";
        hr = late(name, property ? DISPATCH_PROPERTYGET : DISPATCH_METHOD, arguments, result);
        if (extra != nullptr) {
            arguments.pop_back();
            giveBool(hr, representation, extra);
        }
    }
    // The arguments were the caller's to free; texts are freed here.
    for (VARIANT& v : arguments)
        if (v.vt == VT_BSTR) VariantClear(&v);
    return hr;
}

// A late-bound failure may arrive as DISP_E_EXCEPTION with the real code in scode. Unwrapping it
// lets tests expect the same HRESULT under both bindings.
HRESULT DataObject::late(const std::string& name, std::uint16_t flags, std::vector<VARIANT>& arguments,
                         VARIANT* result)
{
    // Zeroed so that the three strings are null, and freeing them harmless, when no exception is
    // filled in.
    EXCEPINFO exception{};
    const HRESULT hr = qyx::automation::callByName(object_, name, flags, arguments, result, &exception);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr == DISP_E_EXCEPTION ? exception.scode : hr;
}

void DataObjectTest::SetUp()
{
    database.emplace(std::get<1>(GetParam()));
    // GTEST_SKIP returns from SetUp here, so session is still empty when TearDown runs.
    if (!database->available()) GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test";
    database->runScript(onSqlite() ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql");
    database->runScript(onSqlite() ? "sql/order_entry_sqlite.sql" : "sql/order_entry_postgresql.sql");
    ASSERT_TRUE(server.registered());
    HRESULT hr = S_OK;
    IVxSession* made = server.create(&hr);
    ASSERT_EQ(hr, S_OK);
    session = std::make_unique<Session>(made, binding());
    // The connection string and company are put before connect, the dictionary and languages after
    // it.
    ASSERT_EQ(session->put("DatabaseConnectionString", database->getConnectString()), S_OK);
    ASSERT_EQ(session->put("CompanyId", "000"), S_OK);
    ASSERT_EQ(session->connect(), S_OK);
    ASSERT_EQ(session->put("addDictionary", orderEntryDictionary()), S_OK);
    Value seed;
    seed.v = text(frameworkSeedLanguage);
    ASSERT_EQ(putLanguages(seed.v), S_OK);
    ASSERT_EQ(sessionObject()->startBwSession(7, 1), S_OK);
}

// Runs before the fixture's members are destroyed, so the session is let go while the database
// still exists.
void DataObjectTest::TearDown() { session.reset(); }

// Gives null when no object was made, with the answer in hr if the caller passed one. The
// reference obtained is handed to the DataObject.
std::unique_ptr<DataObject> DataObjectTest::getObject(const std::string& className, HRESULT* hr)
{
    IVxDataObject* made = nullptr;
    HRESULT answer = S_OK;
    if (binding() == Binding::early) {
        BSTR name = bstrFromUtf8(className);
        answer = sessionObject()->getObject(name, &made);
        SysFreeString(name);
    } else {
        Value result;
        Arguments arguments{text(className)};
        answer = session->callByName("getObject", DISPATCH_METHOD, arguments.values(), &result.v);
        if (SUCCEEDED(answer) && result.v.vt == VT_DISPATCH && result.v.pdispVal != nullptr) {
            void* asked = nullptr;
            // The late-bound result is a plain IDispatch, so the data object interface is asked
            // for. That query adds a reference of its own, separate from the one in result.
            if (SUCCEEDED(result.v.pdispVal->QueryInterface(qyx::server::IID_IVxDataObject, &asked)))
                made = static_cast<IVxDataObject*>(asked);
        }
    }
    if (hr != nullptr) *hr = answer;
    return made != nullptr ? std::make_unique<DataObject>(made, binding()) : nullptr;
}

HRESULT DataObjectTest::putLanguages(const VARIANT& value)
{
    if (binding() == Binding::early) return sessionObject()->put_languageArray(value);
    return session->callByName("languageArray", DISPATCH_PROPERTYPUT, {&value, 1}, nullptr);
}

DataObjectTest::Error DataObjectTest::lastError() { return firstErrorOfNewestCall(sessionObject()); }

// Joins both parameters with an underscore, so each combination of binding and database gets its
// own test name.
std::string testName(const testing::TestParamInfo<std::tuple<Binding, TestDatabase::Kind>>& info)
{
    return std::string(bindingName(std::get<0>(info.param))) + "_" + odbctest::kindName(std::get<1>(info.param));
}

}  // namespace dataobjecttest
