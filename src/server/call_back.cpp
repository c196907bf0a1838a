/*
 * Connects the server with objects that clients supply. Notify objects are wrapped and pushed on
 * the current session core's stack, and the top one is asked through "evalProperty" when a
 * property text carries the client token. Separately, one process-wide trace sink forwards trace
 * lines to a client's "trace" member. Both kinds look up the member's DISPID once, at
 * registration, and keep a reference to the client object until their wrapper is destroyed.
 */
#include "server/call_back.h"

#include <array>

#include "automation/bstr.h"
#include "automation/loader.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/property_result.h"
#include "foundation/trace.h"
#include "odbc/trace_sink.h"
#include "server/frame.h"
#include "server/value_conversion.h"

namespace qyx::server {

namespace {

HRESULT memberId(IDispatch* object, const char* name, DISPID* id) noexcept
{
    return memberIdOf(object, name, LOCALE_USER_DEFAULT, id);
}

// A VARIANT argument owning a BSTR of the text.
struct TextArgument {
    // When this constructor throws, the destructor does not run, but then there is no string to
    // free either.
    explicit TextArgument(const std::string& text)
    {
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = bstrFromUtf8(text);
        if (value.bstrVal == nullptr) throw std::bad_alloc();
    }
    ~TextArgument() { VariantClear(&value); }
    // A copy would hold the same BSTR, and both destructors would free it.
    TextArgument(const TextArgument&) = delete;
    TextArgument& operator=(const TextArgument&) = delete;
    VARIANT value;
};

class VxDispatchSink final : public NDbTraceSink {
public:
    // Takes a reference of its own, unlike VxCallBackObject, which takes over one that its maker
    // already holds.
    VxDispatchSink(IDispatch* object, DISPID trace) noexcept : object_(object), trace_(trace) { object_->AddRef(); }
    ~VxDispatchSink() override { object_->Release(); }

    IDispatch* dispatch() const noexcept { return object_; }

    bool callTrace(const std::string& text) override
    {
        const TextArgument line(text);
        // Raised only around the client call, after the text has been converted, so that
        // sinkCallUnderWay tells lines caused by the sink itself from others.
        underWay_ = true;
        const HRESULT hr = automation::callMember(object_, trace_, DISPATCH_METHOD, {&line.value, 1}, nullptr);
        underWay_ = false;
        return SUCCEEDED(hr);
    }

