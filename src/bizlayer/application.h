// The application object BmApp, the two creatable classes that hand it out
// (BmAppServer, BmStartApplication), the default class factory LxDefault and
// BmTraceObject. One BmApp is the process's `theBmApp`; it owns the session,
// the error stack, the idle task queue and the registry access, traces
// through the session, and is the layer's end of the browser connection.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "automation/object.h"
#include "bizlayer/error_stack.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/layer.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

// The layer's own version ("major.minor.revision") and module name (its
// file name without "lib" and ".so").
std::string layerVersion();
std::string layerModuleName();

#define QYX_BMAPP_FIELD(name, Type)                  \
    HRESULT get_##name(Type** value) override;      \
    HRESULT put_##name(Type* value) override;       \
    HRESULT putref_##name(Type* value) override;
#define QYX_BMAPP_FLAG(name)                         \
    HRESULT get_##name(VARIANT_BOOL* value) override; \
    HRESULT put_##name(VARIANT_BOOL value) override;

class BmAppClass final : public DualObject<BmAppClass, BmApp>, public ApplicationServices {
public:
    // Constructs the process's application object (the construction steps
    // in their order); it becomes theBmApp.
    static ObjectRef<BmAppClass> construct();
    ~BmAppClass() override;

    HRESULT Invoke(DISPID member, REFIID iid, LCID locale, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t* argumentError) override;

    QYX_BMAPP_FIELD(theApplicationController, IDispatch)
    QYX_BMAPP_FIELD(login, IDispatch)
    QYX_BMAPP_FIELD(appInfo, IDispatch)
    QYX_BMAPP_FIELD(theErrorStack, ErrorStack)
    QYX_BMAPP_FIELD(theBdSession, IDispatch)
    QYX_BMAPP_FIELD(theTasks, BmOnIdle)
    QYX_BMAPP_FIELD(startUpFile, IniFile)
    QYX_BMAPP_FIELD(theRegistry, RegistrySettings)
    QYX_BMAPP_FIELD(theMDIForm, IDispatch)
    QYX_BMAPP_FIELD(theLogObject, IDispatch)
    QYX_BMAPP_FIELD(theParameters, IDispatch)
    QYX_BMAPP_FIELD(theClusters, Collection)
    QYX_BMAPP_FIELD(myChildren, Collection)
    QYX_BMAPP_FLAG(lazy)
    QYX_BMAPP_FLAG(haveToTrace)
    QYX_BMAPP_FLAG(waitInAssert)

