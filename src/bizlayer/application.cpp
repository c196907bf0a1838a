/*
 * Builds the layer's application object and answers its members: tracing, the error stack, idle
 * commands, notifications, the debug tool and several factories. construct() registers the object
 * in layerState(), whose queues, flags and tables these members share, and the object server's
 * session is set later through theBdSession. Errors go through fileError, which either files them
 * on theErrorStack_ or has moveSessionErrors fetch those the session holds. Notifications come
 * from a free list, gather in a pending queue and leave it in deliverPending, for the MDI form
 * when there is one and otherwise for the forms of each business object. Until a session is set,
 * TRACE is silent and the members that call the session directly raise errObjectNotSet.
 */
#include "bizlayer/application.h"

#include "automation/loader.h"
#include "automation/safearray.h"
#include "bizlayer/application_call.h"
#include "bizlayer/application_info.h"
#include "bizlayer/bm_base.h"
#include "bizlayer/collection.h"
#include "bizlayer/idle.h"
#include "bizlayer/ini_file.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/object_dictionary.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/registry_settings.h"
#include "bizlayer/store_variants.h"
#include "bizlayer/tailor.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"

namespace qyx::bizlayer {

namespace {

// A member of the object server's session, called by name.
VariantValue callSession(IDispatch* session, std::string_view member, std::initializer_list<CallArgument> arguments)
{
    // Raising here gives the members that need a session one common failure. Those that can do
    // without one, such as TRACE and moveSessionErrors, test for null themselves before they come
    // this far.
    if (session == nullptr) raiseError(errObjectNotSet);
    return callApplication(session, member, arguments);
}

// Null both when no application object exists and when it has no session yet, so a caller needs
// only one test.
IDispatch* sessionOrNull() noexcept
{
    BmAppClass* app = currentBmApp();
    return app == nullptr ? nullptr : app->session();
}

std::string textAt(BSTR* text) { return text == nullptr ? std::string() : utf8FromBstr(*text); }

// Copying the ObjectRef adds a reference and detach hands it to the caller, who must release it;
// the field keeps its own. An empty field gives a null pointer with S_OK.
template <class I>
HRESULT getField(const ObjectRef<I>& field, I** value)
{
    if (value == nullptr) return E_POINTER;
    *value = ObjectRef<I>(field).detach();
    return S_OK;
}

// Takes a reference of its own, so the caller keeps the one it has. A null value empties the
// field.
template <class I>
HRESULT putField(ObjectRef<I>& field, I* value)
{
    field = ObjectRef<I>::share(value);
    return S_OK;
}

// An array of 16 Variants (0 to 15), each holding the Integer `rest`, the
// first `first`.
VARIANT sixteenIntegers(std::int16_t first, std::int16_t rest)
{
    // The index runs from 0 to 15. SafeArrayPutElement stores a copy, so each element may go out
    // of scope at the end of its pass; the finished array belongs to whoever receives the VARIANT.
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 16);
    if (array == nullptr) raiseError(errOutOfMemory);
    for (std::int32_t i = 0; i < 16; ++i) {
        const VariantValue element = VariantValue::shortNumber(i == 0 ? first : rest);
        SafeArrayPutElement(array, &i, &element.get());
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = array;
    return v;
}

VariantValue missingValue() { return VariantValue::missing(); }

}  // namespace

std::string layerVersion() { return QYX_BIZLAYER_VERSION; }
std::string layerModuleName() { return QYX_BIZLAYER_MODULE_NAME; }

// The layer state holds the object under a more general type, so the cast finds the class behind
// it; null when no application is registered.
BmAppClass* currentBmApp() noexcept { return dynamic_cast<BmAppClass*>(layerState().theBmApp); }

// Asks the session for a message object. All five arguments are dereferenced, so an unused one
// must point to a missing value and not be null. The result is empty when there is no session or
// the lookup raises, and callers have to allow for that.
ObjectRef<IDispatch> applicationMessage(const std::string& prefix, std::int32_t number,
                                        const ErrorStackClass::Arguments& arguments)
{
    IDispatch* session = sessionOrNull();
    if (session == nullptr) return {};
    const VariantValue prefixText = VariantValue::text(prefix);
    const VariantValue id = VariantValue::number(number);
    const VariantValue performance = VariantValue::number(0);
    try {
        // A failed lookup must not replace the error whose message is being sought, so a
        // RuntimeError ends as an empty result.
        const VariantValue message = callSession(
            session, "getMessage",
            {CallArgument::byValue(prefixText.get()), CallArgument::byValue(id.get()),
             CallArgument::byValue(performance.get()), CallArgument::byValue(*arguments[0]),
             CallArgument::byValue(*arguments[1]), CallArgument::byValue(*arguments[2]),
             CallArgument::byValue(*arguments[3]), CallArgument::byValue(*arguments[4])});
        return objectOf(message.get());
    } catch (const RuntimeError&) {
        return {};
    }
}

// ---- Construction ----

ObjectRef<BmAppClass> BmAppClass::construct()
{
    // The order of the steps matters: the registry object comes before theTasks_, which is built
    // from it, and pendingNotifyObjects before the free list, which is made by its newInstance.
    LayerState& state = layerState();
    // Made whatever `asserting` says.
    bmAssert(state.theBmApp == nullptr, "Two BmApps");
    auto app = ObjectRef<BmAppClass>::adopt(new BmAppClass());
    // theBmApp is a plain pointer for quick access, while theBmAppObject owns a reference. The
    // object therefore outlives the local variable, and the destructor has to clear the plain
    // pointer.
    state.theBmApp = app.get();
    state.theBmAppObject = ObjectRef<IDispatch>::share(static_cast<BmApp*>(app.get()));

    app->theRegistry_ = newRegistrySettings();
    {
        const TextArgument base(layerBaseKey);
        const TextArgument key(layerKey);
        raiseOnFailure(app->theRegistry_->init(base, key, missingValue().get()));
    }
    // Until init has read the registry, the layer traces everything and
    // asserts.
    app->traceMask_ = -1;
    // With traceMask_ at -1 every bit is set, so each type except 0 passes the mask. Lines still
    // go nowhere until theBdSession_ is set, because TRACE tests that too.
    app->setTraceSwitch(true);
    state.asserting = true;

    state.allBmObjects = newObjectDictionary();
    raiseOnFailure(state.allBmObjects->put_ignoreCase(VARIANT_TRUE));
    state.pendingNotifyObjects = newObjectQueue();

    app->appInfo_ = newApplicationInfo();
    app->theErrorStack_ = qyx::bizlayer::newErrorStack();
    app->theTasks_ = ObjectRef<BmOnIdle>::share(BmOnIdleClass::construct(*app->theRegistry_).get());

    // The free list starts empty, so the first notifications are newly made; recycle fills it
    // later.
    raiseOnFailure(state.pendingNotifyObjects->newInstance(app->notifyFreeList_.out()));

    app->myChildren_ = newCollection();
    state.theTransactionList = newCollection();
    app->lazy_ = true;

    app->theClusters_ = newCollection();
    {
        // adopt takes over the reference that new starts with. The collection files the factory
        // under the key "clDefault".
        auto factory = ObjectRef<IDispatch>::adopt(static_cast<LxDefault*>(new LxDefaultClass()));
        raiseOnFailure(app->theClusters_->Add(VariantValue::object(factory.get()).get(),
                                              VariantValue::text("clDefault").get()));
    }

    // An identity table: element i holds the number i, so element 7 holds 7 and the last one, 255,
    // holds 255.
    SAFEARRAY* table = SafeArrayCreateVector(VT_VARIANT, 0, 256);
    if (table == nullptr) raiseError(errOutOfMemory);
    for (std::int32_t i = 0; i < 256; ++i) {
        const VariantValue element = VariantValue::number(i);
        SafeArrayPutElement(table, &i, &element.get());
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = table;
    // take makes the state the owner of the array, so it must not be destroyed here as well.
    state.attributeIndexTable = VariantValue::take(v);
    return app;
}

BmAppClass::~BmAppClass()
{
    // Clears the pointer only when it still names this object, so that destroying one instance
    // does not unregister another.
    if (layerState().theBmApp == this) layerState().theBmApp = nullptr;
}

// Sends every call on to the base class, after changing the member id in one case: a one-argument
// method call of TRACE.
HRESULT BmAppClass::Invoke(DISPID member, REFIID iid, LCID locale, std::uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError)
{
    // The session's trace sink resolves "trace", which is TRACE, and calls
    // it with one argument: that call is VxTrace.
    static const DISPID traceId = BmApp::interfaceInfo().dispidOfName(u"TRACE");
    static const DISPID vxTraceId = BmApp::interfaceInfo().dispidOfName(u"VxTrace");
    // The argument count tells the two uses apart. A call with the three arguments of TRACE keeps
    // its id, and so does a property access, because DISPATCH_METHOD must be among the flags.
    if (member == traceId && params != nullptr && params->cArgs == 1 && (flags & DISPATCH_METHOD) != 0)
        member = vxTraceId;
    return DualObject<BmAppClass, BmApp>::Invoke(member, iid, locale, flags, params, result, exception, argumentError);
}

// ---- Fields ----

#define QYX_BMAPP_FIELD_BODY(name, Type)                                                         \
    HRESULT BmAppClass::get_##name(Type** value) { return getField(name##_, value); }            \
    HRESULT BmAppClass::put_##name(Type* value) { return putField(name##_, value); }             \
    HRESULT BmAppClass::putref_##name(Type* value) { return putField(name##_, value); }
// Any value other than VARIANT_FALSE counts as True and is read back as VARIANT_TRUE: a caller
// that puts 1 gets -1. Putting haveToTrace changes that field alone, whereas setTraceSwitch also
// sets traceSwitch_ and the layer's global flag.
#define QYX_BMAPP_FLAG_BODY(name)                                          \
    HRESULT BmAppClass::get_##name(VARIANT_BOOL* value)                    \
    {                                                                      \
        *value = name##_ ? VARIANT_TRUE : VARIANT_FALSE;                   \
        return S_OK;                                                       \
    }                                                                      \
    HRESULT BmAppClass::put_##name(VARIANT_BOOL value)                     \
    {                                                                      \
        name##_ = value != VARIANT_FALSE;                                  \
        return S_OK;                                                       \
    }

QYX_BMAPP_FIELD_BODY(theApplicationController, IDispatch)
QYX_BMAPP_FIELD_BODY(login, IDispatch)
QYX_BMAPP_FIELD_BODY(appInfo, IDispatch)
QYX_BMAPP_FIELD_BODY(theErrorStack, ErrorStack)
QYX_BMAPP_FIELD_BODY(theTasks, BmOnIdle)
QYX_BMAPP_FIELD_BODY(startUpFile, IniFile)
QYX_BMAPP_FIELD_BODY(theRegistry, RegistrySettings)
QYX_BMAPP_FIELD_BODY(theMDIForm, IDispatch)
QYX_BMAPP_FIELD_BODY(theLogObject, IDispatch)
QYX_BMAPP_FIELD_BODY(theParameters, IDispatch)
QYX_BMAPP_FIELD_BODY(theClusters, Collection)
QYX_BMAPP_FIELD_BODY(myChildren, Collection)
QYX_BMAPP_FLAG_BODY(lazy)
QYX_BMAPP_FLAG_BODY(haveToTrace)
QYX_BMAPP_FLAG_BODY(waitInAssert)

HRESULT BmAppClass::get_theBdSession(IDispatch** value) { return getField(theBdSession_, value); }

// Null is accepted and takes the session away: TRACE then falls silent, and startVxTrace and its
// neighbours raise errObjectNotSet.
HRESULT BmAppClass::put_theBdSession(IDispatch* value)
{
    return putField(theBdSession_, value);
}

HRESULT BmAppClass::putref_theBdSession(IDispatch* value)
{
    return putField(theBdSession_, value);
}

// ---- Factories, names and version ----

HRESULT BmAppClass::newBmTraceObject(BmTraceObject** result)
{
    *result = new BmTraceObjectClass();
    // The caller receives the reference the new object starts with.
    return S_OK;
}

HRESULT BmAppClass::newErrorStack(ErrorStack** result)
{
    // The qualified name is needed: inside the class, plain newErrorStack would find this member
    // instead of the free function.
    return runMember(BmAppMember::newErrorStack, [&] { *result = qyx::bizlayer::newErrorStack().detach(); });
}

HRESULT BmAppClass::newIniFile(IniFile** result)
{
    return runMember(BmAppMember::newIniFile, [&] { *result = qyx::bizlayer::newIniFile().detach(); });
}

HRESULT BmAppClass::version(BSTR* result)
{
    return runMember(BmAppMember::version, [&] { *result = newText(layerVersion()); });
}

HRESULT BmAppClass::Id(BSTR* result)
{
    return runMember(BmAppMember::Id, [&] { *result = newText("BmApp:" + layerVersion()); });
}

HRESULT BmAppClass::myClassName(BSTR* result)
{
    return runMember(BmAppMember::myClassName, [&] { *result = newText("BmApp"); });
}

// ---- Trace ----

void BmAppClass::TRACE(std::int16_t, std::int16_t theType, const std::string& text)
{
    // A line passes when its type shares at least one bit with the mask. With a mask of 33, types
    // 1 and 32 pass and type 2 does not; type 0 passes with no mask.
    if (!traceSwitch_ || !theBdSession_ || (traceMask_ & theType) == 0) return;
    // traceOut never fails.
    const VariantValue line = VariantValue::text(text);
    // The error path traces as well, so an error raised by traceOut ends here and does not disturb
    // the work being traced.
    try {
        callSession(theBdSession_.get(), "traceOut", {CallArgument::byValue(line.get())});
    } catch (const RuntimeError&) {
    }
}

// Null pointers count as 0 or as empty text. A null THETYPE therefore prints nothing, since type 0
// has no bit in common with the mask.
HRESULT BmAppClass::TRACE(std::int16_t* theDll, std::int16_t* THETYPE, BSTR* Text)
{
    return runMember(BmAppMember::TRACE, [&] {
        TRACE(theDll == nullptr ? std::int16_t{0} : *theDll, THETYPE == nullptr ? std::int16_t{0} : *THETYPE,
              textAt(Text));
    });
}

// Keeps three flags in step: traceSwitch_, which TRACE tests, haveToTrace_, which callers test
// before they gather costly text, and the copy in the layer state for code without the application
// object at hand.
void BmAppClass::setTraceSwitch(bool on)
{
    traceSwitch_ = on;
    haveToTrace_ = on;
    layerState().globalHaveToTrace = on;
}

HRESULT BmAppClass::get_qyxTrace(VARIANT_BOOL* value)
{
    *value = traceSwitch_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// A null pointer switches tracing off, just as False does.
HRESULT BmAppClass::put_qyxTrace(VARIANT_BOOL* value)
{
    setTraceSwitch(value != nullptr && *value != VARIANT_FALSE);
    return S_OK;
}

// Only element 0 carries the mask; the other fifteen are a constant -1. That matches
// put_qyxTraceType, which reads element 0 and ignores the rest, so an array read here can be put
// back unchanged.
HRESULT BmAppClass::get_qyxTraceType(VARIANT* value)
{
    return runMember(BmAppMember::get_qyxTraceType, [&] { *value = sixteenIntegers(traceMask_, -1); });
}

HRESULT BmAppClass::put_qyxTraceType(VARIANT value)
{
    return runMember(BmAppMember::put_qyxTraceType, [&] {
        const VARIANT array = valueBehind(value);
        // Only an array is accepted; a plain number raises a type mismatch and leaves the mask as
        // it was.
        if ((array.vt & VT_ARRAY) == 0 || array.parray == nullptr) raiseError(errTypeMismatch);
        VariantValue element;
        const std::int32_t zero = 0;
        if ((array.vt & ~VT_ARRAY) == VT_VARIANT) {
            // Index 0 has to exist. An empty array, or one whose lower bound is 1, raises
            // errSubscript.
            if (FAILED(SafeArrayGetElement(array.parray, &zero, element.out()))) raiseError(errSubscript);
        } else {
            // An array of a scalar type: its element 0 as a VARIANT of that type.
            void* data = nullptr;
            if (FAILED(SafeArrayPtrOfIndex(array.parray, &zero, &data))) raiseError(errSubscript);
            VARIANT typed;
            VariantInit(&typed);
            // VT_BYREF lets one VARIANT describe an element of any scalar type without a case for
            // each. An Integer array that starts with 33 gives VT_BYREF with VT_I2 pointing at the
            // 33, and the mask becomes 33.
            typed.vt = static_cast<VARTYPE>(VT_BYREF | (array.vt & ~VT_ARRAY));
            typed.byref = data;
            element = VariantValue(typed);
        }
        traceMask_ = shortOf(element.get());
    });
}

// A constant answer: put_fileTrace accepts a value but keeps nothing, so a caller that puts True
// still reads False. The debug trace and the trace file name behave the same way.
HRESULT BmAppClass::get_fileTrace(VARIANT_BOOL* value)
{
    *value = VARIANT_FALSE;
    return S_OK;
}
HRESULT BmAppClass::get_debugTrace(VARIANT_BOOL* value)
{
    *value = VARIANT_FALSE;
    return S_OK;
}
HRESULT BmAppClass::get_fileTraceType(VARIANT* value)
{
    return runMember(BmAppMember::get_fileTraceType, [&] { *value = sixteenIntegers(-1, -1); });
}
HRESULT BmAppClass::get_debugTraceType(VARIANT* value)
{
    return runMember(BmAppMember::get_debugTraceType, [&] { *value = sixteenIntegers(-1, -1); });
}
HRESULT BmAppClass::get_traceFileName(BSTR* value)
{
    return runMember(BmAppMember::get_traceFileName, [&] { *value = newText(""); });
}
// These setters answer S_OK without looking at their argument, so a null pointer does no harm
// here.
HRESULT BmAppClass::put_fileTrace(VARIANT_BOOL*) { return S_OK; }
HRESULT BmAppClass::put_fileTraceType(VARIANT) { return S_OK; }
HRESULT BmAppClass::put_debugTrace(VARIANT_BOOL*) { return S_OK; }
HRESULT BmAppClass::put_debugTraceType(VARIANT) { return S_OK; }
HRESULT BmAppClass::put_traceFileName(BSTR*) { return S_OK; }
HRESULT BmAppClass::stackTrace() { return S_OK; }

// Hands this object to the session as the sink. The session's calls of "trace" then come back
// through Invoke, which turns them into VxTrace.
HRESULT BmAppClass::startVxTrace()
{
    return runMember(BmAppMember::startVxTrace, [&] {
        const VariantValue sink = VariantValue::object(static_cast<BmApp*>(this));
        callSession(theBdSession_.get(), "startVxTrace", {CallArgument::byValue(sink.get())});
    });
}

HRESULT BmAppClass::stopVxTrace()
{
    return runMember(BmAppMember::stopVxTrace, [&] {
        callSession(theBdSession_.get(), "stopVxTrace", {});
    });
}

HRESULT BmAppClass::startLogging()
{
    return runMember(BmAppMember::startLogging, [&] {
        callSession(theBdSession_.get(), "startLogging", {});
    });
}

HRESULT BmAppClass::stopLogging()
{
    return runMember(BmAppMember::stopLogging, [&] {
        callSession(theBdSession_.get(), "stopLogging", {});
    });
}

HRESULT BmAppClass::VxTrace(BSTR* TRACE)
{
    return runMember(BmAppMember::VxTrace, [&] {
        IDispatch* tool = layerState().theDebugTool.get();
        // Without a debug tool the line is dropped and the call still succeeds, so the session's
        // sink works whether or not a tool is attached.
        if (tool == nullptr) return;
        VariantValue line = VariantValue::text(textAt(TRACE));
        callApplication(tool, "vxtrace", {CallArgument::byReference(line.get())});
    });
}

// Reports the layer's own object count beside the sizes of three lists of the session. It tests
// haveToTrace_ first because the counting takes two calls for each list; TRACE may still drop the
// finished text if the mask lacks type 1.
void BmAppClass::traceMemory()
{
    if (!haveToTrace_) return;
    IDispatch* session = theBdSession_.get();
    // Tested here because the text is built before TRACE runs, and building it already needs the
    // session.
    if (session == nullptr) raiseError(errObjectNotSet);
    // Fetches the list object by its member name on the session and then reads its Count property.
    auto count = [&](std::string_view list) {
        const ObjectRef<IDispatch> made = objectOf(callSession(session, list, {}).get());
        return std::to_string(longOf(callApplication(made.get(), "Count", {}, DISPATCH_PROPERTYGET).get()));
    };
    const std::string text = "BmApp::memoryTrace:\nbmBaseCount            : " +
                             std::to_string(layerState().bmBaseCount) + "\nQyx-ObjectCount        : " +
                             count("getObjectPoolList") + "\nQyx-ContainerCount     : " + count("getContainerPoolList") +
                             "\nQyx-ScratchObjectCount : " + count("getScratchList") + "\n";
    TRACE(1, 1, text);
}

HRESULT BmAppClass::memoryTrace()
{
    return runMember(BmAppMember::memoryTrace, [&] { traceMemory(); });
}

// ---- The browser ----

void BmAppClass::setDebugTool(IDispatch* tool)
{
    LayerState& state = layerState();
    if (state.theDebugTool) {
        // Putting the same tool again must leave waitInAssert_ alone. Otherwise, a repeated put
        // after stopAssert had cleared the flag would set it again and prolong the wait in
        // handOverAssertion.
        if (state.theDebugTool.get() == tool) return;
        state.theDebugTool.reset();
    }
    state.theDebugTool = ObjectRef<IDispatch>::share(tool);
    // Having a tool switches waiting on and removing it switches it off, whatever put_waitInAssert
    // had set before.
    waitInAssert_ = static_cast<bool>(state.theDebugTool);
}

HRESULT BmAppClass::get_debugTool(IDispatch** value) { return getField(layerState().theDebugTool, value); }

HRESULT BmAppClass::putref_debugTool(IDispatch* value)
{
    return runMember(BmAppMember::putref_debugTool, [&] { setDebugTool(value); });
}

// The first call creates the tool and connects it to this object; later calls find the tool in the
// layer state and only ask it to show its form.
void BmAppClass::runDebugger()
{
    IDispatch* tool = layerState().theDebugTool.get();
    if (tool == nullptr) {
        ObjectRef<IDispatch> made;
        raiseOnFailure(CoCreateInstance("bmprobe.connect", nullptr, IID_IDispatch, made.outVoid()));
        // Registered before it receives theApp, so that calls the tool makes back into this object
        // while connecting already find it as debugTool.
        setDebugTool(made.get());
        VariantValue self = VariantValue::object(static_cast<BmApp*>(this));
        callApplication(made.get(), "theApp", {CallArgument::byReference(self.get())}, DISPATCH_PROPERTYPUTREF);
        return;
    }
    callApplication(tool, "startForm", {});
}

HRESULT BmAppClass::startDebugger()
{
    return runMember(BmAppMember::startDebugger, [&] { runDebugger(); });
}

void BmAppClass::handOverAssertion()
{
    namespace platform = qyx::platform;
    // Asks about starting only while there is no tool. Starting one sets waitInAssert_ through
    // setDebugTool, which is what lets the second question follow.
    if (!layerState().theDebugTool) {
        if (platform::messageBox("Start the debugger?", layerModuleName(), platform::MbYesNo,
                                 platform::MbIconQuestion, platform::IdNo) == platform::IdYes)
            runDebugger();
    }
    // False when the user declined to start a tool and none was attached, or when waiting was
    // switched off; the assertion then returns at once.
    if (!waitInAssert_) return;
    if (platform::messageBox("Wait for the debugger?", layerModuleName(), platform::MbYesNo,
                             platform::MbIconQuestion, platform::IdNo) != platform::IdYes)
        return;
    // The tool has to hear of the assertion before the loop starts, because only its call of
    // stopAssert, or another change of the flag, ends the loop. That call can arrive because
    // waitAndDoEvents keeps handling events.
    callApplication(layerState().theDebugTool.get(), "inAssert", {});
    // The browser ends the wait through stopAssert, from its timers.
    while (waitInAssert_) platform::waitAndDoEvents(100);
    // The flag served as the signal to end this wait; setting it again lets the next assertion
    // wait too.
    waitInAssert_ = true;
}

HRESULT BmAppClass::startAssert()
{
    return runMember(BmAppMember::startAssert, [&] { handOverAssertion(); });
}

// Ends a running wait by clearing the flag its loop tests. Called outside a wait, it leaves the
// flag cleared, so later assertions skip the wait until something sets it again.
HRESULT BmAppClass::stopAssert()
{
    waitInAssert_ = false;
    return S_OK;
}

// Queues the idle command "debugTool" for this object; onIdle answers it by having the tool
// refresh its tree. Without a tool nothing is queued.
HRESULT BmAppClass::bmObjectCount(VARIANT_BOOL*)
{
    return runMember(BmAppMember::bmObjectCount, [&] {
        if (!layerState().theDebugTool) return;
        // ownObject yields a counted pointer when the queue is the layer's own class, hence the
        // adopt below. A foreign object put into theTasks gives null and is reached through its
        // interface instead.
        auto* queue = ownObject<BmOnIdleClass>(theTasks_.get());
        if (queue != nullptr) {
            const ObjectRef<BmOnIdleClass> held = ObjectRef<BmOnIdleClass>::adopt(queue);
            held->add(static_cast<BmApp*>(this), VariantValue::text("debugTool").get(), missingValue().get(),
                      VariantValue::text("debugTool").get());
            return;
        }
        VariantValue command = VariantValue::text("debugTool");
        raiseOnFailure(theTasks_->Add(static_cast<BmApp*>(this), &command.get(), missingValue().get(),
                                      VariantValue::text("debugTool").get()));
    });
}

// ---- The error path ----

std::int32_t BmAppClass::fileError(std::int32_t number, IDispatch* businessObject)
{
    // The short form works on its own copies, so the caller does not see a prefix or number that
    // the full form rewrites. The missing value must live until the call ends, since its address
    // is passed five times.
    std::string prefix = "BM:";
    const VariantValue missing = missingValue();
    return fileError(prefix, number, businessObject,
                     {&missing.get(), &missing.get(), &missing.get(), &missing.get(), &missing.get()});
}

std::int32_t BmAppClass::fileError(std::string& prefix, std::int32_t& number, IDispatch* businessObject,
                                   const ErrorStackClass::Arguments& arguments)
{
    // An object-server result code becomes its message id.
    if (number < 0 && (number & 0x7FFFFFFF) < 11000) number &= 0x7FFFFFFF;
    // Sorts numbers under "BM:" only; other prefixes go straight to the stack. 10000 to 10999
    // means the session holds the errors, so those are moved instead. Above 11500 nothing is
    // filed, 11000 to 11500 keeps "BM:", and 9999 or less, negatives included, becomes "VB:". For
    // example, 0x80002711 is first reduced to 10001 and so moves the session's errors.
    if (prefix == "BM:") {
        if (number >= 10000 && number <= 10999) {
            moveSessionErrors(businessObject);
            return number;
        }
        if (number > 11500) return number;
        if (number <= 9999) prefix = "VB:";
    }
    if (!theErrorStack_) raiseError(errObjectNotSet);
    TextArgument prefixText(prefix);
    // addError gets the address of a copy, so whatever it does to the number does not reach the
    // caller's variable.
    std::int32_t given = number;
    std::int32_t result = 0;
    raiseOnFailure(theErrorStack_->addError(prefixText.address(), &given, *arguments[0], *arguments[1],
                                            *arguments[2], *arguments[3], *arguments[4], &result));
    // addError takes no business object, so it is attached afterwards to the last entry. Indexes
    // start at 0: with three entries the last is number 2.
    std::int16_t count = 0;
    raiseOnFailure(theErrorStack_->get_count(&count));
    ObjectRef<ErrorInfo> last;
    raiseOnFailure(theErrorStack_->getError(static_cast<std::int16_t>(count - 1), last.out()));
    if (last) raiseOnFailure(last->putref_theBmObject(businessObject));
    return result;
}

void BmAppClass::moveSessionErrors(IDispatch* businessObject)
{
    IDispatch* session = theBdSession_.get();
    // No session means no errors to fetch, so this returns quietly instead of raising as
    // callSession would.
    if (session == nullptr) return;
    std::vector<ObjectRef<IDispatch>> fetched;
    std::int32_t set = 1;
    // Each call returns the number of the next set, and 0 ends the chain. The limit of 129 objects
    // stops the loop should the session never answer 0.
    while (fetched.size() < 129) {
        const VariantValue setId = VariantValue::number(set);
        VariantValue error;
        const std::int32_t next = longOf(
            callSession(session, "getErrorObject",
                        {CallArgument::byValue(setId.get()), CallArgument::byReference(error.get())})
                .get());
        // The object of a call that answers 0 is not kept. Answers of 2, 3 and 0 therefore leave
        // two objects, those of sets 1 and 2.
        if (next == 0) break;
        fetched.push_back(objectOf(error.get()));
        set = next;
    }
    if (!theErrorStack_) raiseError(errObjectNotSet);
    // Filed in reverse, so the error the session gave first is added last and is the one found at
    // the end of the stack.
    for (auto error = fetched.rbegin(); error != fetched.rend(); ++error) {
        // Reading the id and the text takes two calls for each error, so they are made only when
        // tracing is on.
        if (haveToTrace_) {
            const std::string id = textOf(callApplication(error->get(), "ErrorId", {}, DISPATCH_PROPERTYGET).get());
            const std::string text =
                textOf(callApplication(error->get(), "errorText", {}, DISPATCH_PROPERTYGET).get());
            TRACE(1, 32, "BmApp::handleQyxError: Qyx-Error " + id + " -> " + text);
        }
        VARIANT_BOOL cause = VARIANT_FALSE;
        std::int32_t severity = 0;
        TextArgument source("BM");
        TextArgument userContext("theBmApp");
        std::int32_t number = 0;
        raiseOnFailure(theErrorStack_->setError(error->get(), &cause, &severity, source.address(),
                                                userContext.address(), &number));
        // As in fileError, the business object is attached to the entry at the end, so this must
        // follow each setError before the next one is filed.
        std::int16_t count = 0;
        raiseOnFailure(theErrorStack_->get_count(&count));
        ObjectRef<ErrorInfo> last;
        raiseOnFailure(theErrorStack_->getError(static_cast<std::int16_t>(count - 1), last.out()));
        if (last) raiseOnFailure(last->putref_theBmObject(businessObject));
    }
}

HRESULT BmAppClass::handleQyxError(IDispatch* theBmObject)
{
    return runMember(BmAppMember::handleQyxError, [&] { moveSessionErrors(theBmObject); });
}

// Null or missing inputs are allowed: no number counts as 0, no prefix as empty text, and no
// object leaves the entry without one. On success, number and prefix return to the caller as
// fileError left them.
HRESULT BmAppClass::addError(BSTR* Prefix, std::int32_t* ErrNumber, VARIANT* theBmObject, VARIANT arg1,
                             VARIANT arg2, VARIANT arg3, VARIANT arg4, VARIANT arg5, std::int32_t* result)
{
    // No trap of its own: a failure inside reaches the caller as it is.
    FaultGuard guard;
    try {
        std::string prefix = textAt(Prefix);
        std::int32_t number = ErrNumber == nullptr ? 0 : *ErrNumber;
        ObjectRef<IDispatch> object;
        if (theBmObject != nullptr && !isMissing(*theBmObject)) object = objectOf(*theBmObject);
        *result = fileError(prefix, number, object.get(), {&arg1, &arg2, &arg3, &arg4, &arg5});
        // The caller sees the converted number, for example 10001 where it passed 0x80002711.
        if (ErrNumber != nullptr) *ErrNumber = number;
        // The caller owns the string behind Prefix, so it is replaced only when fileError changed
        // it, as from "BM:" to "VB:".
        if (Prefix != nullptr && prefix != textAt(Prefix)) {
            SysFreeString(*Prefix);
            *Prefix = newText(prefix);
        }
        // Every kind of exception is turned into a result code here, since none may cross the
        // interface.
        return S_OK;
    } catch (const RuntimeError& e) {
        return hresultOfError(e.number());
    } catch (const std::bad_alloc&) {
        return hresultOfError(errOutOfMemory);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT BmAppClass::clearError() { return S_OK; }

// ---- Idle work and notifications ----

HRESULT BmAppClass::onIdle(VARIANT commandType, VARIANT, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return runMember(BmAppMember::onIdle, [&] {
        if (layerState().asserting) bmAssert(!isMissing(commandType), "BmApp::onIdle: Wrong call to onIdle");
        // A missing command becomes empty text, which matches no branch. Unknown commands are
        // ignored in the same way, with success and a result of False.
        const std::string command = isMissing(commandType) ? std::string() : variantToString(commandType);
        if (command == "handleNotifications") {
            deliverPending();
        } else if (command == "cleanup") {
            raiseOnFailure(cleanup());
        } else if (command == "debugTool") {
            // The tool may have been removed between queuing the command in bmObjectCount and this
            // call, so it is looked up again.
            if (IDispatch* tool = layerState().theDebugTool.get()) callApplication(tool, "refreshTree", {});
        }
    });
}

ObjectRef<BmNotify> BmAppClass::makeNotification(IDispatch* bmObject, std::int16_t eventType,
                                                 const VARIANT& attributeName, const VARIANT& value,
                                                 const VARIANT& attributeStatus)
{
    ObjectRef<BmNotify> made;
    VARIANT_BOOL empty = VARIANT_TRUE;
    raiseOnFailure(notifyFreeList_->get_isEmpty(&empty));
    // Takes a used notification from the free list when there is one. The list hands out plain
    // IDispatch pointers, so the notification interface has to be queried for.
    if (empty != VARIANT_FALSE) {
        made = ObjectRef<BmNotify>::adopt(new BmNotifyClass());
    } else {
        ObjectRef<IDispatch> taken;
        raiseOnFailure(notifyFreeList_->takeNext(taken.out()));
        made = queryObject<BmNotify>(taken.get());
        if (!made) raiseError(errTypeMismatch);
    }
    // init sets all five values for new and reused notifications alike, so nothing of an earlier
    // use remains.
    raiseOnFailure(made->init(bmObject, eventType, attributeName, value, attributeStatus));
    return made;
}

// The values are cleared before the notification joins the free list, so that one waiting there
// does not still refer to its old business object.
void BmAppClass::recycle(BmNotify& notification)
{
    const VariantValue missing = missingValue();
    raiseOnFailure(notification.init(nullptr, 0, missing.get(), missing.get(), missing.get()));
    raiseOnFailure(notifyFreeList_->add(&notification));
}

HRESULT BmAppClass::newBmNotify(IDispatch* aBmObject, std::int16_t* anEventtype, VARIANT anAttributeName,
                                VARIANT aValue, VARIANT anAttributeStatus, BmNotify** result)
{
    return runMember(BmAppMember::newBmNotify, [&] {
        *result = makeNotification(aBmObject, anEventtype == nullptr ? std::int16_t{0} : *anEventtype,
                                   anAttributeName, aValue, anAttributeStatus)
                      .detach();
    });
}

// After this call the notification may be handed out again by makeNotification with other
// contents, so the caller must stop using it.
HRESULT BmAppClass::freeBmNotify(BmNotify* aNotification)
{
    return runMember(BmAppMember::freeBmNotify, [&] {
        if (aNotification == nullptr) raiseError(errObjectNotSet);
        recycle(*aNotification);
    });
}

void BmAppClass::queueNotification(IDispatch* bmObject, std::int16_t eventType, const VARIANT& attributeName,
                                   const VARIANT& value, const VARIANT& attributeStatus)
{
    // Checked on entry so that a wrong object fails at the caller and not later during delivery,
    // where errors are swallowed when there is no MDI form.
    if (!isBmBase(bmObject)) raiseError(errTypeMismatch);
    ObjectRef<BmNotify> made = makeNotification(bmObject, eventType, attributeName, value, attributeStatus);
    LayerState& state = layerState();
    // The queue is made on demand, because deliverPending takes it away while it works. The
    // existing queue of objects serves only as the factory here.
    if (!state.pendingNotifications) raiseOnFailure(state.pendingNotifyObjects->newInstance(state.pendingNotifications.out()));
    raiseOnFailure(state.pendingNotifications->add(made.get()));
}

namespace {

// The objects of a queue as they are now, in queue order.
std::vector<ObjectRef<IDispatch>> queued(ObjectQueue& queue)
{
    // The vector holds references of its own, so a handler that adds to or empties the queue does
    // not disturb a loop over the result. Queue indexes start at 0.
    std::int32_t count = 0;
    raiseOnFailure(queue.get_count(&count));
    std::vector<ObjectRef<IDispatch>> all;
    all.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        ObjectRef<IDispatch> item;
        raiseOnFailure(queue.item(i, item.out()));
        all.push_back(std::move(item));
    }
    return all;
}

}  // namespace

// Works in two stages. First the waiting business objects handle their notifications, which may
// queue further ones; then the queue of notifications is delivered. The second stage thus includes
// what the first one added.
void BmAppClass::deliverPending()
{
    LayerState& state = layerState();
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (state.pendingNotifyObjects) raiseOnFailure(state.pendingNotifyObjects->get_isEmpty(&empty));
    if (empty == VARIANT_FALSE) {
        // A fresh queue is put in place before any object is called, so an object that enters
        // itself again waits for the next delivery instead of lengthening this one. The local
        // reference keeps the old queue alive while its place is overwritten.
        ObjectRef<ObjectQueue> old = state.pendingNotifyObjects;
        raiseOnFailure(old->newInstance(state.pendingNotifyObjects.out()));
        for (const ObjectRef<IDispatch>& base : queued(*old)) callApplication(base.get(), "handleNotifications", {});
    }
    if (!state.pendingNotifications) return;
    std::int32_t count = 0;
    raiseOnFailure(state.pendingNotifications->get_count(&count));
    if (count == 0) return;

    // Moving the queue out makes queueNotification start a new one for anything a handler adds
    // during the delivery.
    ObjectRef<ObjectQueue> q = std::move(state.pendingNotifications);
    state.pendingNotifications.reset();
    if (!theMDIForm_) {
        for (const ObjectRef<IDispatch>& item : queued(*q)) {
            try {
                const ObjectRef<BmNotify> n = queryObject<BmNotify>(item.get());
                auto* own = ownObject<BmNotifyClass>(item.get());
                if (own != nullptr) {
                    const ObjectRef<BmNotifyClass> held = ObjectRef<BmNotifyClass>::adopt(own);
                    // Type 4 goes to one group only, chosen by the attribute name: with a name
                    // such as "price" to myForms, without one to myFormBases. Every other type
                    // goes to both groups.
                    const bool exactlyFour = held->eventType() == 4;
                    if (!(exactlyFour && held->attributeName().empty()))
                        notifyForms(held->base(), "myForms", item.get(), true);
                    if (!(exactlyFour && !held->attributeName().empty()))
                        notifyForms(held->base(), "myFormBases", item.get(), true);
                }
                // Reached only when the delivery did not raise; after an error the notification is
                // not reused.
                if (n) recycle(*n);
            } catch (...) {
                // Errors are ignored during the delivery.
            }
        }
    } else {
        // Passed by reference because the form may put another queue in its place. The code goes
        // on with whatever comes back and raises a type mismatch if that is not a queue.
        VariantValue queue = VariantValue::object(q.get());
        callApplication(theMDIForm_.get(), "handleNotifications", {CallArgument::byReference(queue.get())});
        const ObjectRef<IDispatch> replaced = objectOf(queue.get());
        q = queryObject<ObjectQueue>(replaced.get());
        if (!q) raiseError(errTypeMismatch);
        // Whatever the returned queue still holds goes to the free list, so the form must not keep
        // using those notifications after its call.
        for (const ObjectRef<IDispatch>& item : queued(*q)) {
            const ObjectRef<BmNotify> n = queryObject<BmNotify>(item.get());
            if (n) recycle(*n);
        }
    }
    // If a handler has queued something meanwhile, that newer queue stays and this one is let go.
    // Otherwise it is emptied and used again; without the clear, its recycled notifications would
    // be delivered a second time.
    if (state.pendingNotifications) return;
    raiseOnFailure(q->clear());
    state.pendingNotifications = std::move(q);
}

HRESULT BmAppClass::handleNotifications()
{
    return runMember(BmAppMember::handleNotifications, [&] { deliverPending(); });
}

HRESULT BmAppClass::addNotification(IDispatch* bmObject, std::int16_t* eventType, VARIANT attributeName,
                                    VARIANT value, VARIANT attributeStatus)
{
    return runMember(BmAppMember::addNotification, [&] {
        queueNotification(bmObject, eventType == nullptr ? std::int16_t{0} : *eventType, attributeName, value,
                          attributeStatus);
    });
}

HRESULT BmAppClass::notifyDirect(IDispatch* bmObject, std::int16_t* eventType, VARIANT attributeName, VARIANT value,
                                 VARIANT attributeStatus)
{
    return runMember(BmAppMember::notifyDirect, [&] {
        queueNotification(bmObject, eventType == nullptr ? std::int16_t{0} : *eventType, attributeName, value,
                          attributeStatus);
        // Delivers everything that is pending, earlier notifications included, and not just the
        // one added above.
        deliverPending();
    });
}

// ---- The object tree ----

std::int32_t nextObjectNumber(std::int32_t last) noexcept { return last == 2147483647 ? 1 : last + 1; }

// Reading changes the state: each call moves the counter on, so two reads give 42 and then 43.
// After 2147483647 comes 1, which avoids a signed overflow but lets numbers repeat.
HRESULT BmAppClass::get_ObjectCount(std::int32_t* value)
{
    objectCounter_ = nextObjectNumber(objectCounter_);
    *value = objectCounter_;
    return S_OK;
}

HRESULT BmAppClass::objectId(BSTR* result)
{
    return runMember(BmAppMember::objectId, [&] { *result = newText("theBmApp"); });
}

HRESULT BmAppClass::newBmBase(IDispatch** result)
{
    return runMember(BmAppMember::newBmBase, [&] { *result = ObjectRef<IDispatch>::share(BmBaseClass::construct()->self()).detach(); });
}

HRESULT BmAppClass::subChild(IDispatch* aChild)
{
    return runMember(BmAppMember::subChild, [&] {
        if (layerState().asserting) bmAssert(isBmBase(aChild), "BmApp::subChild: The child must be a BmBase");
        // Without a collection there is nothing to remove, and that counts as success.
        if (!myChildren_) return;
        std::int32_t count = 0;
        raiseOnFailure(myChildren_->get_Count(&count));
        // The collection counts from 1 and is searched from the end, stopping at the first match.
        // If the same child stands at positions 1 and 3, only position 3 is removed.
        for (std::int32_t i = count; i >= 1; --i) {
            VariantValue item;
            raiseOnFailure(myChildren_->Item(VariantValue::number(i).get(), item.out()));
            // Compares interface pointers, so aChild must be the same pointer that was stored.
            // Entries that are not objects are passed over.
            if (isObject(item.get()) && objectOf(item.get()).get() == aChild) {
                raiseOnFailure(myChildren_->Remove(VariantValue::number(i).get()));
                return;
            }
        }
    });
}

// ---- Stored variants, sort and select, tailoring ----

HRESULT BmAppClass::newStoreVariants(IDispatch** result)
{
    return runMember(BmAppMember::newStoreVariants,
                     [&] { *result = static_cast<StoreVariants*>(StoreVariantsClass::construct().detach()); });
}

// The tailor object is made on first use and shared through the layer state, and each caller gets
// a reference of its own. One obtained before the login object dropped it stays alive but is no
// longer the one handed out.
HRESULT BmAppClass::getBmTailor(IDispatch** result)
{
    return runMember(BmAppMember::getBmTailor, [&] {
        // The login object drops it when one of its values changes.
        if (!layerState().theTailor)
            layerState().theTailor = ObjectRef<IDispatch>::adopt(static_cast<BmTailor*>(BmTailorClass::construct().detach()));
        *result = ObjectRef<IDispatch>(layerState().theTailor).detach();
    });
}

// ---- The start classes, the default factory, the trace object ----

HRESULT BmAppServerClass::getBmApp(BmApp** result)
{
    return runMember(BmAppServerFaceMember::getBmApp, [&] {
        // Gives every caller the registered application and builds one only when there is none, so
        // repeated calls return the same object.
        ObjectRef<BmAppClass> app = ObjectRef<BmAppClass>::share(currentBmApp());
        if (!app) app = BmAppClass::construct();
        *result = ObjectRef<BmApp>::share(app.get()).detach();
    });
}

HRESULT BmStartApplicationClass::getBmApp(BmApp** result)
{
    return runMember(BmStartApplicationFaceMember::getBmApp, [&] {
        // Constructs without looking for an existing application, so a call while one is
        // registered meets the "Two BmApps" assertion in construct().
        const ObjectRef<BmAppClass> app = BmAppClass::construct();
        *result = ObjectRef<BmApp>::share(app.get()).detach();
    });
}

HRESULT BmTraceObjectClass::Id(BSTR* result)
{
    return runMember(BmTraceObjectMember::Id, [&] { *result = newText(""); });
}

HRESULT BmTraceObjectClass::init(BSTR*) { return S_OK; }

}  // namespace qyx::bizlayer
