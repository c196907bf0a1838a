// The order-entry example's business-layer front. Here it is the
// application's set-up step: in a fresh folder with a registry and a Windows
// directory of its own it writes, through the layer's RegistrySettings, the
// settings the layer's later steps read (the layer key's debug, idle and
// connect settings, the general key's root directory and languages, and the
// product "Orders" with its database connection to an SQLite file of the
// folder, its shared directory and its repository), reads each back and
// prints it, the password as stars. A registry default is returned and not
// written back; an INI default of the start-up file "orders.ini" is, and
// the file's new line is printed. Then it starts the application: it
// registers the object server's and the layer's modules, gets the
// application object from "bizlayer.BmAppServer" and prints its version and
// trace settings, names the application to its ApplicationInfo and prints
// the keys and the help file init expanded; starts the application object
// of the layer's static library through init on the registry route and
// prints the login values it obtained (the password, stored scrambled with
// the example's key setting, only as its length), its start-up file, the
// controller's init and the log's family; then connects that application
// object and prints what connect left (front_connect.cpp) and the log's
// first report; puts a session connected to an
// SQLite file of the folder into theBdSession, moves a refused session call
// onto the error stack with handleQyxError, files 11011 with addError and
// prints the stack, and runs its loop until a task queued on the idle timer
// has run; the example's business objects work on the session connect
// connected. The folder goes at the end, and every run prints the same.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "automation/loader.h"
#include "automation/safearray.h"
#include "bizlayer/application_call.h"
#include "bizlayer/application.h"
#include "bizlayer/ini_file.h"
#include "bizlayer/login_info.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/layer.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/registry_settings.h"
#include "platform/event_loop.h"
#include "platform/system_info.h"
#include "business_objects.h"
#include "front_confirm.h"
#include "front_containers.h"
#include "front_statuses.h"
#include "front_tree.h"
#include "front_select.h"
#include "front_variants.h"
#include "front_connect.h"
#include "front_objects.h"
#include "sql_script.h"
#include "temp_folder.h"

namespace {

using namespace qyx::bizlayer;

// A text with the folder's path in it, as printed: the same on every run.
std::string shown(const TempFolder& folder, std::string text)
{
    const std::string prefix = folder.path().string();
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix))
        text.replace(at, prefix.size(), "<folder>");
    return text;
}

const std::string productKey = std::string(productsKey) + "\\Orders";

struct Setting {
    const RegistrySetting& setting;
    VariantValue value;
};

// The key a setting lies below, relative to the layer's base key.
std::string keyOf(const RegistrySetting& setting)
{
    switch (setting.where) {
    case SettingsKey::layer: return std::string(layerKey) + "\\" + std::string(setting.key);
    case SettingsKey::general: return std::string(generalKey) + "\\" + std::string(setting.key);
    default: return productKey + "\\" + std::string(setting.key);
    }
}

void writeAndReadBack(RegistrySettings& registry, const TempFolder& folder, const std::vector<Setting>& settings)
{
    for (const Setting& s : settings) writeSetting(registry, s.setting, s.value.get(), productKey);
    for (const Setting& s : settings) {
        const VariantValue read = readSetting(registry, s.setting, productKey);
        std::string text = shown(folder, withSecretsMasked(s.setting.value, textOf(read.get())));
        if (read.type() == VT_BSTR) text = '"' + text + '"';
        std::printf("  %s: %s = %s\n", keyOf(s.setting).c_str(), std::string(s.setting.value).c_str(),
                    text.c_str());
    }
}

