/*
 * Puts three COM facades in front of an inner BmBase and supplies the default class factory's
 * answer. construct makes a facade and gives it a fresh base; init then passes the facade to that
 * base as its business object. Members that do more than forward hold the base for the call and go
 * through FacadeSteps, which supplies arguments the facade does not offer and answers
 * errObjectNotSet without a base. BmLogin also caches its login values beside the base's
 * attributes. Errors raised here pass the application, which may change the number, before the
 * error record is written.
 */
#include "bizlayer/bm_facades.h"

#include "automation/error_info.h"
#include "automation/fault_guard.h"
#include "bizlayer/application.h"
#include "bizlayer/bm_base.h"
#include "bizlayer/layer.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/runtime_error.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

// Writes the error record and turns the number into the HRESULT to return. The number is answered
// even if the record cannot be built, for instance when its text cannot be allocated.
HRESULT facadeErrorAnswer(const GUID& interfaceId, std::int32_t number) noexcept
{
    try {
        setErrorRecord({interfaceId, {}, standardErrorText(number), {}, 0});
    } catch (...) {
    }
    return hresultOfError(number);
}

namespace {

// The Automation marker for an optional argument left out. It owns no memory, so its copies need
// no VariantClear.
VARIANT missing()
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

// The trace text of a base (" " and its objectId); empty without one.
std::string traceTextOf(BmBase* base)
{
    if (base == nullptr) return {};
    BSTR text = nullptr;
    if (FAILED(base->traceText(&text))) return {};
    std::string value = utf8FromBstr(text);
    SysFreeString(text);
    return value;
}

// Files the error the facade raises itself (with one argument) and
// answers the number addError returns.
HRESULT raiseFacadeError(const GUID& interfaceId, std::int32_t number, const VARIANT& argument) noexcept
{
    // Keeps the given number when there is no application; otherwise addError can replace it
    // through its last argument.
    std::int32_t raised = number;
    try {
        if (BmAppClass* app = currentBmApp()) {
            TextArgument prefix("BM:");
            std::int32_t given = number;
            VARIANT noObject = missing();
            const VARIANT none = missing();
            const HRESULT hr =
                app->addError(prefix.address(), &given, &noObject, argument, none, none, none, none, &raised);
            if (FAILED(hr)) return hr;
        }
    } catch (...) {
        return E_UNEXPECTED;
    }
    return facadeErrorAnswer(interfaceId, raised);
}

}  // namespace

void FacadeSteps::trace(const std::string& text)
{
    if (layerState().globalHaveToTrace) layerTrace(1, 4, text);
}

// Joins a facade to its base by passing the facade as the base's business object. A missing base
// and a failed base->init both become exceptions, so they share one path: trace the number, let
// the application file it, then answer with the record. Filing may change the number, by its
// return value or by a RuntimeError.
HRESULT FacadeSteps::init(IDispatch* facade, BmBase* base, IDispatch** parent, const VARIANT& aReference,
                          VARIANT_BOOL* result, const char* errorName) noexcept
{
    qyx::automation::FaultGuard guard;
    std::int32_t number = 0;
    try {
        if (base == nullptr) raiseError(errObjectNotSet);
        IDispatch* self = facade;
        raiseOnFailure(base->init(&self, parent, aReference, result));
        return S_OK;
    } catch (const RuntimeError& e) {
        number = e.number();
    } catch (const std::bad_alloc&) {
        number = errOutOfMemory;
    } catch (...) {
        number = E_UNEXPECTED;
    }
    std::int32_t raised = number;
    try {
        if (layerState().globalHaveToTrace)
            layerTrace(1, 32, std::string(errorName) + ": Error " + std::to_string(number) + traceTextOf(base));
        if (BmAppClass* app = currentBmApp()) raised = static_cast<ApplicationServices&>(*app).fileError(number, nullptr);
    } catch (const RuntimeError& e) {
        raised = e.number();
    } catch (...) {
    }
    return facadeErrorAnswer(IID_BmBase, raised);
}

