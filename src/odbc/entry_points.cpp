// NDbClass: the object-model entry points that read and write single
// objects and move blob values, each through the statement set of the class.
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/key.h"
#include "metadata/session_services.h"
#include "odbc/blob_statements.h"
#include "odbc/connection.h"
#include "odbc/connection_internal.h"
#include "odbc/object_link.h"
#include "odbc/single_statements.h"

namespace {

// The root class of the descriptor's hierarchy (the descriptor itself for a
// root).
SPtr<NBwClDesc> rootOf(const SPtr<NBwClDesc>& descriptor)
{
    // A null descriptor skips the loop and comes back null.
    SPtr<NBwClDesc> root = descriptor;
    while (root && root->getParent()) root = root->getParent();
    return root;
}

}  // namespace

// Runs one entry point against the statement set of the given class and turns an NDbException into
// a report and the result 0; otherwise the result of work is passed through. Exceptions of other
// types are not caught here.
template <class Work>
std::int32_t NDbClass::runEntry(const SPtr<NBwClDesc>& descriptor, Work&& work)
{
    try {
        if (!inTransaction) renewKeptReadSnapshot();
        SPtr<NDbStatmSet> set = getStatmSet(descriptor);
        return work(*set);
    } catch (const NDbException& exception) {
        // The statement that failed is made anew at its next use.
        SPtr<NDbStatmSet> current;
        // The set is looked up by key because the one from the try block is out of scope, and
        // getStatmSet itself may have thrown. Marking comes before the report, which may itself
        // leave by raising.
        if (statmSets.lookup(currentStatmSetKey, current)) current->markFailed(current->getCurrentStatm());
        reportDbException(exception);
        return 0;
    }
}

// For calls that only read: once the work is done or its failure is reported, the read is ended,
// which a write through runEntry does not do.
template <class Work>
std::int32_t NDbClass::runRead(const SPtr<NBwClDesc>& descriptor, Work&& work)
{
    const std::int32_t result = runEntry(descriptor, std::forward<Work>(work));
    endReadOutsideTransaction();
    return result;
}

// The set is that of the root class, so keys of a class and of its subclasses share one set: with
// C derived from B and B from A, a key of C uses the set of A.
std::int32_t NDbClass::getObjById(const SPtr<NBwKey>& key, std::int32_t mode, SPtr<NBwClassData>& data)
{
    refuseDuringBlobTransfer();
    return runRead(rootOf(key->getDesc()), [&](NDbStatmSet& set) { return set.getObjById(*key, mode, data); });
}

std::int32_t NDbClass::checkDescription(const SPtr<NBwKey>& key)
{
    refuseDuringBlobTransfer();
    return runRead(rootOf(key->getDesc()), [&](NDbStatmSet& set) {
        NDbStatmGetObjById& statm = set.getObjByIdStatm();
        // The statement belongs to the set and outlives this call, so the mode is set here instead
        // of relying on what an earlier use left.
        statm.setSelectMode(1);
        return statm.checkDescription(*key);
    });
}

std::int32_t NDbClass::insertObject(NDbObject& object)
{
    refuseDuringBlobTransfer();
    return runEntry(object.getDbClassDesc(), [&](NDbStatmSet& set) { return set.insertObject(object); });
}

std::int32_t NDbClass::deleteByKey(const SPtr<NBwKey>& key, const std::string& className)
{
    refuseDuringBlobTransfer();
    // The rows of a named class are deleted from all of its tables by the
    // set of that class.
    SPtr<NBwClDesc> descriptor = key->getDesc();
    // An empty name, the name of the key's own class or a descriptor without a session keeps the
    // key's descriptor; className is handed on in each case.
    if (!className.empty() && className != descriptor->getName() && descriptor->getSession() != nullptr)
        descriptor = descriptor->getSession()->getClassPool().getClassDescriptor(className);
    return runEntry(descriptor, [&](NDbStatmSet& set) { return set.deleteByKey(*key, className); });
}

std::int32_t NDbClass::deleteObject(NDbObject& object)
{
    refuseDuringBlobTransfer();
    return runEntry(object.getDbClassDesc(), [&](NDbStatmSet& set) { return set.deleteObject(object, std::string()); });
}

std::int32_t NDbClass::updateObject(NDbObject& object)
{
    refuseDuringBlobTransfer();
    return runEntry(object.getDbClassDesc(), [&](NDbStatmSet& set) { return set.updateObject(object); });
}

// The set is that of the key's own class, without the walk to the root that getObjById makes.
std::int32_t NDbClass::getTransCount(const SPtr<NBwKey>& key, const SPtr<NBwAttrInfo>& countAttribute,
                                     std::int32_t& count)
{
    refuseDuringBlobTransfer();
    return runRead(key->getDesc(),
                    [&](NDbStatmSet& set) { return set.transCount(*key, countAttribute, count); });
}

std::int32_t NDbClass::getNextKey(NDbObject& object)
{
    refuseDuringBlobTransfer();
    return runRead(object.getDbClassDesc(), [&](NDbStatmSet& set) { return set.nextKey(object); });
}

// Neither this nor the other blob calls below refuse to run during a blob transfer: they are the
// steps of one, and a refusal would block its next piece.
std::int32_t NDbClass::getBlob(NDbObject& object, std::int32_t attrIndex, void* buffer, std::int32_t& length,
                               std::int32_t& last, std::int32_t& null)
{
    return runRead(object.getDbClassDesc(),
                    [&](NDbStatmSet& set) { return set.getBlob(object, attrIndex, buffer, length, last, null); });
}

std::int32_t NDbClass::putBlob(NDbObject& object, std::int32_t attrIndex, const void* piece, std::int32_t length)
{
    return runEntry(object.getDbClassDesc(), [&](NDbStatmSet& set) {
        const NDbStatmUpdateBlob& statm = set.updateBlobStatm();
        // With a size of 100 and 80 bytes put, a piece of 20 is accepted (100 is not above 100)
        // and one of 30 is refused. The refusal returns 0 without an NDbException, so the
        // statement is not marked failed.
        if (statm.getBytesPut() + length > statm.getBlobSize()) {
            std::string keyText;
            object.getDbClassData().keyText(keyText, keyShownSeparator, false);
            createStatus(1, VxMsgBlobSizeNotSet, object.getDbClassDesc()->getName(), keyText);
            return 0;
        }
        return set.putBlob(object, attrIndex, piece, length);
    });
}

// Comes before the first putBlob, which checks its pieces against the size held by the update
// statement; the descriptor must therefore lead to the same set as the object's class.
std::int32_t NDbClass::setBlobSize(const SPtr<NBwClDesc>& descriptor, std::int32_t size)
{
    return runEntry(descriptor, [&](NDbStatmSet& set) { return set.updateBlobStatm().setBlobSize(size); });
}

std::int32_t NDbClass::endPutBlob(NDbObject& object, std::int32_t attrIndex)
{
    return runEntry(object.getDbClassDesc(), [&](NDbStatmSet& set) { return set.endPutBlob(object, attrIndex); });
}

std::int32_t NDbClass::cancelBlob(const SPtr<NBwClDesc>& descriptor)
{
    return runEntry(descriptor, [&](NDbStatmSet& set) {
        set.cancelBlob();
        // Reaching this line means that no NDbException was thrown; runEntry gives 0 otherwise.
        return 1;
    });
}

std::int32_t NDbClass::isBlobNull(NDbObject& object, std::int32_t attrIndex)
{
    return runRead(object.getDbClassDesc(), [&](NDbStatmSet& set) { return set.isBlobNull(object, attrIndex); });
}