void setUp(const TempFolder& folder)
{
    auto registry = newRegistrySettings();
    const std::string root = folder.path().string();
    // The example's key setting; the password is stored scrambled with it.
    if (!installScrambleKey()) throw std::runtime_error("cannot write the scramble key");
    std::printf("The business layer's settings, written and read back through RegistrySettings\n"
                "(below HKEY_LOCAL_MACHINE \"%s\", in a registry folder of the example's own):\n",
                std::string(layerBaseKey).c_str());
    writeAndReadBack(*registry, folder,
                     {
                         {settings::asserting, VariantValue::boolean(false)},
                         {settings::qyxTrace, VariantValue::boolean(false)},
                         {settings::qyxTraceType, VariantValue::number(-17)},
                         {settings::initialIdleCount, VariantValue::number(32)},
                         {settings::idleCount, VariantValue::number(128)},
                         {settings::useExplorer, VariantValue::boolean(false)},
                         {settings::kmxRoot, VariantValue::text(root + "/kmx")},
                         {settings::languageArray, VariantValue::text("en;de")},
                         {settings::company, VariantValue::text("000")},
                         {settings::client, VariantValue::text("1")},
                         {settings::subsidiary, VariantValue::text("")},
                         {settings::dataSource, VariantValue::text("")},
                         {settings::databaseLogin, VariantValue::text("orders")},
                         {settings::databasePassword, VariantValue::text(scramblePassword("Quill-7-Harbour", -1))},
                         {settings::databaseTableOwner, VariantValue::text("")},
                         {settings::databaseConnectionString,
                          VariantValue::text("DRIVER=SQLite3;Database=" + root + "/orders.db")},
                         {settings::sharedDirectory, VariantValue::text(root + "/shared")},
                         {settings::lazyLoading, VariantValue::boolean(false)},
                         {settings::repositoryName, VariantValue::text("orders")},
                     });

    std::printf("\nA registry default is returned and not written back:\n");
    const VariantValue role = readSetting(*registry, settings::role, productKey, VariantValue::text("clerk"));
    std::printf("  %s: %s read with the default \"clerk\" = \"%s\"\n", keyOf(settings::role).c_str(),
                std::string(settings::role.value).c_str(), textOf(role.get()).c_str());
    openSettingsKey(*registry, settings::role, productKey);
    VariantValue values;
    BSTR key = newText(settings::role.key);
    const HRESULT hr = registry->getSection(key, values.out());
    SysFreeString(key);
    raiseOnFailure(hr);
    std::string names;
    std::int32_t last = -1;
    SafeArrayGetUBound(values.get().parray, 2, &last);
    for (std::int32_t k = 0; k <= last; ++k) {
        VariantValue name;
        const std::int32_t at[2] = {0, k};
        raiseOnFailure(SafeArrayGetElement(values.get().parray, at, name.out()));
        names += (k == 0 ? "" : ", ") + textOf(name.get());
    }
    std::printf("  the values of %s: %s\n", keyOf(settings::role).c_str(), names.c_str());

    std::printf("\nThe start-up file orders.ini in the Windows directory, through IniFile:\n");
    IniFileClass startUpFile;
    startUpFile.rename(VariantValue::text("orders.ini").get());
    const std::string controller =
        startUpFile.readString("Explorer", "ApplicationController", VariantValue::text("Default").get());
    std::printf("  [Explorer] ApplicationController read with the default \"Default\" = \"%s\"\n",
                controller.c_str());
    std::ifstream written(folder.path() / "windows" / "orders.ini");
    for (std::string line; std::getline(written, line);)
        if (line.find('=') != std::string::npos) std::printf("  the file's new line: %s\n", line.c_str());
}


// Registers a server module through its registration entry.
void registerModule(const char* library)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(std::string("cannot load ") + library + ": " + dlerror());
    auto* entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllRegisterServer"));
    const HRESULT hr = entry != nullptr ? entry() : E_FAIL;
    dlclose(handle);
    raiseOnFailure(hr);
}

const char* truth(VARIANT_BOOL value) { return value != VARIANT_FALSE ? "True" : "False"; }

// A property of an object called late-bound, as text.
std::string property(IDispatch* object, const char* name)
{
    return textOf(callApplication(object, name, {}, DISPATCH_PROPERTYGET).get());
}

// The example's start-up task: its onIdle ends the application's loop.
// clang-format off
// {7C1F4E2A-9B35-4D60-A8E1-2F5C9D3B7A14}
inline constexpr IID IID_IStartUpTask{0x7C1F4E2A, 0x9B35, 0x4D60, {0xA8, 0xE1, 0x2F, 0x5C, 0x9D, 0x3B, 0x7A, 0x14}};
#define IStartUpTask_MEMBERS(M) \
    M(method, onIdle, autoId, "Runs the task", 0, In<Variant, "command">, In<Variant, "parameter">, Retval<Bool, "result">)
// clang-format on
QYX_DUAL_INTERFACE(IStartUpTask, IStartUpTask_MEMBERS, IID_IStartUpTask, "The example's start-up task", int)

