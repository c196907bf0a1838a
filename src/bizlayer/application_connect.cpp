// The application object's connect: the explorer's login values into the
// session, the connection, the dictionaries of the first session, the
// access server, the login object as the active master, the language
// preferences, the log and the controller's start-up at idle time. Also the
// members connect uses that applications may call again: the switch of the
// active master and the language array.
#include <cstdlib>

#include "automation/error_info.h"
#include "automation/safearray.h"
#include "bizlayer/application.h"
#include "bizlayer/application_call.h"
#include "bizlayer/bm_facades.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"
#include "platform/connection_string.h"
#include "platform/message_box.h"

namespace qyx::bizlayer {

namespace {

// Asks for a property get alone, unlike explorerText, which keeps callApplication's default kind
// because the values it reads are methods. A failure comes back as a RuntimeError, so callers use
// the result without checking it.
VariantValue get(IDispatch* object, std::string_view member)
{
    if (object == nullptr) raiseError(errObjectNotSet);
    return callApplication(object, member, {}, DISPATCH_PROPERTYGET);
}

// Hands the value over as the only argument of a property put and drops the empty result. The
// callee only reads the value, so the caller's VariantValue keeps its ownership.
void put(IDispatch* object, std::string_view member, const VariantValue& value)
{
    if (object == nullptr) raiseError(errObjectNotSet);
    callApplication(object, member, {CallArgument::byValue(value.get())}, DISPATCH_PROPERTYPUT);
}

// A text member of the explorer (its login values are methods).
std::string explorerText(IDispatch* explorer, std::string_view member)
{
    if (explorer == nullptr) raiseError(errObjectNotSet);
    return textOf(callApplication(explorer, member, {}).get());
}

// The private steps of connect take the layer's error path under their own
// names: traced while the application object traces, filed, raised again.
template <class Body>
void privateStep(BmAppClass& app, const char* traceName, Body&& body)
{
    // Only RuntimeError is caught here. Running out of memory and other exceptions pass straight
    // through to connect, whose own handlers give them a number.
    try {
        body();
    } catch (const RuntimeError& e) {
        if (app.haveToTrace()) app.TRACE(1, 32, std::string(traceName) + ": Error " + std::to_string(e.number()));
        // fileError answers the number to go on with, which may differ from the one filed. The
        // description is kept only when the number is unchanged, since otherwise it would describe
        // another error; connect fills an empty one from standardErrorText when it shows its box.
        const std::int32_t raised = static_cast<ApplicationServices&>(app).fileError(e.number(), nullptr);
        throw RuntimeError(raised, raised == e.number() ? e.description() : std::string());
    }
}

// Compares by COM identity. Two different interface pointers can belong to one object, and only
// the pointers answered for IID_IUnknown are sure to be equal then, so comparing a and b alone is
// not enough.
bool sameObject(IDispatch* a, IDispatch* b)
{
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    ObjectRef<IUnknown> ua;
    ObjectRef<IUnknown> ub;
    // An object that refuses IUnknown counts as a different one. The references taken here are
    // given back by ua and ub on every way out.
    if (FAILED(a->QueryInterface(IID_IUnknown, ua.outVoid())) || FAILED(b->QueryInterface(IID_IUnknown, ub.outVoid())))
        return false;
    return ua.get() == ub.get();
}

// Makes a one-dimensional array with lower bound 0 and one element for each text; an empty vector
// gives an array of no elements. The caller owns the result and must clear it, which
// setPreferences does by handing it to VariantValue::take.
VARIANT textArray(const std::vector<std::string>& texts)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<std::uint32_t>(texts.size()));
    if (array == nullptr) raiseError(errOutOfMemory);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(texts.size()); ++i) {
        BSTR text = newText(texts[static_cast<std::size_t>(i)]);
        // SafeArrayPutElement stores its own copy of the string, so the local one is freed whether
        // the call succeeded or not, and before the result is tested.
        const HRESULT hr = SafeArrayPutElement(array, &i, text);
        SysFreeString(text);
        if (FAILED(hr)) {
            // Destroying the array also frees the strings already stored, so a failure halfway
            // through leaks nothing.
            SafeArrayDestroy(array);
            raiseError(errOutOfMemory);
        }
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = array;
    return v;
}

}  // namespace