    HRESULT newBmNotify(IDispatch* aBmObject, std::int16_t* anEventtype, VARIANT anAttributeName, VARIANT aValue,
                        VARIANT anAttributeStatus, BmNotify** result) override;
    HRESULT freeBmNotify(BmNotify* aNotification) override;
    HRESULT newBmBase(IDispatch** result) override;
    HRESULT newBmIterator(IDispatch** result) override;
    HRESULT newBmTraceObject(BmTraceObject** result) override;
    HRESULT newBmTreeIterator(IDispatch** result) override;
    HRESULT newStoreVariants(IDispatch** result) override;
    HRESULT newSortAndSelect(IDispatch** result) override;
    HRESULT newErrorStack(ErrorStack** result) override;
    HRESULT newIniFile(IniFile** result) override;
    HRESULT getBmTailor(IDispatch** result) override;
    HRESULT version(BSTR* result) override;
    HRESULT Id(BSTR* result) override;
    HRESULT myClassName(BSTR* result) override;
    HRESULT get_myTransactionList(Collection** value) override;
    HRESULT cancel() override;
    HRESULT startDebugger() override;
    HRESULT startAssert() override;
    HRESULT stopAssert() override;
    HRESULT get_debugTool(IDispatch** value) override;
    HRESULT get_fileTrace(VARIANT_BOOL* value) override;
    HRESULT get_fileTraceType(VARIANT* value) override;
    HRESULT get_qyxTrace(VARIANT_BOOL* value) override;
    HRESULT get_qyxTraceType(VARIANT* value) override;
    HRESULT get_debugTrace(VARIANT_BOOL* value) override;
    HRESULT get_debugTraceType(VARIANT* value) override;
    HRESULT get_traceFileName(BSTR* value) override;
    HRESULT putref_debugTool(IDispatch* value) override;
    HRESULT put_fileTrace(VARIANT_BOOL* value) override;
    HRESULT put_fileTraceType(VARIANT value) override;
    HRESULT put_qyxTrace(VARIANT_BOOL* value) override;
    HRESULT put_qyxTraceType(VARIANT value) override;
    HRESULT put_debugTrace(VARIANT_BOOL* value) override;
    HRESULT put_debugTraceType(VARIANT value) override;
    HRESULT put_traceFileName(BSTR* value) override;
    HRESULT bmObjectCount(VARIANT_BOOL* created) override;
    HRESULT handleQyxError(IDispatch* theBmObject) override;
    HRESULT addError(BSTR* Prefix, std::int32_t* ErrNumber, VARIANT* theBmObject, VARIANT arg1, VARIANT arg2,
                     VARIANT arg3, VARIANT arg4, VARIANT arg5, std::int32_t* result) override;
    HRESULT clearError() override;
    HRESULT setSubsidiary(BSTR* subsidiary) override;
    HRESULT setLanguageArray(VARIANT* languageArray) override;
    HRESULT getRoles(VARIANT* result) override;
    HRESULT getAdditionalLoginInfo(std::int16_t* index, VARIANT* result) override;
    HRESULT getDefaultLanguage(BSTR* result) override;
    HRESULT setContext(BSTR* context) override;
    HRESULT describeCheck(BSTR* aClassName) override;
    HRESULT init(BSTR* commandline, VARIANT ApplicationController, VARIANT loginInfo, VARIANT useExplorer) override;
    HRESULT connect() override;
    HRESULT bdDataApp(IDispatch** result) override;
    HRESULT objectId(BSTR* result) override;
    HRESULT get_ObjectCount(std::int32_t* value) override;
    HRESULT SetTheActiveMasterId(IDispatch** aMasterId) override;
    HRESULT newBmObject(BSTR* TheClassname, IDispatch** result) override;
    HRESULT getNodeByName(BSTR* TheClassname, VARIANT name, IDispatch** result) override;
    HRESULT subChild(IDispatch* aChild) override;
    HRESULT cleanup() override;
    HRESULT refresh() override;
    HRESULT postRecurse(BSTR* method, VARIANT* parameter, std::int16_t* result) override;
    HRESULT preRecurse(BSTR* method, VARIANT* parameter, std::int16_t* result) override;
    HRESULT onIdle(VARIANT commandType, VARIANT Parameters, VARIANT_BOOL* result) override;
    HRESULT handleNotifications() override;
    HRESULT addNotification(IDispatch* bmObject, std::int16_t* eventType, VARIANT attributeName, VARIANT value,
                            VARIANT attributeStatus) override;
    HRESULT notifyDirect(IDispatch* bmObject, std::int16_t* eventType, VARIANT attributeName, VARIANT value,
                         VARIANT attributeStatus) override;
    HRESULT terminate() override;
    HRESULT allowLaziness(VARIANT_BOOL* yes) override;
    HRESULT subTransaction(IDispatch* aMasterId) override;
    HRESULT addTransaction(IDispatch* aMasterId) override;
    HRESULT addDictionary(BSTR* dictName) override;
    HRESULT startLogging() override;
    HRESULT stopLogging() override;
    HRESULT startVxTrace() override;
    HRESULT stopVxTrace() override;
    HRESULT VxTrace(BSTR* TRACE) override;
    HRESULT TRACE(std::int16_t* theDll, std::int16_t* THETYPE, BSTR* Text) override;
    HRESULT logoff(std::int32_t* result) override;
    HRESULT resize(std::int16_t* mode) override;
    HRESULT stackTrace() override;
    HRESULT save(BSTR* startUpFile, IniFile** result) override;
    HRESULT memoryTrace() override;
    HRESULT getBmObject(BSTR* objectId, IDispatch** result) override;
    HRESULT getDebugInfo(VARIANT* result) override;

    // ApplicationServices.
    void TRACE(std::int16_t theDll, std::int16_t theType, const std::string& text) override;
    bool haveToTrace() const override { return haveToTrace_; }
    void traceStack() override {}
    IDispatch* mainWindow() const override { return theMDIForm_.get(); }
    std::int32_t fileError(std::int32_t number, IDispatch* businessObject) override;

