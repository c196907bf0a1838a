// The session's wrapper maker, which turns an entry of an object list into
// an automation object, and its scratch list.
#include "objects/bw_class.h"
#include "server/data_container.h"
#include "server/data_object.h"
#include "server/object_list.h"
#include "server/session_object.h"

namespace qyx::server {

namespace {

VxWrapperMaker testMaker = nullptr;

}  // namespace

void setWrapperMaker(VxWrapperMaker maker) noexcept { testMaker = maker; }

IDispatch* VxSession::wrapEntry(NComClass& entry)
{
    if (testMaker != nullptr) return testMaker(*this, entry);
    if (entry.isContainer() != 0) return new VxDataContainer(*this, SPtr<NBwCont>(static_cast<NBwCont*>(&entry)));
    return new VxDataObject(*this, SPtr<NBwClass>(static_cast<NBwClass*>(&entry)));
}

void VxSession::addScratchObject(const VxDataObject& object)
{
    scratchList_->add(SPtr<NComClass>(object.businessObject().get()));
}

void VxSession::removeScratchObject(const NComClass* object) { scratchList_->remove(object); }

}  // namespace qyx::server