// Copies the explorer's login values into the session. It has to run before connectToDatabase,
// which takes no arguments and so can only work from what the session holds. The explorer's
// "company" becomes CompanyId; the other members have the same name on both sides.
void BmAppClass::prepareConnect()
{
    privateStep(*this, "BmApp::prepareConnect", [&] {
        IDispatch* explorer = layerState().theExplorer.get();
        IDispatch* session = theBdSession_.get();
        put(session, "CompanyId", VariantValue::text(explorerText(explorer, "company")));
        for (const char* name : {"DatabaseTableOwner", "DataSource", "DatabaseLogin", "DatabasePassword",
                                 "DatabaseConnectionString"})
            put(session, name, VariantValue::text(explorerText(explorer, name)));
        if (!haveToTrace_) return;
        // The values are read back from the session, not from the explorer, so the trace shows
        // what the session really holds. A new value that carries a secret needs its own masking
        // branch below.
        for (const char* name : {"CompanyId", "DatabaseTableOwner", "DataSource", "DatabaseLogin", "DatabasePassword",
                                 "DatabaseConnectionString"}) {
            const std::string key = name;
            std::string value = textOf(get(session, name).get());
            // Secrets never reach the trace in the clear.
            if (key == "DatabasePassword") value = ::maskSecret(value);
            else if (key == "DatabaseConnectionString") value = ::maskConnectionString(value);
            TRACE(1, 4, "BmApp::prepareConnect:" + key + ": " + value);
        }
    });
}

// Looks for the languages in two places: first the languageArray setting, then the languageCode
// setting of the product. If both are empty an assertion is made and the empty text still goes on
// to the session.
void BmAppClass::setPreferences()
{
    privateStep(*this, "BmApp::setPreferences", [&] {
        if (!theRegistry_) raiseError(errObjectNotSet);
        std::string languages = textOf(readSetting(*theRegistry_, settings::languageArray).get());
        if (languages.empty()) {
            // ApplicationInfoClass composes this key in name(), so it is empty until
            // setApplicationName has been called.
            const std::string product = textOf(get(appInfo_.get(), "productRegistryEntry").get());
            languages = textOf(readSetting(*theRegistry_, settings::languageCode, product).get());
            // Shown whatever `asserting` says.
            bmAssert(!languages.empty(), "BmApp::setPreferences:\nLanguageArray is empty");
        }
        std::vector<std::string> parts;
        // A setting of "de;en" is split at the semicolon into the two elements "de" and "en".
        splitString(parts, 9, languages, VariantValue::text(";").get());
        VARIANT made = textArray(parts);
        // The VariantValue takes over the array, which is then freed even when setLanguageArray
        // fails and raiseOnFailure leaves the step.
        VariantValue array = VariantValue::take(made);
        raiseOnFailure(setLanguageArray(&array.get()));
    });
}

// Without a log object there is nothing to do, and that is no error. The path, name and limits are
// all set before reportApplicationStart, so the first entry is made with them in place.
void BmAppClass::startLog()
{
    IDispatch* log = theLogObject_.get();
    if (log == nullptr) return;
    // getenv answers null for a variable that is not set, and a null pointer must not be turned
    // into a std::string; hence the empty text below.
    const char* tmp = std::getenv("TMP");
    put(log, "path", VariantValue::text(tmp == nullptr ? "" : tmp));
    // No "c:\temp" here: the platform's temporary directory stands for it.
    if (textOf(get(log, "path").get()).empty())
        put(log, "path", VariantValue::text(textOf(get(appInfo_.get(), "TempDirectory").get())));
    put(log, "filename", VariantValue::text("mylog"));
    put(log, "maxGenerations", VariantValue::shortNumber(3));
    put(log, "maxSize", VariantValue::number(100000));
    // This holds because connect calls startLog only after connectToDatabase has succeeded.
    put(log, "hasDbConnection", VariantValue::boolean(true));
    callApplication(log, "reportApplicationStart", {});
}

