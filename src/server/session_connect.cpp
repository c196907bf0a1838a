// VxSession: its number and type, the connection texts, the connect, the
// application dictionaries and the texts of the built-in dictionaries.
#include <cstring>
#include <string>
#include <string_view>

#include "automation/bstr.h"
#include "dictionary/manager.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "objects/session.h"
#include "server/frame.h"
#include "server/session_object.h"

namespace qyx::server {

namespace {

using Member = IVxSessionMember;

template <class Body>
HRESULT framed(VxSession* session, Member member, Body&& body)
{
    return vxSessionFrame(session, member, body);
}

// Shared by the text properties. The position is "1" because the place for the value is their sole
// argument, and no core is needed, so the texts can be read before a connect.
HRESULT giveText(BSTR* value, const std::string& text)
{
    if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
    *value = bstrFromUtf8(text);
    return S_OK;
}

// The texts of the free-text statuses the connect left on the core, oldest
// first, each after a line feed.
std::string freeTexts(const NBaSession& core)
{
    std::string texts;
    const NBaStatusPtrList& statuses = core.statusQueue().getStatuses();
    // The walk starts at the tail and goes backwards, which yields the oldest status first. Two
    // free texts "a" and "b" become a line feed, "a", a line feed, "b"; statuses with another code
    // are left out.
    for (NBaStatusPtrList::Position at = statuses.getTailPosition(); at != nullptr;) {
        const SPtr<NBaStatus>& status = statuses.getPrev(at);
        if (status->getCode() == static_cast<std::uint32_t>(VxMsgAlien)) texts += "\n" + status->getText();
    }
    return texts;
}

}  // namespace

const char* accessorName(Member member) noexcept
{
    const char* name = memberUse<IVxSession>(member).traceName;
    // Cuts the class prefix off the trace name: "VxSession::get_Id" gives "get_Id", and a name
    // without colons is returned whole. The result points into the trace name, so it must not be
    // freed.
    const char* colons = std::strstr(name, "::");
    return colons == nullptr ? name : colons + 2;
}

// Members that use core_ call this first and return its answer unchanged when it is not S_OK. The
// name becomes the parameter of the queued status, so the client sees which member lacked a
// session.
HRESULT VxSession::requireCore(const char* memberName) const noexcept
{
    if (core_) return S_OK;
    return reportStatus(VxMsgNoSession, memberName);
}

HRESULT VxSession::requireCore(Member member) const noexcept { return requireCore(accessorName(member)); }

BSTR VxSession::getStandardDictionaryText(int id)
{
    const auto text = findStandardDictionary(id);
    // Raises instead of returning a null text, so the members that assign the result leave the
    // client's place untouched on failure. Id 133 is reported as the domains, any other id as the
    // definitions.
    if (!text) raiseError(VxMsgParseError, id == 133 ? "Domains" : "Defintions", "Resource not found");
    return bstrFromUtf8(*text);
}

HRESULT VxSession::putConnectionText(Member member, std::string& field, BSTR value)
{
    return framed(this, member, [&]() -> HRESULT {
        // The connect takes these texts as its arguments, so a change made while there is a core
        // would have no effect on the connection. It is refused and the field keeps its value.
        if (core_) return reportStatus(VxMsgGotSession, accessorName(member));
        field = utf8FromBstr(value);
        return S_OK;
    });
}

HRESULT VxSession::get_Id(std::int32_t* value)
{
    return framed(this, Member::get_Id, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = id_;
        return S_OK;
    });
}

HRESULT VxSession::get_ObjectType(BSTR* value)
{
    return framed(this, Member::get_ObjectType, [&] { return giveText(value, "VxSession"); });
}

// The kind of database the core's connection recognised at connect.
HRESULT VxSession::getDatabaseType(VxDatabaseType* value)
{
    return framed(this, Member::getDatabaseType, [&]() -> HRESULT {
        // The missing session is reported before a missing place for the value, so a call with
        // both faults gets VxMsgNoSession.
        if (const HRESULT hr = requireCore("getDatabaseType"); hr != S_OK) return hr;
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = static_cast<VxDatabaseType>(core_->getDatabaseType());
        return S_OK;
    });
}

HRESULT VxSession::get_CompanyId(BSTR* value)
{
    return framed(this, Member::get_CompanyId, [&] { return giveText(value, companyId_); });
}

HRESULT VxSession::put_CompanyId(BSTR value) { return putConnectionText(Member::put_CompanyId, companyId_, value); }

HRESULT VxSession::get_DataSource(BSTR* value)
{
    return framed(this, Member::get_DataSource, [&] { return giveText(value, dataSource_); });
}

HRESULT VxSession::put_DataSource(BSTR value) { return putConnectionText(Member::put_DataSource, dataSource_, value); }

HRESULT VxSession::get_DatabaseLogin(BSTR* value)
{
    return framed(this, Member::get_DatabaseLogin, [&] { return giveText(value, login_); });
}

HRESULT VxSession::put_DatabaseLogin(BSTR value) { return putConnectionText(Member::put_DatabaseLogin, login_, value); }

HRESULT VxSession::get_DatabasePassword(BSTR* value)
{
    return framed(this, Member::get_DatabasePassword, [&] { return giveText(value, password_); });
}

HRESULT VxSession::put_DatabasePassword(BSTR value)
{
    return putConnectionText(Member::put_DatabasePassword, password_, value);
}