class StartUpTask final : public qyx::automation::DualObject<StartUpTask, IStartUpTask> {
public:
    HRESULT onIdle(VARIANT command, VARIANT, VARIANT_BOOL* result) override
    {
        ran = textOf(command);
        qyx::platform::quit();
        *result = VARIANT_FALSE;
        return S_OK;
    }
    std::string ran;
};

// The example's application controller: its init is called by the
// application object's init.
// clang-format off
// {2E7A9C41-5B3D-4F18-9A6C-8D1E0F2B4C73}
inline constexpr IID IID_IExampleController{0x2E7A9C41, 0x5B3D, 0x4F18, {0x9A, 0x6C, 0x8D, 0x1E, 0x0F, 0x2B, 0x4C, 0x73}};
#define IExampleController_MEMBERS(M) \
    M(method, init, autoId, "Initialises the controller", 0) \
    M(method, onIdle, autoId, "Runs a task of the controller", 0, In<Variant, "command">, In<Variant, "parameter">, \
      Retval<Bool, "result">)
// clang-format on
QYX_DUAL_INTERFACE(IExampleController, IExampleController_MEMBERS, IID_IExampleController,
                   "The example's application controller", int)

class ExampleController final : public qyx::automation::DualObject<ExampleController, IExampleController> {
public:
    HRESULT init() override
    {
        ++inits;
        return S_OK;
    }
    // The start-up ends the loop the front runs for it.
    HRESULT onIdle(VARIANT command, VARIANT, VARIANT_BOOL* result) override
    {
        ran = textOf(command);
        if (ran == "startUp") qyx::platform::quit();
        *result = VARIANT_FALSE;
        return S_OK;
    }
    int inits = 0;
    std::string ran;
};