// Builds the login object, hangs it under the application object as the child "BmLogin", makes its
// base the active master and copies the explorer's user values into it. The children, the master
// and the transaction group work on the base object, while the values go through the facade.
void BmAppClass::makeLogin(IDispatch* explorer)
{
    const ObjectRef<BmLoginClass> facade = BmLoginClass::construct();
    // Set before SetTheActiveMasterId is called, which falls back on login_ when it is given
    // Nothing.
    login_ = ObjectRef<IDispatch>::share(static_cast<BmLogin*>(facade.get()));
    ObjectRef<IDispatch> base;
    raiseOnFailure(facade->get_myBmBase(base.out()));
    put(base.get(), "myName", VariantValue::text("BmLogin"));
    put(base.get(), "myClassName", VariantValue::text("NFwLogin"));
    IDispatch* parent = static_cast<BmApp*>(this);
    VariantValue noReference = VariantValue::missing();
    VARIANT_BOOL done = VARIANT_FALSE;
    raiseOnFailure(facade->init(&parent, &noReference.get(), VariantValue::text("NFwLogin").get(), &done));
    // A login object that answers False is not an error: login_ stays set, but there is no child,
    // no active master and no transaction group from here, and connect goes on with the
    // preferences.
    if (done == VARIANT_FALSE) return;
    if (!myChildren_) raiseError(errObjectNotSet);
    raiseOnFailure(myChildren_->Add(VariantValue::object(base.get()).get(), VariantValue::text("BmLogin").get()));
    IDispatch* master = base.get();
    // The master has to be active before the transaction group and the new object are asked for.
    // As connect has just set the counter to 10, a newly activated login base gets session number
    // 11.
    raiseOnFailure(SetTheActiveMasterId(&master));
    layerState().theTransactionGroup = objectOf(callApplication(base.get(), "startTransactionGroup", {}).get());
    callApplication(base.get(), "newObject", {});
    // Each row pairs an explorer member with the setter of the same value, so a further login
    // value needs only a new row here.
    const std::pair<const char*, HRESULT (BmLogin::*)(BSTR*)> values[] = {
        {"company", &BmLogin::put_company},       {"client", &BmLogin::put_client},
        {"user", &BmLogin::put_user},             {"subsidiary", &BmLogin::put_subsidiary},
        {"role", &BmLogin::put_role},
    };
    for (const auto& [name, setter] : values) {
        TextArgument value(explorerText(explorer, name));
        raiseOnFailure((facade.get()->*setter)(value.address()));
    }
}

// Runs the steps in a fixed order and turns every failure into 11000. `stage` has two uses: it is
// the text of the error box, and when it is empty it suppresses the box. It must therefore be set
// before the step it describes.
HRESULT BmAppClass::connect()
{
    qyx::automation::FaultGuard guard;
    LayerState& state = layerState();
    std::string stage;
    std::int32_t number = 0;
    std::string description;
    try {
        if (haveToTrace_) TRACE(1, 4, "BmApp::connect: Connect theBmApp");
        IDispatch* explorer = state.theExplorer.get();
        IDispatch* session = theBdSession_.get();
        stage = "Setting the subsidiary id";
        put(session, "SubsidiaryId", VariantValue::text(explorerText(explorer, "subsidiary")));
        stage = "Prepare connect";
        prepareConnect();
        // The data source is known only after prepareConnect has put it into the session. Should
        // reading it fail, the assignment does not happen and the box still names the previous
        // stage.
        stage = "connect to database " + textOf(get(session, "DataSource").get());
        callApplication(session, "connectToDatabase", {});
        // Set only once connectToDatabase has returned without raising.
        state.isConnected = true;
        stage = "reading the dictionaries";
        const std::int32_t sessionId = longOf(get(session, "Id").get());
        // Only the session with Id 1 reads the dictionaries; a later one, say Id 2, just leaves a
        // trace line and goes on.
        if (sessionId == 1) {
            callApplication(explorer, "readDataDictionary", {});
        } else if (haveToTrace_) {
            TRACE(1, 4, "Data dictionary not read. SessionId=" + std::to_string(sessionId));
        }
        // From here on a failure shows no box.
        stage.clear();
        callApplication(explorer, "setAccessServer", {});
        // This has to come before makeLogin, since SetTheActiveMasterId counts on from this value.
        state.masterSessionCounter = 10;
        makeLogin(explorer);
        setPreferences();
        startLog();
        if (!theTasks_) raiseError(errObjectNotSet);
        VariantValue command = VariantValue::text("startUp");
        const VariantValue missing = VariantValue::missing();
        // Add only registers the call, so an error raised later by startUp does not reach the
        // handlers below.
        raiseOnFailure(theTasks_->Add(theApplicationController_.get(), &command.get(), missing.get(), missing.get()));
        return S_OK;
    } catch (const RuntimeError& e) {
        number = e.number();
        description = e.description();
    } catch (const std::bad_alloc&) {
        number = errOutOfMemory;
    } catch (...) {
        number = E_UNEXPECTED;
    }
    // Clears the sign bit so that an HRESULT reads as a positive number: E_UNEXPECTED, 0x8000FFFF,
    // is shown as 65535, while a run-time number such as 91 stays as it is.
    const std::int32_t n = number & 0x7FFFFFFF;
    // Tracing, building the text and filing the record can raise too. They get a try block of
    // their own because no C++ exception may leave a COM method.
    try {
        if (haveToTrace_) TRACE(1, 32, "BmApp::connect: Error " + std::to_string(n));
        if (!stage.empty()) {
            if (description.empty()) description = standardErrorText(n);
            qyx::platform::messageBox("Error during initialisation: " + stage + "\r\n" + description + "\r\n" +
                                          std::to_string(n),
                                      layerModuleName(), qyx::platform::MbOk, qyx::platform::MbIconNone,
                                      qyx::platform::IdOk);
        }
        // The caller sees 11000 and its standard text; the number and description of the real
        // failure appear only in the trace and the box.
        setErrorRecord({IID_BmApp, {}, standardErrorText(11000), {}, 0});
    } catch (...) {
        // 11000 stands without its box.
    }
    return hresultOfError(11000);
}

