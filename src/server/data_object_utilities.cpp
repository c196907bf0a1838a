// VxDataObject: a call into class-specific code of a client object (the
// method "<class>_<function>" of the object's class or of its nearest
// ancestor that the client has), the evaluation property, the image number,
// a scratch copy of the object, the optimistic counter its row holds, and
// the status words and values of many attributes in one call.
#include <array>
#include <cstdio>
#include <cstdint>
#include <new>
#include <span>
#include <string>

#include "automation/bstr.h"
#include "automation/fault_guard.h"
#include "automation/loader.h"
#include "automation/locale.h"
#include "automation/safearray.h"
#include "automation/typeinfo.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"
#include "metadata/domain.h"
#include "objects/confirm.h"
#include "objects/session.h"
#include "server/data_object.h"
#include "server/frame.h"
#include "server/session_object.h"
#include "server/value_conversion.h"

namespace qyx::server {

namespace {

using Member = IVxDataObjectMember;

// A reference obtained from a client object; it is given back (the fault
// guard suspended, as for every call into the client) at the latest when
// the scope ends.
template <class I>
class ClientReference {
public:
    ClientReference() = default;
    ~ClientReference() { release(); }
    ClientReference(const ClientReference&) = delete;
    ClientReference& operator=(const ClientReference&) = delete;

    void** out() noexcept { return reinterpret_cast<void**>(&p_); }
    I** typedOut() noexcept { return &p_; }
    I* get() const noexcept { return p_; }
    void release() noexcept
    {
        if (p_ == nullptr) return;
        const automation::FaultGuardSuspension suspended;
        p_->Release();
        p_ = nullptr;
    }

private:
    I* p_ = nullptr;
};

// The values of the five arguments of dispatch, references followed;
// cleared when the call is over.
class ArgumentCopies {
public:
    ArgumentCopies() noexcept
    {
        for (VARIANT& v : values) VariantInit(&v);
    }
    ~ArgumentCopies()
    {
        for (VARIANT& v : values) VariantClear(&v);
    }
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;

    std::array<VARIANT, 5> values;
};

// What a failing client method says of itself goes to the trace only.
void traceFailedCall(HRESULT hr, EXCEPINFO& exception) noexcept
{
    try {
        if (exception.pfnDeferredFillIn != nullptr) {
            const automation::FaultGuardSuspension suspended;
            exception.pfnDeferredFillIn(&exception);
        }
        const std::string description =
            exception.bstrDescription != nullptr ? utf8FromBstr(exception.bstrDescription) : std::string();
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        QYX_TRACE(2, "Dispatch call failed: " << code << ", " << description);
    } catch (...) {
    }
}

void clearException(EXCEPINFO& exception) noexcept
{
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    exception = EXCEPINFO{};
}

// The name array of getInfoAttributeArray, at the end of its chain of
// references: VT_I4 indexes, VT_BSTR names or VARIANTs holding either; its
// data accessed while it lives.
class NameArray {
public:
    explicit NameArray(const VARIANT& argument) noexcept
    {
        const VARIANT* held = followVariantReferences(&argument);
        if (held == nullptr || (held->vt & VT_ARRAY) == 0 || (held->vt & VT_BYREF) != 0 || held->parray == nullptr)
            return;
        const VARTYPE type = held->vt & VT_TYPEMASK;
        VARTYPE stored = VT_EMPTY;
        if ((type != VT_I4 && type != VT_BSTR && type != VT_VARIANT) ||
            FAILED(SafeArrayGetVartype(held->parray, &stored)) || stored != type)
            return;
        std::int32_t upper = 0;
        if (FAILED(SafeArrayGetLBound(held->parray, 1, &lower_)) ||
            FAILED(SafeArrayGetUBound(held->parray, 1, &upper)))
            return;
        if (FAILED(SafeArrayAccessData(held->parray, &data_))) return;
        array_ = held->parray;
        type_ = type;
        count_ = static_cast<std::int64_t>(upper) - lower_ + 1;
    }
    ~NameArray()
    {
        if (array_ != nullptr) SafeArrayUnaccessData(array_);
    }
    NameArray(const NameArray&) = delete;
    NameArray& operator=(const NameArray&) = delete;

    bool valid() const noexcept { return array_ != nullptr; }
    std::int32_t count() const noexcept { return static_cast<std::int32_t>(count_); }
    std::int32_t lower() const noexcept { return lower_; }

    // The attribute of element k, -1 for none; false for an element of a
    // VARIANT array that is neither an index nor a name.
    bool resolve(std::int32_t k, NBwClDesc& descriptor, std::int32_t& index) const
    {
        switch (type_) {
        case VT_I4: return byIndex(static_cast<const std::int32_t*>(data_)[k], descriptor, index);
        case VT_BSTR: return byName(static_cast<const BSTR*>(data_)[k], descriptor, index);
        default: break;
        }
        const VARIANT& element = static_cast<const VARIANT*>(data_)[k];
        if (element.vt == VT_I4) return byIndex(element.lVal, descriptor, index);
        if (element.vt == VT_BSTR) return byName(element.bstrVal, descriptor, index);
        return false;
    }

private:
    static bool byIndex(std::int32_t value, const NBwClDesc& descriptor, std::int32_t& index) noexcept
    {
        index = value >= 0 && value < descriptor.getAttrCount() ? value : -1;
        return true;
    }
    // An empty or unknown name stands for no attribute.
    static bool byName(BSTR name, NBwClDesc& descriptor, std::int32_t& index)
    {
        const std::string text = utf8FromBstr(name);
        index = text.empty() ? -1 : descriptor.getAttrIndex(text, 0);
        return true;
    }

