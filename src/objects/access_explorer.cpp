// The access cache's side of the automation layer: the explorer's
// reference and its "hasAccess" call.
#include <utility>

#include "automation/interfaces.h"
#include "automation/safearray.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "objects/access.h"

// Asks an automation object whether access is allowed and takes back, besides the yes or no, the
// list of offsets as the called method left it. The constructor takes a reference on the explorer
// and the destructor gives it back. In between, askExplorer packs the offsets into a SAFEARRAY,
// passes it by reference through Invoke and unpacks whatever array is there afterwards into the
// same vector.
QYX_IMPLEMENT_RUNTIME_CLASS(NBaAccess, NBaObject, 0xFFFF)

namespace {

// Destroys the array handed to the explorer (or the one it put in its
// place) on every way out.
class ArrayGuard {
public:
    explicit ArrayGuard(SAFEARRAY*& array_) : array(array_) {}
    ArrayGuard(const ArrayGuard&) = delete;
    ArrayGuard& operator=(const ArrayGuard&) = delete;
    ~ArrayGuard()
    {
        if (array != nullptr) SafeArrayDestroy(array);
        array = nullptr;
    }

private:
    // Refers to the caller's own pointer: the call may exchange the array, and the destructor must
    // then see the replacement, not the old address.
    SAFEARRAY*& array;
};

}  // namespace

NBaAccess::NBaAccess(IDispatch* explorer_, std::int32_t hasAccessId_, std::string context_)
    : explorer(explorer_), hasAccessId(hasAccessId_), context(std::move(context_))
{
    if (explorer != nullptr) explorer->AddRef();
}

NBaAccess::~NBaAccess()
{
    records.clear();
    if (explorer != nullptr) explorer->Release();
}

bool NBaAccess::askExplorer(std::vector<std::int32_t>& offsets)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<std::uint32_t>(offsets.size()));
    if (array == nullptr) raiseError(VxMsgOleAllocationError);
    const ArrayGuard guard(array);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::int32_t position = static_cast<std::int32_t>(i);
        if (FAILED(SafeArrayPutElement(array, &position, &offsets[i]))) raiseError(VxMsgOleAllocationError);
    }

    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BYREF | VT_ARRAY | VT_I4;
    argument.pparray = &array;
    DISPPARAMS parameters{&argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = explorer != nullptr ? explorer->Invoke(hasAccessId, IID_NULL, LOCALE_USER_DEFAULT,
                                                              DISPATCH_METHOD, &parameters, &result, nullptr, nullptr)
                                           : E_POINTER;
    // A successful call whose result is not a VT_BOOL counts as a failure, as does a null
    // explorer. The answer is read before VariantClear, which empties the variant, and the error
    // is raised after it so that the result is released on that way too.
    const bool boolean = SUCCEEDED(hr) && result.vt == VT_BOOL;
    const bool allowed = boolean && result.boolVal != 0;
    VariantClear(&result);
    if (!boolean) raiseError(VxMsgBadObject, "explorerObject");

    offsets.clear();
    VARTYPE type = VT_EMPTY;
    if (array == nullptr || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &type)) || type != VT_I4)
        return allowed;
    std::int32_t lower = 0;
    // With these starting bounds the loop runs zero times unless the array reports others; three
    // elements from 0 give positions 0 to 2.
    std::int32_t upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    for (std::int32_t position = lower; position <= upper; ++position) {
        std::int32_t element = 0;
        if (FAILED(SafeArrayGetElement(array, &position, &element))) break;
        offsets.push_back(element);
    }
    return allowed;
}
