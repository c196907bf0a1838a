/*
 * Gathers the login information of an application and hands it out entry by entry. init chooses
 * the source, the access server or the registry, and fills one array, loginInfo_, whose fixed
 * indexes the text members, getRoles, getAdditionalLoginInfo and readDataDictionary rely on;
 * setLoginInfo replaces that array as a whole. One of these two has to run before an entry is
 * read. A password may arrive in a marked, scrambled form and is turned back when first asked for,
 * with key letters kept in the registry. setAccessServer passes the object received at
 * registration on to the application's session.
 */
#include "bizlayer/login_info.h"

#include <vector>

#include "automation/loader.h"
#include "automation/safearray.h"
#include "bizlayer/application.h"
#include "bizlayer/application_call.h"
#include "bizlayer/layer.h"
#include "bizlayer/like.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/registry_module.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"
#include "platform/event_loop.h"
#include "platform/utf8.h"

namespace qyx::bizlayer {

namespace {

// ---- The scramble ----

// Where the key letters are kept, below the layer key.
constexpr std::string_view scrambleKeyKey = "Connect";
constexpr std::string_view scrambleKeyValue = "Scramble Key";
constexpr std::size_t scrambleKeyLength = 7;
// The chaining value before the first character, and the position term's
// divisor and modulus.
constexpr std::uint32_t chainStart = 0x5C;
constexpr std::uint32_t positionDivisor = 3;
constexpr std::uint32_t positionModulus = 251;

// Written in place of the first carriage return and the first line feed of a stored form.
// unscramble() looks for the same marks, so changing one makes texts stored with it unreadable.
constexpr std::string_view carriageReturnMark = "%RC?";
constexpr std::string_view lineFeedMark = "%FL?";

// The message says where the key belongs and what form it must have, but leaves out the value that
// was found.
[[noreturn]] void refuseKey()
{
    raiseError(errInvalidCall, "The registry value \"" + std::string(scrambleKeyKey) + "\" / \"" +
                                   std::string(scrambleKeyValue) +
                                   "\" below the layer key is missing or is not seven letters");
}

// The text's characters as codes of the ANSI code page (Latin-1); 5 for a
// character outside it.
std::vector<std::uint32_t> ansiCodes(std::string_view text)
{
    std::vector<std::uint32_t> codes;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        // Malformed UTF-8 raises here as well. Codes up to 0xFF are what scrambleStep() counts on:
        // combining them by XOR cannot leave the 8-bit range.
        if (!qyx::platform::decodeUtf8(text, i, c) || c > 0xFF)
            raiseError(errInvalidCall, "The text holds a character outside the ANSI code page");
        codes.push_back(static_cast<std::uint32_t>(c));
    }
    return codes;
}

std::string ansiText(const std::vector<std::uint32_t>& codes)
{
    std::string text;
    for (std::uint32_t c : codes) qyx::platform::encodeUtf8(static_cast<char32_t>(c), text);
    return text;
}

// i divided by the divisor, rounded to the nearest whole number, modulo the
// modulus.
std::uint32_t positionTerm(std::uint32_t i)
{
    // Adding half the divisor, 1, before the division does the rounding: i = 1 gives 0, i = 2 to 4
    // give 1, i = 5 gives 2. The term falls back to 0 at i = 752, where 753 / 3 is 251.
    return ((i + positionDivisor / 2) / positionDivisor) % positionModulus;
}

// The per-character step in either direction: unscrambling gives the plain
// codes from the stored ones, scrambling the stored ones from the plain;
// the chaining value is the previous plain code both ways.
std::vector<std::uint32_t> scrambleStep(const std::vector<std::uint32_t>& codes, const std::vector<std::uint32_t>& key,
                                        bool scrambling)
{
    std::vector<std::uint32_t> out;
    out.reserve(codes.size());
    std::uint32_t chain = chainStart;
    for (std::size_t n = 0; n < codes.size(); ++n) {
        const std::uint32_t i = static_cast<std::uint32_t>(n + 1);
        // XOR undoes itself when the same three terms are applied again. With the plain code 0x41,
        // the key letter 0x4B and i = 1, scrambling gives 0x41 ^ 0x4B ^ 0x5C ^ 0 = 0x56, and 0x56
        // with the same terms gives 0x41 back.
        const std::uint32_t code = codes[n] ^ key[n % scrambleKeyLength] ^ chain ^ positionTerm(i);
        out.push_back(code);
        // The plain code is the input when scrambling and the result when unscrambling. Mixing the
        // two up would still restore the first character but garble the following ones.
        chain = scrambling ? codes[n] : code;
    }
    return out;
}

// Checks and converts the key in one go: exactly seven characters of the code page, none of them
// zero. The error for a character outside the page is replaced by refuseKey()'s, so the message
// points to the registry value and not to the text being scrambled.
std::vector<std::uint32_t> keyCodes(std::string_view key)
{
    std::vector<std::uint32_t> codes;
    try {
        codes = ansiCodes(key);
    } catch (const RuntimeError&) {
        refuseKey();
    }
    if (codes.size() != scrambleKeyLength) refuseKey();
    for (std::uint32_t c : codes)
        if (c == 0) refuseKey();
    return codes;
}

// A text without the prefix counts as plain and comes back unchanged, without the key being looked
// at. Otherwise the marks are turned back before the codes are computed, because each code's place
// in the body decides its key letter and position term.
std::string unscramble(std::string_view text, std::string_view key)
{
    if (text.substr(0, scrambledPrefix.size()) != scrambledPrefix) return std::string(text);
    std::string body(text.substr(scrambledPrefix.size()));
    body = replaceFirst(body, carriageReturnMark, "\r");
    body = replaceFirst(body, lineFeedMark, "\n");
    return ansiText(scrambleStep(ansiCodes(body), keyCodes(key), false));
}

// The inverse of unscramble(). It raises for a character outside the code page, for a stored code
// of zero, and for a result that does not read back as the given text.
std::string scramble(std::string_view text, std::string_view key)
{
    const std::vector<std::uint32_t> stored = scrambleStep(ansiCodes(text), keyCodes(key), true);
    // A registry text cannot hold the code 0.
    for (std::uint32_t c : stored)
        if (c == 0) raiseError(errInvalidCall, "The text cannot be scrambled: its stored form would hold a zero");
    std::string body = ansiText(stored);
    const std::size_t cr = body.find('\r');
    if (cr != std::string::npos) body.replace(cr, 1, carriageReturnMark);
    const std::size_t lf = body.find('\n');
    if (lf != std::string::npos) body.replace(lf, 1, lineFeedMark);
    std::string marked = std::string(scrambledPrefix) + body;
    // The escapes are found by their first occurrence: a stored form that
    // would not read back as the text is refused.
    if (unscramble(marked, key) != text)
        raiseError(errInvalidCall, "The text cannot be scrambled: its stored form would not read back");
    return marked;
}

// ---- The login information ----

constexpr std::string_view accessServerProgId = "VxExplorer.Explorer";
// Sent to the access server as the initial content of the login array. The place of a name is the
// index under which the members later read the entry: company 0, DatabasePassword 7, Dictionaries
// 10.
constexpr std::array<std::string_view, 12> templateNames{
    "company",          "client",           "user",
    "subsidiary",       "startupFile",      "DataSource",
    "DatabaseLogin",    "DatabasePassword", "DatabaseTableOwner",
    "DatabaseConnectionString", "Dictionaries", "Roles"};

// Wraps the array without copying it: whoever holds the returned VARIANT owns the array. A null
// array is taken as a failed allocation.
VARIANT arrayValue(SAFEARRAY* array)
{
    if (array == nullptr) raiseError(errOutOfMemory);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = array;
    return v;
}

// Builds a zero-based array. SafeArrayPutElement stores a copy of each element, so the vector
// stays the owner of its own values.
VariantValue variantArray(const std::vector<VariantValue>& elements)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(elements.size()));
    VARIANT made = arrayValue(array);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(elements.size()); ++i)
        SafeArrayPutElement(array, &i, &elements[static_cast<std::size_t>(i)].get());
    return VariantValue::take(made);
}

