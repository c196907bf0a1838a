/*
 * Decides which classes and attributes a session may use, and remembers the denials. When
 * checkAccess is called for a class, it drops the old record and has runAccessCheck read the
 * matching NFwAccess rows. No rows deny the class; rows that name attributes are put to the
 * explorer, and each refused one is denied. Later queries only consult the records, and a class
 * without a record is allowed. Denials are also taken over from the parent's record as it stands
 * at that moment, so a parent has to be checked before its subclasses.
 */
#include "objects/access.h"

#include <utility>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "metadata/class_data.h"
#include "metadata/sel_info.h"
#include "metadata/where_tree.h"
#include "objects/container.h"
#include "objects/framework_classes.h"
#include "objects/session.h"


NBaAccess::Record* NBaAccess::findRecord(const NBwClDesc& descriptor) const
{
    // Keyed by the address of the descriptor, not by class name: two descriptors of the same class
    // would have separate records.
    const auto found = records.find(&descriptor);
    return found != records.end() ? found->second.get() : nullptr;
}

NBaAccess::Record* NBaAccess::lookupRecord(const NBwClDesc& descriptor) const
{
    // A view is answered from the record of its main class. This applies to the access questions
    // only; recording and inheriting use findRecord with the exact descriptor.
    const NBwClDesc* view = descriptor.getViewMainDesc();
    return findRecord(view != nullptr ? *view : descriptor);
}

bool NBaAccess::hasClassAccess(NBwClDesc& descriptor) const
{
    const Record* record = lookupRecord(descriptor);
    // Records are made only for denials, so a missing one means access.
    return record == nullptr || record->classAllowed != 0;
}

bool NBaAccess::hasAttributeAccess(const SPtr<NBwAttrInfo>& attribute) const
{
    // The record is that of the attribute's owner class. With no attribute or no owner there is
    // nothing to look up, and the answer is yes.
    const NBwClDesc* owner = attribute ? attribute->getOwnerDesc() : nullptr;
    const Record* record = owner != nullptr ? lookupRecord(*owner) : nullptr;
    if (record != nullptr) {
        // Compared by pointer, so the list must hold the same NBwAttrInfo objects that callers ask
        // about. Only this list counts here; the denial of a whole class is answered by
        // hasClassAccess.
        for (const NBwAttrInfo* denied : record->deniedAttributes) {
            if (denied != attribute.get()) continue;
            QYX_TRACE(4, "No access for attribute: " << attribute->getName());
            return false;
        }
    }
    QYX_TRACE(4, "Access for attribute: " << (attribute ? attribute->getName() : std::string()));
    return true;
}

void NBaAccess::denyClass(NBwClDesc& descriptor)
{
    QYX_TRACE(4, "Access denied for class: " << descriptor.getName());
    auto record = std::make_unique<Record>();
    record->descriptor = SPtr<NBwClDesc>(&descriptor);
    // The record stays at its heap address when the pointer moves into the map, so this reference
    // remains valid.
    Record& entered = *record;
    // Replaces any record the class already had, including its list of denied attributes.
    records[&descriptor] = std::move(record);
    inheritParentDenials(descriptor.getParent().get(), entered);
}

void NBaAccess::denyAttribute(NBwClDesc& descriptor, NBwAttrInfo& attribute)
{
    Record* record = findRecord(descriptor);
    // The first denied attribute makes the record, with the class itself allowed, and takes over
    // the parent's denials once. Later ones are just appended.
    if (record == nullptr) {
        auto made = std::make_unique<Record>();
        made->classAllowed = 1;
        made->descriptor = SPtr<NBwClDesc>(&descriptor);
        record = made.get();
        records[&descriptor] = std::move(made);
        inheritParentDenials(descriptor.getParent().get(), *record);
    }
    QYX_TRACE(4, "Access denied for attribute: " << attribute.getName());
    record->deniedAttributes.push_back(&attribute);
}

void NBaAccess::inheritParentDenials(NBwClDesc* parent, Record& record)
{
    if (parent == nullptr) return;
    const Record* parentRecord = findRecord(*parent);
    if (parentRecord == nullptr) return;
    // When class and parent are both denied as a whole, the record stays a plain class denial.
    if (record.classAllowed == 0 && parentRecord->classAllowed == 0) return;
    // In the other cases the class counts as allowed and the restriction is expressed through the
    // list of denied attributes.
    record.classAllowed = 1;
    // A parent denied as a whole normally has no list, so all its attributes are entered one by
    // one. Otherwise its list is copied, including what it inherited itself; later changes to the
    // parent do not reach this copy.
    if (parentRecord->deniedAttributes.empty()) {
        for (std::int32_t index = parent->getAttrCount() - 1; index >= 0; --index)
            record.deniedAttributes.push_back(parent->getAttrInfo(index).get());
    } else {
        record.deniedAttributes.insert(record.deniedAttributes.end(), parentRecord->deniedAttributes.begin(),
                                       parentRecord->deniedAttributes.end());
    }
}

void NBaAccess::removeRecord(const NBwClDesc& descriptor) { records.erase(&descriptor); }

