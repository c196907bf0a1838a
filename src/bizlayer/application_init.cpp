// The application object's init in its four stages, BmStartApplication's
// init, and addDictionary, which reads one dictionary file into the object
// server.
#include "automation/error_info.h"
#include "automation/loader.h"
#include "bizlayer/app_log.h"
#include "bizlayer/application.h"
#include "bizlayer/application_call.h"
#include "bizlayer/ini_file.h"
#include "bizlayer/like.h"
#include "bizlayer/login_info.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/trace_module.h"
#include "platform/message_box.h"

namespace qyx::bizlayer {

namespace {

// The text behind an optional by-reference argument; a null pointer reads as the empty text.
std::string textAt(BSTR* text) { return text == nullptr ? std::string() : utf8FromBstr(*text); }

}  // namespace

// {1304544C-B94F-48DD-932E-74D1E646EA1A}: the object server's session class.
const GUID& sessionClassId()
{
    // Static storage keeps the returned reference valid for the whole run.
    static constexpr GUID id{0x1304544C, 0xB94F, 0x48DD, {0x93, 0x2E, 0x74, 0xD1, 0xE6, 0x46, 0xEA, 0x1A}};
    return id;
}

namespace {

}  // namespace

// Sets up the settings and log, the session, the explorer and the controller in that order, each
// stage using what the earlier ones made. `stage` names the current one for the error box.
// Whatever fails, the caller gets 11000.
HRESULT BmAppClass::init(BSTR* commandline, VARIANT ApplicationController, VARIANT loginInfo, VARIANT useExplorer)
{
    qyx::automation::FaultGuard guard;
    const char* stage = "Initialising the debug settings";
    std::int32_t number = 0;
    std::string description;
    try {
        LayerState& state = layerState();
        RegistrySettings& registry = *theRegistry_;
        state.asserting = booleanOf(readSetting(registry, settings::asserting).get());
        const bool traceOn = booleanOf(readSetting(registry, settings::qyxTrace).get());
        // The mask is stored before the switch is set, so that tracing does not begin with an old
        // mask.
        traceMask_ = shortOf(readSetting(registry, settings::qyxTraceType).get());
        setTraceSwitch(traceOn);
        callApplication(appInfo_.get(), "init", {});
        theLogObject_ = ObjectRef<IDispatch>::share(static_cast<BmLogObject*>(BmLogObjectClass::construct().get()));
        TRACE(1, 4, layerModuleName() + " Version: " + layerVersion());

        stage = "Creating VxSession";
        if (haveToTrace_) TRACE(1, 4, "BmApp::init: Init theBmApp");
        ObjectRef<IDispatch> session;
        // Created into a local reference, so theBdSession_ is replaced only when the creation has
        // succeeded.
        raiseOnFailure(CoCreateInstance(sessionClassId(), nullptr, IID_IDispatch, session.outVoid()));
        theBdSession_ = session;

        stage = "Connecting the Vx-explorer";
        const ObjectRef<BmExplorerClass> explorer = newExplorer();
        state.theExplorer = ObjectRef<IDispatch>::share(static_cast<BmExplorer*>(explorer.get()));
        // Login values that are given take precedence: the command line and useExplorer are then
        // not used at all.
        if (isMissing(loginInfo)) {
            TextArgument line(textAt(commandline));
            raiseOnFailure(explorer->init(line.address(), useExplorer));
        } else {
            VariantValue given(loginInfo);
            raiseOnFailure(explorer->setLoginInfo(&given.get()));
        }
        // Only the success of this call matters, and its text is freed at once. The variable is
        // then reused, so the string must be freed before startUpFile overwrites the pointer.
        BSTR text = nullptr;
        raiseOnFailure(explorer->version(&text));
        SysFreeString(text);
        raiseOnFailure(explorer->startUpFile(&text));
        const std::string name = utf8FromBstr(text);
        SysFreeString(text);
        VariantValue controller(ApplicationController);
        // Only a non-empty name that does not begin with "/" is opened as an ini file: "app.ini"
        // is read, "/app.ini" is passed over and the controller argument stands.
        if (!name.empty() && name.front() != '/') {
            const ObjectRef<IniFile> file = qyx::bizlayer::newIniFile();
            startUpFile_ = file;
            VariantValue fileName = VariantValue::text(name);
            raiseOnFailure(file->init(&fileName.get()));
            TextArgument section("Explorer");
            TextArgument entry("ApplicationController");
            // "Default" marks an entry that is not there. With it the controller passed by the
            // caller stays; any other text replaces that controller, even if it was an object.
            VariantValue fallback = VariantValue::text("Default");
            BSTR read = nullptr;
            raiseOnFailure(file->getString(section.address(), entry.address(), &fallback.get(), &read));
            const std::string progId = utf8FromBstr(read);
            SysFreeString(read);
            if (progId != "Default") controller = VariantValue::text(progId);
        }

        stage = "Initialising the applicationController";
        // Looks through a by-reference VARIANT first. A text is then taken as the name of a class
        // to create, and anything else must hold the object itself.
        const VARIANT given = valueBehind(controller.get());
        if (given.vt == VT_BSTR) {
            ObjectRef<IDispatch> made;
            raiseOnFailure(CoCreateInstance(utf8FromBstr(given.bstrVal), nullptr, IID_IDispatch, made.outVoid()));
            theApplicationController_ = made;
        } else {
            theApplicationController_ = objectOf(given);
        }
        // Comes last, so the controller's init finds the session, the explorer and the log object
        // already in place.
        callApplication(theApplicationController_.get(), "init", {});
        return S_OK;
    } catch (const RuntimeError& e) {
        number = e.number();
        description = e.description();
    } catch (const std::bad_alloc&) {
        number = errOutOfMemory;
    } catch (...) {
        number = E_UNEXPECTED;
    }
    // The sign bit is dropped for display only; the caller gets 11000 in either case.
    const std::int32_t n = number & 0x7FFFFFFF;
    try {
        if (haveToTrace_) TRACE(1, 32, "BmApp::init: Error " + std::to_string(n));
        if (description.empty()) description = standardErrorText(n);
        qyx::platform::messageBox("Error during initialisation: " + std::string(stage) + "\r\n" + description + "\r\n" +
                                      std::to_string(n),
                                  layerModuleName(), qyx::platform::MbOk, qyx::platform::MbIconNone,
                                  qyx::platform::IdOk);
        setErrorRecord({IID_BmApp, {}, standardErrorText(11000), {}, 0});
    } catch (...) {
        // 11000 stands without its box.
    }
    return hresultOfError(11000);
}

// Expands the name, gives the expanded one back to the caller and then picks the session's method
// by the file's ending.
HRESULT BmAppClass::addDictionary(BSTR* dictName)
{
    return runMember(BmAppMember::addDictionary, [&] {
        std::string name = textAt(dictName);
        try {
            VariantValue file = VariantValue::text(name);
            // Passed by reference because mkFilename takes a BSTR pointer. The expanded name is
            // its result, and `file` stays owned by this method.
            name = textOf(callApplication(appInfo_.get(), "mkFilename", {CallArgument::byReference(file.get())}).get());
            if (dictName != nullptr) {
                // The argument works in both directions: the old string is freed and replaced by
                // the expanded name. This happens before reading, so the caller sees that name
                // even when the file cannot be read.
                SysFreeString(*dictName);
                *dictName = newText(name);
            }
            TRACE(1, 1, "reading dictionary: " + name);
            const std::size_t size = name.size();
            VariantValue argument = VariantValue::text(name);
            // Compares the last three characters in any mix of case, so "base.DAT" goes to
            // openDataFile and "base.txt" to addDictionary. The dot is not looked at. The size is
            // tested first because size - 3 would wrap around for a shorter name.
            if (size >= 3 && likeMatch(name.substr(size - 3), "[Dd][Aa][Tt]")) {
                if (haveToTrace_) TRACE(1, 2, "reading compiled dictionary: " + name);
                if (!theBdSession_) raiseError(errObjectNotSet);
                callApplication(theBdSession_.get(), "openDataFile", {CallArgument::byValue(argument.get())});
            } else {
                if (haveToTrace_) TRACE(1, 2, "reading dictionary: " + name);
                if (!theBdSession_) raiseError(errObjectNotSet);
                callApplication(theBdSession_.get(), "addDictionary", {CallArgument::byValue(argument.get())});
            }
        } catch (const RuntimeError&) {
            // Asserted whatever `asserting` says.
            bmAssert(false, "Cannot read: " + name);
            // The assertion only reports; the error goes on to runMember unchanged. The name shown
            // is the expanded one unless mkFilename itself failed.
            throw;
        }
    });
}

HRESULT BmStartApplicationClass::init(BSTR* commandline, VARIANT applicationObject, VARIANT useExplorer)
{
    // The application object's init answers for itself: its 11000 is not
    // filed on the error stack.
    BmAppClass* app = currentBmApp();
    if (app == nullptr) return runMember(BmStartApplicationFaceMember::init, [] { raiseError(errObjectNotSet); });
    // Holds a reference for the length of the call, so the application object cannot disappear
    // while its init runs code of the controller.
    const ObjectRef<BmAppClass> keep = ObjectRef<BmAppClass>::share(app);
    const VariantValue missing = VariantValue::missing();
    // Login values are passed as missing, which makes init take its command line branch.
    return app->init(commandline, applicationObject, missing.get(), useExplorer);
}

}  // namespace qyx::bizlayer