HRESULT VxSession::get_DatabaseConnectionString(BSTR* value)
{
    return framed(this, Member::get_DatabaseConnectionString, [&] { return giveText(value, connectString_); });
}

HRESULT VxSession::put_DatabaseConnectionString(BSTR value)
{
    return putConnectionText(Member::put_DatabaseConnectionString, connectString_, value);
}

HRESULT VxSession::get_DatabaseTableOwner(BSTR* value)
{
    return framed(this, Member::get_DatabaseTableOwner, [&] { return giveText(value, tableOwner_); });
}

HRESULT VxSession::put_DatabaseTableOwner(BSTR value)
{
    return putConnectionText(Member::put_DatabaseTableOwner, tableOwner_, value);
}

HRESULT VxSession::get_SubsidiaryId(BSTR* value)
{
    return framed(this, Member::get_SubsidiaryId, [&] { return giveText(value, subsidiaryId_); });
}

HRESULT VxSession::put_SubsidiaryId(BSTR value)
{
    return framed(this, Member::put_SubsidiaryId, [&]() -> HRESULT {
        std::string text = utf8FromBstr(value);
        // Unlike the connection texts, this one may change while connected. The core is told just
        // when the text differs; before a connect the field alone is set and connectToDatabase
        // passes it on.
        if (core_ && text != subsidiaryId_) core_->setSubsidiaryId(text);
        // Comes last because the move empties text, and because a core that raises then leaves the
        // old id in place.
        subsidiaryId_ = std::move(text);
        return S_OK;
    });
}

// Called before the core is made, so the settings of a connect that fails are in the trace as
// well.
void VxSession::traceConnection() const
{
    // Neither the login nor the password is ever traced in the clear.
    QYX_TRACE(2, "Connecting database:");
    QYX_TRACE(2, "DataSource:\t" << dataSource_);
    QYX_TRACE(2, "TableOwner:\t" << tableOwner_);
    QYX_TRACE(2, "Login:\t" << maskSecret(login_));
    QYX_TRACE(2, "Password:\t" << maskSecret(password_));
    // The string can carry a login and password of its own, so it is masked like the separate
    // fields.
    QYX_TRACE(2, "ConnectString:\t" << maskConnectionString(connectString_));
}

HRESULT VxSession::connectToDatabase()
{
    return framed(this, Member::connectToDatabase, [&]() -> HRESULT {
        // Without a product name the trace settings may have changed since
        // the library was loaded.
        if (NBaTrace::productKey().empty()) NBaTrace::reset();
        // A second connect is refused while a core exists. After a failed one core_ is empty
        // again, so the client can correct the texts and retry.
        if (core_) return reportStatus(VxMsgGotSession, "connectToDatabase");
        traceConnection();
        // The core has to exist before the connect, since the statuses of a failure are collected
        // on its queue.
        NBaSession& core = createCore();
        try {
            core.connect(companyId_, subsidiaryId_, dataSource_, tableOwner_, login_, password_, connectString_);
        } catch (...) {
            // Must run before core_ is reset: the texts are read from the core's queue and the
            // reference is dead afterwards. The member keeps the joined text so that
            // getErrorObject can still hand it out without a core.
            connectError_ = "Cannot connect: " + freeTexts(core);
            core_.reset();
            // The current session must not go on pointing to the core that was just destroyed.
            makeCurrent(this, nullptr);
            describeFailure(connectError_);
            // The top bit marks the HRESULT as a failure and the low bits carry the message
            // number; a number 0x2710 would give 0x80002710.
            return static_cast<HRESULT>(0x80000000u | static_cast<std::uint32_t>(VxMsgCannotConnect));
        }
        return S_OK;
    });
}

HRESULT VxSession::addDictionary(BSTR dictName)
{
    return framed(this, Member::addDictionary, [&]() -> HRESULT {
        const std::string name = utf8FromBstr(dictName);
        QYX_TRACE(5, "Adding dictionary: " << name);
        // An empty name is accepted and does nothing, here and in openDataFile.
        if (name.empty()) return S_OK;
        NDdManager& manager = NDdManager::instance();
        // The manager is shared and collects messages, so they are cleared first; otherwise the
        // error below would also quote those of an earlier dictionary.
        manager.clearMessages();
        if (manager.parseFile(name, 0) == 0) raiseParseError(name, "\n" + manager.getMessages());
        return S_OK;
    });
}

HRESULT VxSession::openDataFile(BSTR dictName)
{
    return framed(this, Member::openDataFile, [&]() -> HRESULT {
        const std::string name = utf8FromBstr(dictName);
        if (name.empty()) return S_OK;
        NDdManager& manager = NDdManager::instance();
        manager.clearMessages();
        // Reports the name alone, without the manager's messages that addDictionary appends.
        if (manager.openFile(name) == 0) return reportStatus(VxMsgParseError, name);
        return S_OK;
    });
}

HRESULT VxSession::getStandardDomains(BSTR* value)
{
    return framed(this, Member::getStandardDomains, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = getStandardDictionaryText(133);
        return S_OK;
    });
}

HRESULT VxSession::getStandardDefinitions(BSTR* value)
{
    return framed(this, Member::getStandardDefinitions, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = getStandardDictionaryText(134);
        return S_OK;
    });
}

}  // namespace qyx::server