// Turns a missing application object into a raised error, so callers can use the reference without
// a null check.
BmAppClass& application()
{
    BmAppClass* app = currentBmApp();
    if (app == nullptr) raiseError(errObjectNotSet);
    return *app;
}

RegistrySettings& sharedRegistry()
{
    RegistrySettings* registry = application().registry();
    if (registry == nullptr) raiseError(errObjectNotSet);
    return *registry;
}

ObjectRef<IDispatch> applicationInfo()
{
    ObjectRef<IDispatch> info;
    raiseOnFailure(application().get_appInfo(info.out()));
    if (!info) raiseError(errObjectNotSet);
    return info;
}

std::string appInfoText(const char* property)
{
    // The reference from applicationInfo() is a temporary that lasts to the end of the full
    // expression, which keeps the object alive through the call.
    return textOf(callApplication(applicationInfo().get(), property, {}, DISPATCH_PROPERTYGET).get());
}

// The first three characters.
std::string firstThree(const std::string& text) { return text.substr(0, qyx::platform::utf8PrefixChars(text, 3)); }

// The layer's error path of a private step: traced under the layer's
// switch, filed with addError("BM:", n) and raised with the number that
// answers.
template <class Body>
void withErrorPath(const char* traceName, Body&& body)
{
    try {
        body();
    } catch (const RuntimeError& e) {
        const std::int32_t number = e.number();
        if (layerState().globalHaveToTrace)
            layerTrace(1, 32, std::string(traceName) + ": Error " + std::to_string(number));
        std::int32_t raised = number;
        // Without an application object the original number is raised. fileError may itself raise,
        // and then that error leaves in place of the one below.
        if (ApplicationServices* app = layerState().theBmApp) raised = app->fileError(number, nullptr);
        raiseError(raised);
    }
}

}  // namespace

