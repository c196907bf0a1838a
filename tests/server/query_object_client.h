// A client of the selection and order-by objects: any member called by name
// with its in-arguments, answering its HRESULT, its out-parameters and its
// result, either late-bound through IDispatch (out-parameters as
// VT_BYREF|VT_VARIANT) or early-bound through the member's vtable entry.
// Both bindings answer the VARTYPEs of the type library (short VT_I2, long
// and enumerations VT_I4, texts VT_BSTR, objects VT_DISPATCH), so that one
// table of cases serves both. Also: the statuses of the last failing call
// as a session's getErrorObject(1) hands them out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/bstr.h"
#include "automation/loader.h"
#include "automation/variant.h"
#include "server/client_support.h"
#include "server/interfaces.h"

namespace querytest {

using clienttest::Ref;
using clienttest::Value;
using namespace qyx::server;
using sessiontest::Binding;

inline Value boolean(VARIANT_BOOL b)
{
    Value v;
    v.get().vt = VT_BOOL;
    v.get().boolVal = b;
    return v;
}
inline Value i2(std::int16_t n)
{
    Value v;
    v.get().vt = VT_I2;
    v.get().iVal = n;
    return v;
}
// The object as VT_UNKNOWN, with a reference of the value's own.
inline Value unknown(IUnknown* object)
{
    Value v;
    object->AddRef();
    v.get().vt = VT_UNKNOWN;
    v.get().punkVal = object;
    return v;
}
// A VARIANT holding a VARIANT by reference (the referenced one must outlive
// the value).
inline Value byReference(VARIANT* referenced)
{
    Value v;
    v.get().vt = VT_BYREF | VT_VARIANT;
    v.get().pvarVal = referenced;
    return v;
}

// How a value reads in a failure message: its type and content.
inline std::string shown(const Value& value)
{
    const VARIANT& v = value.get();
    switch (v.vt) {
    case VT_EMPTY: return "(empty)";
    case VT_BSTR: return "BSTR \"" + utf8FromBstr(v.bstrVal) + "\"";
    case VT_I2: return "I2 " + std::to_string(v.iVal);
    case VT_I4: return "I4 " + std::to_string(v.lVal);
    case VT_BOOL: return "BOOL " + std::to_string(v.boolVal);
    case VT_DISPATCH: return v.pdispVal != nullptr ? "object" : "Nothing";
    default: return "type " + std::to_string(v.vt);
    }
}

struct Answer {
    HRESULT hr = E_FAIL;
    std::vector<Value> out;  // the out-parameters in order
    Value result;            // the [out, retval] parameter
};

class QueryClient {
public:
    explicit QueryClient(Binding binding) : binding_(binding) {}

    Binding binding() const { return binding_; }

    // A method or property get with its in-arguments; `outs` out-parameters
    // follow them.
    Answer call(IDispatch* object, const std::string& member, const std::vector<Value>& in = {},
                std::size_t outs = 0) const
    {
        Answer answer;
        answer.out.resize(outs);
        if (binding_ == Binding::early) {
            answer.hr = early(object, member, in, answer);
            return answer;
        }
        std::vector<VARIANT> args;
        for (const Value& v : in) args.push_back(v.get());
        for (Value& o : answer.out) {
            VARIANT holder;
            holder.vt = VT_BYREF | VT_VARIANT;
            holder.pvarVal = &o.get();
            args.push_back(holder);
        }
        answer.hr = sessiontest::lateCall(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args,
                                          &answer.result.get());
        return answer;
    }
    HRESULT put(IDispatch* object, const std::string& property, const Value& value) const
    {
        if (binding_ == Binding::early) {
            Answer ignored;
            return early(object, "put:" + property, {value}, ignored);
        }
        std::vector<VARIANT> args{value.get()};
        return sessiontest::lateCall(object, property, DISPATCH_PROPERTYPUT, args, nullptr);
    }

private:
    using Early = std::function<HRESULT(IDispatch*, const std::vector<Value>&, Answer&)>;

    static BSTR text(const Value& v) { return v.type() == VT_BSTR ? v.get().bstrVal : nullptr; }
    static std::int32_t number(const Value& v)
    {
        switch (v.type()) {
        case VT_I2: return v.get().iVal;
        case VT_I4: return v.get().lVal;
        case VT_BOOL: return v.get().boolVal;
        default: ADD_FAILURE() << "no number: " << shown(v); return 0;
        }
    }
    static std::int16_t index(const Value& v) { return static_cast<std::int16_t>(number(v)); }
    static VARIANT_BOOL flag(const Value& v) { return static_cast<VARIANT_BOOL>(number(v)); }

