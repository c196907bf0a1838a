#include "server/session_object.h"

#include <algorithm>
#include <random>

#include "dictionary/manager.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"
#include "metadata/domain.h"
#include "objects/access.h"
#include "objects/session.h"
#include "odbc/trace_sink.h"
#include "platform/resources.h"
#include "server/frame.h"
#include "server/module.h"
#include "server/object_list.h"

namespace qyx::server {

namespace {

std::int32_t serialCounter = 0;
bool standardDictionariesLoaded = false;

std::vector<VxSession*>& sessionList()
{
    static auto* list = new std::vector<VxSession*>;
    return *list;
}

VxDictionaryLookup dictionaryLookup = nullptr;

void parseStandardDictionary(int id, const char* name)
{
    const auto text = findStandardDictionary(id);
    if (!text) raiseError(VxMsgParseError, name, "Resource not found");
    if (text->empty()) return;
    NDdManager& manager = NDdManager::instance();
    manager.clearMessages();
    if (manager.parseBuffer(*text) == 0) raiseParseError(std::string(name) + "\n", manager.getMessages());
}

}  // namespace

void setStandardDictionaryLookup(VxDictionaryLookup lookup) noexcept { dictionaryLookup = lookup; }

std::optional<std::string_view> findStandardDictionary(int id)
{
    if (dictionaryLookup != nullptr) return dictionaryLookup(id);
    return qyx::platform::findResource("DICTIONARIES", id);
}

void raiseParseError(const std::string& first, const std::string& second)
{
    QYX_TRACE(2, "Parse error: \n" << NDdManager::instance().getMessages());
    raiseError(VxMsgParseError, first, second);
}

void VxLoadStandardDictionaries()
{
    parseStandardDictionary(133, "Domains");
    parseStandardDictionary(134, "Defintions");
    NBwDomain::createPrimitiveDomains();
}

NBaSession* coreOf(const VxSession& session) noexcept { return session.core(); }

VxSession::VxSession() : id_(++serialCounter)
{
    VxMethodEntry(this, "VxSession::VxSession");
    QyxApp::lock();
    if (!standardDictionariesLoaded) {
        try {
            VxLoadStandardDictionaries();
        } catch (...) {
            // What was parsed before the failure goes again, so that the
            // next creation parses both dictionaries afresh.
            ddLibMain(0);
            ddLibMain(1);
            QyxApp::unlock();
            throw;
        }
        // The unique ids go on from a number of the system's random source.
        setUniqueIdCounter(std::random_device{}());
        standardDictionariesLoaded = true;
    }
    // The list refers to the session without a reference of its own.
    scratchList_ = new VxObjectList(*this, false);
    sessionList().push_back(this);
    makeCurrent(this, nullptr);
}

VxSession::~VxSession()
{
    // Nothing leaves a destructor: a failing trace sink is dropped here,
    // also while the core's destruction deletes the session row.
    const NDbSinkFailuresDropped sinkFailuresDropped;
    try {
        VxMethodEntry(this, "VxSession::~VxSession");
    } catch (...) {
    }
    delete explorer_;
    explorer_ = nullptr;
    core_.reset();
    QyxApp::unlock();
    scratchList_->Release();
    scratchList_ = nullptr;
    if (currentVxSession() == this) makeCurrent(nullptr, nullptr);
    auto& list = sessionList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

NBaSession& VxSession::createCore()
{
    core_ = std::make_unique<NBaSession>(&explorer_);
    makeCurrent(this, core_.get());
    return *core_;
}

const std::vector<VxSession*>& VxSession::sessions() noexcept { return sessionList(); }

// Members still to come answer E_NOTIMPL and change nothing.

}  // namespace qyx::server