    SAFEARRAY* array_ = nullptr;
    void* data_ = nullptr;
    VARTYPE type_ = VT_EMPTY;
    std::int64_t count_ = 0;
    std::int32_t lower_ = 0;
};

// One output array of getInfoAttributeArray: none for an argument that
// holds VT_NULL at the end of its chain, the caller's array of VARIANTs
// redimensioned, or a new array stored in the argument itself. Its data is
// accessed while it lives.
class OutputArray {
public:
    OutputArray() = default;
    ~OutputArray()
    {
        if (array_ != nullptr) SafeArrayUnaccessData(array_);
    }
    OutputArray(const OutputArray&) = delete;
    OutputArray& operator=(const OutputArray&) = delete;

    // S_OK, or the report of 10088 with the position (the argument cannot
    // be cleared) or of 10099 (no array of the size).
    HRESULT prepare(VARIANT* argument, const char* position, std::int32_t count, std::int32_t lower)
    {
        if (argument == nullptr) return reportStatus(VxMsgBadObject, position);
        const VARIANT* inner = followVariantReferences(argument);
        if (inner != nullptr && inner->vt == VT_NULL) return S_OK;
        SAFEARRAY* array = nullptr;
        if (inner != nullptr && inner->vt == (VT_ARRAY | VT_VARIANT) && inner->parray != nullptr) {
            // Only the last dimension can change: a reused array has one.
            array = inner->parray;
            const SAFEARRAYBOUND bound{static_cast<std::uint32_t>(count), lower};
            if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayRedim(array, &bound)))
                return reportStatus(VxMsgOleAllocationError);
            reused_ = true;
        } else {
            if (FAILED(VariantClear(argument))) return reportStatus(VxMsgBadObject, position);
            array = SafeArrayCreateVector(VT_VARIANT, lower, static_cast<std::uint32_t>(count));
            if (array == nullptr) return reportStatus(VxMsgOleAllocationError);
            argument->vt = VT_ARRAY | VT_VARIANT;
            argument->parray = array;
        }
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(array, &data))) return reportStatus(VxMsgOleAllocationError);
        array_ = array;
        elements_ = static_cast<VARIANT*>(data);
        return S_OK;
    }

    bool present() const noexcept { return array_ != nullptr; }
    // Element k, empty; null when a reused element cannot be cleared.
    VARIANT* element(std::int32_t k) const noexcept
    {
        VARIANT* at = &elements_[k];
        if (reused_ && FAILED(VariantClear(at))) return nullptr;
        return at;
    }

private:
    SAFEARRAY* array_ = nullptr;
    VARIANT* elements_ = nullptr;
    bool reused_ = false;
};

// The parameter of a reused element that cannot be cleared: "2[p]".
std::string elementPosition(const char* argument, std::int32_t position)
{
    return std::string(argument) + "[" + fromLong(position) + "]";
}

}  // namespace

// ---- dispatch ----

HRESULT VxDataObject::dispatch(IDispatch* theObj, BSTR funcName, VARIANT arg1, VARIANT arg2, VARIANT arg3,
                               VARIANT arg4, VARIANT arg5, VARIANT* result)
{
    return framed(Member::dispatch, [&]() -> HRESULT {
        if (theObj == nullptr) raiseError(VxMsgBadObject, "2");
        ClientReference<IDispatch> target;
        ClientReference<ITypeInfo> typeInfo;
        HRESULT hr = S_OK;
        {
            const automation::FaultGuardSuspension suspended;
            hr = theObj->QueryInterface(IID_IDispatch, target.out());
            if (SUCCEEDED(hr) && target.get() != nullptr)
                hr = target.get()->GetTypeInfo(0, LOCALE_USER_DEFAULT, typeInfo.typedOut());
        }
        if (FAILED(hr) || target.get() == nullptr || typeInfo.get() == nullptr) raiseError(VxMsgBadObject, "2");

        // The class first, then each ancestor up to the root.
        const std::string function = utf8FromBstr(funcName);
        DISPID member = DISPID_UNKNOWN;
        bool found = false;
        for (const NBwClDesc* desc = descriptor_.get(); desc != nullptr && !found; desc = desc->getParent().get()) {
            const std::string name = desc->getName() + "_" + function;
            BSTR wide = bstrFromUtf8(name);
            if (wide == nullptr) throw std::bad_alloc();
            {
                const automation::FaultGuardSuspension suspended;
                found = SUCCEEDED(typeInfo.get()->GetIDsOfNames(&wide, 1, &member));
            }
            SysFreeString(wide);
            QYX_TRACE(3, "Name: " << name << (found ? " found." : " not found."));
        }
        typeInfo.release();
        // The caller's own reference keeps the object alive for the call.
        IDispatch* const callee = target.get();
        target.release();
        if (!found) return S_OK;

        // The method gets values: what it does to its arguments stays with
        // the copies.
        ArgumentCopies copies;
        const std::array<const VARIANT*, 5> given{&arg1, &arg2, &arg3, &arg4, &arg5};
        std::size_t count = 0;
        bool leading = true;
        for (std::size_t k = 0; k < given.size(); ++k) {
            const VARIANT* value = followVariantReferences(given[k]);
            // A broken chain of references cannot be passed on: the call
            // fails as a failing method does.
            if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
            if (FAILED(VariantCopyInd(&copies.values[k], value))) throw std::bad_alloc();
            leading = leading && copies.values[k].vt != VT_ERROR;
            if (leading) ++count;
        }
        QYX_TRACE(2, "Doing dispatch call.");
        EXCEPINFO exception{};
        hr = automation::callMember(callee, member, DISPATCH_METHOD, std::span(copies.values.data(), count), result,
                                    &exception);
        if (hr != S_OK) traceFailedCall(hr, exception);
        clearException(exception);
        return hr == S_OK ? S_OK : reportStatus(VxMsgBadObject, "1");
    });
}