    // Shared by all sinks, so it can be read without knowing which one is installed.
    static inline bool underWay_ = false;

private:
    IDispatch* object_;
    DISPID trace_;
};

// Owns the installed sink; setVxTraceSink keeps it in step with the pointer given to setTraceSink.
VxDispatchSink* installedSink = nullptr;

}  // namespace

VxCallBackObject::VxCallBackObject(IDispatch* object, DISPID evalProperty) noexcept
    : object_(object), evalProperty_(evalProperty)
{
}

// Gives back the reference taken over at construction.
VxCallBackObject::~VxCallBackObject() { object_->Release(); }

std::int32_t VxCallBackObject::evalDefault(const std::string& className, const std::string& attributeName,
                                          std::string& text, std::int32_t domainType, bool& isNull)
{
    return VxEvalDefault(object_, evalProperty_, attributeName, className, text, domainType, isNull);
}

NBaSession& pushCallBackObject(IUnknown* object)
{
    NBaSession* core = currentCore();
    if (core == nullptr) raiseError(VxMsgNoSession, "pushCallBackObject");
    void* found = nullptr;
    // Null, a refused interface and a success that delivers no pointer are treated alike.
    if (object == nullptr || FAILED(object->QueryInterface(IID_IDispatch, &found)) || found == nullptr)
        raiseError(VxMsgBadObject, "2");
    auto* dispatch = static_cast<IDispatch*>(found);
    DISPID evalProperty = DISPID_UNKNOWN;
    if (FAILED(memberId(dispatch, "evalProperty", &evalProperty))) {
        // No wrapper owns the reference yet, so it has to be released before raising.
        dispatch->Release();
        raiseError(VxMsgBadObject, "2");
    }
    // The wrapper takes over the reference obtained.
    SPtr<NBaCallBackObject> entry;
    // The constructor is noexcept, so a failed allocation leaves no wrapper to release dispatch;
    // the handler does it instead.
    try {
        entry = new VxCallBackObject(dispatch, evalProperty);
    } catch (...) {
        dispatch->Release();
        throw;
    }
    core->pushCallBackObject(entry);
    // VxCallBackScope keeps this core so that it pops from the same stack.
    return *core;
}

void popCallBackObject()
{
    if (NBaSession* core = currentCore()) core->popCallBackObject();
}

VxCallBackObject* topCallBackObject() noexcept
{
    NBaSession* core = currentCore();
    // An empty stack and a top entry of another NBaCallBackObject class both give null.
    return core != nullptr ? dynamic_cast<VxCallBackObject*>(core->topCallBackObject()) : nullptr;
}

void VxCallBack(const VxCallBackObject* notify, const std::string& first, const std::string& second,
                const std::string& third, VARIANT* result)
{
    VariantInit(result);
    if (notify == nullptr) return;
    const TextArgument a(first);
    const TextArgument b(second);
    const TextArgument c(third);
    // These are shallow copies: the strings still belong to a, b and c, so the array's elements
    // must not be cleared.
    const std::array<VARIANT, 3> arguments{a.value, b.value, c.value};
    QYX_TRACE(2, "Doing the call back.");
    const HRESULT hr =
        automation::callMember(notify->dispatch(), notify->evalPropertyId(), DISPATCH_METHOD, arguments, result);
    QYX_TRACE(2, "Did the call back.");
    if (FAILED(hr)) raiseError(VxMsgBadObject, "2");
}

void VxVariantFromData(VARIANT* result, const std::string& first, const std::string& second,
                       const SPtr<NBaPropRes>& value)
{
    VariantInit(result);
    if (!value) return;
    switch (value->getType()) {
    case NBaPropRes::typeBool:
        result->vt = VT_BOOL;
        result->boolVal = value->getBool() != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return;
    case NBaPropRes::typeInt32:
        result->vt = VT_I4;
        result->lVal = value->getInt32();
        return;
    case NBaPropRes::typeString: {
        std::string text;
        value->getString(text);
        static constexpr std::string_view clientToken = "N_VB#";
        // For "N_VB#today" the token handed on is "today". A text shorter than the five-character
        // prefix simply does not match, as compare clips its range.
        if (text.compare(0, clientToken.size(), clientToken) == 0) {
            VxCallBack(topCallBackObject(), first, second, text.substr(clientToken.size()), result);
            return;
        }
        result->bstrVal = bstrFromUtf8(text);
        if (result->bstrVal == nullptr) throw std::bad_alloc();
        // The type is set last, so a failed allocation leaves the result VT_EMPTY.
        result->vt = VT_BSTR;
        return;
    }
    default:
        return;
    }
}

HRESULT memberIdOf(IDispatch* object, const char* name, LCID locale, DISPID* id) noexcept
{
    BSTR wide = nullptr;
    // This function is noexcept, so an exception from the conversion is swallowed; wide then stays
    // null and is answered as lack of memory.
    try {
        wide = bstrFromUtf8(name);
    } catch (...) {
    }
    if (wide == nullptr) return E_OUTOFMEMORY;
    HRESULT hr;
    {
        automation::FaultGuardSuspension suspended;
        hr = object->GetIDsOfNames(IID_NULL, &wide, 1, locale, id);
    }
    SysFreeString(wide);
    return hr;
}

HRESULT setVxTraceSink(IDispatch* sink) noexcept
{
    VxDispatchSink* made = nullptr;
    if (sink != nullptr) {
        DISPID trace = DISPID_UNKNOWN;
        // The member is looked up before anything is replaced, so an object without "trace" leaves
        // the installed sink working.
        const HRESULT hr = memberId(sink, "trace", &trace);
        if (FAILED(hr)) return hr;
        made = new (std::nothrow) VxDispatchSink(sink, trace);
        if (made == nullptr) return E_OUTOFMEMORY;
    }
    // The new sink is in place before the old one is deleted, so tracing never points to a deleted
    // sink. Installing the same client object again also works, because the new sink has added its
    // reference before the old one releases its own.
    VxDispatchSink* previous = installedSink;
    installedSink = made;
    setTraceSink(made);
    delete previous;
    return S_OK;
}

// The pointer comes without an added reference; a caller that keeps it must add one.
IDispatch* vxTraceSink() noexcept { return installedSink != nullptr ? installedSink->dispatch() : nullptr; }

bool sinkCallUnderWay() noexcept { return VxDispatchSink::underWay_; }

}  // namespace qyx::server
