// The fixture of the container object's client tests: the order-entry
// tables with five customers, a session made by ProgID with the seed
// language and business-layer session 7, and what the tests ask of
// containers, selections, order-bys and data objects, late-bound or
// early-bound.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "automation/loader.h"
#include "automation/safearray.h"
#include "objects/framework_script.h"
#include "platform/datetime.h"
#include "server/connected_client.h"
#include "server/query_object_client.h"

namespace clienttest {

using querytest::boolean;
using querytest::createByProgId;
using querytest::lastFailure;

constexpr HRESULT improperIndex = answerOf(10051);
constexpr HRESULT badObject = answerOf(10088);
constexpr HRESULT differentSessions = answerOf(10133);
constexpr HRESULT queryNotUnderstood = answerOf(10136);

inline Value byRefLong(std::int32_t* target)
{
    Value value;
    value.get().vt = VT_BYREF | VT_I4;
    value.get().plVal = target;
    return value;
}

inline Value real(double number)
{
    Value value;
    value.get().vt = VT_R8;
    value.get().dblVal = number;
    return value;
}

// A reference to the value, as VT_BYREF|VT_VARIANT.
inline Value byRefVariant(Value& target)
{
    Value value;
    value.get().vt = VT_BYREF | VT_VARIANT;
    value.get().pvarVal = &target.get();
    return value;
}

inline Value nothing() { return Value(static_cast<IDispatch*>(nullptr)); }

// A value as the checks compare it: "Empty", "Null", "I4 3", "R8 3.75",
// "Text a", "Bool -1", "Date 2024-03-01", "Decimal 1.50" (a VxBcd's text,
// read by name), "Array" or "Type <vt>".
inline std::string shown(const VARIANT& v)
{
    switch (v.vt) {
    case VT_EMPTY: return "Empty";
    case VT_NULL: return "Null";
    case VT_I4: return "I4 " + std::to_string(v.lVal);
    case VT_R8: {
        char text[40];
        std::snprintf(text, sizeof text, "R8 %g", v.dblVal);
        return text;
    }
    case VT_BSTR: return "Text " + utf8FromBstr(v.bstrVal);
    case VT_BOOL: return "Bool " + std::to_string(v.boolVal);
    case VT_DATE: return "Date " + qyx::platform::DateTime(v.date).Format("%Y-%m-%d");
    case VT_DISPATCH: {
        Value text;
        if (v.pdispVal == nullptr ||
            FAILED(qyx::automation::callByName(v.pdispVal, "toString", DISPATCH_METHOD, {}, &text.get())))
            return "Object";
        return "Decimal " + text.text();
    }
    default: return (v.vt & VT_ARRAY) != 0 ? "Array" : "Type " + std::to_string(v.vt);
    }
}
inline std::string shown(const Value& value) { return shown(value.get()); }

// The bounds of an array result, dimension by dimension ("0..3"); empty
// for a value that is no array.
inline std::vector<std::string> boundsOf(const Value& value)
{
    std::vector<std::string> bounds;
    if ((value.type() & VT_ARRAY) == 0 || value.get().parray == nullptr) return bounds;
    SAFEARRAY* array = value.get().parray;
    for (std::uint32_t d = 1; d <= SafeArrayGetDim(array); ++d) {
        std::int32_t lower = 0;
        std::int32_t upper = 0;
        SafeArrayGetLBound(array, d, &lower);
        SafeArrayGetUBound(array, d, &upper);
        bounds.push_back(std::to_string(lower) + ".." + std::to_string(upper));
    }
    return bounds;
}

// The elements of an array of VARIANTs in storage order (the first
// dimension fastest), each as shown.
inline std::vector<std::string> elementsOf(const Value& value)
{
    std::vector<std::string> elements;
    if (value.type() != (VT_ARRAY | VT_VARIANT) || value.get().parray == nullptr) return elements;
    SAFEARRAY* array = value.get().parray;
    std::size_t count = 1;
    for (std::uint32_t d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
    const auto* data = static_cast<const VARIANT*>(array->pvData);
    for (std::size_t k = 0; k < count; ++k) elements.push_back(shown(data[k]));
    return elements;
}

// The reference count of an object, read by a pair of AddRef and Release.
inline ULONG countOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// A member called by DISPID; a failure's DISP_E_EXCEPTION is replaced by
// the code of its exception information.
inline HRESULT byDispid(IDispatch* object, DISPID id, std::initializer_list<Value> arguments, Value* result)
{
    std::vector<VARIANT> args;
    for (auto it = arguments.end(); it != arguments.begin();) args.push_back((--it)->get());
    DISPPARAMS params{args.data(), nullptr, static_cast<std::uint32_t>(args.size()), 0};
    EXCEPINFO exception{};
    VariantClear(&result->get());
    const HRESULT hr = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                                      &result->get(), &exception, nullptr);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr == DISP_E_EXCEPTION ? exception.scode : hr;
}

class ContainerClientTest : public ConnectedClientTest {
protected:
    ContainerClientTest() : ConnectedClientTest("order_entry") {}