    // The members as the layer's own code calls them.
    std::int32_t fileError(std::string& prefix, std::int32_t& number, IDispatch* businessObject,
                           const ErrorStackClass::Arguments& arguments);
    void moveSessionErrors(IDispatch* businessObject);
    void setTraceSwitch(bool on);
    void setDebugTool(IDispatch* tool);
    void runDebugger();
    void handOverAssertion() override;
    void queueNotification(IDispatch* bmObject, std::int16_t eventType, const VARIANT& attributeName,
                           const VARIANT& value, const VARIANT& attributeStatus);
    void deliverPending();
    ObjectRef<BmNotify> makeNotification(IDispatch* bmObject, std::int16_t eventType, const VARIANT& attributeName,
                                         const VARIANT& value, const VARIANT& attributeStatus);
    void recycle(BmNotify& notification);
    void traceMemory();

    // The session (theBdSession), null when none is set.
    IDispatch* session() const noexcept { return theBdSession_.get(); }
    ErrorStack* errorStack() const noexcept { return theErrorStack_.get(); }
    BmOnIdle* tasks() const noexcept { return theTasks_.get(); }
    RegistrySettings* registry() const noexcept { return theRegistry_.get(); }
    bool waitsInAssert() const noexcept { return waitInAssert_; }

private:
    BmAppClass() = default;

    ObjectRef<IDispatch> theApplicationController_;
    ObjectRef<IDispatch> login_;
    ObjectRef<IDispatch> appInfo_;
    ObjectRef<ErrorStack> theErrorStack_;
    ObjectRef<IDispatch> theBdSession_;
    ObjectRef<BmOnIdle> theTasks_;
    ObjectRef<IniFile> startUpFile_;
    ObjectRef<RegistrySettings> theRegistry_;
    ObjectRef<IDispatch> theMDIForm_;
    ObjectRef<IDispatch> theLogObject_;
    ObjectRef<IDispatch> theParameters_;
    ObjectRef<Collection> theClusters_;
    ObjectRef<Collection> myChildren_;
    bool lazy_ = false;
    bool haveToTrace_ = false;
    bool waitInAssert_ = false;
    // The trace switch and mask behind qyxTrace and qyxTraceType.
    bool traceSwitch_ = false;
    std::int16_t traceMask_ = -1;
    ObjectRef<ObjectQueue> notifyFreeList_;
    // The last number ObjectCount handed out.
    std::int32_t objectCounter_ = 0;

    // ---- Connect ----
    // The explorer's connection values into the session, traced with the
    // secrets masked; the language preferences; the log's files and start.
    void prepareConnect();
    void setPreferences();
    void startLog();
    // The login object over NFwLogin, made the active master and the owner
    // of the layer's transaction group.
    void makeLogin(IDispatch* explorer);
};

// The class identity of the object server's session, by which init creates
// theBdSession.
const GUID& sessionClassId();

// The object number that follows `last`: 1 after 2147483647.
std::int32_t nextObjectNumber(std::int32_t last) noexcept;

// The current application object of the layer, null when there is none (or
// theBmApp is not one of this module's BmApps).
BmAppClass* currentBmApp() noexcept;

// The message of the prefix and number from the session's message table,
// with the texts as parameters; Nothing without a session or when the table
// cannot build it.
ObjectRef<IDispatch> applicationMessage(const std::string& prefix, std::int32_t number,
                                        const ErrorStackClass::Arguments& arguments);

class BmAppServerClass final : public DualObject<BmAppServerClass, BmAppServerFace> {
public:
    HRESULT getBmApp(BmApp** result) override;
};

class BmStartApplicationClass final : public DualObject<BmStartApplicationClass, BmStartApplicationFace> {
public:
    HRESULT getBmApp(BmApp** result) override;
    HRESULT init(BSTR* commandline, VARIANT applicationObject, VARIANT useExplorer) override;
};

class LxDefaultClass final : public DualObject<LxDefaultClass, LxDefault> {
public:
    HRESULT newBmObject(BSTR* theClass, IDispatch** result) override;
};

class BmTraceObjectClass final : public DualObject<BmTraceObjectClass, BmTraceObject> {
public:
    HRESULT Id(BSTR* result) override;
    HRESULT init(BSTR* aMethod) override;
};

}  // namespace qyx::bizlayer