// The application object's init on the registry route: "orders.ini" as the
// command line, the example's controller, no access server; then the login
// values it obtained (the password only as its length), the start-up file,
// the controller's init and the application log. The access explorer is the
// layer's own, so this runs on the application object of the layer's static
// library that the example links.
ObjectRef<BmApp> startThroughInit(const TempFolder& folder)
{
    // The database of the registry's connection string, and the
    // repository's dictionary that connect reads.
    const std::string connectString = "DRIVER=SQLite3;Database=" + (folder.path() / "orders.db").string();
    if (!runScript(connectString, QYX_FRAMEWORK_SCRIPT) || !runScript(connectString, QYX_BIZLAYER_MESSAGES) ||
        !runScript(connectString, QYX_ORDERS_SCRIPT) || !runScript(connectString, QYX_ORDERS_TAILOR_SCRIPT))
        throw std::runtime_error("the table scripts failed");
    std::filesystem::create_directories(folder.path() / "shared" / "rep");
    std::filesystem::copy_file(QYX_ORDERS_DICTIONARY, folder.path() / "shared" / "rep" / "orders.dic");
    std::filesystem::create_directories(folder.path() / "temp");
    ::setenv("TEMP", (folder.path() / "temp").c_str(), 1);
    BmAppServerClass server;
    server.AddRef();
    ObjectRef<BmApp> made;
    raiseOnFailure(server.getBmApp(made.out()));
    BmApp& app = *made;
    ObjectRef<IDispatch> appInfo;
    raiseOnFailure(app.get_appInfo(appInfo.out()));
    const VariantValue names[] = {VariantValue::text("orders"), VariantValue::text("Orders"),
                                  VariantValue::text("Sales"), VariantValue::text("Entry")};
    callApplication(appInfo.get(), "setApplicationName",
                    {CallArgument::byValue(names[0].get()), CallArgument::byValue(names[1].get()),
                     CallArgument::byValue(names[2].get()), CallArgument::byValue(names[3].get())});
    auto controller = ObjectRef<ExampleController>::adopt(new ExampleController());
    TextArgument commandline("orders.ini");
    const VariantValue given = VariantValue::object(controller.get());
    const VariantValue missing = VariantValue::missing();
    raiseOnFailure(app.init(commandline.address(), given.get(), missing.get(), missing.get()));
    std::printf("  the application object of the layer's static library: init(\"orders.ini\", the example's controller)\n"
                "  on the registry route (Connect / Explorer 0):\n");
    IDispatch* explorer = layerState().theExplorer.get();
    const std::string user = qyx::platform::loginName().value_or("Unknown");
    for (const char* name : {"company", "client", "user", "subsidiary", "startUpFile", "DataSource", "DatabaseLogin",
                             "DatabasePassword", "DatabaseTableOwner", "DatabaseConnectionString", "role", "version"}) {
        std::string value = textOf(callApplication(explorer, name, {}).get());
        const std::string key = name;
        if (key == "DatabasePassword") value = "(" + std::to_string(value.size()) + " characters, unscrambled)";
        else if (key == "user" && value == user) value = "(the effective user's login name)";
        else if (key == "role" && value == user.substr(0, 3)) value = "(the user name's first three characters)";
        else value = '"' + shown(folder, value) + '"';
        std::printf("    %s = %s\n", name, value.c_str());
    }
    ObjectRef<IniFile> startUpFile;
    raiseOnFailure(app.get_startUpFile(startUpFile.out()));
    auto* file = ownObject<IniFileClass>(startUpFile.get());
    std::printf("    the application object's startUpFile: %s\n",
                file == nullptr ? "Nothing" : ("the IniFile on " + shown(folder, file->fileName())).c_str());
    if (file != nullptr) file->Release();
    std::ifstream written(folder.path() / "windows" / "orders.ini");
    for (std::string line; std::getline(written, line);)
        if (line.rfind("ApplicationController=", 0) == 0) std::printf("    orders.ini holds %s\n", line.c_str());
    std::printf("    the controller's init was called %d time(s)\n", controller->inits);
    ObjectRef<IDispatch> log;
    raiseOnFailure(app.get_theLogObject(log.out()));
    const bool nt = booleanOf(callApplication(log.get(), "IsWindowsNT", {}).get());
    std::printf("    the log's family: %s\n", nt ? "NT (the event log, syslog here)" : "95 (rotated .lg files)");
    connectAndLogIn(app, [&](std::string text) { return shown(folder, std::move(text)); },
                    [&] { return controller->ran; });
    // After connect: the log's entries no longer wait in its buffer.
    VariantValue msg = VariantValue::text("The example started its application object as $0");
    const VariantValue exe = VariantValue::text("orders_front");
    try {
        const bool reported = booleanOf(
            callApplication(log.get(), "reportInformation",
                            {CallArgument::byReference(msg.get()), CallArgument::byValue(exe.get())})
                .get());
        std::printf("    reportInformation after connect answers %s\n", reported ? "True" : "False");
    } catch (const RuntimeError& e) {
        std::printf("    reportInformation after connect fails with %d (the log's table route comes later)\n",
                    e.number() & 0xFFFF);
    }
    return made;
}

// The text of a member of a base that answers one.
std::string baseText(HRESULT (BmBase::*member)(BSTR*), BmBase& base)
{
    BSTR text = nullptr;
    raiseOnFailure((base.*member)(&text));
    std::string value = utf8FromBstr(text);
    SysFreeString(text);
    return value;
}

// A base's Id, objectId and mode; the key separator (code 1) of the data
// object's id shown as "/".
void printBase(const char* role, BmBase& base)
{
    std::int32_t mode = 0;
    raiseOnFailure(base.getmode(&mode));
    std::string id = baseText(&BmBase::Id, base);
    for (char& c : id)
        if (c == '\x01') c = '/';
    std::printf("  %s: Id %s, objectId %s, mode %s\n", role, id.c_str(),
                baseText(&BmBase::get_objectId, base).c_str(), orders::modeName(mode).c_str());
}