// Reads the key anew on each call and returns it only after keyCodes() has accepted it, so callers
// get seven usable characters or an error.
std::string scrambleKey()
{
    RegKey key;
    std::string letters;
    const std::string path = std::string(layerBaseKey) + "\\" + std::string(layerKey) + "\\" +
                             std::string(scrambleKeyKey);
    const bool read = regOpenKey(qyx::platform::HKEY_LOCAL_MACHINE, path, key) &&
                      regQueryString(key, scrambleKeyValue, letters);
    // Closed before the refusal below, which leaves by an exception, and only when opening
    // succeeded.
    if (key.isOpen()) regCloseKey(key);
    if (!read) refuseKey();
    // Called for its check alone; the converted codes are dropped.
    keyCodes(letters);
    return letters;
}

// Can be run repeatedly: a key value that can be read is kept as it is, since passwords scrambled
// with it could not be read back with another. The result tells whether a value is in place
// afterwards; its form is not checked here but in scrambleKey().
bool installScrambleKey()
{
    const std::string path = std::string(layerBaseKey) + "\\" + std::string(layerKey) + "\\" +
                             std::string(scrambleKeyKey);
    RegKey key;
    if (qyx::platform::RegCreateKeyEx(qyx::platform::HKEY_LOCAL_MACHINE, path, key) != qyx::platform::ERROR_SUCCESS)
        return false;
    std::string letters;
    bool done = regQueryString(key, scrambleKeyValue, letters);
    if (!done) {
        // A REG_SZ value is stored with its terminating zero, so the zero is appended and counted
        // in the size.
        const std::string data = std::string(installedScrambleKey) + '\0';
        done = qyx::platform::RegSetValueEx(key, scrambleKeyValue, qyx::platform::REG_SZ, data.data(),
                                            static_cast<std::uint32_t>(data.size())) == qyx::platform::ERROR_SUCCESS;
    }
    regCloseKey(key);
    return done;
}