// ---- The evaluation property: no frame, no session switch ----

HRESULT VxDataObject::get_attrEval(BSTR, VARIANT*)
{
    return framed(Member::get_attrEval, []() -> HRESULT {
        QYX_TRACE(2, "Here");
        return S_OK;
    });
}

HRESULT VxDataObject::put_attrEval(BSTR, VARIANT)
{
    return framed(Member::put_attrEval, []() -> HRESULT {
        QYX_TRACE(2, "Here");
        return S_OK;
    });
}

// ---- Image number, clone, optimistic count ----

HRESULT VxDataObject::get_imageNumber(std::int32_t* value)
{
    return framed(Member::get_imageNumber, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = object_->getImageNumber();
        return S_OK;
    });
}

// A new scratch object with a copy of the current data, held by the
// session's scratch list until it is inserted or its last wrapper goes.
HRESULT VxDataObject::cloneObject(IVxDataObject** result)
{
    return framed(Member::cloneObject, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = nullptr;
        auto* made = new VxDataObject(*session_, object_->cloneObject());
        try {
            session_->addScratchObject(*made);
        } catch (...) {
            made->Release();
            throw;
        }
        *result = made;
        return S_OK;
    });
}

// The counter of the object's row, read from the database by key.
HRESULT VxDataObject::getCurrentOptimisticCount(std::int32_t* result)
{
    return framed(Member::getCurrentOptimisticCount, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        if (descriptor_->getOptimisticCountIndex() < 0) return reportStatus(VxMsgNoTranslationFound, "optimisticCount");
        std::int32_t count = 0;
        if (readOptimisticCount(*object_, count) != 1) return reportStatus(VxMsgGetObjectFailed);
        *result = count;
        return S_OK;
    });
}

// ---- Status words and values of many attributes ----

// Element k of each output stands for name k: the status word (each one
// counts as an attribute read) and the value (lenient: an invalid value is
// VT_EMPTY, an action attribute has none). Positions without an attribute
// stay VT_EMPTY; elements written before a failure stay written.
HRESULT VxDataObject::getInfoAttributeArray(VARIANT nameArray, VARIANT* infoResult, VARIANT* valueResult)
{
    return framed(Member::getInfoAttributeArray, [&]() -> HRESULT {
        const NameArray names(nameArray);
        if (!names.valid()) return reportStatus(VxMsgBadObject, "1");
        const std::int32_t count = names.count();
        const std::int32_t lower = names.lower();
        OutputArray infos;
        if (const HRESULT hr = infos.prepare(infoResult, "2", count, lower); hr != S_OK) return hr;
        OutputArray values;
        if (const HRESULT hr = values.prepare(valueResult, "3", count, lower); hr != S_OK) return hr;

        NBaSession* core = coreOf(*session_);
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t position = lower + k;
            std::int32_t index = -1;
            if (!names.resolve(k, *descriptor_, index)) return reportStatus(VxMsgBadObject, fromLong(position));
            if (infos.present()) {
                VARIANT* info = infos.element(k);
                if (info == nullptr) return reportStatus(VxMsgBadObject, elementPosition("2", position));
                if (index >= 0) {
                    info->vt = VT_I4;
                    info->lVal = statusWord(index);
                    if (core != nullptr) core->countStatistic(VxTotalGetAttributes);
                }
            }
            if (values.present()) {
                VARIANT* value = values.element(k);
                if (value == nullptr) return reportStatus(VxMsgBadObject, elementPosition("3", position));
                if (index < 0) continue;
                const std::int32_t domainType = descriptor_->getAttrInfo(index)->getDomainType();
                if (domainType != domTypeAction) VxVariantFromAttribute(*value, object_, domainType, index, true);
            }
        }
        return S_OK;
    });
}

}  // namespace qyx::server