    static void giveText(Value& to, BSTR made)
    {
        VariantClear(&to.get());
        to.get().vt = VT_BSTR;
        to.get().bstrVal = made;
    }
    static void giveNumber(Value& to, VARTYPE vt, std::int32_t n)
    {
        VariantClear(&to.get());
        to.get().vt = vt;
        if (vt == VT_I2) to.get().iVal = static_cast<std::int16_t>(n);
        else to.get().lVal = n;
    }
    static void giveObject(Value& to, IUnknown* made)
    {
        VariantClear(&to.get());
        to.get().vt = VT_DISPATCH;
        void* dispatch = nullptr;
        if (made != nullptr) {
            made->QueryInterface(IID_IDispatch, &dispatch);
            made->Release();
        }
        to.get().pdispVal = static_cast<IDispatch*>(dispatch);
    }

    template <class I>
    static HRESULT onInterface(IDispatch* object, const std::function<HRESULT(I*)>& body)
    {
        Ref<I> typed = clienttest::interfaceOf<I>(object);
        if (!typed) return E_NOINTERFACE;
        return body(typed.get());
    }

    static HRESULT early(IDispatch* object, const std::string& member, const std::vector<Value>& a, Answer& r)
    {
        if (clienttest::interfaceOf<IVxSelection>(object)) return earlySelection(object, member, a, r);
        if (clienttest::interfaceOf<IVxOrderBy>(object)) return earlyOrderBy(object, member, a, r);
        ADD_FAILURE() << "no early binding for " << member;
        return E_NOINTERFACE;
    }

    static HRESULT earlySelection(IDispatch* object, const std::string& m, const std::vector<Value>& a, Answer& r)
    {
        return onInterface<IVxSelection>(object, [&](IVxSelection* s) -> HRESULT {
            BSTR t1 = nullptr, t2 = nullptr, t3 = nullptr;
            std::int32_t n1 = 0, n2 = 0, n3 = 0;
            std::int16_t count = 0;
            HRESULT hr = E_NOTIMPL;
            if (m == "ObjectType" || m == "likeEscape") {
                hr = m == "ObjectType" ? s->get_ObjectType(&t1) : s->get_likeEscape(&t1);
                if (SUCCEEDED(hr)) giveText(r.result, t1);
            } else if (m == "SelectionType") {
                VxSelectionType type{};
                hr = s->get_SelectionType(&type);
                if (SUCCEEDED(hr)) giveNumber(r.result, VT_I4, type);
            } else if (m == "put:SelectionType") {
                hr = s->put_SelectionType(static_cast<VxSelectionType>(number(a[0])));
            } else if (m == "put:likeEscape") {
                hr = s->put_likeEscape(text(a[0]));
            } else if (m == "getRestrictionCount") {
                hr = s->getRestrictionCount(&count);
                if (SUCCEEDED(hr)) giveNumber(r.result, VT_I2, count);
            } else if (m == "getRestriction") {
                hr = s->getRestriction(index(a[0]), &t1, &t2, &t3);
                if (SUCCEEDED(hr)) giveText(r.out[0], t1), giveText(r.out[1], t2), giveText(r.out[2], t3);
            } else if (m == "getRelation") {
                hr = s->getRelation(index(a[0]), &t1, &t2, &t3, &n1, &n2, &n3);
                if (SUCCEEDED(hr)) {
                    giveText(r.out[0], t1), giveText(r.out[1], t2), giveText(r.out[2], t3);
                    giveNumber(r.out[3], VT_I4, n1), giveNumber(r.out[4], VT_I4, n2), giveNumber(r.out[5], VT_I4, n3);
                }
            } else if (m == "addRestriction") {
                hr = s->addRestriction(text(a[0]), text(a[1]), a[2].get());
            } else if (m == "addRelation") {
                hr = s->addRelation(text(a[0]), text(a[1]), a[2].get(), flag(a[3]), number(a[4]), number(a[5]));
            } else if (m == "insertRelation") {
                hr = s->insertRelation(index(a[0]), text(a[1]), text(a[2]), text(a[3]), flag(a[4]), number(a[5]),
                                       number(a[6]));
            } else if (m == "dropRelation") {
                hr = s->dropRelation(index(a[0]));
            } else if (m == "cloneSelection") {
                IVxSelection* made = nullptr;
                hr = s->cloneSelection(&made);
                giveObject(r.result, made);
            } else {
                ADD_FAILURE() << "no early binding for VxSelection " << m;
            }
            return hr;
        });
    }