// The refresh argument is marked as left out here; setDirect passes the caller's refresh instead.
HRESULT FacadeSteps::setDefault(BmBase* base, BSTR* attributeName, VARIANT value) noexcept
{
    if (base == nullptr) return facadeErrorAnswer(IID_BmBase, errObjectNotSet);
    return base->setAttribute(attributeName, value, missing());
}

HRESULT FacadeSteps::setDirect(BmBase* base, BSTR* attributeName, VARIANT value, VARIANT refresh) noexcept
{
    if (base == nullptr) return facadeErrorAnswer(IID_BmBase, errObjectNotSet);
    return base->setAttribute(attributeName, value, refresh);
}

HRESULT FacadeSteps::getAttributeAt(BmBase* base, BSTR* attributeName, std::int32_t* index, VARIANT* result) noexcept
{
    if (base == nullptr) return facadeErrorAnswer(IID_BmBase, errObjectNotSet);
    // The facade never hands the real index out.
    VARIANT realIndex = missing();
    const HRESULT hr = base->getAttributeAt(attributeName, index, &realIndex, result);
    // Cleared after a failure too, since the base may have written a value before it failed.
    VariantClear(&realIndex);
    return hr;
}

HRESULT FacadeSteps::getIndex(BmBase* base, std::int32_t* result) noexcept
{
    if (base == nullptr) return facadeErrorAnswer(IID_BmBase, errObjectNotSet);
    return base->getIndex(missing(), result);
}

// ---- BmDefault ----

ObjectRef<BmDefaultClass> BmDefaultClass::construct()
{
    FacadeSteps::trace("new BmDefault");
    auto made = ObjectRef<BmDefaultClass>::adopt(new BmDefaultClass());
    // share takes its own reference to the new base before the temporary from construct gives up
    // its reference at the end of the statement. Until this line has run, forwarded members would
    // answer errObjectNotSet.
    made->myBmBase_ = ObjectRef<BmBase>::share(BmBaseClass::construct().get());
    return made;
}

// Building the trace text can throw, and an exception leaving a destructor would end the program,
// so it is swallowed.
BmDefaultClass::~BmDefaultClass()
{
    try {
        FacadeSteps::trace("delete BmDefault");
    } catch (...) {
    }
}

// The class name argument is ignored. The base is held in a local reference, because a base
// released during the call could be destroyed while its own init still runs.
HRESULT BmDefaultClass::init(IDispatch** parent, VARIANT aReference, VARIANT, VARIANT_BOOL* result)
{
    FacadeSteps::trace("init BmDefault");
    const ObjectRef<BmBase> base = innerBase();
    return FacadeSteps::init(static_cast<BmDefault*>(this), base.get(), parent, aReference, result,
                             "BmDefault::init");
}

HRESULT BmDefaultClass::setDefault(BSTR* attributeName, VARIANT value)
{
    return FacadeSteps::setDefault(innerBase().get(), attributeName, value);
}

HRESULT BmDefaultClass::setDirect(BSTR* attributeName, VARIANT value, VARIANT refresh)
{
    return FacadeSteps::setDirect(innerBase().get(), attributeName, value, refresh);
}

HRESULT BmDefaultClass::getAttributeAt(BSTR* attributeName, std::int32_t* index, VARIANT* result)
{
    return FacadeSteps::getAttributeAt(innerBase().get(), attributeName, index, result);
}

HRESULT BmDefaultClass::getIndex(std::int32_t* result) { return FacadeSteps::getIndex(innerBase().get(), result); }

// ---- BmBrowse ----

ObjectRef<BmBrowseClass> BmBrowseClass::construct()
{
    FacadeSteps::trace("new BmBrowse");
    auto made = ObjectRef<BmBrowseClass>::adopt(new BmBrowseClass());
    made->myBmBase_ = ObjectRef<BmBase>::share(BmBaseClass::construct().get());
    return made;
}

BmBrowseClass::~BmBrowseClass()
{
    try {
        FacadeSteps::trace("delete BmBrowse");
    } catch (...) {
    }
}

// Takes the reference by address, unlike BmDefault; a null address counts as an argument left out.
// The class name is ignored here too.
HRESULT BmBrowseClass::init(IDispatch** parent, VARIANT* aReference, VARIANT*, VARIANT_BOOL* result)
{
    FacadeSteps::trace("init BmBrowse");
    const ObjectRef<BmBase> base = innerBase();
    return FacadeSteps::init(static_cast<BmBrowse*>(this), base.get(), parent,
                             aReference == nullptr ? missing() : *aReference, result, "BmBrowse::init");
}

