// VxDataDescriptor: construction, the class-level members and the empty
// selection and order-by it hands out.
#include "server/data_descriptor.h"

#include <new>

#include "automation/bstr.h"
#include "foundation/message_ids.h"
#include "objects/session.h"
#include "server/descriptor_support.h"
#include "server/order_by_object.h"
#include "server/selection_object.h"

namespace qyx::server {

namespace {

using Member = IVxDataDescriptorMember;
using descriptor_support::giveBool;
using descriptor_support::giveNumber;
using descriptor_support::giveText;

}  // namespace

// The session base is initialised before descriptor_, which matters because core() reads from the
// session that base holds. A failed lookup leaves the constructor as an exception, so no
// descriptor object without a class comes into being.
VxDataDescriptor::VxDataDescriptor(VxSession& session, const std::string& className)
    : VxSessionBound(session), descriptor_(core().getPool().getClassDescriptor(className))
{
}

// Copies the counted pointer without asking the class pool. The new object shares the class
// descriptor with its source, as the parent objects made by getParent do.
VxDataDescriptor::VxDataDescriptor(VxSession& session, const SPtr<NBwClDesc>& descriptor) noexcept
    : VxSessionBound(session), descriptor_(descriptor)
{
}

// Declared private in the class, so outside code can neither place a descriptor on the stack nor
// delete one through this type.
VxDataDescriptor::~VxDataDescriptor() = default;

void VxDataDescriptor::setLockKind(std::int32_t kind) noexcept
{
    // The mode is written into the shared class descriptor, not into this object, so every other
    // holder of the same class descriptor sees the change. A kind outside the three constants is
    // dropped without a status.
    if (kind == VxNotLockable || kind == VxLockBySelf || kind == VxLockByParent) descriptor_->setLockMode(kind);
}

HRESULT VxDataDescriptor::get_Id(BSTR* value)
{
    return framed(Member::get_Id, [&] { return giveText(value, "1", descriptor_->getName()); });
}

HRESULT VxDataDescriptor::get_ObjectType(BSTR* value)
{
    return framed(Member::get_ObjectType, [&] { return giveText(value, "1", "VxDataDescriptor"); });
}

HRESULT VxDataDescriptor::get_ClusterName(BSTR* value)
{
    return framed(Member::get_ClusterName, [&] { return giveText(value, "1", descriptor_->getCluster()); });
}

// The null check is written out because the answer is an enum, while the imported give helpers
// serve booleans, numbers and texts. The "1" in the status is the position of the refused
// parameter.
HRESULT VxDataDescriptor::get_SubsidiarySupportType(VxSubsidiarySupportType* value)
{
    return framed(Member::get_SubsidiarySupportType, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = static_cast<VxSubsidiarySupportType>(descriptor_->getSubsidiaryMode());
        return S_OK;
    });
}

HRESULT VxDataDescriptor::get_SupportsSubsidiaries(VARIANT_BOOL* value)
{
    // Any mode other than 0 counts as support; get_SubsidiarySupportType tells the modes apart.
    return framed(Member::get_SupportsSubsidiaries,
                  [&] { return giveBool(value, "1", descriptor_->getSubsidiaryMode() != 0); });
}

// The ids the descriptor's own session core finds for the class and its
// subsidiary; a class without subsidiary support reads nothing.
HRESULT VxDataDescriptor::get_SubsidiaryRootId(BSTR* value)
{
    return framed(Member::get_SubsidiaryRootId, [&]() -> HRESULT {
        // The arguments of giveText are evaluated before its body runs, so without this check a
        // null pointer would still cause the lookup in the session core.
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        return giveText(value, "1", core().getSubsidiaryRootId(*descriptor_));
    });
}

HRESULT VxDataDescriptor::get_SubsidiaryGroupId(BSTR* value)
{
    return framed(Member::get_SubsidiaryGroupId, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        return giveText(value, "1", core().getSubsidiaryGroupId(*descriptor_));
    });
}

HRESULT VxDataDescriptor::get_LoggingClass(BSTR* value)
{
    return framed(Member::get_LoggingClass, [&] {
        // A class without a logging descriptor hands an empty text to giveText and reports no
        // status, unlike getParent, which reports a missing parent.
        const SPtr<NBwClDesc>& logging = descriptor_->getLoggingDesc();
        return giveText(value, "1", logging ? logging->getName() : std::string());
    });
}

