// The subsidiary root id of a class and the group id of a root id and
// subsidiary, and the session's entries that keep them per class.
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/key.h"
#include "objects/framework_classes.h"
#include "objects/session.h"

namespace {

void traceNoGroup(const std::string& className, const std::string& rootId)
{
    QYX_TRACE(2, "NBaSession::setSubsidiaryRootId: Subsidiary group id not found or empty for class/rootid: "
                     << className << "/" << rootId << ". Subsidiary support DISABLED!");
}

}  // namespace

// Looks the class name up as the key of one framework row. Result 2, no row, is an ordinary answer
// and gives an empty text, which setSubsidiaryRootId takes as a class without subsidiary support.
// A result other than 1 or 2 raises 10032.
std::string NFwClassSubsRoot::getRootId(NBaSession& session, const std::string& className)
{
    // The descriptor comes first: attribute indexes are known only once the class is loaded.
    const SPtr<NBwClDesc> desc = session.getClassPool().getClassDescriptor("NFwClassSubsRoot");
    SPtr<NBwKey> key;
    desc->newKey(key);
    key->getValue(attrIndex(NFwClassSubsRoot::classname))->setText(className);
    SPtr<NBwClass> row;
    const std::int32_t result = readFrameworkObject(session, key, row);
    if (result == 2) return std::string();
    if (result != 1) raiseError(VxMsgGetObjectFailed);
    return frameworkText(*row->getClassData(), attrIndex(NFwClassSubsRoot::rootid));
}

// The key is the pair of root id and subsidiary. An empty subsidiary id stands for the session's
// own one, and a missing row gives an empty group id rather than an error.
std::string NFwSubsRootGroup::getGroupId(NBaSession& session, const std::string& rootId,
                                         const std::string& subsidiaryId)
{
    const SPtr<NBwClDesc> desc = session.getClassPool().getClassDescriptor("NFwSubsRootGroup");
    SPtr<NBwKey> key;
    desc->newKey(key);
    key->getValue(attrIndex(NFwSubsRootGroup::rootid))->setText(rootId);
    key->getValue(attrIndex(NFwSubsRootGroup::subsidiaryid))
        ->setText(subsidiaryId.empty() ? session.getSubsidiaryId() : subsidiaryId);
    SPtr<NBwClass> row;
    const std::int32_t result = readFrameworkObject(session, key, row);
    if (result == 2) return std::string();
    if (result != 1) raiseError(VxMsgGetObjectFailed);
    return frameworkText(*row->getClassData(), attrIndex(NFwSubsRootGroup::groupid));
}

// The descriptor under which the ids are kept, so that a derived class or a view combination
// shares the entry of the class behind it. The derived test runs first and wins when both apply;
// any other descriptor stands for itself.
NBwClDesc& NBaSession::rootDescriptorOf(NBwClDesc& descriptor)
{
    if (descriptor.getIsDerived() && descriptor.getDerivedBase()) return *descriptor.getDerivedBase();
    // A view combination stands for its main-object class.
    NBwClDesc* view = descriptor.getViewMainDesc();
    if (view != nullptr && view != &descriptor && descriptor.getDescribedDesc() != nullptr)
        return *descriptor.getDescribedDesc();
    return descriptor;
}

// Finds or makes the entry of the root class. The root id is read once per entry, while the group
// id also depends on the session's subsidiary and is read again when that has changed. The entry
// lives on the heap, so the returned reference stays good when the map grows.
NBaSubsidiaryEntry& NBaSession::setSubsidiaryRootId(NBwClDesc& descriptor)
{
    NBwClDesc& root = rootDescriptorOf(descriptor);
    const auto found = subsidiaryCache.find(&root);
    if (found != subsidiaryCache.end()) {
        NBaSubsidiaryEntry& entry = *found->second;
        // An entry made under subsidiary A and asked for under B gets the group of B. The new
        // subsidiary is noted last: if the read raises, the entry still says A and the next call
        // reads again.
        if (entry.subsidiaryId != subsidiaryId) {
            entry.groupId = NFwSubsRootGroup::getGroupId(*this, entry.rootId, subsidiaryId);
            entry.found = entry.groupId.empty() ? 0 : 1;
            if (entry.found == 0) traceNoGroup(root.getName(), entry.rootId);
            entry.subsidiaryId = subsidiaryId;
        }
        return entry;
    }

    // Made complete before it is entered: a read that raises caches nothing.
    auto entry = std::make_unique<NBaSubsidiaryEntry>();
    // The counted reference keeps the descriptor alive while its bare address serves as the map
    // key.
    entry->root = SPtr<NBwClDesc>(&root);
    entry->rootId = NFwClassSubsRoot::getRootId(*this, root.getName());
    if (!entry->rootId.empty()) {
        entry->groupId = NFwSubsRootGroup::getGroupId(*this, entry->rootId, subsidiaryId);
        entry->found = entry->groupId.empty() ? 0 : 1;
        if (entry->found == 0) traceNoGroup(root.getName(), entry->rootId);
    } else {
        QYX_TRACE(2, "NBaSession::setSubsidiaryRootId: Subsidiary root id not found or empty for class: "
                         << root.getName() << ". Subsidiary support DISABLED!");
    }
    entry->subsidiaryId = subsidiaryId;
    // Taken before the move, which leaves the local pointer empty.
    NBaSubsidiaryEntry& entered = *entry;
    subsidiaryCache[&root] = std::move(entry);
    return entered;
}

// A class with mode 0 is answered without reading framework rows or making an entry.
std::int32_t NBaSession::hasSubsidiaryIds(NBwClDesc& descriptor)
{
    if (descriptor.getSubsidiaryMode() == 0) return 0;
    return setSubsidiaryRootId(rootDescriptorOf(descriptor)).found;
}

std::int32_t NBaSession::getSubsidiaryMode(NBwClDesc& descriptor)
{
    const std::int32_t mode = descriptor.getSubsidiaryMode();
    if (mode == 0 || setSubsidiaryRootId(descriptor).found != 1) return 0;
    return mode;
}

// A root id alone is not enough: when its group was not found, the text is empty although the
// entry holds the root id.
std::string NBaSession::getSubsidiaryRootId(NBwClDesc& descriptor)
{
    if (descriptor.getSubsidiaryMode() == 0) return std::string();
    const NBaSubsidiaryEntry& entry = setSubsidiaryRootId(descriptor);
    return entry.found == 1 ? entry.rootId : std::string();
}

std::string NBaSession::getSubsidiaryGroupId(NBwClDesc& descriptor)
{
    if (descriptor.getSubsidiaryMode() == 0) return std::string();
    const NBaSubsidiaryEntry& entry = setSubsidiaryRootId(descriptor);
    return entry.found == 1 ? entry.groupId : std::string();
}

