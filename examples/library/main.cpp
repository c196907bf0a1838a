// The lending-library example: an application of one's own on an installed
// qyx. It starts the layers, compiles its dictionary (library.dd), makes its
// database from the framework's table script and its own, and connects a
// session core. Members, books and loans are created and confirmed under
// one master, read back by key in a second session core and through
// containers (the loans of a member along a reference, the books by
// title), the fees added exactly as decimals. The reference rules refuse a
// loan of a missing member (REFMUST) and the delete of a member with loans
// (REFRESTRICT), and take a book's loans with it (REFCASCADE). Last a
// session of the object server, made by its ProgID and called late-bound
// by member name, files one more member.
//
//   library DICTIONARY FRAMEWORK_SCRIPT TABLE_SCRIPT [CONNECTION_STRING]
//
// Without a connection string the database is a new SQLite file in a
// temporary folder, removed at the end; with one, the database it names
// must not hold the tables yet. The object server must be registered
// (qyxreg) in the registry folder that QYX_REGISTRY_DIR names.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "automation/bstr.h"
#include "automation/loader.h"
#include "automation/safearray.h"
#include "automation/variant.h"
#include "dictionary/manager.h"
#include "foundation/bcd.h"
#include "foundation/exception.h"
#include "foundation/property.h"
#include "foundation/status_queue.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "metadata/domain.h"
#include "metadata/key.h"
#include "metadata/sel_info.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"
#include "objects/container.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "objects/session.h"

namespace {

// Every change of the example is filed under this master.
constexpr std::int32_t libraryMaster = 1;

// ---- The database's tables, made with plain ODBC -------------------------

// Runs a table script on the database, committed: lines beginning with "--"
// are skipped, a statement ends with a line that ends with ";". Throws
// std::runtime_error with the failing statement.
void runScript(const std::string& connectString, const std::string& scriptFile)
{
    std::ifstream in(scriptFile);
    if (!in) throw std::runtime_error("cannot read " + scriptFile);
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string connect = connectString;
    std::string failure;
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT))) {
        failure = "cannot connect to run " + scriptFile;
    }
    std::string statement;
    std::string line;
    while (failure.empty() && std::getline(in, line)) {
        if (line.rfind("--", 0) == 0) continue;
        statement += line + "\n";
        const std::size_t end = line.find_last_not_of(" \t\r");
        if (end == std::string::npos || line[end] != ';') continue;
        statement.erase(statement.rfind(';'));
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(statement.data()), SQL_NTS))) {
            SQLCHAR state[6] = {};
            SQLCHAR message[512] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, &length);
            failure = scriptFile + ": (" + reinterpret_cast<char*>(state) + ") " + reinterpret_cast<char*>(message) +
                      "\n" + statement;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        statement.clear();
    }
    if (failure.empty()) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (!failure.empty()) throw std::runtime_error(failure);
}

// ---- Business objects on a session core ----------------------------------

// The statuses of the core, oldest first, as "key text" lines, taken off
// its queue; their texts come from the message table in the core's
// languages.
std::string takeStatuses(NBaSession& core)
{
    std::string lines;
    std::string key, title, text, helpId;
    std::int32_t severity = 0;
    std::uint32_t code = 0;
    std::vector<std::string> parameters;
    while (core.statusQueue().takeOldest(0, key, severity, title, text, helpId, code, parameters) != 0)
        lines += "    " + key + " " + text + "\n";
    return lines;
}

// A refused call of the core ends the program with its statuses.
[[noreturn]] void fail(NBaSession& core, const std::string& what)
{
    throw std::runtime_error(what + " failed:\n" + takeStatuses(core));
}

// Sets the attribute as a client does: the value is validated against the
// attribute's domain.
void set(NBaSession& core, NBwClass& object, const std::string& name, const std::string& value)
{
    if (object.setAttribute(object.getClassDesc()->getAttrIndex(name), value) != 0)
        fail(core, "setting " + object.getClassDesc()->getName() + "." + name + " to \"" + value + "\"");
}