// The mode -1 scrambles; every other value unscrambles.
std::string scramblePassword(std::string_view text, std::int16_t mode, std::string_view key)
{
    if (mode == -1) return scramble(text, key);
    return unscramble(text, key);
}

std::string scramblePassword(std::string_view text, std::int16_t mode)
{
    // Lets a plain text through before the registry is touched, so an installation with
    // unscrambled passwords works without a key.
    if (mode != -1 && text.substr(0, scrambledPrefix.size()) != scrambledPrefix) return std::string(text);
    return scramblePassword(text, mode, scrambleKey());
}

// ---- BmExplorer ----

BmExplorerClass::BmExplorerClass() = default;

BmExplorerClass::~BmExplorerClass()
{
    if (!useExplorer_) return;
    // An exception that leaves a destructor ends the process, and both creating the server and
    // calling it can raise.
    try {
        if (IDispatch* server = accessServer()) {
            VariantValue id = VariantValue::number(id_);
            callApplication(server, "deregister", {CallArgument::byReference(id.get())});
        }
    } catch (...) {
        // The end of the access server's registration ignores every error.
    }
    explorerObject_.reset();
}

ObjectRef<BmExplorerClass> newExplorer() { return ObjectRef<BmExplorerClass>::adopt(new BmExplorerClass()); }

// Creates the access server on first use and keeps it in explorerObject_. The returned pointer is
// borrowed: callers must not release it or use it after this object is gone.
IDispatch* BmExplorerClass::accessServer()
{
    if (!explorerObject_)
        raiseOnFailure(CoCreateInstance(accessServerProgId, nullptr, IID_IDispatch, explorerObject_.outVoid()));
    return explorerObject_.get();
}

// The highest index, not the count: 15 entries give 14. A login information that is not an array
// raises a type mismatch, one that has no bound a subscript error.
std::int32_t BmExplorerClass::upperBound() const
{
    const VARIANT& info = loginInfo_.get();
    if ((info.vt & VT_ARRAY) == 0 || info.parray == nullptr) raiseError(errTypeMismatch);
    std::int32_t upper = -1;
    if (FAILED(SafeArrayGetUBound(info.parray, 1, &upper))) raiseError(errSubscript);
    return upper;
}

// Reads one entry from an array of VARIANTs or of a scalar type, since setLoginInfo takes whatever
// array the caller has. An index outside the array raises a subscript error.
VariantValue BmExplorerClass::entry(std::int32_t index) const
{
    const VARIANT& info = loginInfo_.get();
    if ((info.vt & VT_ARRAY) == 0 || info.parray == nullptr) raiseError(errTypeMismatch);
    VariantValue value;
    if ((info.vt & ~VT_ARRAY) == VT_VARIANT) {
        if (FAILED(SafeArrayGetElement(info.parray, &index, value.out()))) raiseError(errSubscript);
        return value;
    }
    // An array of a scalar type: the element as a value of that type.
    void* data = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(info.parray, &index, &data))) raiseError(errSubscript);
    VARIANT typed;
    VariantInit(&typed);
    // Describes the element by its address: for an array of strings the type becomes VT_BYREF |
    // VT_BSTR.
    typed.vt = static_cast<VARTYPE>(VT_BYREF | (info.vt & ~VT_ARRAY));
    typed.byref = data;
    return VariantValue(typed);
}

// Stricter than entry(): the array must hold VARIANTs. An array of strings can be read, but not
// changed here.
void BmExplorerClass::setEntry(std::int32_t index, const VariantValue& value)
{
    const VARIANT& info = loginInfo_.get();
    if (info.vt != (VT_ARRAY | VT_VARIANT) || info.parray == nullptr) raiseError(errTypeMismatch);
    if (FAILED(SafeArrayPutElement(info.parray, &index, &value.get()))) raiseError(errSubscript);
}

std::string BmExplorerClass::entryText(std::int32_t index) const
{
    const VariantValue value = entry(index);
    if (isNull(value.get())) raiseError(errInvalidUseOfNull);
    return textOf(value.get());
}

