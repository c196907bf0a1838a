/*
 * Implements an automation object with one method, hasAccess, which records its argument in an
 * ExplorerScript and answers as that script directs. A caller gets the method's id from
 * GetIDsOfNames and passes it to Invoke with one array by reference. Invoke copies the elements
 * out first, then changes or replaces the array, and fills the result last. The script is held by
 * reference and must outlive the object.
 */
#include "explorer_double.h"

#include <string>

#include "automation/bstr.h"
#include "automation/interfaces.h"
#include "automation/safearray.h"

namespace objtest {
namespace {

constexpr DISPID hasAccessDispId = 17;

class Explorer final : public IDispatch {
public:
    explicit Explorer(ExplorerScript& script_) : script(script_) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = iid == IID_IUnknown || iid == IID_IDispatch ? this : nullptr;
        if (*object == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override
    {
        // Kept in a local because the member is gone once the object has deleted itself.
        const ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR** names, std::uint32_t count, LCID, DISPID* ids) override
    {
        // Names of arguments would raise the count above 1 and are refused along with the method.
        if (count != 1 || std::u16string(names[0]) != u"hasAccess") return DISP_E_UNKNOWNNAME;
        ids[0] = hasAccessDispId;
        return S_OK;
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, std::uint32_t*) override
    {
        // Counted before the checks, so refused and failing calls are included.
        ++script.calls;
        if (member != hasAccessDispId || (flags & DISPATCH_METHOD) == 0 || params->cArgs != 1) return E_INVALIDARG;
        if (script.failCall) return E_FAIL;
        VARIANT& argument = params->rgvarg[0];
        script.receivedByReference = argument.vt == (VT_BYREF | VT_ARRAY | VT_I4);
        if (!script.receivedByReference) return DISP_E_TYPEMISMATCH;
        // A reference to the caller's own pointer, so assigning to it below swaps the array the
        // caller sees.
        SAFEARRAY*& array = *argument.pparray;
        std::int32_t lower = 0;
        // With 0 and -1 as defaults the loop reads nothing if the bounds cannot be obtained.
        std::int32_t upper = -1;
        SafeArrayGetLBound(array, 1, &lower);
        SafeArrayGetUBound(array, 1, &upper);
        script.receivedLowerBound = lower;
        script.received.clear();
        for (std::int32_t i = lower; i <= upper; ++i) {
            std::int32_t value = 0;
            SafeArrayGetElement(array, &i, &value);
            script.received.push_back(value);
        }
        // Positions are array indexes, not offsets: with lower bound 1, position 1 is the first
        // element. The recorded values stay as received.
        for (const std::int32_t position : script.zeroElements) {
            const std::int32_t zero = 0;
            SafeArrayPutElement(array, &position, &zero);
        }
        // A negative value keeps the array and 0 yields an empty one. The replacement starts at
        // index 0 and holds only ones, so zeros written above are lost.
        if (script.shortenTo >= 0) {
            SAFEARRAY* shorter = SafeArrayCreateVector(VT_I4, 0, static_cast<std::uint32_t>(script.shortenTo));
            for (std::int32_t i = 0; i < script.shortenTo; ++i) {
                const std::int32_t one = 1;
                SafeArrayPutElement(shorter, &i, &one);
            }
            SafeArrayDestroy(array);
            array = shorter;
        }
        VariantInit(result);
        if (script.notBoolean) {
            result->vt = VT_I4;
            result->lVal = 1;
        } else {
            result->vt = VT_BOOL;
            result->boolVal = script.answer ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
    }

private:
    // Private, so the object can only end through Release.
    ~Explorer() = default;

    ExplorerScript& script;
    // The first reference belongs to whoever called newExplorer.
    ULONG references = 1;
};

}  // namespace

IDispatch* newExplorer(ExplorerScript& script) { return new Explorer(script); }

std::int32_t hasAccessIdOf(IDispatch* explorer)
{
    OLECHAR name[] = u"hasAccess";
    OLECHAR* names[] = {name};
    // Stays -1 if the lookup fails.
    DISPID id = -1;
    explorer->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

// Returns the references left, so 0 means the object is gone.
std::uint32_t releaseExplorer(IDispatch* explorer) { return explorer->Release(); }

}  // namespace objtest
