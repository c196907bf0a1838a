#include "objects/start_up.h"

#include "dictionary/manager.h"
#include "foundation/command_functions.h"
#include "foundation/exception.h"
#include "foundation/session_link.h"
#include "foundation/status.h"
#include "metadata/domain.h"

namespace {

// Whether the registry lists the framework classes' command functions: an
// array that holds the company's installer. Looking does not reorder the
// registry's lists, as a lookup by name would.
bool frameworkClassesInstalled()
{
    const NCoPtrListpNBaIosMethod& arrays = NBaIosCommandFunctionManager::instance().getArrays();
    for (qyx::platform::POSITION at = arrays.GetHeadPosition(); at != nullptr;) {
        for (NBaIosMethod** method = arrays.GetNext(at); method != nullptr && *method != nullptr; ++method) {
            if (std::string((*method)->getName()) == "NFwCompany") return true;
        }
    }
    return false;
}

// Both built-in dictionaries parsed (a domain of the first, the company
// class of the second) and the primitive domains registered.
bool builtInDictionariesLoaded(NDdRoot& root)
{
    SPtr<NBwDomain> primitive;
    return root.findDomain("PDomChar") && root.findClass("NFwCompany") &&
           NBwDomain::domainMap().lookup("PDomChar", primitive);
}

}  // namespace

std::string missingStartUpStep(const NBaSessionLink& core)
{
    NDdRoot* root = NDdManager::instance().getRoot().get();
    if (root == nullptr) return ddNotStartedText;
    if (!builtInDictionariesLoaded(*root)) {
        return "the built-in dictionaries are not loaded: call loadBuiltInDictionaries after ddLibMain(1)";
    }
    if (!frameworkClassesInstalled()) {
        return "the framework classes are not installed: call libfwInitialize(1) after the built-in dictionaries";
    }
    if (currentSession != &core) {
        return currentSession == nullptr ? "no session is current: set currentSession to the session core first"
                                         : "another session is current: set currentSession to this session core first";
    }
    return {};
}

void checkStartUp(NBaSessionLink& core, const char* call)
{
    const std::string missing = missingStartUpStep(core);
    if (missing.empty()) return;
    // The status goes to the core that was called, whichever is current.
    NBaSessionLink* const current = currentSession;
    currentSession = &core;
    createStatus(VxFatal, VxMsgAlien, std::string(call) + " refused: " + missing + ".");
    currentSession = current;
    throwException(VxMsgAlien);
}