// For entries that may be unset: Null, Empty and an error value, which is also how a missing
// argument arrives, give an empty text where entryText() raises on Null.
std::string BmExplorerClass::entryTextOrEmpty(std::int32_t index) const
{
    const VariantValue value = entry(index);
    const VARIANT behind = valueBehind(value.get());
    if (behind.vt == VT_NULL || behind.vt == VT_EMPTY || behind.vt == VT_ERROR) return {};
    return textOf(value.get());
}

std::string BmExplorerClass::startUpFileName() const { return entryTextOrEmpty(4); }

// Unscrambles entry 7 in place on the first request. Later requests find the plain text there and
// need no key; until the first one, the array holds the password as it was delivered.
std::string BmExplorerClass::password()
{
    const std::string stored = entryText(7);
    if (stored.size() >= scrambledPrefix.size() && stored.rfind(scrambledPrefix, 0) == 0)
        setEntry(7, VariantValue::text(scramblePassword(stored, 0)));
    return entryText(7);
}

void BmExplorerClass::takeLoginInfo(const VARIANT& loginInfo) { loginInfo_ = VariantValue(loginInfo); }

void BmExplorerClass::obtain(const std::string& commandline, const VARIANT& useVxExplorer)
{
    RegistrySettings& registry = sharedRegistry();
    // An explicit argument of the caller wins over the registry setting. The choice stays in
    // useExplorer_, which later decides what version, setAccessServer and the destructor do.
    if (!isMissing(useVxExplorer)) {
        useExplorer_ = booleanOf(useVxExplorer);
    } else {
        useExplorer_ = booleanOf(readSetting(registry, settings::useExplorer).get());
    }
    openSettingsKey(registry, settings::company, appInfoText("productRegistryEntry"));
    registerWith(commandline);
}

// Runs either source inside one error path, so a failure of both is traced and filed under the
// same name.
void BmExplorerClass::registerWith(const std::string& commandline)
{
    withErrorPath("BmExplorer::register", [&] {
        if (useExplorer_) registerAtAccessServer(commandline);
        else readFromRegistry(commandline);
    });
}

