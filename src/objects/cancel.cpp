// Cancel throws away what a master changed without touching the database:
// new objects leave the pool, changed persistent objects read their row
// again at their next use, deletions are undone, and every object leaves
// the master. Refill reads one object again on request.
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"
#include "objects/confirm_support.h"
#include "objects/container_pool.h"
#include "objects/masters.h"
#include "objects/object_pool.h"
#include "objects/session.h"

namespace {

using namespace confirmsupport;

// A blob transfer of an object filed under another master forbids the
// cancel; one of an object under no master does not.
void refuseForeignBlobTransfer(NBaSession& session, std::int32_t masterId)
{
    NDbClass* connection = session.getDbConnection();
    if (connection == nullptr || !connection->isBlobTransferOpen()) return;
    // The second name counts only when the first is empty. The part after the last slash is cut
    // off and earlier slashes stay in the key: "12/7/photo" gives "12/7", and a text without a
    // slash is taken whole.
    const std::string& text =
        !connection->getBlobAttrName().empty() ? connection->getBlobAttrName() : connection->getBlobReadAttrName();
    const std::string::size_type slash = text.rfind('/');
    const std::string keyText = slash == std::string::npos ? text : text.substr(0, slash);
    NBwOPoolIterator objects(session.getObjectPool());
    objects.first();
    for (SPtr<NBwClass> object = objects.next(); object; object = objects.next()) {
        if (object->getKeyString() != keyText) continue;
        // The first pooled object with this key decides, so the search ends here for the cancelled
        // master or for none. When no pooled object has the key, the loop runs out and the cancel
        // goes on.
        if (object->getMaster() == masterId || object->getMaster() == -1) return;
        createStatus(VxError, VxMsgObjectDependsOnOther, fromLong(object->getMaster()));
        raiseError(VxMsgBlobOperationInProgress, object->getClassDesc()->getName(), keyText);
    }
}

}  // namespace

void NBwClass::restoreValueStates()
{
    if (beforeImage) currentData->copyStatusFrom(*beforeImage);
    if (latestDbVersion) {
        if (beforeImage) latestDbVersion->copyStatusFrom(*beforeImage);
        // The newer database version takes the place of the before image, so the status had to be
        // copied from the old image before this line.
        beforeImage = latestDbVersion;
        dropLatestDbVersion();
    }
}

void NBwClass::keepBeforeImage()
{
    // An image already kept stays: a second refill does not replace the one the first refill took.
    if (!beforeImage) beforeImage = new NBwClassData(*currentData, true);
}

// Cancels everything under the object's master, not the object alone. Under no master there is
// nothing to do and 0 is returned; a master other than the session's current one raises.
std::uint32_t cancelObject(NBwClass& object)
{
    if (NBaSession* core = object.getCoreSession()) NBwClass::takeFailingConfirmObject(*core);
    const std::int32_t master = object.getMaster();
    if (master == -1) return 0;
    NBaSession& session = sessionOf(object);
    if (master != session.getMasterId()) raiseError(VxMsgObjectDependsOnOther, fromLong(master));
    return cancel(session, master);
}

std::uint32_t cancel(NBaSession& session, std::int32_t masterId)
{
    NBwClass::takeFailingConfirmObject(session);
    if (masterId == -1) return 0;
    // Runs before any object is reset, so a refusal leaves the master's changes in place.
    refuseForeignBlobTransfer(session, masterId);
    NBwConfirmList list;
    buildConfirmList(session, masterId, list);
    for (std::int32_t i = 0; i < list.getSize(); ++i) {
        NBwConfirm& entry = list.getAt(i);
        if (entry.object->getMaster() != -1) resetAfterCancel(*entry.object, entry.action);
    }
    session.getContainerPool().afterTransaction();
    return 0;
}

// The caller must hold a reference to the object: clearMaster may release the last one of the
// master list, and the value states are restored after it. In cancel the confirm list holds it.
void resetAfterCancel(NBwClass& object, std::int32_t action)
{
    // An object that was only deleted still has its unchanged values, so taking back the deletion
    // is enough and its row need not be read again.
    const bool plainDeletion = action == NBwConfirm::actionDelete && object.isModified() == 0 &&
                               object.isInserted() == 0 && object.isReplacement() == 0;
    if (plainDeletion) {
        object.undelete(0);
    } else if (action != NBwConfirm::actionNothing) {
        if (object.isInserted() != 0) {
            if (object.isInContainer() != 0) sessionOf(object).getContainerPool().dropObject(object, 1, 0);
            // A replacement stands for a row that exists, so it stays pooled and reads that row at
            // its next use. Any other new object has no row to return to and leaves the pool.
            if (object.isReplacement() != 0) {
                object.markNotLoaded();
            } else {
                object.removeFromPool();
            }
            object.clearInserted();
            object.clearModified();
            object.undelete(0);
        } else {
            object.markNotLoaded();
            object.clearModified();
            object.undelete(1);
        }
        object.clearReplacement();
    }
    object.clearDependent();
    // Forced, because the unforced call refuses modified, deleted or dependent objects and masters
    // that are not current.
    object.clearMaster(1);
    object.restoreValueStates();
}

std::uint32_t refill(NBwClass& object)
{
    NBaSession& session = sessionOf(object);
    const std::int32_t master = object.getMaster();
    // An object under no master may be refilled too. A foreign master is reported by the returned
    // code, not raised, and nothing has changed by then.
    if (master != -1 && master != session.getMasterId())
        return createStatus(VxError, VxMsgObjectDependsOnOther, fromLong(master))->getCode();
    session.countStatistic(VxTotalObjectRefills);
    if (object.isPersistent() != 0) {
        // The image is copied from the current data, so it must be taken before the object is
        // marked as not loaded. The object stays under its master.
        object.keepBeforeImage();
        object.markNotLoaded();
        object.clearModified();
        if (object.isDeleted() != 0) object.undelete(0);
        if (object.ensureLoaded(-2) == 0) raiseError(VxMsgObjectRemoved);
        return 0;
    }
    // An object without a row keeps its values; only attributes reached through a reference path
    // are fetched again.
    if (object.getClassDesc()->getHasRefPath()) object.refillRefPathAttributes(1);
    return 0;
}