// The example's business objects: a top-level customer that the session
// finds by number, and a child that follows the customer's addresses.
void businessObjects(BmApp& app, IDispatch* session)
{
    std::printf("\nThe example's business objects:\n");
    const VariantValue missing = VariantValue::missing();
    VARIANT_BOOL done = VARIANT_FALSE;

    ObjectRef<orders::Customer> customer = orders::Customer::make(app);
    IDispatch* application = &app;
    raiseOnFailure(customer->init(&application, missing.get(), missing.get(), &done));
    ObjectRef<Collection> topNodes;
    raiseOnFailure(app.get_myChildren(topNodes.out()));
    raiseOnFailure(topNodes->Add(VariantValue::object(customer->base()).get(), VariantValue::text("Customer").get()));

    const VariantValue className = VariantValue::text("Customer");
    const ObjectRef<IDispatch> descriptor =
        objectOf(callApplication(session, "getDescriptor", {CallArgument::byValue(className.get())}).get());
    const VariantValue referenceName = VariantValue::text("addresses");
    VariantValue referenced = VariantValue::text("");
    const VariantValue reference = callApplication(
        descriptor.get(), "getRefDescrRefClass",
        {CallArgument::byValue(referenceName.get()), CallArgument::byReference(referenced.get())});
    ObjectRef<orders::Address> addresses = orders::Address::make(app);
    IDispatch* parent = static_cast<orders::OrdersBusiness*>(customer.get());
    raiseOnFailure(addresses->init(&parent, reference.get(), missing.get(), &done));
    IDispatch* child = addresses->base();
    TextArgument childName("addresses");
    raiseOnFailure(customer->base()->addChild(&child, childName.address(), &done));
    printBase("the addresses before the customer has an object", *addresses->base());

    const ObjectRef<IDispatch> probe =
        objectOf(callApplication(session, "getObject", {CallArgument::byValue(className.get())}).get());
    const VariantValue number = VariantValue::text("number");
    const VariantValue wanted = VariantValue::text("C1001");
    callApplication(probe.get(), "setAttribute", {CallArgument::byValue(number.get()), CallArgument::byValue(wanted.get())});
    IDispatch* found = objectOf(callApplication(probe.get(), "getObject", {}).get()).detach();
    VARIANT_BOOL updateParent = VARIANT_FALSE;
    const HRESULT attached = customer->attachDataObject(&found, &updateParent);
    if (found != nullptr) found->Release();
    raiseOnFailure(attached);
    printBase("the customer found by number C1001", *customer->base());

    VARIANT_BOOL has = VARIANT_FALSE;
    raiseOnFailure(addresses->hasContainer(&has));
    ObjectRef<IDispatch> container;
    raiseOnFailure(addresses->base()->get_myBdDataContainer(container.out()));
    const std::int32_t count =
        container ? longOf(callApplication(container.get(), "Count", {}, DISPATCH_PROPERTYGET).get()) : 0;
    std::printf("  the addresses' hasContainer %s (its default position waits), %d addresses\n",
                has != VARIANT_FALSE ? "True" : "False", count);

    VARIANT_BOOL removed = VARIANT_FALSE;
    raiseOnFailure(customer->cleanup(&removed));
    std::printf("  cleanup with the customer's business object still held: %s\n",
                removed != VARIANT_FALSE ? "True" : "False");
    const ObjectRef<BmBase> base = ObjectRef<BmBase>::share(customer->base());
    customer.reset();
    addresses.reset();
    raiseOnFailure(base->cleanup(&removed));
    std::printf("  cleanup after the business objects are released: %s\n",
                removed != VARIANT_FALSE ? "True" : "False");
}