// Registers the application, then asks for the login information until the access server reports
// it ready. In this mode the command line carries the registration number to ask for; an empty one
// leaves id_ as it is.
void BmExplorerClass::registerAtAccessServer(const std::string& commandline)
{
    if (!commandline.empty()) id_ = longOf(VariantValue::text(commandline).get());
    IDispatch* server = accessServer();
    BmAppClass& app = application();
    // The server may write to this argument, but id_ is set from the answer further down.
    VariantValue id = VariantValue::number(id_);
    VariantValue appArgument = VariantValue::object(static_cast<BmApp*>(&app));
    const VariantValue exeName = VariantValue::text(appInfoText("realExeName"));
    const VariantValue answer =
        callApplication(server, "register",
                        {CallArgument::byReference(id.get()), CallArgument::byReference(appArgument.get()),
                         CallArgument::byValue(exeName.get())});
    // The object in app becomes the layer's application object: it must be
    // one of this layer's.
    const ObjectRef<IDispatch> handedBack = objectOf(appArgument.get());
    BmAppClass* own = ownObject<BmAppClass>(handedBack.get());
    if (own == nullptr) raiseError(errTypeMismatch);
    // Holds the object that came back until the method ends, whether or not it becomes the layer's
    // own.
    const ObjectRef<BmAppClass> keep = ObjectRef<BmAppClass>::adopt(own);
    if (own != &app) {
        // theBmApp is a plain pointer that lives on the reference in theBmAppObject, so the two
        // change together. The former application object may lose its last reference here: app
        // must not be used from this point on.
        layerState().theBmApp = own;
        layerState().theBmAppObject = ObjectRef<IDispatch>::share(static_cast<BmApp*>(own));
    }
    id_ = longOf(answer.get());
    // A negative number is the server's refusal.
    if (id_ < 0) raiseError(11000);

    bool ready = false;
    // Ends when the server answers true or a call raises. The names are filled in anew for each
    // round because the array goes by reference and the round before may have changed it.
    while (!ready) {
        std::vector<VariantValue> names;
        for (std::string_view name : templateNames) names.push_back(VariantValue::text(name));
        loginInfo_ = variantArray(names);
        VariantValue idArgument = VariantValue::number(id_);
        VariantValue accessArgument = VariantValue::object(theAccessServer_.get());
        const VariantValue got = callApplication(
            server, "getLoginInfo",
            {CallArgument::byReference(idArgument.get()), CallArgument::byReference(loginInfo_.get()),
             CallArgument::byReference(accessArgument.get())});
        // Both go by reference: what the access server puts into them stays.
        id_ = longOf(idArgument.get());
        // An answer that is no object leaves the reference from before in place.
        if (isObject(accessArgument.get())) theAccessServer_ = objectOf(accessArgument.get());
        ready = booleanOf(got.get());
        if (ready && layerState().asserting) {
            // An upper bound above 13 means at least 15 entries, so that entry 14, where getRoles
            // starts, exists.
            const std::int32_t upper = upperBound();
            bmAssert(upper > 13, "BmExplorer::register: Size of login information is not as expected (" +
                                     std::to_string(upper) + " < 14");
        }
        // Lets waiting events run between two requests. Their handlers can reach this object while
        // entry 10 does not yet have its final form.
        qyx::platform::doEvents();
    }
    const std::string dictionary = entryText(10);
    // Names both files in full: "main" becomes "main.idx;main.dat". loadDictionaries() then finds
    // two names with extensions and does not consult the lazy-loading setting.
    setEntry(10, VariantValue::text(dictionary + ".idx;" + dictionary + ".dat"));
}

// Builds the same layout as the access server delivers, with the index deciding the meaning. The
// entries are collected locally and put into loginInfo_ at the end, so an error on the way leaves
// the former information untouched.
void BmExplorerClass::readFromRegistry(const std::string& commandline)
{
    RegistrySettings& registry = sharedRegistry();
    const std::string product = appInfoText("productRegistryEntry");
    std::vector<VariantValue> entries(15);
    auto read = [&](const RegistrySetting& setting, const VariantValue& callerDefault = VariantValue::missing()) {
        return readSetting(registry, setting, product, callerDefault);
    };
    entries[0] = read(settings::company);
    entries[1] = read(settings::client);
    ObjectRef<IDispatch> logObject;
    raiseOnFailure(application().get_theLogObject(logObject.out()));
    if (!logObject) raiseError(errObjectNotSet);
    // The user is not a registry setting but comes from the application's log object.
    entries[2] = VariantValue::text(textOf(callApplication(logObject.get(), "GetUserName", {}).get()));
    entries[3] = read(settings::subsidiary);
    // Has to follow entry 2: the user name is passed as the default for the role.
    entries[11] = read(settings::role, entries[2]);
    // Here the command line is taken as the startup file, not as a number as with the access
    // server.
    entries[4] = VariantValue::text(commandline);
    entries[5] = read(settings::dataSource);
    entries[6] = read(settings::databaseLogin);
    entries[7] = read(settings::databasePassword);
    entries[8] = read(settings::databaseTableOwner);
    entries[9] = read(settings::databaseConnectionString);
    entries[10] = read(settings::repositoryName);
    // Entry 11 keeps the role; 12 and 13 are empty, 14 stays Empty.
    entries[12] = VariantValue::text("");
    entries[13] = VariantValue::text("");
    loginInfo_ = variantArray(entries);
}

std::string BmExplorerClass::checkedVersion()
{
    if (!useExplorer_) return "No explorer";
    const std::string version = textOf(callApplication(accessServer(), "version", {}).get());
    // Checked whatever `asserting` says.
    bmAssert(likeMatch(version, "1.0.#*"), "Wrong version number(" + version + ")");
    return version;
}