std::string text(NBwClass& object, const std::string& name)
{
    const std::int32_t index = object.getClassDesc()->getAttrIndex(name);
    object.ensureLoaded(index);
    const SPtr<NBwData> value = object.getClassData()->getValue(index);
    return value->isNull() ? std::string("NULL") : value->textValue();
}

// A new object of the class with the values, entered into the core's pool
// under the current master: the next confirm inserts it.
SPtr<NBwClass> insert(NBaSession& core, const std::string& className,
                      const std::vector<std::pair<std::string, std::string>>& values)
{
    SPtr<NBwClass> object;
    NBwClass::create(core, className, object, 0);
    object->setData(object->getClassData());
    for (const auto& [name, value] : values) set(core, *object, name, value);
    NBwClass::insertInPool(core, object, nullptr);
    return object;
}

SPtr<NBwKey> keyOf(NBaSession& core, const std::string& className, std::int32_t id)
{
    SPtr<NBwKey> key;
    core.getPool().getClassDescriptor(className)->newKey(key);
    key->getValue(0)->setInt32(id);
    return key;
}

// The object of the key, from the core's object pool or its database; null
// when there is no row.
SPtr<NBwClass> byKey(NBaSession& core, const std::string& className, std::int32_t id)
{
    SPtr<NBwClass> object;
    const std::int32_t found = NBwClass::getByKey(core, keyOf(core, className, id), 0, object);
    if (found == 2) return {};
    if (found != 1) fail(core, "reading " + className + " " + std::to_string(id));
    return object;
}

// Confirms the master in one transaction: 0, else the statuses are printed
// and the master's changes are cancelled.
bool confirmed(NBaSession& core, const char* what)
{
    if (confirm(core, libraryMaster) == 0) {
        std::printf("  %s: confirmed\n", what);
        return true;
    }
    std::printf("  %s: refused\n%s", what, takeStatuses(core).c_str());
    if (cancel(core, libraryMaster) != 0) fail(core, "cancel");
    std::printf("  the master's changes cancelled\n");
    return false;
}

// Connects a core to the database as the current session, with the
// language of the framework's message texts and the library's master.
std::unique_ptr<NBaSession> connectCore(const std::string& connectString)
{
    auto core = std::make_unique<NBaSession>();
    // Statuses go to the queue of the current session.
    currentSession = core.get();
    core->setLanguages({frameworkSeedLanguage});
    // Company, subsidiary, data source, table owner, login, password,
    // connection string.
    core->connect("000", "", "", "", "", "", connectString);
    core->startBwSession(libraryMaster, 1);
    return core;
}

// Destroys a core as the current session; none is current afterwards.
void destroy(std::unique_ptr<NBaSession>& core)
{
    if (!core) return;
    currentSession = core.get();
    core.reset();
    currentSession = nullptr;
}

void createObjects(NBaSession& core)
{
    std::printf("\nMembers, books and loans, confirmed under master %d:\n", libraryMaster);
    insert(core, "Member", {{"id", "1"}, {"number", "M0001"}, {"name", "Ada Byron"}});
    insert(core, "Member", {{"id", "2"}, {"number", "M0002"}, {"name", "Charles Babbage"}});
    insert(core, "Book", {{"id", "1"}, {"title", "On Computable Numbers"}});
    insert(core, "Book", {{"id", "2"}, {"title", "Notes on the Analytical Engine"}});
    insert(core, "Loan", {{"id", "1"}, {"member", "1"}, {"book", "1"}, {"lent", "2026-03-02"}, {"fee", "0.10"}});
    insert(core, "Loan", {{"id", "2"}, {"member", "1"}, {"book", "2"}, {"lent", "2026-03-09"}, {"fee", "0.20"}});
    insert(core, "Loan", {{"id", "3"}, {"member", "2"}, {"book", "1"}, {"lent", "2026-03-16"}, {"fee", "1.50"}});
    if (!confirmed(core, "2 members, 2 books, 3 loans")) throw std::runtime_error("the first confirm was refused");
}