// Makes the given object the active master and opens a new numbered session for it on the object
// server. Naming the master that is already active changes nothing, so repeated calls use up no
// session numbers.
HRESULT BmAppClass::SetTheActiveMasterId(IDispatch** aMasterId)
{
    return runMember(BmAppMember::SetTheActiveMasterId, [&] {
        LayerState& state = layerState();
        ObjectRef<IDispatch> master = ObjectRef<IDispatch>::share(aMasterId == nullptr ? nullptr : *aMasterId);
        if (!master) {
            // Nothing stands for the login object's base, and the caller
            // gets it.
            master = objectOf(get(login_.get(), "myBmBase").get());
            // The copy adds a reference and detach hands that one to the caller, so `master` keeps
            // its own for the lines below.
            if (aMasterId != nullptr) *aMasterId = ObjectRef<IDispatch>(master).detach();
        }
        if (sameObject(master.get(), state.theActiveMaster.get())) return;
        // After 2147483647 the counter starts again at 10, because adding one would overflow the
        // signed number. In the ordinary case 10 becomes 11.
        state.masterSessionCounter = state.masterSessionCounter == 2147483647 ? 10 : state.masterSessionCounter + 1;
        state.theActiveMaster = master;
        const VariantValue bwMaster = VariantValue::number(longOf(get(master.get(), "myObjectNr").get()));
        const VariantValue bwSessionId = VariantValue::number(state.masterSessionCounter);
        if (!theBdSession_) raiseError(errObjectNotSet);
        callApplication(theBdSession_.get(), "startBwSession",
                        {CallArgument::byValue(bwMaster.get()), CallArgument::byValue(bwSessionId.get())});
    });
}

// A null pointer is passed on as a missing argument, and a by-reference VARIANT is replaced by the
// value it points to, so the session is handed the array itself. The value goes in by property
// put.
HRESULT BmAppClass::setLanguageArray(VARIANT* languageArray)
{
    return runMember(BmAppMember::setLanguageArray, [&] {
        const VariantValue value(languageArray == nullptr ? VariantValue::missing().get() : valueBehind(*languageArray));
        if (!theBdSession_) raiseError(errObjectNotSet);
        callApplication(theBdSession_.get(), "languageArray", {CallArgument::byValue(value.get())},
                        DISPATCH_PROPERTYPUT);
    });
}

}  // namespace qyx::bizlayer