// --- The session's access check ------------------------------------------------------

namespace {

const std::string accessClass = "NFwAccess";

}  // namespace

// The holder points to a pointer, so either level may be null. Both cases mean that the session
// has no access check.
NBaAccess* NBaSession::getAccess() const { return accessHolder != nullptr ? *accessHolder : nullptr; }

void NBaSession::checkAccess(const SPtr<NBwClDesc>& descriptor)
{
    NBaAccess* access = getAccess();
    // The classes that a check loads itself (NFwAccess) are not checked
    // inside it.
    if (access == nullptr || !sessionRecord || !descriptor || accessCheckRunning) return;
    // Set before the query runs, because fetching the NFwAccess descriptor may lead back into
    // checkAccess. The guard below clears it on return and on an exception alike; left set, it
    // would switch off all later checks.
    accessCheckRunning = true;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{accessCheckRunning};
    // The check replaces what an earlier check of the class recorded; one
    // that raises leaves nothing, so the class is checked at its next load.
    access->removeRecord(*descriptor);
    // A failure may come after some attributes were already denied, so the partial record is
    // removed before the exception goes on.
    try {
        runAccessCheck(*access, *descriptor);
    } catch (...) {
        access->removeRecord(*descriptor);
        throw;
    }
}

void NBaSession::runAccessCheck(NBaAccess& access, NBwClDesc& descriptor)
{
    const SPtr<NBwClDesc> accessDesc = classPool->getClassDescriptor(accessClass);
    SPtr<NBaSelInfo> query(new NBaSelInfo(accessDesc, VxSelectAll, 1, 0));
    query->addAttrCompareByName("class", descriptor.getName(), selKindEqual);
    // An SQL = does not match NULL, so without a context the rows are selected with IS NULL.
    if (access.getContext().empty()) {
        query->addIsNullCondition("context");
    } else {
        query->addAttrCompareByName("context", access.getContext(), selKindEqual);
    }
    auto* ownCompany = dynamic_cast<NFwCompany*>(company.get());
    query->addAttrCompareByName("companyid", ownCompany != nullptr ? ownCompany->getCompanyId() : std::string(),
                                selKindEqual);
    SPtr<NBwCont> rows;
    NBwCont::select(query, rows, 0, std::string(), std::string(), 0, -1);
    if (!rows) raiseLastStatus();

    const std::int32_t count = rows->getSize(0);
    // No row for this class, context and company: access has to be granted by at least one row.
    if (count == 0) {
        access.denyClass(descriptor);
        return;
    }
    const std::int32_t offsetIndex = accessDesc->getAttrIndex("offset");
    const std::int32_t nameIndex = accessDesc->getAttrIndex("attrname");
    // The attribute name of every row, in order, and the offsets of those
    // with one.
    std::vector<std::string> names;
    // Shorter than names when some rows have no attribute name; the loop at the end has to count
    // the same way.
    std::vector<std::int32_t> offsets;
    for (std::int32_t i = 0; i < count; ++i) {
        SPtr<NBwClass> object;
        if (rows->getValidAt(i, object) != 0 || !object) raiseLastStatus();
        object->ensureLoaded(nameIndex);
        NBwClassData& row = *object->getClassData();
        names.push_back(frameworkText(row, nameIndex));
        if (!names.back().empty()) offsets.push_back(row.getInt32(offsetIndex));
    }
    // There are rows, but none names an attribute: the class is open without asking the explorer,
    // and no record is made.
    if (offsets.empty()) return;

    // The explorer gets the offsets in this array and leaves its answers in it, so the call works
    // on a copy.
    std::vector<std::int32_t> answers = offsets;
    QYX_TRACE(2, "Doing the explorer call back for: " << descriptor.getName());
    if (access.askExplorer(answers)) {
        QYX_TRACE(3, "Access 4 All");
        return;
    }

    // One element per row with an attribute name; a row left without one
    // (the explorer handed back a shorter array) is denied.
    std::size_t element = 0;
    // Names and answers are matched by position, with unnamed rows skipped. For the names A,
    // empty, B and the answers 1, 0, A takes answer 0 and is allowed, B takes answer 1 and is
    // denied. If only one answer came back, B would be denied as well.
    for (const std::string& name : names) {
        if (name.empty()) continue;
        const std::size_t position = element++;
        if (position >= answers.size() || answers[position] == 0) {
            const SPtr<NBwAttrInfo> attribute = descriptor.getAttrInfoByName(name);
            access.denyAttribute(descriptor, *attribute);
        }
    }
}

bool NBaSession::hasClassAccess(NBwClDesc& descriptor)
{
    NBaAccess* access = getAccess();
    // A session without an access object allows everything, here and for attributes below.
    return access == nullptr || access->hasClassAccess(descriptor);
}

std::int32_t NBaSession::hasAttributeAccess(const SPtr<NBwAttrInfo>& attribute)
{
    NBaAccess* access = getAccess();
    return access == nullptr || access->hasAttributeAccess(attribute) ? 1 : 0;
}