void startUp(const TempFolder& folder)
{
    std::printf("\nThe application object of the business layer:\n");
    registerModule(QYX_SERVER_LIBRARY);
    registerModule(QYX_BIZLAYER_LIBRARY);
    registerModule(QYX_BMPROBE_LIBRARY);
    std::printf("  libqyxserver.so, libbizlayer.so and libbmprobe.so registered into the example's registry folder\n");
    ObjectRef<BmAppServerFace> server;
    raiseOnFailure(CoCreateInstance("bizlayer.BmAppServer", nullptr, IID_BmAppServerFace, server.outVoid()));
    ObjectRef<BmApp> app;
    raiseOnFailure(server->getBmApp(app.out()));
    BSTR text = nullptr;
    raiseOnFailure(app->version(&text));
    const std::string version = utf8FromBstr(text);
    SysFreeString(text);
    raiseOnFailure(app->Id(&text));
    const std::string id = utf8FromBstr(text);
    SysFreeString(text);
    std::printf("  from bizlayer.BmAppServer: version %s, Id %s\n", version.c_str(), id.c_str());
    VARIANT_BOOL qyxTrace = VARIANT_FALSE;
    VARIANT_BOOL haveToTrace = VARIANT_FALSE;
    VARIANT_BOOL fileTrace = VARIANT_TRUE;
    raiseOnFailure(app->get_qyxTrace(&qyxTrace));
    raiseOnFailure(app->get_haveToTrace(&haveToTrace));
    raiseOnFailure(app->get_fileTrace(&fileTrace));
    VariantValue mask;
    raiseOnFailure(app->get_qyxTraceType(mask.out()));
    VariantValue first;
    const std::int32_t zero = 0;
    raiseOnFailure(SafeArrayGetElement(mask.get().parray, &zero, first.out()));
    std::printf("  trace: qyxTrace %s, haveToTrace %s, qyxTraceType(0) %d, fileTrace %s\n", truth(qyxTrace),
                truth(haveToTrace), shortOf(first.get()), truth(fileTrace));

    // The application's own settings, then its information read by init.
    const std::string applicationKey = productKey + "\\Application Area\\Sales\\Application\\Entry";
    auto registry = newRegistrySettings();
    writeSetting(*registry, settings::root, VariantValue::text(folder.path().string() + "/app").get(), applicationKey);
    writeSetting(*registry, settings::language, VariantValue::text("en").get(), applicationKey);
    writeSetting(*registry, settings::helpFile, VariantValue::text("$P/help/$L/orders.hlp").get(), applicationKey);
    ObjectRef<IDispatch> appInfo;
    raiseOnFailure(app->get_appInfo(appInfo.out()));
    const VariantValue exe = VariantValue::text("orders");
    const VariantValue product = VariantValue::text("Orders");
    const VariantValue area = VariantValue::text("Sales");
    const VariantValue application = VariantValue::text("Entry");
    callApplication(appInfo.get(), "setApplicationName",
                    {CallArgument::byValue(exe.get()), CallArgument::byValue(product.get()),
                     CallArgument::byValue(area.get()), CallArgument::byValue(application.get())});
    callApplication(appInfo.get(), "init", {});
    std::printf("  appInfo after setApplicationName and init:\n");
    for (const char* key : {"productRegistryEntry", "applicationAreaRegistryEntry", "applicationRegistryEntry"})
        std::printf("    %s = %s\n", key, property(appInfo.get(), key).c_str());
    std::printf("    helpFile = %s\n", shown(folder, property(appInfo.get(), "helpFile")).c_str());
    const ObjectRef<BmApp> started = startThroughInit(folder);

    // A session on a database of the folder, with the layer's messages.
    const std::string connectString = "DRIVER=SQLite3;Database=" + (folder.path() / "front.db").string();
    if (!runScript(connectString, QYX_FRAMEWORK_SCRIPT) || !runScript(connectString, QYX_BIZLAYER_MESSAGES))
        throw std::runtime_error("the table scripts failed");
    ObjectRef<IDispatch> session;
    raiseOnFailure(CoCreateInstance("VxSession", nullptr, IID_IDispatch, session.outVoid()));
    const VariantValue connection = VariantValue::text(connectString);
    const VariantValue company = VariantValue::text("000");
    const VariantValue language = VariantValue::text("en");
    callApplication(session.get(), "DatabaseConnectionString", {CallArgument::byValue(connection.get())},
                    DISPATCH_PROPERTYPUT);
    callApplication(session.get(), "CompanyId", {CallArgument::byValue(company.get())}, DISPATCH_PROPERTYPUT);
    callApplication(session.get(), "connectToDatabase", {});
    callApplication(session.get(), "languageArray", {CallArgument::byValue(language.get())}, DISPATCH_PROPERTYPUT);
    raiseOnFailure(app->putref_theBdSession(session.get()));
    std::printf("  a VxSession connected to an SQLite file of the folder is theBdSession\n");

    const VariantValue unknown = VariantValue::text("NoSuchClass");
    try {
        callApplication(session.get(), "getDescriptor", {CallArgument::byValue(unknown.get())});
    } catch (const RuntimeError& e) {
        std::printf("  the session refuses getDescriptor(\"NoSuchClass\") with %d\n", e.number() & 0x7FFFFFFF);
    }
    raiseOnFailure(app->handleQyxError(nullptr));
    TextArgument prefix("BM:");
    std::int32_t number = 11011;
    VariantValue noObject = VariantValue::missing();
    const VariantValue missing = VariantValue::missing();
    std::int32_t raised = 0;
    raiseOnFailure(app->addError(prefix.address(), &number, &noObject.get(), missing.get(), missing.get(),
                                 missing.get(), missing.get(), missing.get(), &raised));
    ObjectRef<ErrorStack> stack;
    raiseOnFailure(app->get_theErrorStack(stack.out()));
    std::int16_t count = 0;
    raiseOnFailure(stack->get_count(&count));
    std::printf("  the error stack after handleQyxError and addError(\"BM:\", %d), which answers %d:\n", 11011, raised);
    for (std::int16_t i = 0; i < count; ++i) {
        ObjectRef<ErrorInfo> entry;
        raiseOnFailure(stack->getError(i, entry.out()));
        const std::string values[] = {property(entry.get(), "ErrorId"), property(entry.get(), "Text"),
                                      property(entry.get(), "Source"), property(entry.get(), "Usercontext")};
        std::printf("    %d: ErrorId %s, Text \"%s\", Source \"%s\", Usercontext \"%s\"\n", i, values[0].c_str(),
                    values[1].c_str(), values[2].c_str(), values[3].c_str());
    }

    // A task at idle time: the timer is switched on once, and the
    // application's loop runs until the task has run.
    ObjectRef<BmOnIdle> tasks;
    raiseOnFailure(app->get_theTasks(tasks.out()));
    auto task = ObjectRef<StartUpTask>::adopt(new StartUpTask());
    VariantValue command = VariantValue::text("startUp");
    raiseOnFailure(tasks->Add(task.get(), &command.get(), missing.get(), missing.get()));
    VARIANT_BOOL on = VARIANT_TRUE;
    raiseOnFailure(tasks->put_timerOn(&on));
    qyx::platform::runUntilQuit();
    std::printf("  the task \"%s\" queued on theTasks ran at idle time once timerOn was set\n", task->ran.c_str());

    raiseOnFailure(app->putref_theBdSession(nullptr));
    // The business objects on the session connect connected.
    ObjectRef<IDispatch> connected;
    raiseOnFailure(started->get_theBdSession(connected.out()));
    businessObjects(*started, connected.get());
    containerSteps(*started, connected.get());
    showStatuses(*started, connected.get());
    showPropertiesBlobsAndActions(*started, connected.get(), folder.path());
    showConfirms(*started, connected.get(), "DRIVER=SQLite3;Database=" + (folder.path() / "orders.db").string());
    showObjectTree(*started, connected.get());
    showSortAndSelect(*started, connected.get());
    showVariantsAndTailoring(*started);
    saveAndTerminate(*started, folder.path() / "windows");
    // What holds the started application object's parts goes with it.
    ObjectRef<IDispatch> login;
    raiseOnFailure(started->get_login(login.out()));
    if (login) {
        const ObjectRef<IDispatch> loginBase =
            objectOf(callApplication(login.get(), "myBmBase", {}, DISPATCH_PROPERTYGET).get());
        callApplication(loginBase.get(), "myBmObject", {CallArgument::byValue(VariantValue::object(nullptr).get())},
                        DISPATCH_PROPERTYPUTREF);
    }
    layerState().theActiveMaster.reset();
    layerState().theTransactionGroup.reset();
    raiseOnFailure(started->putref_login(nullptr));
    raiseOnFailure(started->putref_myChildren(nullptr));
    raiseOnFailure(started->putref_theLogObject(nullptr));
    raiseOnFailure(started->putref_theBdSession(nullptr));
    raiseOnFailure(started->putref_theApplicationController(nullptr));
    layerState().theExplorer.reset();
}

}  // namespace

int main()
{
    try {
        const TempFolder folder;
        std::filesystem::create_directories(folder.path() / "registry");
        std::filesystem::create_directories(folder.path() / "windows");
        ::setenv("QYX_REGISTRY_DIR", (folder.path() / "registry").c_str(), 1);
        ::setenv("QYX_WINDOWS_DIR", (folder.path() / "windows").c_str(), 1);
        setUp(folder);
        startUp(folder);
        CoFreeUnusedLibraries();
        std::printf("\nSet up and started; the folder is removed.\n");
    } catch (const RuntimeError& e) {
        std::fprintf(stderr, "orders_front: error %d: %s\n", e.number(), e.description().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orders_front: %s\n", e.what());
        return 1;
    }
    return 0;
}
