// The interfaces of the access explorer (BmExplorer: the login information,
// the dictionaries to load) and of the application log (BmLogObject), in
// the type library "bizlayer". Neither class is creatable.
#pragma once

#include "bizlayer/interfaces.h"

namespace qyx::bizlayer {

// clang-format off
// {DCD262EE-DFF5-483A-B57A-0FC3FE61190B}
inline constexpr GUID IID_BmExplorer{0xDCD262EE, 0xDFF5, 0x483A, {0xB5, 0x7A, 0x0F, 0xC3, 0xFE, 0x61, 0x19, 0x0B}};
// {FCF49BD1-0994-497A-8716-6646822B8DD4}
inline constexpr GUID IID_BmLogObject{0xFCF49BD1, 0x0994, 0x497A, {0x87, 0x16, 0x66, 0x46, 0x82, 0x2B, 0x8D, 0xD4}};

// Packs the trace name of one list entry into the value that the member frame reads back through
// memberUse. For BmExplorer::Id, a trapped error 13 is traced as "BmExplorer::Id: Error 13", so
// the literal has to name the class and the member as the log should show them. The member lists
// expand only where QYX_BIZLAYER_INTERFACE takes them. This macro therefore has to stay defined
// until after both of those uses, and a list expanded below the #undef would no longer find it.
#define QYX_BM_USE(name) (BmMemberUse{name})

// One entry for a member that takes no argument and answers a text. The name is given once and
// used twice, as the member and, through #name, as the end of its trace name, so the two cannot
// drift apart: role gives the member role and the literals "BmExplorer::" "role", which the
// compiler joins to "BmExplorer::role". M is handed through, so the list itself does not fix what
// an entry becomes.
#define BmExplorer_TEXT(M, name, help) \
    M(method, name, autoId, help, QYX_BM_USE("BmExplorer::" #name), Retval<Text, "result">)
// The login information of the running application.
#define BmExplorer_MEMBERS(M) \
    M(get, theAccessServer, autoId, "The access-rights object", QYX_BM_USE("BmExplorer::theAccessServer"), \
      Retval<Dispatch, "value">) \
    M(put, theAccessServer, autoId, "The access-rights object", QYX_BM_USE("BmExplorer::theAccessServer"), \
      In<Dispatch, "value">) \
    M(putref, theAccessServer, autoId, "The access-rights object", QYX_BM_USE("BmExplorer::theAccessServer"), \
      In<Dispatch, "value">) \
    M(method, Id, autoId, "The registration id", QYX_BM_USE("BmExplorer::Id"), Retval<Long, "result">) \
    M(method, readDataDictionary, autoId, "Loads the dictionaries of the login information", \
      QYX_BM_USE("BmExplorer::readDataDictionary")) \
    BmExplorer_TEXT(M, version, "The access server's version") \
    M(method, getRoles, autoId, "The user's roles", QYX_BM_USE("BmExplorer::getRoles"), Retval<Variant, "result">) \
    M(method, getAdditionalLoginInfo, autoId, "Additional login information 1 to 3", \
      QYX_BM_USE("BmExplorer::getAdditionalLoginInfo"), InOut<Short, "index">, Retval<Variant, "result">) \
    BmExplorer_TEXT(M, company, "The company") \
    BmExplorer_TEXT(M, client, "The client") \
    BmExplorer_TEXT(M, user, "The user") \
    BmExplorer_TEXT(M, subsidiary, "The subsidiary") \
    BmExplorer_TEXT(M, startUpFile, "The start-up file") \
    BmExplorer_TEXT(M, DataSource, "The ODBC data source") \
    BmExplorer_TEXT(M, DatabaseLogin, "The database login") \
    BmExplorer_TEXT(M, DatabasePassword, "The database password, unscrambled") \
    BmExplorer_TEXT(M, DatabaseTableOwner, "The table owner") \
    BmExplorer_TEXT(M, DatabaseConnectionString, "The connection string") \
    BmExplorer_TEXT(M, role, "The role") \
    M(method, setLoginInfo, autoId, "Takes the login information as it is", QYX_BM_USE("BmExplorer::setLoginInfo"), \
      InOut<Variant, "loginInfo">) \
    M(method, init, autoId, "Obtains the login information", QYX_BM_USE("BmExplorer::init"), \
      InOut<Text, "commandline">, Optional<Variant, "useVxExplorer">) \
    M(method, setAccessServer, autoId, "Hands the access-rights object to the session", \
      QYX_BM_USE("BmExplorer::setAccessServer"))

// Two entries under one name, a get and a put that share Tag, so the type read and the type
// written cannot differ. Both carry the same trace name: an error in reading maxSize and one in
// writing it both appear as "BmLogObject::maxSize", and the trace does not tell which accessor
// failed.
#define BmLogObject_PROPERTY(M, name, Tag, help) \
    M(get, name, autoId, help, QYX_BM_USE("BmLogObject::" #name), Retval<Tag, "value">) \
    M(put, name, autoId, help, QYX_BM_USE("BmLogObject::" #name), In<Tag, "value">)
// The shape shared by the three report members. A caller has to give msg and p1 and may leave out
// p2 to p5; the optional ones stay behind the required ones, as Automation expects. msg is
// declared in/out and so travels by reference, while the five values are inputs.
#define BmLogObject_REPORT(M, name, help) \
    M(method, name, autoId, help, QYX_BM_USE("BmLogObject::" #name), InOut<Text, "msg">, In<Variant, "p1">, \
      Optional<Variant, "p2">, Optional<Variant, "p3">, Optional<Variant, "p4">, Optional<Variant, "p5">, \
      Retval<Bool, "result">)
// An entry without arguments whose result type is chosen by Tag, Text for GetUserName and Bool for
// IsWindowsNT. The result travels through the trailing pointer, because the HRESULT is taken up by
// success or failure.
#define BmLogObject_ANSWER(M, name, Tag, help) \
    M(method, name, autoId, help, QYX_BM_USE("BmLogObject::" #name), Retval<Tag, "result">)
// The application log.
#define BmLogObject_MEMBERS(M) \
    BmLogObject_ANSWER(M, Id, Text, "\"BmLogObject\"") \
    BmLogObject_PROPERTY(M, maxSize, Long, "The size above which the current file is shifted") \
    BmLogObject_PROPERTY(M, path, Text, "The log file's directory") \
    BmLogObject_PROPERTY(M, filename, Text, "The log file's base name") \
    BmLogObject_PROPERTY(M, maxGenerations, Short, "The number of log files kept") \
    BmLogObject_PROPERTY(M, enabled, Bool, "Entries are written") \
    BmLogObject_PROPERTY(M, hasDbConnection, Bool, "Entries may go to the table") \
    BmLogObject_ANSWER(M, reportApplicationStart, Bool, "Logs the start of the application") \
    BmLogObject_ANSWER(M, reportApplicationEnd, Bool, "Logs the end of the application") \
    BmLogObject_REPORT(M, reportInformation, "Logs an information") \
    BmLogObject_REPORT(M, reportWarning, "Logs a warning") \
    BmLogObject_REPORT(M, reportError, "Logs an error") \
    BmLogObject_ANSWER(M, reportErrorStack, Bool, "Logs the error stack") \
    BmLogObject_ANSWER(M, IsWindowsNT, Bool, "The platform is of the NT family") \
    BmLogObject_ANSWER(M, IsWindows95, Bool, "The platform is of the 95 family") \
    BmLogObject_ANSWER(M, GetUserName, Text, "The user's login name") \
    BmLogObject_ANSWER(M, GetComputerName, Text, "The computer's name") \
    BmLogObject_ANSWER(M, GetWindowsDir, Text, "The Windows directory") \
    M(method, evalProperty, autoId, "Answers every property with Empty", QYX_BM_USE("BmLogObject::evalProperty"), \
      InOut<Text, "attributeName">, InOut<Text, "propName">, InOut<Text, "value">, Retval<Variant, "result">)
// clang-format on

QYX_BIZLAYER_INTERFACE(BmExplorer, BmExplorer_MEMBERS, IID_BmExplorer, "The login information")
QYX_BIZLAYER_INTERFACE(BmLogObject, BmLogObject_MEMBERS, IID_BmLogObject, "The application log")

#undef QYX_BM_USE

}  // namespace qyx::bizlayer