// The stored rows as a second core reads them: a member by key, her loans along the
// reference "loans" with their fees added as exact decimals, and every book
// by title through a container of a query.
void readBack(NBaSession& core)
{
    const SPtr<NBwClass> member = byKey(core, "Member", 1);
    std::printf("  Member 1 by key: number=%s name=%s\n", text(*member, "number").c_str(), text(*member, "name").c_str());

    SPtr<NBwCont> loans;
    member->getRefContainer(member->getClassDesc()->getRefIndex("loans"), loans, nullptr);
    G_Bcd total;
    SPtr<NBwClass> loan;
    for (std::int32_t more = loans->firstObject(loan); more == 0; more = loans->nextObject(loan)) {
        std::printf("  her loan %s: book=%s lent=%s fee=%s\n", text(*loan, "id").c_str(), text(*loan, "book").c_str(),
                    text(*loan, "lent").c_str(), text(*loan, "fee").c_str());
        const std::int32_t fee = loan->getClassDesc()->getAttrIndex("fee");
        total.add(total, loan->getClassData()->getValue(fee)->getBCD(0));
    }
    std::printf("  her fees add up to %s exactly\n", total.toString().c_str());

    const SPtr<NBwClDesc> book = core.getPool().getClassDescriptor("Book");
    SPtr<NBaSelInfo> query(new NBaSelInfo(book, VxSelectAll, 1, 0));
    query->addOrderElt(query->getMainFromElt(), *book, book->getAttrInfo(book->getAttrIndex("title")), 1);
    SPtr<NBwCont> books;
    NBwCont::select(query, books, 0, "", "", 0, 6);
    SPtr<NBwClass> each;
    for (std::int32_t more = books->firstObject(each); more == 0; more = books->nextObject(each))
        std::printf("  book by title: %s %s\n", text(*each, "id").c_str(), text(*each, "title").c_str());
}

// The objects and containers of a core go before the core does.
void readBack(const std::string& connectString)
{
    std::printf("\nRead back by a second session core:\n");
    std::unique_ptr<NBaSession> core = connectCore(connectString);
    readBack(*core);
    destroy(core);
}

// The reference rules at work in the first core.
void applyRules(NBaSession& core)
{
    std::printf("\nA loan of the missing member 9 (REFMUST of Loan.borrower):\n");
    insert(core, "Loan", {{"id", "4"}, {"member", "9"}, {"book", "1"}, {"lent", "2026-03-23"}, {"fee", "0.00"}});
    confirmed(core, "the loan");

    std::printf("\nMember 1, who has loans, deleted (REFRESTRICT of Member.loans):\n");
    const SPtr<NBwClass> member = byKey(core, "Member", 1);
    // A change after a confirm goes under the master again.
    member->setMaster();
    member->deleteObject();
    confirmed(core, "the delete");

    std::printf("\nBook 2 taken out of the stock (REFCASCADE of Book.loans):\n");
    const SPtr<NBwClass> book = byKey(core, "Book", 2);
    book->setMaster();
    book->deleteObject();
    confirmed(core, "the delete");
    std::printf("  book 2 %s, loan 2 %s, loan 1 %s\n", byKey(core, "Book", 2) ? "stored" : "gone",
                byKey(core, "Loan", 2) ? "stored" : "gone", byKey(core, "Loan", 1) ? "stored" : "gone");
}

// ---- The object server, late-bound by member name --------------------------

void check(HRESULT hr, const std::string& what)
{
    if (hr == S_OK) return;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    throw std::runtime_error(what + " answered " + code);
}

VARIANT textValue(const std::string& value)
{
    VARIANT made;
    VariantInit(&made);
    made.vt = VT_BSTR;
    made.bstrVal = bstrFromUtf8(value);
    return made;
}

VARIANT numberValue(std::int32_t value)
{
    VARIANT made;
    VariantInit(&made);
    made.vt = VT_I4;
    made.lVal = value;
    return made;
}