// Reads the same name as get_Id, so the two members must be kept in step.
HRESULT VxDataDescriptor::getClassName(BSTR* result)
{
    return framed(Member::getClassName, [&] { return giveText(result, "1", descriptor_->getName()); });
}

HRESULT VxDataDescriptor::getLogicalTableName(BSTR* result)
{
    return framed(Member::getLogicalTableName, [&] { return giveText(result, "1", descriptor_->getTable()); });
}

HRESULT VxDataDescriptor::getNrOfAttributes(std::int32_t* result)
{
    return framed(Member::getNrOfAttributes, [&] { return giveNumber(result, "1", descriptor_->getAttrCount()); });
}

// The key attributes hold the lowest indexes: isKeyAttribute compares an index with this same
// count. With 3 keys, indexes 0 to 2 are keys and index 3 is not.
HRESULT VxDataDescriptor::getNrOfKeyAttributes(std::int32_t* result)
{
    return framed(Member::getNrOfKeyAttributes,
                  [&] { return giveNumber(result, "1", descriptor_->getKeyCount()); });
}

HRESULT VxDataDescriptor::getNrOfReferences(std::int32_t* result)
{
    return framed(Member::getNrOfReferences, [&] { return giveNumber(result, "1", descriptor_->getRefCount()); });
}

HRESULT VxDataDescriptor::getChunkSize(std::int32_t* result)
{
    return framed(Member::getChunkSize, [&] { return giveNumber(result, "1", descriptor_->getChunkSize()); });
}

// Classes from which only views derive count as having none.
HRESULT VxDataDescriptor::hasDeriveds(VARIANT_BOOL* result)
{
    // Narrower than the test in hidesIndexOfView, which accepts every kind except noSubClasses.
    return framed(Member::hasDeriveds, [&] {
        return giveBool(result, "1", descriptor_->getSubClassKind() == NBwClDesc::someClassSubClasses);
    });
}

// Whether this class is the named one or descends from it. The name is
// looked up in the descriptor's own class pool, whose class ids the
// descriptor carries.
HRESULT VxDataDescriptor::isDerivedFrom(BSTR className, VARIANT_BOOL* result)
{
    return framed(Member::isDerivedFrom, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        // An unknown name raises inside the pool lookup, which is why other is used without a
        // test. The null check on result comes first, so a call with both faults reports the
        // parameter.
        const SPtr<NBwClDesc> other = core().getPool().getClassDescriptor(utf8FromBstr(className));
        return giveBool(result, "2", descriptor_->isKindOf(other->getClassId()));
    });
}

HRESULT VxDataDescriptor::getParent(IVxDataDescriptor** result)
{
    return framed(Member::getParent, [&]() -> HRESULT {
        // The result is cleared right after this check, so a class without parent, or a failed
        // allocation, leaves the caller a null pointer and not an old value.
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = nullptr;
        const SPtr<NBwClDesc>& parent = descriptor_->getParent();
        // A class at the top of its hierarchy ends here with a status, so a client walking upwards
        // must expect a failure at the last step, not a null result with S_OK.
        if (!parent) return reportStatus(VxMsgClassDescriptorNotFound, "getParent");
        *result = new VxDataDescriptor(session(), parent);
        return S_OK;
    });
}

// A new empty selection and order-by on every call; nothing of the class
// is attached to them.
HRESULT VxDataDescriptor::getSelection(IVxSelection** result)
{
    return framed(Member::getSelection, [&]() -> HRESULT {
        // Clearing the pointer before the allocation means that an exception from new leaves null
        // in it.
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = nullptr;
        *result = new VxSelection();
        return S_OK;
    });
}

HRESULT VxDataDescriptor::getOrderBy(IVxOrderBy** result)
{
    return framed(Member::getOrderBy, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = nullptr;
        *result = new VxOrderBy();
        return S_OK;
    });
}

// The query-result descriptors are still to come: they answer E_NOTIMPL
// and change nothing.

}  // namespace qyx::server