    static HRESULT earlyOrderBy(IDispatch* object, const std::string& m, const std::vector<Value>& a, Answer& r)
    {
        return onInterface<IVxOrderBy>(object, [&](IVxOrderBy* o) -> HRESULT {
            BSTR t = nullptr;
            std::int32_t n = 0;
            std::int16_t count = 0;
            HRESULT hr = E_NOTIMPL;
            if (m == "ObjectType") {
                hr = o->get_ObjectType(&t);
                if (SUCCEEDED(hr)) giveText(r.result, t);
            } else if (m == "OrderByType") {
                VxOrderByType type{};
                hr = o->get_OrderByType(&type);
                if (SUCCEEDED(hr)) giveNumber(r.result, VT_I4, type);
            } else if (m == "put:OrderByType") {
                hr = o->put_OrderByType(static_cast<VxOrderByType>(number(a[0])));
            } else if (m == "addOrderingAttribute") {
                // The optional argument left out is VT_ERROR, as the
                // dispatch layer passes it.
                const Value replace = a.size() > 2 ? a[2] : Value::missing();
                hr = o->addOrderingAttribute(text(a[0]), flag(a[1]), replace.get());
            } else if (m == "getAttributeCount") {
                hr = o->getAttributeCount(&count);
                if (SUCCEEDED(hr)) giveNumber(r.result, VT_I2, count);
            } else if (m == "getOrderingAttribute") {
                hr = o->getOrderingAttribute(index(a[0]), &t, &n);
                if (SUCCEEDED(hr)) giveText(r.out[0], t), giveNumber(r.out[1], VT_I4, n);
            } else if (m == "dropOrderingAttribute") {
                hr = o->dropOrderingAttribute(index(a[0]));
            } else if (m == "insertOrderingAttribute") {
                hr = o->insertOrderingAttribute(index(a[0]), text(a[1]), flag(a[2]));
            } else if (m == "cloneOrderBy") {
                IVxOrderBy* made = nullptr;
                hr = o->cloneOrderBy(&made);
                giveObject(r.result, made);
            } else {
                ADD_FAILURE() << "no early binding for VxOrderBy " << m;
            }
            return hr;
        });
    }

    Binding binding_;
};

// A new object of the ProgID from the registered server, as its IDispatch.
inline Ref<IDispatch> createByProgId(const char* progId)
{
    void* made = nullptr;
    EXPECT_EQ(CoCreateInstance(progId, nullptr, IID_IDispatch, &made), S_OK) << progId;
    return Ref<IDispatch>(static_cast<IDispatch*>(made));
}

// The status getErrorObject(1) of the session hands out: its ErrorId and
// parameters; empty when there is none.
struct Reported {
    std::string errorId;
    std::vector<std::string> parameters;
};

// The error object getErrorObject of the session hands out for the error
// set (0 any, 1 the call before), with its one reference; null for none.
inline IDispatch* takeErrorObject(IDispatch* session, std::int32_t set)
{
    IDispatch* error = nullptr;
    VARIANT args[2];
    args[0].vt = VT_I4;
    args[0].lVal = set;
    args[1].vt = VT_BYREF | VT_DISPATCH;
    args[1].ppdispVal = &error;
    Value setId;
    EXPECT_EQ(sessiontest::lateCall(session, "getErrorObject", DISPATCH_METHOD, args, &setId.get()), S_OK);
    return error;
}

inline Reported lastFailure(IDispatch* session)
{
    Reported reported;
    IDispatch* error = takeErrorObject(session, 1);
    if (error == nullptr) return reported;
    Value id;
    EXPECT_EQ(sessiontest::lateCall(error, "ErrorId", DISPATCH_PROPERTYGET, {}, &id.get()), S_OK);
    reported.errorId = id.text();
    Value count;
    EXPECT_EQ(sessiontest::lateCall(error, "errorParameterCount", DISPATCH_PROPERTYGET, {}, &count.get()), S_OK);
    for (std::int32_t i = 0; i < count.number(); ++i) {
        VARIANT at;
        at.vt = VT_I4;
        at.lVal = i;
        Value parameter;
        EXPECT_EQ(sessiontest::lateCall(error, "getErrorParameter", DISPATCH_METHOD, {&at, 1}, &parameter.get()),
                  S_OK);
        reported.parameters.push_back(parameter.text());
    }
    error->Release();
    return reported;
}

// ---- Tables of calls ----

constexpr HRESULT answerOf(std::uint32_t messageId) { return static_cast<HRESULT>(0x80000000u | messageId); }

// One call of a case: on the case's object (0) or on the clone made by its
// n-th successful clone call (n); a property put when `put` is set. A
// successful call is checked against the out-parameters (or the result)
// given; a failure against the status getErrorObject(1) names, when a
// session is current.
struct Step {
    Step(std::string name, std::vector<Value> arguments, HRESULT expected = S_OK)
        : member(std::move(name)), in(std::move(arguments)), answer(expected)
    {
    }