HRESULT BmBrowseClass::setDefault(BSTR* attributeName, VARIANT value)
{
    return FacadeSteps::setDefault(innerBase().get(), attributeName, value);
}

HRESULT BmBrowseClass::setDirect(BSTR* attributeName, VARIANT value, VARIANT refresh)
{
    return FacadeSteps::setDirect(innerBase().get(), attributeName, value, refresh);
}

// Ignores the master, sets the result to False and raises error 11015 with the base's class name
// as its argument. Without a base the name is empty and the error is raised all the same.
HRESULT BmBrowseClass::setMaster(VARIANT, VARIANT_BOOL* result)
{
    if (result != nullptr) *result = VARIANT_FALSE;
    const ObjectRef<BmBase> base = innerBase();
    std::string className;
    if (base) {
        BSTR text = nullptr;
        if (SUCCEEDED(base->get_myClassName(&text))) className = utf8FromBstr(text);
        SysFreeString(text);
    }
    if (layerState().globalHaveToTrace)
        layerTrace(1, 32, "BmBrowse::setMaster: No transaction on a browse object allowed" + traceTextOf(base.get()));
    const VariantValue argument = VariantValue::text(className);
    return raiseFacadeError(IID_BmBrowse, 11015, argument.get());
}

HRESULT BmBrowseClass::getAttributeAt(BSTR* attributeName, std::int32_t* index, VARIANT* result)
{
    return FacadeSteps::getAttributeAt(innerBase().get(), attributeName, index, result);
}

HRESULT BmBrowseClass::getIndex(std::int32_t* result) { return FacadeSteps::getIndex(innerBase().get(), result); }

// ---- BmLogin: its trace lines name it BmRole ----

ObjectRef<BmLoginClass> BmLoginClass::construct()
{
    FacadeSteps::trace("new BmRole");
    auto made = ObjectRef<BmLoginClass>::adopt(new BmLoginClass());
    made->myBmBase_ = ObjectRef<BmBase>::share(BmBaseClass::construct().get());
    return made;
}

BmLoginClass::~BmLoginClass()
{
    try {
        FacadeSteps::trace("delete BmRole");
    } catch (...) {
    }
}

HRESULT BmLoginClass::init(IDispatch** parent, VARIANT* aReference, VARIANT, VARIANT_BOOL* result)
{
    FacadeSteps::trace("init BmRole");
    const ObjectRef<BmBase> base = innerBase();
    return FacadeSteps::init(static_cast<BmLogin*>(this), base.get(), parent,
                             aReference == nullptr ? missing() : *aReference, result, "BmLogin::init");
}

// The resource serves only as the argument of error 11016; a null address becomes an empty text.
HRESULT BmLoginClass::checkAccess(BSTR* resource)
{
    // Grants nothing, for every resource.
    const VariantValue argument = VariantValue::text(resource == nullptr ? std::string() : utf8FromBstr(*resource));
    return raiseFacadeError(IID_BmLogin, 11016, argument.get());
}

// An empty cache doubles as the mark for "not read yet", so a value that is truly empty is fetched
// on each call. With company_ empty, get_company reads companyid; once that gives 100, later calls
// answer 100 without asking the base.
HRESULT BmLoginClass::getValue(std::string& cache, const char* attribute, BSTR* value) noexcept
{
    qyx::automation::FaultGuard guard;
    try {
        if (cache.empty()) {
            const ObjectRef<BmBase> base = innerBase();
            if (!base) return noBase();
            TextArgument name(attribute);
            VariantValue read;
            const HRESULT hr = base->getAttribute(name.address(), read.out());
            // The base's failure is passed on unchanged and the cache stays empty, so the next
            // call tries again.
            if (FAILED(hr)) return hr;
            // An attribute never set reads Null: an empty value, read
            // again next time.
            cache = isNull(read.get()) ? std::string() : textOf(read.get());
        }
        *value = newText(cache);
        return S_OK;
    } catch (const RuntimeError& e) {
        return facadeFailure(e.number());
    } catch (...) {
        return facadeFailure(errOutOfMemory);
    }
}

