// Actions of a business-object base: the user interface names an action,
// the base checks its access right and hands it to the business object's
// action member, late-bound, so that the application can redirect or
// extend it; the base's own action members are the defaults. An allowed
// action holds an access guard (BmAccess) while it runs, so that its
// sub-actions are not checked again.
#include <string>

#include "automation/safearray.h"
#include "bizlayer/bm_access.h"
#include "bizlayer/bm_base.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/layer.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

// ---- The access guard ----

BmAccessClass::BmAccessClass() { layerState().accessGuardActive = true; }

BmAccessClass::~BmAccessClass() { layerState().accessGuardActive = false; }

HRESULT BmAccessClass::Id(BSTR* result)
{
    return runMember(BmAccessMember::Id, [&] { *result = newText("BmAccess"); });
}

// ---- Access checks ----

namespace {

// The bit of a method status that refuses the method.
constexpr std::int32_t noAccess = 0x80000;

// The elements of a one-dimensional array of texts or Variants, from the
// lower to the upper bound, read as texts; 13 for anything else.
template <class Each>
void forEachText(const VARIANT& array, Each&& each)
{
    if ((array.vt & VT_ARRAY) == 0) raiseError(errTypeMismatch);
    SAFEARRAY* data = (array.vt & VT_BYREF) != 0 ? *array.pparray : array.parray;
    if (data == nullptr) raiseError(errTypeMismatch);
    const VARTYPE element = static_cast<VARTYPE>(array.vt & VT_TYPEMASK);
    if (element != VT_VARIANT && element != VT_BSTR) raiseError(errTypeMismatch);
    std::int32_t lower = 0;
    std::int32_t upper = -1;
    if (FAILED(SafeArrayGetLBound(data, 1, &lower)) || FAILED(SafeArrayGetUBound(data, 1, &upper)))
        raiseError(errSubscript);
    for (std::int32_t i = lower; i <= upper; ++i) {
        if (element == VT_BSTR) {
            BSTR text = nullptr;
            if (FAILED(SafeArrayGetElement(data, &i, &text))) raiseError(errSubscript);
            const std::string name = textOf(text);
            SysFreeString(text);
            if (!each(name)) return;
        } else {
            VariantValue value;
            if (FAILED(SafeArrayGetElement(data, &i, value.out()))) raiseError(errSubscript);
            if (!each(textOf(value.get()))) return;
        }
    }
}

}  // namespace

bool BmBaseClass::allows(const std::string& action)
{
    TextArgument name(action);
    std::int32_t status = 0;
    check(getAttributeStatus(name.address(), &status));
    return (status & noAccess) == 0;
}

// No trap: what getAttributeStatus raises reaches the caller.
HRESULT BmBaseClass::hasAccess(VARIANT* action, VARIANT_BOOL* result)
{
    return untrapped([&] {
        *result = VARIANT_FALSE;
        const VARIANT given = action == nullptr ? VARIANT{} : valueBehind(*action);
        bool allowed = true;
        if (given.vt == VT_BSTR) {
            allowed = allows(textOf(given.bstrVal));
        } else {
            forEachText(given, [&](const std::string& name) {
                allowed = allows(name);
                return allowed;
            });
        }
        *result = allowed ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

ObjectRef<IDispatch> BmBaseClass::accessFor(const VARIANT& action)
{
    if (layerState().accessGuardActive) return {};
    // From here on checks are off; a refusal releases the guard with the
    // error, so they are on again.
    const auto guard = ObjectRef<BmAccessClass>::adopt(new BmAccessClass());
    VariantValue asked(action);
    VARIANT_BOOL allowed = VARIANT_FALSE;
    check(hasAccess(&asked.get(), &allowed));
    if (allowed != VARIANT_FALSE) return ObjectRef<IDispatch>::share(static_cast<BmAccess*>(guard.get()));
    const std::string name = describeAction(action);
    traceLine(32, "BmBase::checkAccess: unknown call: (" + name + ")11016");
    throw FiledError{fileError("BM:", 11016, VariantValue::text(objectId_).get(), VariantValue::text(name).get())};
}

std::string BmBaseClass::describeAction(const VARIANT& action)
{
    const VARIANT given = valueBehind(action);
    return given.vt == VT_BSTR ? textOf(given.bstrVal) : describeVariant(given);
}

// No trap: errors reach the caller unchanged.
HRESULT BmBaseClass::checkAccess(VARIANT action, IDispatch** result)
{
    *result = nullptr;
    return untrapped([&] { *result = accessFor(action).detach(); });
}

// ---- Running an action ----

HRESULT BmBaseClass::actionCall(BSTR* action)
{
    return trapped(BmBaseMember::actionCall, [&] {
        const std::string name = action == nullptr ? std::string() : textOf(*action);
        // Held until the action returns: its sub-actions run unchecked.
        const ObjectRef<IDispatch> guard = accessFor(VariantValue::text(name).get());
        if (isBeingLazy_) resolveObject();
        static constexpr struct {
            const char* action;
            const char* member;
        } actions[] = {{"NewObject", "doNewObject"}, {"Edit", "doEditObject"}, {"Confirm", "doConfirm"},
                       {"Cancel", "doCancel"},       {"Delete", "doDelete"},     {"DropObject", "doDropObject"}};
        for (const auto& a : actions) {
            if (name != a.action) continue;
            call(myBmObject_.get(), a.member);
            return;
        }
        traceLine(32, "BmBase::actionCall: unknown call: (" + name + ")11014");
        throw FiledError{fileError("BM:", 11014, VariantValue::text(objectId_).get(), VariantValue::text(name).get())};
    });
}

// ---- The default action members ----

// The action members have no trap but doDelete's: their errors, those of
// the late-bound calls included, reach the caller unchanged.

HRESULT BmBaseClass::doNewObject(VARIANT TheClassname)
{
    return untrapped([&] {
        VARIANT_BOOL dropped = VARIANT_FALSE;
        check(dropObject(VariantValue::boolean(false).get(), &dropped));
        check(pushTransaction());
        VariantValue className(TheClassname);
        call(myBmObject_.get(), "newObject", {CallArgument::byReference(className.get())});
    });
}

HRESULT BmBaseClass::doEditObject()
{
    return untrapped([&] {
        if (isBeingLazy_) resolveObject();
        if (myBdDataObject_) check(pushTransaction());
    });
}

HRESULT BmBaseClass::doConfirm()
{
    return untrapped([&] {
        // The group stays pinned to this base's master until the confirm
        // returns.
        guardTransaction();
        call(myBmObject_.get(), "confirm");
    });
}

HRESULT BmBaseClass::doCancel()
{
    return untrapped([&] { call(myBmObject_.get(), "cancel"); });
}

// Deletes and, when the base was in no transaction, confirms at once:
// the pop at the outermost level confirms.
HRESULT BmBaseClass::doDelete()
{
    return trapped(BmBaseMember::doDelete, [&] {
        if (isBeingLazy_) resolveObject();
        if (!myBdDataObject_) return;
        check(pushTransaction());
        call(myBmObject_.get(), "Delete");
        VARIANT_BOOL confirmed = VARIANT_FALSE;
        check(popTransaction(&confirmed));
    });
}

HRESULT BmBaseClass::doDropObject()
{
    return untrapped([&] {
        VARIANT_BOOL dropped = VARIANT_FALSE;
        check(dropObject(missingArgument(), &dropped));
    });
}

// A hook for the application; the layer never calls it.
HRESULT BmBaseClass::doHandleError(IDispatch**, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return S_OK;
}

}  // namespace qyx::bizlayer