// A one-dimensional array of texts.
VARIANT textArray(const std::vector<std::string>& values)
{
    VARIANT made;
    VariantInit(&made);
    made.vt = VT_ARRAY | VT_VARIANT;
    made.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(values.size()));
    for (std::int32_t at = 0; at < static_cast<std::int32_t>(values.size()); ++at) {
        VARIANT element = textValue(values[static_cast<std::size_t>(at)]);
        SafeArrayPutElement(made.parray, &at, &element);
        VariantClear(&element);
    }
    return made;
}

// Calls the member of the object by its name: GetIDsOfNames finds its
// DISPID, Invoke calls it with the arguments (given here in their natural
// order; Invoke takes them last first). A property put passes its value as
// the named argument DISPID_PROPERTYPUT. The arguments are cleared.
VARIANT call(IDispatch* object, const std::string& name, std::uint16_t kind, std::vector<VARIANT> arguments = {})
{
    BSTR member = bstrFromUtf8(name);
    DISPID id = DISPID_UNKNOWN;
    const HRESULT found = object->GetIDsOfNames(IID_NULL, &member, 1, LOCALE_USER_DEFAULT, &id);
    SysFreeString(member);
    check(found, "GetIDsOfNames(" + name + ")");

    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.rgvarg = reversed.data();
    params.cArgs = static_cast<std::uint32_t>(reversed.size());
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    std::uint32_t argumentError = 0;
    const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, &result, &exception,
                                      &argumentError);
    for (VARIANT& argument : arguments) VariantClear(&argument);
    if (hr == DISP_E_EXCEPTION) {
        const std::string description = exception.bstrDescription ? utf8FromBstr(exception.bstrDescription) : "";
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        throw std::runtime_error(name + " failed: " + description);
    }
    check(hr, name);
    return result;
}

// The dispatch object a call answered; the caller releases it.
IDispatch* objectOf(VARIANT result, const std::string& name)
{
    if (result.vt != VT_DISPATCH || result.pdispVal == nullptr) {
        VariantClear(&result);
        throw std::runtime_error(name + " answered no object");
    }
    return result.pdispVal;
}

std::string textOf(VARIANT result)
{
    std::string out = result.vt == VT_BSTR ? utf8FromBstr(result.bstrVal) : std::string();
    VariantClear(&result);
    return out;
}

// Releases the interface when it goes.
struct Released {
    IDispatch* object;
    ~Released()
    {
        if (object != nullptr) object->Release();
    }
};

void throughObjectServer(const std::string& dictionary, const std::string& connectString)
{
    std::printf("\nThrough the object server, late-bound by member name:\n");
    IDispatch* made = nullptr;
    const HRESULT created = CoCreateInstance("VxSession", nullptr, IID_IDispatch, reinterpret_cast<void**>(&made));
    if (created == REGDB_E_CLASSNOTREG || created == CO_E_CLASSSTRING)
        throw std::runtime_error("VxSession is not registered: run qyxreg on libqyxserver.so first");
    check(created, "creating VxSession");
    const Released session{made};
    std::printf("  %s created by ProgID\n", textOf(call(made, "ObjectType", DISPATCH_PROPERTYGET)).c_str());
    call(made, "CompanyId", DISPATCH_PROPERTYPUT, {textValue("000")});
    call(made, "DatabaseConnectionString", DISPATCH_PROPERTYPUT, {textValue(connectString)});
    call(made, "connectToDatabase", DISPATCH_METHOD);
    call(made, "addDictionary", DISPATCH_METHOD, {textValue(dictionary)});
    call(made, "languageArray", DISPATCH_PROPERTYPUT, {textValue(frameworkSeedLanguage)});
    call(made, "startBwSession", DISPATCH_METHOD, {numberValue(libraryMaster), numberValue(1)});
    std::printf("  connected, library.dd added, master %d started\n", libraryMaster);
    {
        const Released member{objectOf(call(made, "getObject", DISPATCH_METHOD, {textValue("Member")}), "getObject")};
        call(member.object, "setAttribute", DISPATCH_METHOD, {textValue("id"), textValue("3")});
        call(member.object, "setAttribute", DISPATCH_METHOD, {textValue("number"), textValue("M0003")});
        call(member.object, "setAttribute", DISPATCH_METHOD, {textValue("name"), textValue("Grace Hopper")});
        call(member.object, "insert", DISPATCH_METHOD);
    }
    call(made, "confirm", DISPATCH_METHOD, {numberValue(libraryMaster)});
    std::printf("  member M0003 inserted and confirmed\n");
    const Released found{objectOf(call(made, "getObjectByDataArray", DISPATCH_METHOD,
                                       {textValue("Member"), textArray({"M0003"}), textArray({"number"})}),
                                  "getObjectByDataArray")};
    std::printf("  found by number M0003: name=%s\n",
                textOf(call(found.object, "getAttribute", DISPATCH_METHOD, {textValue("name")})).c_str());
}