    std::string member;
    std::vector<Value> in;
    HRESULT answer = S_OK;
    std::vector<Value> outs;  // the expected out-parameters
    std::optional<Value> result;
    Reported reported;
    bool put = false;
    std::size_t on = 0;
    std::size_t outCount = 0;
};

// A call that gives the result.
inline Step gives(std::string member, std::vector<Value> in, Value result)
{
    Step s{std::move(member), std::move(in)};
    s.result = std::move(result);
    return s;
}
// A call that gives the out-parameters.
inline Step reads(std::string member, std::vector<Value> in, std::vector<Value> outs)
{
    Step s{std::move(member), std::move(in)};
    s.outCount = outs.size();
    s.outs = std::move(outs);
    return s;
}
// A call that succeeds.
inline Step does(std::string member, std::vector<Value> in = {})
{
    return Step{std::move(member), std::move(in)};
}
inline Step puts(std::string property, Value value)
{
    Step s{std::move(property), {std::move(value)}};
    s.put = true;
    return s;
}
// A call that fails with the message and its parameters; `outCount`
// out-parameters are passed.
inline Step fails(std::string member, std::vector<Value> in, std::uint32_t messageId,
                  std::vector<std::string> parameters, std::size_t outCount = 0)
{
    Step s{std::move(member), std::move(in), answerOf(messageId)};
    s.reported = {"FW:" + std::to_string(messageId), std::move(parameters)};
    s.outCount = outCount;
    return s;
}
inline Step putFails(std::string property, Value value, std::uint32_t messageId, std::vector<std::string> parameters)
{
    Step s = fails(std::move(property), {std::move(value)}, messageId, std::move(parameters));
    s.put = true;
    return s;
}
// A call that answers the code, whatever status it leaves.
inline Step answers(std::string member, std::vector<Value> in, HRESULT answer, std::size_t outCount = 0)
{
    Step s{std::move(member), std::move(in), answer};
    s.outCount = outCount;
    return s;
}
inline Step putAnswers(std::string property, Value value, HRESULT answer)
{
    Step s{std::move(property), {std::move(value)}, answer};
    s.put = true;
    return s;
}
// The step on the clone made by the case's n-th clone call.
inline Step onClone(std::size_t n, Step s)
{
    s.on = n;
    return s;
}

struct Case {
    std::string name;
    std::vector<Step> steps;
};

inline bool sameValue(const Value& a, const Value& b)
{
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case VT_BSTR: return a.text() == b.text();
    case VT_I2:
    case VT_I4:
    case VT_BOOL: return a.number() == b.number();
    case VT_EMPTY: return true;
    default: return false;
    }
}

// Runs every case on a new object of the ProgID. With a session given, each
// failing call's status is read back through it at once.
inline void runCases(const QueryClient& client, const char* progId, const std::vector<Case>& cases,
                     IDispatch* session)
{
    for (const Case& c : cases) {
        std::vector<Ref<IDispatch>> objects;
        objects.push_back(createByProgId(progId));
        ASSERT_TRUE(objects[0]) << c.name;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(c.name + ", step " + std::to_string(i + 1) + ": " + step.member);
            ASSERT_LT(step.on, objects.size());
            IDispatch* target = objects[step.on].get();
            Answer answer;
            if (step.put) answer.hr = client.put(target, step.member, step.in.at(0));
            else answer = client.call(target, step.member, step.in, step.outCount);
            EXPECT_EQ(answer.hr, step.answer);
            if (answer.hr != step.answer) continue;
            if (FAILED(answer.hr)) {
                if (session == nullptr) continue;
                const Reported reported = lastFailure(session);
                EXPECT_EQ(reported.errorId, step.reported.errorId);
                EXPECT_EQ(reported.parameters, step.reported.parameters);
                continue;
            }
            if (step.member == "cloneSelection" || step.member == "cloneOrderBy") {
                Ref<IDispatch> clone = clienttest::objectOf(answer.result);
                EXPECT_TRUE(clone);
                EXPECT_NE(clone.get(), target);
                objects.push_back(std::move(clone));
                continue;
            }
            if (step.result) {
                EXPECT_TRUE(sameValue(answer.result, *step.result))
                    << shown(answer.result) << ", expected " << shown(*step.result);
            }
            for (std::size_t o = 0; o < step.outs.size(); ++o) {
                EXPECT_TRUE(sameValue(answer.out[o], step.outs[o]))
                    << "out " << o + 1 << ": " << shown(answer.out[o]) << ", expected " << shown(step.outs[o]);
            }
        }
    }
}

}  // namespace querytest
