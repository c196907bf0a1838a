// Blob attributes of a business object: written and read in pieces through
// the connection's blob statements, outside the confirm. A write is a
// database transaction of its own and takes effect only when that
// transaction commits; every failure after its begin rolls it back and ends
// the transfer before it is passed on, so the next operation can begin a
// new one.
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"
#include "objects/bw_class.h"
#include "objects/confirm_support.h"
#include "odbc/connection.h"

namespace {

using namespace confirmsupport;

// The text of the transfer that is open on the connection (the write's,
// else the read's); empty when none is.
const std::string& openTransfer(const NDbClass& connection)
{
    return !connection.getBlobAttrName().empty() ? connection.getBlobAttrName() : connection.getBlobReadAttrName();
}

}  // namespace

std::string NBwClass::getBlobTransferText(std::int32_t index) const { return getKeyString() + "/" + fromLong(index); }

namespace {

// Whether another session holds the lock of the object or of an embedding
// one. The lock records are read before a transfer begins (an open transfer
// refuses those reads); a read that fails counts as locked, its statuses
// queued.
bool lockedByOther(NBwClass& object)
{
    try {
        return object.isLockedByOther() != 0 || object.isEmbeddedLockedByOther(1) != 0;
    } catch (const NBaException&) {
        return true;
    }
}

// A write that failed after its begin: the driver's statuses, the
// transaction rolled back, the transfer ended; the object's 10033.
std::uint32_t failWrite(NBwClass& object, NDbClass& connection)
{
    NBwClass::classifyDbError(connection);
    if (connection.isInTransaction()) connection.rollbackTrans();
    connection.cancelBlob(object.getClassDesc());
    connection.endBlobOperation();
    return object.reportStatus(VxError, VxMsgUpdateObjectFailed);
}

// Runs a step of an open write; whatever it raises ends the write first.
template <class Step>
std::uint32_t writeStep(NBwClass& object, NDbClass& connection, Step&& step)
{
    try {
        return step();
    } catch (...) {
        if (connection.isInTransaction()) connection.rollbackTrans();
        if (!connection.getBlobAttrName().empty()) {
            connection.cancelBlob(object.getClassDesc());
            connection.endBlobOperation();
        }
        throw;
    }
}

// Commits the write's transaction: true when it took effect. A COMMIT that
// failed is rolled back in the driver too (SQLite keeps it open); its
// statuses stay pending for the caller's report.
bool commitWrite(NDbClass& connection)
{
    if (connection.commitTrans() == 1) return true;
    if (SQL_SUCCEEDED(connection.getEndTransCode())) return true;
    return false;
}

std::uint32_t failCommit(NBwClass& object, NDbClass& connection)
{
    NBwClass::classifyDbError(connection);
    connection.rollbackFailedCommit();
    connection.cancelBlob(object.getClassDesc());
    connection.endBlobOperation();
    return object.reportStatus(VxError, VxMsgUpdateObjectFailed);
}

// Begins a write of the attribute with the announced size: a transfer and a
// transaction of its own. 10101 while a transfer is open; 10033 when
// another session holds a lock or the database refuses, nothing open then.
std::uint32_t beginWrite(NBwClass& object, NDbClass& connection, std::int32_t index, std::int32_t size)
{
    if (connection.isBlobTransferOpen()) return object.reportStatus(VxError, VxMsgBlobOperationInProgress);
    if (lockedByOther(object)) return object.reportStatus(VxError, VxMsgUpdateObjectFailed);
    connection.beginBlobOperation(object.getBlobTransferText(index), object.getClassDesc());
    return writeStep(object, connection, [&]() -> std::uint32_t {
        if (connection.startTrans() != 1) {
            connection.endBlobOperation();
            return object.reportStatus(VxError, VxMsgUpdateObjectFailed);
        }
        if (connection.setBlobSize(object.getClassDesc(), size) == 1) return 0;
        return failWrite(object, connection);
    });
}

}  // namespace

std::uint32_t NBwClass::setBlobAttributeSize(std::int32_t index, std::int32_t size)
{
    ensureLoaded(-2);
    checkMaster();
    return beginWrite(*this, connectionOf(sessionOf(*this)), index, size);
}

