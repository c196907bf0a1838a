// VxDataContainer: how the container follows its session (refresh, the
// refresh state, the reflection of inserted and changed objects, the insert
// check), the move to another subsidiary, and the run-time properties the
// container carries for every object that wraps it.
#include <cstdint>
#include <string>

#include "automation/bstr.h"
#include "foundation/message_ids.h"
#include "objects/container_pool.h"
#include "objects/framework_classes.h"
#include "objects/session.h"
#include "server/container_members.h"
#include "server/data_container.h"
#include "server/run_time_properties.h"

namespace qyx::server {

namespace {

using Member = IVxDataContainerMember;

}  // namespace

// ---- Refresh ----

// The next access reads from the database. A read outside a numbered
// transaction keeps no snapshot on the connection, so it sees what other
// connections committed.
HRESULT VxDataContainer::refresh()
{
    return framed(Member::refresh, [&]() -> HRESULT {
        container_->refill();
        return S_OK;
    });
}

HRESULT VxDataContainer::get_toBeRefreshed(VARIANT_BOOL* value)
{
    return framed(Member::get_toBeRefreshed, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        container_->checkData();
        *value = boolOf(container_->getNeedsFill() != 0);
        return S_OK;
    });
}

HRESULT VxDataContainer::reflectPoolChanges()
{
    return framed(Member::reflectPoolChanges, [&]() -> HRESULT {
        container_->reflectPoolChanges();
        return S_OK;
    });
}

// ---- Settings ----

HRESULT VxDataContainer::get_reflectInserts(VARIANT_BOOL* value)
{
    return framed(Member::get_reflectInserts, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = boolOf(container_->getReflectInserts() != 0);
        return S_OK;
    });
}

// Switched on, the container first takes in the session's inserted objects
// of its class that it lacks.
HRESULT VxDataContainer::put_reflectInserts(VARIANT_BOOL value)
{
    return framed(Member::put_reflectInserts, [&]() -> HRESULT {
        container_->setReflectInserts(value != 0 ? 1 : 0);
        return S_OK;
    });
}

HRESULT VxDataContainer::get_insertCheck(VARIANT_BOOL* value)
{
    return framed(Member::get_insertCheck, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = boolOf(container_->insertCheck != 0);
        return S_OK;
    });
}

HRESULT VxDataContainer::put_insertCheck(VARIANT_BOOL value)
{
    return framed(Member::put_insertCheck, [&]() -> HRESULT {
        container_->insertCheck = value != 0 ? 1 : 0;
        return S_OK;
    });
}

VxDataContainer::Settings VxDataContainer::settings() const
{
    return {container_->purgeOnExit, container_->getReflectInserts(), container_->insertCheck};
}

void VxDataContainer::takeSettings(const Settings& kept)
{
    container_->purgeOnExit = kept.purgeOnExit;
    container_->setReflectInserts(kept.reflectInserts);
    container_->insertCheck = kept.insertCheck;
}

// ---- Subsidiary ----

HRESULT VxDataContainer::get_SubsidiaryId(BSTR* value)
{
    return framed(Member::get_SubsidiaryId, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = bstrFromUtf8(container_->getSubsidiaryId());
        return S_OK;
    });
}

// The container of the same query for the subsidiary: a new private one
// for a query that selects nothing, else the pool's. Its group id is the
// one the framework's tables give the class's root and the subsidiary (the
// session's own for an empty text).
HRESULT VxDataContainer::put_SubsidiaryId(BSTR value)
{
    return framed(Member::put_SubsidiaryId, [&]() -> HRESULT {
        const std::string subsidiaryId = utf8FromBstr(value);
        if (subsidiaryId == container_->getSubsidiaryId()) return S_OK;
        const Settings kept = settings();
        const SPtr<NBaSelInfo> query = container_->getSelection();
        NBaSession& sessionCore = core();
        const std::int32_t mode = sessionCore.getSubsidiaryMode(*descriptor_);
        const std::string rootId = sessionCore.getSubsidiaryRootId(*descriptor_);
        const std::string groupId = NFwSubsRootGroup::getGroupId(sessionCore, rootId, subsidiaryId);
        if (kept.purgeOnExit != 0) sessionCore.getContainerPool().removeContainer(*container_, 0);
        switchContainer([&](SPtr<NBwCont>& next) {
            if (query->getSelectionType() == 0)
                NBwCont::createUnique(query, next, mode, groupId, subsidiaryId);
            else
                NBwCont::select(query, next, mode, groupId, subsidiaryId, 0, -1);
        });
        takeSettings(kept);
        return S_OK;
    });
}

// ---- Run-time properties ----

HRESULT VxDataContainer::addProperty(BSTR propName, BSTR domainName)
{
    return framed(Member::addProperty, [&]() -> HRESULT {
        container_->addProperty(utf8FromBstr(propName), utf8FromBstr(domainName));
        return S_OK;
    });
}

HRESULT VxDataContainer::dropProperty(BSTR propName)
{
    return framed(Member::dropProperty, [&]() -> HRESULT {
        container_->dropProperty(utf8FromBstr(propName));
        return S_OK;
    });
}

HRESULT VxDataContainer::getProperty(BSTR propName, VARIANT* result)
{
    return framed(Member::getProperty, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        VariantInit(result);
        VxGetRunTimeProperty(*container_, utf8FromBstr(propName), *result);
        return S_OK;
    });
}

HRESULT VxDataContainer::setProperty(BSTR propName, VARIANT value)
{
    return framed(Member::setProperty, [&]() -> HRESULT {
        return VxSetRunTimeProperty(*container_, utf8FromBstr(propName), value, descriptor_->getName(), true);
    });
}

}  // namespace qyx::server