    void SetUp() override
    {
        ConnectedClientTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        database->exec(
            "INSERT INTO customer (custno, name, city) VALUES ('C1', 'Smith', 'Bonn'), ('C2', 'Stone', 'Ulm'), "
            "('C3', 'Miller', 'Bonn'), ('C4', 'Sands', 'Ulm'), ('C5', 'Young', 'Kiel')");
        session = connectedSession();
        ASSERT_TRUE(session);
        prepare(session.get());
    }

    // The languages and the business-layer session of the checks.
    void prepare(IDispatch* target)
    {
        ASSERT_EQ(client.put(target, "languageArray", Value(frameworkSeedLanguage)), S_OK);
        ASSERT_EQ(client.call(target, "startBwSession", {7, 1}), S_OK);
    }

    Ref<IDispatch> container(const char* className = "Customer", IDispatch* on = nullptr)
    {
        Value made;
        EXPECT_EQ(client.call(on != nullptr ? on : session.get(), "getContainer", {className}, &made), S_OK);
        return objectOf(made);
    }
    // A selection of the restrictions (attribute, operator, value).
    Ref<IDispatch> selection(std::initializer_list<std::tuple<const char*, const char*, Value>> restrictions = {})
    {
        Ref<IDispatch> made = createByProgId("VxSelection");
        for (const auto& [name, oper, value] : restrictions)
            EXPECT_EQ(client.call(made.get(), "addRestriction", {name, oper, value}), S_OK) << name;
        return made;
    }
    // An order-by of one attribute, or the key ascending without one.
    Ref<IDispatch> orderBy(const char* attribute = nullptr, bool ascending = true)
    {
        Ref<IDispatch> made = createByProgId("VxOrderBy");
        if (attribute != nullptr) {
            EXPECT_EQ(client.put(made.get(), "OrderByType", Value(3)), S_OK);
            EXPECT_EQ(client.call(made.get(), "addOrderingAttribute",
                                  {attribute, boolean(ascending ? VARIANT_TRUE : VARIANT_FALSE), Value::missing()}),
                      S_OK);
        }
        return made;
    }
    // A container of the class filled with the selection and order-by.
    Ref<IDispatch> filled(IDispatch* sel, IDispatch* order, const char* className = "Customer")
    {
        Ref<IDispatch> made = container(className);
        EXPECT_EQ(client.call(made.get(), "fill", {Value(sel), Value(order)}), S_OK) << server.trace();
        return made;
    }
    // Every customer by number.
    Ref<IDispatch> byNumber()
    {
        Ref<IDispatch> sel = selection();
        Ref<IDispatch> order = orderBy("custno");
        return filled(sel.get(), order.get());
    }