// A null address counts as empty text, which leaves the cache empty, so the next getValue reads
// the attribute again. The tailoring object is dropped only after setAttribute has succeeded.
HRESULT BmLoginClass::putValue(std::string& cache, const char* attribute, BSTR* value) noexcept
{
    qyx::automation::FaultGuard guard;
    try {
        cache = value == nullptr ? std::string() : utf8FromBstr(*value);
        TextArgument name(attribute);
        const VariantValue text = VariantValue::text(cache);
        // Through the facade's own setAttribute, as a business object's.
        const HRESULT hr = setAttribute(name.address(), text.get(), missing());
        if (FAILED(hr)) return hr;
        // The next getBmTailor builds one from the new login values.
        const ObjectRef<IDispatch> dropped = std::move(layerState().theTailor);
        // The slot is already empty when dropped releases the object at the end of the block, so
        // code run by that release cannot find the old object through layerState.
        layerState().theTailor.reset();
        return S_OK;
    } catch (const RuntimeError& e) {
        return facadeFailure(e.number());
    } catch (...) {
        return facadeFailure(errOutOfMemory);
    }
}

// Getter and putter of one value must name the same cache and the same attribute, or they would
// drift apart. Two attribute names differ from their members: company uses companyid and
// subsidiary uses subsidiaryid.
HRESULT BmLoginClass::get_user(BSTR* value) { return getValue(user_, "user", value); }
HRESULT BmLoginClass::get_role(BSTR* value) { return getValue(role_, "role", value); }
HRESULT BmLoginClass::get_company(BSTR* value) { return getValue(company_, "companyid", value); }
HRESULT BmLoginClass::get_client(BSTR* value) { return getValue(client_, "client", value); }
HRESULT BmLoginClass::get_subsidiary(BSTR* value) { return getValue(subsidiary_, "subsidiaryid", value); }
HRESULT BmLoginClass::put_user(BSTR* value) { return putValue(user_, "user", value); }
HRESULT BmLoginClass::put_role(BSTR* value) { return putValue(role_, "role", value); }
HRESULT BmLoginClass::put_company(BSTR* value) { return putValue(company_, "companyid", value); }
HRESULT BmLoginClass::put_client(BSTR* value) { return putValue(client_, "client", value); }
HRESULT BmLoginClass::put_subsidiary(BSTR* value) { return putValue(subsidiary_, "subsidiaryid", value); }

HRESULT BmLoginClass::setDefault(BSTR* attributeName, VARIANT value)
{
    return FacadeSteps::setDefault(innerBase().get(), attributeName, value);
}

HRESULT BmLoginClass::setDirect(BSTR* attributeName, VARIANT value, VARIANT refresh)
{
    return FacadeSteps::setDirect(innerBase().get(), attributeName, value, refresh);
}

HRESULT BmLoginClass::getAttributeAt(BSTR* attributeName, std::int32_t* index, VARIANT* result)
{
    return FacadeSteps::getAttributeAt(innerBase().get(), attributeName, index, result);
}

HRESULT BmLoginClass::getIndex(std::int32_t* result) { return FacadeSteps::getIndex(innerBase().get(), result); }

// ---- The default class factory ----

HRESULT LxDefaultClass::newBmObject(BSTR* theClass, IDispatch** result)
{
    // The class name chooses nothing: it is only traced, and a null name gets a BmDefault as well.
    return runMember(LxDefaultMember::newBmObject, [&] {
        BmAppClass* app = currentBmApp();
        if (app != nullptr && app->haveToTrace())
            app->TRACE(1, 4, "LxDefault::newBmObject: Unknown className: " +
                                 (theClass == nullptr ? std::string() : utf8FromBstr(*theClass)));
        // share and detach give the caller its own reference, so the object outlives made. It
        // already has a base but still needs init.
        const ObjectRef<BmDefaultClass> made = BmDefaultClass::construct();
        *result = ObjectRef<IDispatch>::share(static_cast<BmDefault*>(made.get())).detach();
    });
}

}  // namespace qyx::bizlayer