// The member's frame is its error path ("BmExplorer::readDataDictionary").
void BmExplorerClass::loadDictionaries()
{
    RegistrySettings& registry = sharedRegistry();
    const std::string product = appInfoText("productRegistryEntry");
    if (layerState().asserting) bmAssert(!product.empty(), "theBmApp.appInfo.productRegistryEntry is not set");
    std::string directory = textOf(readSetting(registry, settings::sharedDirectory, product).get());
    if (layerState().asserting && directory.empty()) bmAssert(false, "No path defined");
    // Adds a separator only where one is missing: "/data" and "/data/" both become "/data/rep/".
    // An empty setting gives "/rep/".
    if (!directory.empty() && (directory.back() == '/' || directory.back() == '\\')) directory += "rep/";
    else directory += "/rep/";
    const std::string names = entryText(10);
    // Checked whatever `asserting` says.
    bmAssert(!names.empty(), "No dictionaries found");
    BmAppClass& app = application();
    auto load = [&](const std::string& name) {
        TextArgument file(name);
        // The first dictionary that fails ends the loading with its error; those added before it
        // stay added.
        raiseOnFailure(app.addDictionary(file.address()));
    };
    std::size_t start = 0;
    // The extra ";" closes the last name, so the loop needs no special case for it. "a;;b" yields
    // "a", an empty piece that is skipped, and "b".
    const std::string all = names + ";";
    for (std::size_t end = all.find(';'); end != std::string::npos; start = end + 1, end = all.find(';', start)) {
        std::string piece = all.substr(start, end - start);
        if (piece.empty()) continue;
        // A name with a separator of either kind keeps its own path; a bare name is looked up in
        // the shared directory.
        if (piece.find('/') == std::string::npos && piece.find('\\') == std::string::npos)
            piece = directory + piece;
        // A name that ends in a dot and three characters is loaded as it stands. Any other gets
        // its extension here: with lazy loading "main" loads main.idx and then main.dat, without
        // it main.dic.
        if (likeMatch(piece, "*.???")) {
            load(piece);
        } else if (booleanOf(readSetting(registry, settings::lazyLoading, product).get())) {
            load(piece + ".idx");
            load(piece + ".dat");
        } else {
            load(piece + ".dic");
        }
    }
}

// ---- Members ----

HRESULT BmExplorerClass::get_theAccessServer(IDispatch** value)
{
    *value = ObjectRef<IDispatch>(theAccessServer_).detach();
    return S_OK;
}

HRESULT BmExplorerClass::put_theAccessServer(IDispatch* value)
{
    // Takes a reference of its own, so the caller keeps and releases its own one.
    theAccessServer_ = ObjectRef<IDispatch>::share(value);
    return S_OK;
}

HRESULT BmExplorerClass::putref_theAccessServer(IDispatch* value) { return put_theAccessServer(value); }

HRESULT BmExplorerClass::Id(std::int32_t* result)
{
    return runMember(BmExplorerMember::Id, [&] { *result = id_; });
}

HRESULT BmExplorerClass::readDataDictionary()
{
    return runMember(BmExplorerMember::readDataDictionary, [&] { loadDictionaries(); });
}

HRESULT BmExplorerClass::version(BSTR* result)
{
    return runMember(BmExplorerMember::version, [&] { *result = newText(checkedVersion()); });
}

HRESULT BmExplorerClass::getRoles(VARIANT* result)
{
    return runMember(BmExplorerMember::getRoles, [&] {
        // Entries from 14 on are the roles: an upper bound of 16 gives last = 2 and so three
        // roles, entries 14 to 16. With an upper bound below 14 there are none, which raises a
        // subscript error instead of returning an empty array.
        const std::int32_t last = upperBound() - 14;
        if (last < 0) raiseError(errSubscript);
        std::vector<VariantValue> roles;
        for (std::int32_t k = 0; k <= last; ++k) roles.push_back(entry(14 + k));
        *result = variantArray(roles).release();
    });
}