    std::string attribute(IDispatch* object, const char* name = "custno")
    {
        if (object == nullptr) return "Nothing";
        Value value = client.value(object, "getAttribute", {name});
        return value.type() == VT_I4 ? std::to_string(value.number()) : value.text();
    }
    // The customer number of the data object a member answers.
    std::string numberOf(IDispatch* target, const std::string& member, std::initializer_list<Value> arguments = {})
    {
        Value result;
        const HRESULT hr = client.call(target, member, arguments, &result);
        EXPECT_EQ(hr, S_OK) << member;
        return attribute(result.object());
    }
    // Item, by DISPID 0 late-bound.
    HRESULT item(IDispatch* target, const Value& index, Value& result)
    {
        if (client.binding() == Binding::late) return byDispid(target, 0, {index}, &result);
        return client.call(target, "Item", {index}, &result);
    }
    // A new enumerator of the container, by DISPID -4 late-bound.
    Ref<IEnumVARIANT> enumerator(IDispatch* target)
    {
        Value made;
        const HRESULT hr = client.binding() == Binding::late ? byDispid(target, -4, {}, &made)
                                                              : client.call(target, "_NewEnum", {}, &made);
        EXPECT_EQ(hr, S_OK);
        IUnknown* unknown = made.type() == VT_UNKNOWN ? made.get().punkVal : nullptr;
        return interfaceOf<IEnumVARIANT>(unknown);
    }
    // For Each over the container: the numbers of the objects delivered.
    std::vector<std::string> forEach(IDispatch* target, const char* name = "custno")
    {
        std::vector<std::string> out;
        Ref<IEnumVARIANT> walk = enumerator(target);
        if (!walk) return out;
        for (int guard = 0; guard < 100; ++guard) {
            Value element;
            ULONG fetched = 0;
            if (walk->Next(1, &element.get(), &fetched) != S_OK) break;
            out.push_back(attribute(element.object(), name));
        }
        return out;
    }
    // The numbers a plain SELECT reads.
    std::vector<std::string> plain(const std::string& where, const char* column = "custno",
                                   const char* table = "customer")
    {
        return database->queryColumn(std::string("SELECT ") + column + " FROM " + table + where);
    }
    // A new customer made by the session, not stored.
    Ref<IDispatch> newCustomer(const char* number, const char* name, IDispatch* on = nullptr)
    {
        Value made;
        EXPECT_EQ(client.call(on != nullptr ? on : session.get(), "getObject", {"Customer"}, &made), S_OK);
        Ref<IDispatch> customer = objectOf(made);
        EXPECT_EQ(client.call(customer.get(), "setAttribute", {"custno", number}), S_OK);
        EXPECT_EQ(client.call(customer.get(), "setAttribute", {"name", name}), S_OK);
        return customer;
    }
    std::int32_t number(IDispatch* target, const std::string& member, std::initializer_list<Value> arguments = {})
    {
        return client.value(target, member, arguments).number();
    }
    std::int32_t scratchCount()
    {
        Value list;
        EXPECT_EQ(client.call(session.get(), "getScratchList", {}, &list), S_OK);
        Value count;
        EXPECT_EQ(sessiontest::lateCall(list.object(), "Count", DISPATCH_PROPERTYGET, {}, &count.get()), S_OK);
        return count.number();
    }
    // The ErrorId and the parameters of the status getErrorObject(1) hands
    // out.
    std::vector<std::string> failure()
    {
        const querytest::Reported reported = lastFailure(session.get());
        return withId(reported.errorId, reported.parameters);
    }
    static std::vector<std::string> withId(const std::string& id, std::vector<std::string> parameters)
    {
        parameters.insert(parameters.begin(), id);
        return parameters;
    }
    // Takes every status off the session's queue; how many there were.
    static int drainStatuses(IDispatch* target)
    {
        int taken = 0;
        for (IDispatch* error = querytest::takeErrorObject(target, 0); error != nullptr;
             error = querytest::takeErrorObject(target, 0)) {
            error->Release();
            ++taken;
        }
        return taken;
    }

    Ref<IDispatch> session;
};

}  // namespace clienttest