std::uint32_t NBwClass::setBlobAttribute(std::int32_t index, const void* piece, std::int32_t length)
{
    ensureLoaded(-2);
    checkMaster();
    NDbClass& connection = connectionOf(sessionOf(*this));
    const std::string className = classDesc->getName();
    if (connection.getBlobAttrName().empty()) raiseError(VxMsgBlobSizeNotSet, className, getKeyString());
    if (connection.getBlobAttrName() != getBlobTransferText(index))
        raiseError(VxMsgBlobOperationInProgress, className, getKeyString());
    return writeStep(*this, connection, [&]() -> std::uint32_t {
        if (connection.putBlob(*this, index, piece, length) != 1) return failWrite(*this, connection);
        if (piece != nullptr) return 0;
        // Without a piece the column is NULL and the write is complete.
        if (!commitWrite(connection)) return failCommit(*this, connection);
        connection.endBlobOperation();
        return 0;
    });
}

std::uint32_t NBwClass::confirmBlobAttr(std::int32_t index)
{
    ensureLoaded(-2);
    checkMaster();
    NDbClass& connection = connectionOf(sessionOf(*this));
    if (connection.getBlobAttrName().empty()) {
        QYX_TRACE(2, "NBwClass::confirmBlobAttr(): No Blob set in progress.");
        return 0;
    }
    if (connection.getBlobAttrName() != getBlobTransferText(index))
        return reportStatus(VxError, VxMsgBlobOperationInProgress);
    return writeStep(*this, connection, [&]() -> std::uint32_t {
        if (connection.endPutBlob(*this, index) != 1) return failWrite(*this, connection);
        if (!commitWrite(connection)) return failCommit(*this, connection);
        connection.endBlobOperation();
        setModified();
        return 0;
    });
}

std::uint32_t NBwClass::cancelBlobAttr(std::int32_t index)
{
    ensureLoaded(-2);
    NDbClass& connection = connectionOf(sessionOf(*this));
    if (!connection.getBlobAttrName().empty()) {
        checkMaster();
        if (connection.getBlobAttrName() != getBlobTransferText(index)) {
            QYX_TRACE(2, "NBwClass::confirmBlobAttr(): Blob set in progress on other attrib: "
                             << connection.getBlobAttrName());
            return reportStatus(VxError, VxMsgBlobOperationInProgress);
        }
        if (connection.isInTransaction()) connection.rollbackTrans();
        connection.cancelBlob(classDesc);
        connection.endBlobOperation();
        return 0;
    }
    if (!connection.getBlobReadAttrName().empty()) {
        const SPtr<NDbStatmSet> set = connection.getBlobStatmSet();
        if (set) connection.cancelBlob(set->getClassDesc());
        connection.endBlobRead();
    }
    return 0;
}

std::uint32_t NBwClass::getBlobAttribute(std::int32_t index, void* buffer, std::int32_t& done, std::int32_t& length,
                                         std::int32_t& null)
{
    ensureLoaded(-2);
    NDbClass& connection = connectionOf(sessionOf(*this));
    const std::string text = getBlobTransferText(index);
    if (!connection.getBlobAttrName().empty()) return reportStatus(VxError, VxMsgBlobOperationInProgress);
    if (!connection.getBlobReadAttrName().empty() && connection.getBlobReadAttrName() != text)
        return reportStatus(VxError, VxMsgBlobOperationInProgress);
    if (connection.getBlobReadAttrName().empty()) connection.beginBlobRead(text, classDesc);
    std::int32_t result = 0;
    try {
        result = connection.getBlob(*this, index, buffer, length, done, null);
    } catch (...) {
        connection.cancelBlob(classDesc);
        connection.endBlobRead();
        throw;
    }
    if (result == 1) {
        if (done != 0) connection.endBlobRead();
        return 0;
    }
    connection.cancelBlob(classDesc);
    connection.endBlobRead();
    return createStatus(VxError, VxMsgGetObjectFailed)->getCode();
}

std::uint32_t NBwClass::setBlobAttributeNull(std::int32_t index)
{
    ensureLoaded(-2);
    checkMaster();
    NDbClass& connection = connectionOf(sessionOf(*this));
    // The NULL goes through a write of size 0 that the piece without data
    // ends.
    if (const std::uint32_t code = beginWrite(*this, connection, index, 0); code != 0) return code;
    return writeStep(*this, connection, [&]() -> std::uint32_t {
        if (connection.putBlob(*this, index, nullptr, 0) != 1) return failWrite(*this, connection);
        if (!commitWrite(connection)) return failCommit(*this, connection);
        connection.endBlobOperation();
        return 0;
    });
}

std::int32_t NBwClass::isBlobAttributeNull(std::int32_t index)
{
    ensureLoaded(-2);
    NDbClass& connection = connectionOf(sessionOf(*this));
    if (connection.isBlobTransferOpen()) {
        if (openTransfer(connection) != getBlobTransferText(index))
            raiseError(VxMsgBlobOperationInProgress, classDesc->getName(), getKeyString());
        return 0;
    }
    return connection.isBlobNull(*this, index);
}