// ---- Start-up and shut-down -----------------------------------------------

// The layers, in this order: the trace's settings, the dictionary manager,
// the built-in dictionaries (with the primitive domains), the framework
// classes; then the application's dictionary.
bool startLayers(const std::string& dictionary)
{
    NBaTrace::processAttach(1, 1);
    ddLibMain(1);
    std::string messages;
    if (!loadBuiltInDictionaries(messages)) {
        std::fprintf(stderr, "library: the built-in dictionaries do not compile:\n%s\n", messages.c_str());
        return false;
    }
    libfwInitialize(1);
    NDdManager& manager = NDdManager::instance();
    manager.clearMessages();
    if (!manager.parseFile(dictionary, 0)) {
        std::fprintf(stderr, "library: %s does not compile:\n%s\n", dictionary.c_str(), manager.getMessages().c_str());
        return false;
    }
    return true;
}

// What the layers keep for the whole process goes, the last first.
void stopLayers()
{
    NBwClassData::releaseStatics();
    NBwClDesc::releaseStatics();
    NBwDomain::clearDomainMap();
    cleanupStdProperties();
    libfwInitialize(0);
    ddLibMain(0);
    NBaTrace::processAttach(0, 1);
}

// A fresh folder in the temporary directory, removed with what it holds.
class TempFolder {
public:
    TempFolder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "library-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path = name;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

bool run(const std::string& dictionary, const std::string& connectString)
{
    std::unique_ptr<NBaSession> core;
    try {
        core = connectCore(connectString);
        std::printf("Connected: session id %d\n", core->getSessionId());
        createObjects(*core);
        readBack(connectString);
        currentSession = core.get();
        applyRules(*core);
        destroy(core);
        throughObjectServer(dictionary, connectString);
    } catch (const NBaException& e) {
        std::fprintf(stderr, "library: message %d\n", e.errorCode);
        if (core) std::fprintf(stderr, "%s", takeStatuses(*core).c_str());
        destroy(core);
        return false;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "library: %s\n", e.what());
        destroy(core);
        return false;
    }
    CoFreeUnusedLibraries();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s DICTIONARY FRAMEWORK_SCRIPT TABLE_SCRIPT [CONNECTION_STRING]\n", argv[0]);
        return 2;
    }
    const std::string dictionary = std::filesystem::absolute(argv[1]).string();
    bool ok = startLayers(dictionary);
    if (ok) {
        std::unique_ptr<TempFolder> folder;
        std::string connectString;
        if (argc == 5) {
            connectString = argv[4];
        } else {
            folder = std::make_unique<TempFolder>();
            connectString = "DRIVER=SQLite3;Database=" + (folder->path / "library.db").string();
        }
        try {
            runScript(connectString, argv[2]);
            runScript(connectString, argv[3]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "library: %s\n", e.what());
            ok = false;
        }
        if (ok) ok = run(dictionary, connectString);
    }
    stopLayers();
    return ok ? 0 : 1;
}