HRESULT BmExplorerClass::getAdditionalLoginInfo(std::int16_t* index, VARIANT* result)
{
    return runMember(BmExplorerMember::getAdditionalLoginInfo, [&] {
        // A null index counts as 0 and so falls outside the range. The valid values 1, 2 and 3
        // lead to entries 11, 12 and 13.
        const std::int16_t i = index == nullptr ? std::int16_t{0} : *index;
        const bool inRange = i >= 1 && i <= 3;
        if (layerState().asserting)
            bmAssert(inRange, "BmExplorer::getAdditionalLoginInfo: index " + std::to_string(i) +
                                  " out of range (not in 1, 2, 3)!");
        // Entries 7 to 10 hold the password, the table owner, the
        // connection string and the dictionaries: no index outside 1..3
        // reaches them.
        if (!inRange) raiseError(errSubscript);
        *result = entry(10 + i).release();
    });
}

// The expression is evaluated inside the lambda, so an error raised while reading the entry occurs
// within the member's own frame.
#define QYX_EXPLORER_TEXT_BODY(name, expression)                                             \
    HRESULT BmExplorerClass::name(BSTR* result)                                             \
    {                                                                                       \
        return runMember(BmExplorerMember::name, [&] { *result = newText(expression); }); \
    }

// Company and role are cut to their first three characters, so "ABCD" is returned as "ABC"; client
// and startUpFile accept an unset entry, the others raise on Null.
QYX_EXPLORER_TEXT_BODY(company, firstThree(entryText(0)))
QYX_EXPLORER_TEXT_BODY(client, entryTextOrEmpty(1))
QYX_EXPLORER_TEXT_BODY(user, entryText(2))
QYX_EXPLORER_TEXT_BODY(subsidiary, entryText(3))
QYX_EXPLORER_TEXT_BODY(startUpFile, entryTextOrEmpty(4))
QYX_EXPLORER_TEXT_BODY(DataSource, entryText(5))
QYX_EXPLORER_TEXT_BODY(DatabaseLogin, entryText(6))
QYX_EXPLORER_TEXT_BODY(DatabasePassword, password())
QYX_EXPLORER_TEXT_BODY(DatabaseTableOwner, entryText(8))
QYX_EXPLORER_TEXT_BODY(DatabaseConnectionString, entryText(9))
QYX_EXPLORER_TEXT_BODY(role, firstThree(entryText(11)))

HRESULT BmExplorerClass::setLoginInfo(VARIANT* loginInfo)
{
    // The value is not examined here; one that is not an array raises a type mismatch when an
    // entry is first read.
    return runMember(BmExplorerMember::setLoginInfo, [&] {
        if (loginInfo == nullptr) raiseError(errObjectNotSet);
        takeLoginInfo(*loginInfo);
    });
}

HRESULT BmExplorerClass::init(BSTR* commandline, VARIANT useVxExplorer)
{
    return runMember(BmExplorerMember::init, [&] {
        // A null command line is treated like an empty one.
        obtain(commandline == nullptr ? std::string() : textOf(*commandline), useVxExplorer);
    });
}

// Gives the session the access object that registration left in theAccessServer_, so init has to
// come first. Without the access server there is nothing to pass on, and a session without an
// object raises.
HRESULT BmExplorerClass::setAccessServer()
{
    return runMember(BmExplorerMember::setAccessServer, [&] {
        if (!useExplorer_) return;
        IDispatch* session = application().session();
        if (session == nullptr) raiseError(errObjectNotSet);
        const VariantValue current = callApplication(session, "explorer", {}, DISPATCH_PROPERTYGET);
        // An explorer the session already has is kept; only an unset one or Nothing is replaced.
        if (isObject(current.get()) && objectOf(current.get())) return;
        const VariantValue rights = VariantValue::object(theAccessServer_.get());
        callApplication(session, "explorer", {CallArgument::byValue(rights.get())}, DISPATCH_PROPERTYPUT);
    });
}

}  // namespace qyx::bizlayer
