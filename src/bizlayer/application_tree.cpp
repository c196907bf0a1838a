// The application object as the root of the object tree and the keeper of
// the layer's registries: the live bases, the walks and the debug table of
// the tree, the open transaction masters, the login and subsidiary changes
// it passes on, the access server's calls, and the end of the application.
#include "automation/error_info.h"
#include "automation/safearray.h"
#include "bizlayer/application.h"
#include "bizlayer/application_call.h"
#include "bizlayer/bm_base.h"
#include "bizlayer/bm_iterator.h"
#include "bizlayer/collection.h"
#include "bizlayer/ini_file.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/object_dictionary.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/sort_and_select.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"

namespace qyx::bizlayer {

namespace {

// A null pointer counts as empty text, so members with BSTR* arguments need no check of their own.
std::string textAt(BSTR* text) { return text == nullptr ? std::string() : utf8FromBstr(*text); }

// Turns a null object into errObjectNotSet before the call by name goes out.
VariantValue callOn(IDispatch* object, std::string_view member, std::initializer_list<CallArgument> arguments = {})
{
    if (object == nullptr) raiseError(errObjectNotSet);
    return callApplication(object, member, arguments);
}

void putOn(IDispatch* object, std::string_view member, const VARIANT& value)
{
    if (object == nullptr) raiseError(errObjectNotSet);
    callApplication(object, member, {CallArgument::byValue(value)}, DISPATCH_PROPERTYPUT);
}

// Keeps one failing step from stopping the steps after it. An HRESULT that the step merely returns
// is dropped as well, since only exceptions are caught here.
template <class Step>
void ignoringFailure(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

// A collection not made yet counts as empty, so loops over myChildren_ need no null check.
std::int32_t countOf(Collection* collection)
{
    if (collection == nullptr) return 0;
    std::int32_t count = 0;
    raiseOnFailure(collection->get_Count(&count));
    return count;
}

// The index counts from 1, as the collection does; the loops below therefore run from the count
// down to 1, or from 1 up to the count.
ObjectRef<IDispatch> itemAt(Collection& collection, std::int32_t index)
{
    VariantValue item;
    raiseOnFailure(collection.Item(VariantValue::number(index).get(), item.out()));
    return objectOf(item.get());
}

// Tells the two failures apart: a null object is errObjectNotSet, an object that is not a BmBase
// is errTypeMismatch.
ObjectRef<BmBase> asBase(IDispatch* object)
{
    ObjectRef<BmBase> base = queryObject<BmBase>(object);
    if (!base) raiseError(object == nullptr ? errObjectNotSet : errTypeMismatch);
    return base;
}

}  // namespace

// ---- The registries ----

HRESULT BmAppClass::getBmObject(BSTR* objectId, IDispatch** result)
{
    *result = nullptr;
    // The registry is filled by BmBaseClass::init and emptied by its cleanup, both under the
    // objectId, for example "Order(17)".
    return runMember(BmAppMember::getBmObject, [&] {
        const TextArgument key(textAt(objectId));
        raiseOnFailure(layerState().allBmObjects->item(key, result));
    });
}

HRESULT BmAppClass::newBmIterator(IDispatch** result)
{
    return runMember(BmAppMember::newBmIterator,
                     [&] { *result = static_cast<BmIterator*>(new BmIteratorClass()); });
}

HRESULT BmAppClass::newBmTreeIterator(IDispatch** result)
{
    return runMember(BmAppMember::newBmTreeIterator,
                     [&] { *result = static_cast<BmTreeIterator*>(new BmTreeIteratorClass()); });
}

HRESULT BmAppClass::newSortAndSelect(IDispatch** result)
{
    return runMember(BmAppMember::newSortAndSelect, [&] {
        *result = static_cast<SortAndSelect*>(SortAndSelectClass::construct().detach());
    });
}

HRESULT BmAppClass::bdDataApp(IDispatch** result)
{
    // Copies the reference before detaching it, so the caller gets one of its own and
    // theBdSession_ stays set.
    return runMember(BmAppMember::bdDataApp, [&] { *result = ObjectRef<IDispatch>(theBdSession_).detach(); });
}

HRESULT BmAppClass::allowLaziness(VARIANT_BOOL* yes)
{
    return runMember(BmAppMember::allowLaziness, [&] { lazy_ = yes != nullptr && *yes != VARIANT_FALSE; });
}

// ---- The tree ----

HRESULT BmAppClass::cleanup()
{
    return runMember(BmAppMember::cleanup, [&] {
        // A child's cleanup takes it out of myChildren.
        for (std::int32_t i = countOf(myChildren_.get()); i >= 1; --i) {
            // One cleanup may take out more than its own child. With three children, if cleaning
            // the third also removes the second, the count is 1, so index 2 is skipped and index 1
            // is still cleaned. A child that declines stays in the list without an error.
            if (i > countOf(myChildren_.get())) continue;
            VARIANT_BOOL removed = VARIANT_FALSE;
            raiseOnFailure(asBase(itemAt(*myChildren_, i).get())->cleanup(&removed));
        }
        traceMemory();
    });
}

// Refused with error 11011 while a transaction master is open. That refusal is handled outside
// runMember: it files the error, sets the error record and builds the HRESULT itself.
HRESULT BmAppClass::refresh()
{
    if (countOf(layerState().theTransactionList.get()) != 0) {
        qyx::automation::FaultGuard guard;
        // The number to report if filing fails in some other way. Filing may answer a different
        // number, and a RuntimeError thrown on the way replaces it with its own.
        std::int32_t raised = 11011;
        try {
            if (haveToTrace_) TRACE(1, 32, "BmApp::refresh: Error 11011");
            raised = fileError(11011, nullptr);
        } catch (const RuntimeError& e) {
            raised = e.number();
        } catch (...) {
        }
        // A failure to set the record must not hide the error number, which is still returned
        // below.
        try {
            setErrorRecord({IID_BmApp, {}, standardErrorText(raised), {}, 0});
        } catch (...) {
        }
        return hresultOfError(raised);
    }
    return runMember(BmAppMember::refresh, [&] {
        // Runs from the last child to the first, so a child that leaves the list during its
        // refresh does not shift those still to come.
        for (std::int32_t i = countOf(myChildren_.get()); i >= 1; --i)
            raiseOnFailure(asBase(itemAt(*myChildren_, i).get())->refresh());
    });
}

// Asks the children from last to first. An answer of 2 ends the walk and is handed up; other
// answers are dropped and the result stays 0. Unlike in postRecurse, a failing child ends the walk
// with its error.
HRESULT BmAppClass::preRecurse(BSTR* method, VARIANT* parameter, std::int16_t* result)
{
    *result = 0;
    return runMember(BmAppMember::preRecurse, [&] {
        for (std::int32_t i = countOf(myChildren_.get()); i >= 1; --i) {
            std::int16_t answer = 0;
            raiseOnFailure(asBase(itemAt(*myChildren_, i).get())->preRecurse(method, parameter, &answer));
            if (answer == 2) {
                *result = 2;
                return;
            }
        }
    });
}

HRESULT BmAppClass::postRecurse(BSTR* method, VARIANT* parameter, std::int16_t* result)
{
    *result = 0;
    // Never fails: a member whose call fails counts as answering what the
    // one before it answered.
    qyx::automation::FaultGuard guard;
    // Carries the last good answer from child to child. It stays outside the try, so the answer
    // reached survives a failure to count the children.
    std::int16_t answer = 0;
    try {
        for (std::int32_t i = countOf(myChildren_.get()); i >= 1; --i) {
            ignoringFailure([&] {
                // The child writes into a copy, which is taken over only on success, so a failed
                // call cannot leave half an answer behind.
                std::int16_t each = answer;
                if (SUCCEEDED(asBase(itemAt(*myChildren_, i).get())->postRecurse(method, parameter, &each)))
                    answer = each;
            });
            if (answer == 2) break;
        }
    } catch (...) {
    }
    *result = answer == 2 ? std::int16_t{2} : std::int16_t{0};
    return S_OK;
}

// Builds one table for the whole tree and lets each child fill its part from the current row on.
// Without a children collection the result stays empty.
HRESULT BmAppClass::getDebugInfo(VARIANT* result)
{
    VariantInit(result);
    return runMember(BmAppMember::getDebugInfo, [&] {
        if (!myChildren_) {
            if (haveToTrace_) TRACE(1, 2, "  myChildren=Nothing");
            return;
        }
        // The row count is the number of live bases, which construct raises and the destructor
        // lowers. Five bases give rows 0 to 4 and columns 0 to 7. Zero or fewer raises
        // errSubscript before an array is made.
        const std::int32_t rows = layerState().bmBaseCount;
        if (rows <= 0) raiseError(errSubscript);
        const SAFEARRAYBOUND bounds[2] = {{static_cast<std::uint32_t>(rows), 0}, {8, 0}};
        SAFEARRAY* table = SafeArrayCreate(VT_VARIANT, 2, bounds);
        if (table == nullptr) raiseError(errOutOfMemory);
        VARIANT info;
        VariantInit(&info);
        info.vt = VT_ARRAY | VT_VARIANT;
        info.parray = table;
        // Takes ownership of the array at once, so that it is freed if a child raises in the loop;
        // release hands it to the caller at the end.
        VariantValue held = VariantValue::take(info);
        TextArgument parent("theBmApp");
        std::int16_t row = 0;
        for (std::int32_t i = 1, n = countOf(myChildren_.get()); i <= n; ++i) {
            // The row goes in by address, so the child can move it on for its own descendants. The
            // step after the call goes one past where the child left it.
            raiseOnFailure(asBase(itemAt(*myChildren_, i).get())->getDebugInfo(&held.get(), parent.address(), &row));
            row = static_cast<std::int16_t>(row + 1);
        }
        *result = held.release();
    });
}

// ---- The transaction masters ----

HRESULT BmAppClass::cancel()
{
    // Cancels the first master again and again until the list is empty, relying on each cancel to
    // take its master out.
    return runMember(BmAppMember::cancel, [&] {
        Collection* list = layerState().theTransactionList.get();
        for (;;) {
            // The count before the call shows whether it had an effect. From 3 masters down to 2
            // the loop goes on; if 3 remain it stops, since asking the same first master again
            // could loop forever.
            const std::int32_t before = countOf(list);
            if (before == 0) return;
            callOn(itemAt(*list, 1).get(), "cancel");
            if (countOf(list) >= before) {
                // Whatever `asserting` says.
                bmAssert(false, "BmApp::cancel: Cancel failed");
                return;
            }
        }
    });
}

// ---- Login, subsidiary and the access server ----

HRESULT BmAppClass::setSubsidiary(BSTR* subsidiary)
{
    // Session and login get the new subsidiary before the children, so a child that asks either of
    // them during its own change finds the new value. A missing session or login raises before a
    // child is told.
    return runMember(BmAppMember::setSubsidiary, [&] {
        const VariantValue value = VariantValue::text(textAt(subsidiary));
        putOn(theBdSession_.get(), "SubsidiaryId", value.get());
        putOn(login_.get(), "subsidiary", value.get());
        if (!myChildren_) return;
        for (std::int32_t i = countOf(myChildren_.get()); i >= 1; --i) {
            const ObjectRef<IDispatch> base = itemAt(*myChildren_, i);
            const ObjectRef<IDispatch> object =
                objectOf(callApplication(base.get(), "myBmObject", {}, DISPATCH_PROPERTYGET).get());
            // Made anew for each child: it goes by reference, and a child that changes it must not
            // change what the next one gets.
            VariantValue passed = VariantValue::text(textAt(subsidiary));
            callOn(object.get(), "setSubsidiary", {CallArgument::byReference(passed.get())});
        }
    });
}

HRESULT BmAppClass::setContext(BSTR* context)
{
    return runMember(BmAppMember::setContext,
                     [&] { putOn(theBdSession_.get(), "context", VariantValue::text(textAt(context)).get()); });
}

HRESULT BmAppClass::getRoles(VARIANT* result)
{
    VariantInit(result);
    return runMember(BmAppMember::getRoles,
                     [&] { *result = callOn(layerState().theExplorer.get(), "getRoles").release(); });
}

HRESULT BmAppClass::getAdditionalLoginInfo(std::int16_t* index, VARIANT* result)
{
    VariantInit(result);
    return runMember(BmAppMember::getAdditionalLoginInfo, [&] {
        // A null index counts as 0. The explorer gets a copy by reference, so what it writes there
        // does not reach the caller's index.
        VariantValue passed = VariantValue::shortNumber(index == nullptr ? std::int16_t{0} : *index);
        *result = callOn(layerState().theExplorer.get(), "getAdditionalLoginInfo",
                         {CallArgument::byReference(passed.get())})
                      .release();
    });
}

// Reads the user's locale from the registry and answers at most its last four characters.
HRESULT BmAppClass::getDefaultLanguage(BSTR* result)
{
    return runMember(BmAppMember::getDefaultLanguage, [&] {
        if (!theRegistry_) raiseError(errObjectNotSet);
        const TextArgument base(controlPanelKey);
        const TextArgument none("");
        // init sets the root and base key that the getString below works under, so it has to come
        // first.
        raiseOnFailure(theRegistry_->init(base, none, VariantValue::text("HKEY_CURRENT_USER").get()));
        const TextArgument key("International");
        const TextArgument value("Locale");
        BSTR read = nullptr;
        raiseOnFailure(theRegistry_->getString(key, value, VariantValue::text("0809").get(), &read));
        // Copied by its stored length before the BSTR is freed; a null BSTR gives empty text.
        std::u16string locale = read == nullptr ? std::u16string() : std::u16string(read, SysStringLen(read));
        SysFreeString(read);
        // "00000409" has eight characters, so the first four go and "0409" is left. Shorter texts
        // stay as they are.
        if (locale.size() > 4) locale.erase(0, locale.size() - 4);
        *result = SysAllocStringLen(locale.data(), static_cast<std::uint32_t>(locale.size()));
        if (*result == nullptr) raiseError(errOutOfMemory);
    });
}

HRESULT BmAppClass::describeCheck(BSTR* aClassName)
{
    // Never fails: the object server's findings go onto the error stack.
    qyx::automation::FaultGuard guard;
    ignoringFailure([&] {
        const VariantValue name = VariantValue::text(textAt(aClassName));
        callOn(theBdSession_.get(), "describeCheck", {CallArgument::byValue(name.get())});
    });
    // A step of its own, so that the session's errors are moved even when the check itself failed.
    ignoringFailure([&] { moveSessionErrors(nullptr); });
    return S_OK;
}

HRESULT BmAppClass::logoff(std::int32_t* result)
{
    *result = 0;
    return runMember(BmAppMember::logoff,
                     [&] { *result = longOf(callOn(theApplicationController_.get(), "logoff").get()); });
}

HRESULT BmAppClass::resize(std::int16_t* mode)
{
    return runMember(BmAppMember::resize, [&] {
        VariantValue passed = VariantValue::shortNumber(mode == nullptr ? std::int16_t{0} : *mode);
        callOn(theApplicationController_.get(), "resize", {CallArgument::byReference(passed.get())});
    });
}

// Writes the current login into a start-up file and hands the open file object to the caller.
HRESULT BmAppClass::save(BSTR* startUpFile, IniFile** result)
{
    *result = nullptr;
    return runMember(BmAppMember::save, [&] {
        const ObjectRef<IniFile> made = qyx::bizlayer::newIniFile();
        VariantValue name = VariantValue::text(textAt(startUpFile));
        raiseOnFailure(made->init(&name.get()));
        // The write methods are called on the implementing class, so the object is converted back
        // to it; adopt then takes over the reference gained by that.
        auto* file = ownObject<IniFileClass>(made.get());
        if (file == nullptr) raiseError(errTypeMismatch);
        const ObjectRef<IniFileClass> ini = ObjectRef<IniFileClass>::adopt(file);
        auto property = [](IDispatch* object, std::string_view member) {
            if (object == nullptr) raiseError(errObjectNotSet);
            return callApplication(object, member, {}, DISPATCH_PROPERTYGET);
        };
        ini->writeString("Explorer", "Application", textOf(property(appInfo_.get(), "applicationName").get()));
        ini->writeString("Explorer", "User", textOf(property(login_.get(), "user").get()));
        ini->writeString("Explorer", "Company", textOf(property(login_.get(), "company").get()));
        ini->writeString("Explorer", "Client", textOf(property(login_.get(), "client").get()));
        ini->writeString("Explorer", "Subsidiary", textOf(property(login_.get(), "subsidiary").get()));
        // The window style is left out when there is no main form.
        if (theMDIForm_)
            ini->writeNumber("Explorer", "WindowStyle", shortOf(property(theMDIForm_.get(), "windowState").get()));
        *result = ObjectRef<IniFile>(made).detach();
    });
}

// ---- The end ----

HRESULT BmAppClass::terminate()
{
    // Never fails; each step goes on after a failure of the one before.
    qyx::automation::FaultGuard guard;
    // The order matters: the open masters are cancelled while the session and the explorer are
    // still there, and these two are released last.
    LayerState& state = layerState();
    ignoringFailure([&] { cancel(); });
    ignoringFailure([&] { setDebugTool(nullptr); });
    ignoringFailure([&] {
        // The tree is cleaned up here only when the layer is connected and asserting; otherwise
        // this step is passed over.
        if (state.isConnected && state.asserting) cleanup();
    });
    ignoringFailure([&] {
        if (theLogObject_) callOn(theLogObject_.get(), "reportApplicationEnd");
    });
    ignoringFailure([&] { state.theActiveMaster.reset(); });
    ignoringFailure([&] { state.theExplorer.reset(); });
    ignoringFailure([&] { theBdSession_.reset(); });
    return S_OK;
}

}  // namespace qyx::bizlayer
