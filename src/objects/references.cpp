// References of a business object: the target of an object reference (cached
// in the reference slot), the container of a container reference, the test
// whether referencing objects exist, the embedding parent, and the rules a
// confirm enforces: the update rule of every object reference (the target
// must exist) and the delete rule of every reference (what deleting this
// object does to the objects that refer to it).
#include "objects/references.h"

#include <vector>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "metadata/attr_info.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "metadata/key.h"
#include "metadata/ref_desc.h"
#include "metadata/sel_info.h"
#include "metadata/selection.h"
#include "metadata/where_tree.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"
#include "objects/confirm_support.h"
#include "objects/container.h"
#include "objects/container_pool.h"
#include "objects/masters.h"
#include "objects/object_pool.h"
#include "objects/session.h"

namespace {

using namespace confirmsupport;

constexpr std::int32_t domainTypeBlob = 8;
// Marks a failing status code: 0x80000001 & topBit is nonzero and counts as failure, while
// 0x00000001 passes. Results of lock and of the nullify methods are tested this way.
constexpr std::uint32_t topBit = 0x80000000u;

// The reference's target descriptor, looked up on first use; so are the
// attribute indexes of its pairs and its secondary-key and beyond-key marks.
NBwClDesc& targetOf(NBwRefDesc& reference, NBwClDesc& owner)
{
    // Resolving happens once per reference descriptor. The line after it dereferences the target
    // without a test, so resolveTarget must either set it or not return.
    if (reference.getTarget() == nullptr) reference.resolveTarget(owner);
    return *reference.getTarget();
}

// The reference of the index, resolved.
SPtr<NBwRefDesc> referenceOf(NBwClDesc& desc, std::int32_t refIndex)
{
    const SPtr<NBwRefDesc> reference = desc.getRefDesc(refIndex);
    targetOf(*reference, desc);
    return reference;
}

// A source value of the data, read as every reference read does: the object
// loaded for it and the read counted.
SPtr<NBwData> sourceValue(NBwClass& object, const NBwClassData& data, std::int32_t index)
{
    // The data comes as its own parameter because buildRefContainer may read the before image;
    // loading and counting go by the object in both cases. Without a session the read is simply
    // not counted.
    object.ensureLoaded(index);
    if (NBwSessionLink* session = object.getSession()) session->countStatistic(VxTotalGetAttributes);
    return data.getValue(index);
}

// An absent value and a value flagged null are treated alike throughout the reference code.
bool isNull(const SPtr<NBwData>& value) { return !value || value->isNull(); }

// A class without the attribute and an object whose attribute is null both give an empty string,
// so the caller can't tell the two apart.
std::string attributeText(NBwClass& object, const std::string& name)
{
    const std::int32_t index = object.getClassDesc()->getAttrIndex(name, 0);
    if (index < 0) return std::string();
    const SPtr<NBwData> value = sourceValue(object, *object.getClassData(), index);
    return isNull(value) ? std::string() : value->textValue();
}

// The subsidiary pair a lookup of the target adds when the target class
// takes subsidiary ids.
struct SubsidiaryPair {
    // Tells derefObj whether to put the ids into the key. The container and existence lookups pass
    // mode and ids on regardless, which for an unused pair means 0 and two empty strings.
    bool used = false;
    std::int32_t mode = 0;
    std::string id;
    std::string groupId;
};

// Chooses whose ids limit the lookup. If this object's class has subsidiary ids too, they come
// from the object, except that in mode 2 the subsidiary id comes from the session while the group
// id is still the object's. If its class has none, both come from the session.
SubsidiaryPair subsidiaryPairOf(NBaSession& core, NBwClass& object, NBwClDesc& target)
{
    SubsidiaryPair pair;
    if (core.hasSubsidiaryIds(target) == 0) return pair;
    pair.used = true;
    pair.mode = core.getSubsidiaryMode(target);
    NBwClDesc& own = *object.getClassDesc();
    if (core.hasSubsidiaryIds(own) != 0) {
        pair.id = own.getSubsidiaryMode() == 2 ? core.getSubsidiaryId() : attributeText(object, "subsidiaryid");
        pair.groupId = attributeText(object, "subsidiarygroupid");
    } else {
        pair.id = core.getSubsidiaryId();
        pair.groupId = core.getSubsidiaryGroupId(own);
    }
    return pair;
}

void putKeyEntry(NBwKey& key, NBwClDesc& desc, const std::string& name, const std::string& text)
{
    const std::int32_t index = desc.getAttrIndex(name, 0);
    // A target without the attribute, or whose key has no entry for it, is passed over silently:
    // not every key carries both ids.
    if (index >= 0 && key.getValue(index)) key.getValue(index)->setText(text);
}

// The objects of the container, first to last, taken before any of them
// changes (a delete or an update must not move the walk). False when a step
// failed (its statuses are queued): the objects are not all there.
bool objectsOf(NBwCont& container, std::vector<SPtr<NBwClass>>& objects)
{
    SPtr<NBwClass> object;
    // Step 0 delivers an object and step 1 is the normal end, so an empty container gives true
    // with an empty vector. Any other step gives false, and callers must then not act on the part
    // collected so far.
    std::int32_t step = container.firstObject(object);
    for (; step == 0 && object; step = container.nextObject(object)) objects.push_back(object);
    return step == 0 || step == 1;
}

// Whether an object of the selection exists, in the database or among the
// pool's pending changes.
bool existsFor(NBaSession& core, NBaSelInfo& selection, const SubsidiaryPair& pair, const std::string& className)
{
    std::int32_t exists = 0;
    // A query that could not be run raises here, so a false result means that no object was found
    // and not that the search failed.
    if (existsForSelection(core, selection, exists, pair.mode, pair.groupId, pair.id, 0) != 1)
        raiseError(VxMsgBadContainer, className);
    return exists != 0;
}

// A container made for a delete rule serves that rule alone.
class DeleteContainer {
public:
    explicit DeleteContainer(NBaSession& session) : core(session) {}
    // Copying is ruled out because the destructor takes the container out of the pool, and a copy
    // would do that a second time.
    DeleteContainer(const DeleteContainer&) = delete;
    DeleteContainer& operator=(const DeleteContainer&) = delete;
    ~DeleteContainer()
    {
        // Runs on every way out of the scope, including continue, early return and a thrown
        // exception. The container pointer is still held at this point, and it is null when no
        // container was built.
        if (container) core.getContainerPool().removeContainer(*container, 1);
    }
    SPtr<NBwCont> container;

private:
    NBaSession& core;
};

}  // namespace

// ---- Dereference ----

std::int32_t NBwClass::derefObj(std::int32_t refIndex, SPtr<NBwClass>& out, std::int32_t reload,
                                std::int32_t overrideAttr, const std::string& overrideValue, std::int32_t lockMode,
                                const std::string& details)
{
    ensureLoaded(-2);
    out = nullptr;
    QYX_TRACE(5, "derefObj");
    const SPtr<NBwRefDesc> reference = referenceOf(*classDesc, refIndex);
    NBaSession& core = sessionOf(*this);

    // The slot holds the target that belongs to the object's own source values, so an override
    // value must go round it just as a reload does.
    if (reload == 0 && overrideAttr == -1) {
        SPtr<NBaRefCount> cached;
        currentData->getValidRefObject(refIndex, cached);
        if (auto* target = dynamic_cast<NBwClass*>(cached.get())) {
            if (lockMode != 0) {
                // Asking for a lock on a target that already holds one raises an error instead of
                // locking twice. Otherwise the target gets its master before the lock is
                // requested.
                if (target->holdsLock() != 0)
                    raiseError(VxMsgGotLockMyself, target->getClassDesc()->getName(), target->getKeyString());
                target->setMaster();
                if ((target->lock(lockMode, details) & topBit) != 0) raiseError(VxMsgGetObjectFailed);
            }
            out = target;
            QYX_TRACE(5, "derefObj cached value.");
            return 0;
        }
    }

    NBwClDesc& target = targetOf(*reference, *classDesc);
    if (reference->getNotKeyRef()) {
        QYX_TRACE(5, "derefObj by 2nd keys");
        // The slot is emptied before the new search, so a search that finds nothing does not leave
        // the earlier target in it.
        currentData->getRef(refIndex)->cached.reset();
        SPtr<NBwCont> container;
        buildRefContainer(refIndex, container, 0, nullptr);
        if (!container) return 1;
        if (reload != 0) container->reset(true);
        SPtr<NBwClass> first;
        if (container->firstObject(first) == 0 && first) {
            currentData->setRefObject(refIndex, first);
            out = first;
        }
        // buildRefContainer uses VxSelectNone when a source value is null. The result is therefore
        // 1 for a null reference and 0 for a search that was made, even one that found nothing;
        // callers have to look at out as well.
        return container->getSelection()->getSelectionType() == VxSelectNone ? 1 : 0;
    }

    SPtr<NBwKey> key;
    target.newKey(key);
    for (std::int32_t pair = 0; pair < reference->getPairCount(); ++pair) {
        const std::int32_t source = reference->getRefSrcAttrId(pair);
        const std::int32_t destination = reference->getRefDstAttrId(pair);
        // The override stands in for one source attribute without the object being changed. With
        // pairs 3->0 and 5->1 and overrideAttr 5, key entry 1 takes overrideValue and entry 0
        // takes the value of attribute 3. The object's own value of attribute 5 is not read, so it
        // may be null.
        if (source == overrideAttr) {
            key->getValue(destination)->setText(overrideValue);
            continue;
        }
        const SPtr<NBwData> value = sourceValue(*this, *currentData, source);
        if (isNull(value)) {
            QYX_TRACE(5, "keypart " << reference->getRefSrcAttrName(pair) << "->" << reference->getRefDstAttrName(pair)
                                    << " = NULL in ref source; derefObj returns NULL ref");
            // One null part is enough to make the whole reference null; getByKey is not called
            // with an incomplete key.
            return 1;
        }
        key->getValue(destination)->setText(value->textValue());
        QYX_TRACE(5, "keypart " << reference->getRefDstAttrName(pair) << " = " << value->textValue());
    }
    const SubsidiaryPair subsidiaries = subsidiaryPairOf(core, *this, target);
    // Done after the pairs, so where a pair fills the same key entry, the subsidiary text replaces
    // it.
    if (subsidiaries.used) {
        putKeyEntry(*key, target, "subsidiaryid", subsidiaries.id);
        putKeyEntry(*key, target, "subsidiarygroupid", subsidiaries.groupId);
    }
    SPtr<NBwClass> found;
    // Only result 1 with an object fills the slot and out. Other results still end in return 0
    // with out null.
    if (getByKey(core, key, 1, found, reload, lockMode, details) == 1 && found) {
        currentData->setRefObject(refIndex, found);
        out = found;
    }
    return 0;
}

// ---- Reference containers ----

void NBwClass::getRefContainer(std::int32_t refIndex, SPtr<NBwCont>& out, const NBaSelection* selection)
{
    ensureLoaded(-2);
    out = nullptr;
    // A cached container was built without an extra selection, so it can answer only a call that
    // passes none.
    if (selection == nullptr) {
        SPtr<NBaRefCount> cached;
        currentData->getValidRefObject(refIndex, cached);
        out = dynamic_cast<NBwCont*>(cached.get());
        if (out) return;
    }
    buildRefContainer(refIndex, out, 0, selection);
}

// Turns the reference's pairs into a query on the target class, comparing each destination
// attribute with this object's source value, and makes a container from it. With forDelete set,
// the cached container is passed over and a null source value leaves out null, which the delete
// rules take to mean that nothing refers to this object.
void NBwClass::buildRefContainer(std::int32_t refIndex, SPtr<NBwCont>& out, std::int32_t forDelete,
                                 const NBaSelection* selection)
{
    ensureLoaded(-2);
    out = nullptr;
    if (forDelete == 0 && selection == nullptr) {
        SPtr<NBaRefCount> cached;
        currentData->getValidRefObject(refIndex, cached);
        out = dynamic_cast<NBwCont*>(cached.get());
        if (out) return;
    }
    const SPtr<NBwRefDesc> reference = referenceOf(*classDesc, refIndex);
    NBwClDesc& target = targetOf(*reference, *classDesc);
    const SPtr<NBwClDesc> targetDesc(&target);
    NBaSession& core = sessionOf(*this);
    // A deleted object that is also a replacement is read through its before image when delete
    // rules ask, because its current values may differ from those it replaced. Every other call
    // reads the current data.
    const SPtr<NBwClassData> data =
        forDelete != 0 && isDeleted() != 0 && isReplacement() != 0 ? getBeforeImageData() : currentData;
    const SubsidiaryPair subsidiaries = subsidiaryPairOf(core, *this, target);

    // Every value reaches SQL through the literal writer of the comparison.
    SPtr<NBaSelInfo> query(new NBaSelInfo(targetDesc, VxNonStandardSelect, 1, 0));
    for (std::int32_t pair = 0; pair < reference->getPairCount(); ++pair) {
        const std::int32_t destination = reference->getRefDstAttrId(pair);
        const SPtr<NBwData> value = sourceValue(*this, *data, reference->getRefSrcAttrId(pair));
        if (isNull(value)) {
            if (forDelete != 0) return;
            // The null pair drops out and the others still limit the query: with A set and B null,
            // only A is compared, so rows with any B match.
            if (reference->getIgnoreNullKeys()) continue;
            QYX_TRACE(2, "Reference key(s) NULL; make empty container");
            // The new query discards comparisons already added for earlier pairs. The caller gets
            // a real container that selects nothing, not a null pointer, and it keeps the order
            // and subsidiary settings.
            query = new NBaSelInfo(targetDesc, VxSelectNone, 1, 0);
            query->addOrderBy(target, reference->getOrderBy().get());
            NBwCont::createUnique(query, out, subsidiaries.mode, subsidiaries.groupId, subsidiaries.id);
            return;
        }
        // Blob attributes take no part in the equality comparison; the remaining pairs decide the
        // match.
        if (target.getAttrInfo(destination)->getDomainType() == domainTypeBlob) continue;
        query->addAttrCompare(destination, value->textValue(), selKindEqual);
    }
    query->addSelection(target, selection);
    query->addOrderBy(target, reference->getOrderBy().get());
    NBwCont::select(query, out, subsidiaries.mode, subsidiaries.groupId, subsidiaries.id, forDelete,
                    core.refScrollWindowSize);
    if (!out) raiseError(VxMsgBadContainer, classDesc->getName());
}

std::int32_t NBwClass::getRefContainerForDelete(std::int32_t refIndex, SPtr<NBwCont>& out)
{
    // Returns 1 when at least one object refers to this one, 0 when none does and 2 when the first
    // read failed. The container is handed back for 2 as well, so the caller still has to remove
    // it, which DeleteContainer does.
    buildRefContainer(refIndex, out, 1, nullptr);
    if (!out) return 0;
    SPtr<NBwClass> first;
    const std::int32_t step = out->firstObject(first);
    if (step == 0 && first) return 1;
    return step == 0 || step == 1 ? 0 : 2;
}

// ---- Existence ----

std::int32_t NBwClass::existsByReference(std::int32_t refIndex, const NBaSelection* selection)
{
    ensureLoaded(-2);
    const SPtr<NBwRefDesc> reference = referenceOf(*classDesc, refIndex);
    NBwClDesc& target = targetOf(*reference, *classDesc);
    NBaSession& core = sessionOf(*this);
    // Every value reaches SQL through the literal writer of the comparison.
    const SPtr<NBaSelInfo> query(new NBaSelInfo(SPtr<NBwClDesc>(&target), VxNonStandardSelect, 1, 0));
    for (std::int32_t pair = 0; pair < reference->getPairCount(); ++pair) {
        const SPtr<NBwData> value = sourceValue(*this, *currentData, reference->getRefSrcAttrId(pair));
        // A null pair adds no comparison and so widens the search. The restrict rule in
        // enforceDelRef therefore tests for null source values before it calls this method.
        if (isNull(value)) continue;
        query->addAttrCompare(reference->getRefDstAttrId(pair), value->textValue(), selKindEqual);
    }
    query->addSelection(target, selection);
    return existsFor(core, *query, subsidiaryPairOf(core, *this, target), classDesc->getName()) ? 1 : 0;
}

std::int32_t NBwClass::doesReferenceExist(const std::string& path, const NBaSelection* selection)
{
    // Splits at the last dot: for "a.b.c" the head "a.b" is followed to an object, and that object
    // is asked about "c". The remainder holds no dot, so the recursion goes one level deep.
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos) return existsByReference(classDesc->getRefIndex(path), selection);
    const std::string head = path.substr(0, dot);
    SPtr<NBwClass> reached;
    getObjectByRefPath(head, reached, 0, 0, std::string());
    // A head that leads to no object is an error and not the answer 0, which would read as
    // "nothing refers to it".
    if (!reached) raiseError(VxMsgDerefFailed, head, classDesc->getName());
    return reached->doesReferenceExist(path.substr(dot + 1), selection);
}

// ---- Embedding parent ----

std::int32_t NBwClass::getEmbedder(const std::string& parentClassName, SPtr<NBwClass>& out, std::int32_t reload)
{
    ensureLoaded(-2);
    out = nullptr;
    NBaSession& core = sessionOf(*this);
    const SPtr<NBwClDesc> parent = core.getClassPool().getClassDescriptor(parentClassName);
    // A class with a root is compared by the root's name, so an object of a derived class finds
    // the parent's reference that targets the root.
    const std::string& rootName =
        classDesc->getRoot() != nullptr ? classDesc->getRoot()->getName() : classDesc->getName();
    std::int32_t refIndex = 0;
    while (refIndex < parent->getRefCount()) {
        const SPtr<NBwRefDesc> candidate = referenceOf(*parent, refIndex);
        // The first embedded reference to the root class wins; if the parent has several, the
        // later ones are not considered.
        if (candidate->isEmbedded() && targetOf(*candidate, *parent).getName() == rootName) break;
        ++refIndex;
    }
    // Past the last reference: 10063.
    const SPtr<NBwRefDesc> reference = referenceOf(*parent, refIndex);
    SPtr<NBwKey> key;
    parent->newKey(key);
    for (std::int32_t pair = 0; pair < reference->getPairCount(); ++pair) {
        // The reference runs from parent to child, so the roles are swapped here: with a pair
        // 0->4, this object's attribute 4 fills entry 0 of the parent's key.
        const SPtr<NBwData> value = sourceValue(*this, *currentData, reference->getRefDstAttrId(pair));
        if (!value) return 1;
        // A value not marked valid raises its validity error here.
        const std::string text = value->getText(0);
        if (value->isNull()) return 1;
        key->getValue(reference->getRefSrcAttrId(pair))->setText(text);
    }
    getByKey(core, key, 1, out, reload, 0, std::string());
    // Says only that the key was complete and the lookup was made; whether a parent was found
    // shows in out.
    return 0;
}

// Returns 1 as soon as one source value is null. The skip argument names an attribute to leave out
// of the test; callers that want every pair tested pass -1.
std::int32_t NBwClass::hasNullSourceKey(const NBwRefDesc& reference, std::int32_t skip)
{
    for (std::int32_t pair = 0; pair < reference.getPairCount(); ++pair) {
        const std::int32_t source = reference.getRefSrcAttrId(pair);
        if (source != skip && isNull(sourceValue(*this, *currentData, source))) return 1;
    }
    return 0;
}

// ---- Update rules ----

std::int32_t NBwClass::checkMustReferences()
{
    // Stops at the first reference that fails, so at most one failure of this kind is queued per
    // call. The result is 1 only when every reference has passed or needs no check.
    for (std::int32_t refIndex = 0; refIndex < classDesc->getRefCount(); ++refIndex) {
        const SPtr<NBwRefDesc> reference = referenceOf(*classDesc, refIndex);
        if (!reference->isSimple()) continue;
        const std::int32_t rule = reference->getRefCheck();
        if (rule == VxNoCheck) continue;
        if (rule != VxMust && rule != VxMustOrNull) return 0;
        // Under VxMustOrNull a single null part excuses the reference. Under VxMust it does not:
        // derefObj then returns no target and the check fails below.
        if (rule == VxMustOrNull && hasNullSourceKey(*reference, -1) != 0) continue;

        QYX_TRACE(5, "Forced dereference for ref must");
        SPtr<NBwClass> target;
        derefObj(refIndex, target, 0, -1, std::string(), 0, std::string());
        bool fails = !target;
        if (!fails) {
            const std::int32_t master = target->getMaster();
            // A target under the same master, or under none, counts unless it is deleted. A target
            // under another master fails if it is inserted, because that insert is still pending,
            // and also if it is modified and the reference goes beyond the key, since the values
            // referred to may be changing. For example, with master 7 here, an inserted target
            // passes under master 7 and fails under master 9.
            if (master == masterId || master == -1) {
                fails = target->isDeleted() != 0;
            } else {
                fails = target->isInserted() != 0 || (target->isModified() != 0 && reference->getBeyondKey());
            }
        }
        if (fails) {
            createStatus(VxError, VxMsgRefMustFailed, reference->getName(), classDesc->getName());
            return 0;
        }
    }
    return 1;
}

// ---- Delete rules in the confirm ----

std::int32_t NBwClass::enforceDelRef(std::vector<SPtr<NBwClass>>& deleted, NBwConfirmList& changeLog)
{
    for (std::int32_t refIndex = 0; refIndex < classDesc->getRefCount(); ++refIndex) {
        const SPtr<NBwRefDesc> reference = referenceOf(*classDesc, refIndex);
        // The rule is copied so that raising it to cascade affects this pass only and leaves the
        // shared descriptor as it is.
        std::int32_t rule = reference->getDeleteRule();
        // What an object embeds goes with it.
        if (rule == VxIgnore && reference->isEmbedded()) rule = VxCascade;
        switch (rule) {
        case VxIgnore:
        // Nullify is not forgotten here: enforceNullifyRules carries it out in a pass of its own.
        case VxNullify: break;
        case VxCascade: {
            DeleteContainer referencing(sessionOf(*this));
            const std::int32_t found = getRefContainerForDelete(refIndex, referencing.container);
            // A failed read must stop the delete, as otherwise referring objects might be left
            // behind unnoticed.
            if (found == 2) return 0;
            if (found == 1 && cascadeDelete(*referencing.container, deleted, changeLog) == 0) return 0;
            break;
        }
        case VxRestrict:
            // With a null source value nothing can refer to this object through the reference. The
            // test must come first because existsByReference leaves null pairs out and would match
            // unrelated rows.
            if (hasNullSourceKey(*reference, -1) != 0) break;
            if (existsByReference(refIndex, nullptr) != 0) {
                QYX_TRACE(2, "NBwClass::enforceDelRef(): refRestrict check on class [" << classDesc->getName()
                                                                                     << "] reference <"
                                                                                     << reference->getName()
                                                                                     << "> failed.");
                createStatus(VxError, VxMsgReferenceExists, reference->getName(), classDesc->getName());
                return 0;
            }
            break;
        default: return 0;
        }
    }
    return 1;
}

std::int32_t NBwClass::cascadeDelete(NBwCont& container, std::vector<SPtr<NBwClass>>& deleted,
                                     NBwConfirmList& changeLog)
{
    NBaSession& core = sessionOf(*this);
    NBwOPool& pool = core.getObjectPool();
    std::vector<SPtr<NBwClass>> objects;
    if (!objectsOf(container, objects)) return 0;
    // The loop variable is a copy on purpose: it is switched to the pooled object below, so flags
    // and undo records go to the instance the pool knows.
    for (SPtr<NBwClass> object : objects) {
        SPtr<NBwClass> pooled;
        const std::int32_t lookup = pool.findByKey(object->getKey(), pooled);
        if (lookup == 0) {
            // An object already marked deleted is passed over, which keeps it from being logged
            // and queued for deletion twice when several references lead to it.
            if (pooled->isDeleted() != 0) continue;
            object = pooled;
        } else if (lookup == 1) {
            // An object not yet in the pool is entered first, so that later lookups by key meet
            // the instance that carries the deleted flag.
            pool.enterReplacing(NBwOPool::poolKey(*object->getClassData()), object, SPtr<NBwClass>());
        } else {
            createStatus(VxError, VxMsgObjectAlreadyInPool, NBwOPool::poolKey(*object->getClassData()));
            return 0;
        }
        // The undo record is made only when the master really changes; an object already under
        // this master keeps it after an undo.
        if (object->getMaster() != core.getMasterId()) {
            core.addUndoRecord(NBaUndoRecord::ClearMaster, object);
            object->setMaster();
        }
        object->addStateFlags(flagDeleted);
        core.addUndoRecord(NBaUndoRecord::Undelete, object);
        core.addDelayedAction(NBaUndoRecord::DelayedDelete, object);
        writeChangeLog(core, *object, NBwConfirm::actionDelete, changeLog);
        // Here 0 means success, the reverse of this method's own result, where 0 makes
        // enforceDelRef give up.
        if (checkDbAndUpdate(*object, NBwConfirm::actionDelete, deleted, changeLog) != 0) return 0;
    }
    return 1;
}

// Returns 0 when no rule applies or all succeed. A result with the top bit set ends the loop at
// once, so later references are left untouched after a failure.
std::uint32_t NBwClass::enforceNullifyRules(NBwConfirmList& changeLog)
{
    std::uint32_t result = 0;
    for (std::int32_t refIndex = 0; refIndex < classDesc->getRefCount(); ++refIndex) {
        const SPtr<NBwRefDesc> reference = referenceOf(*classDesc, refIndex);
        if (reference->getDeleteRule() != VxNullify) continue;
        DeleteContainer referencing(sessionOf(*this));
        const std::int32_t found = getRefContainerForDelete(refIndex, referencing.container);
        if (found == 2) return reportStatus(VxError, VxMsgDeleteObjectFailed);
        if (found != 1) continue;
        result = nullifyReferencing(*reference, *referencing.container, changeLog);
        if ((result & topBit) != 0) break;
    }
    return result;
}

std::uint32_t NBwClass::nullifyReferencing(const NBwRefDesc& reference, NBwCont& container, NBwConfirmList& changeLog)
{
    NBaSession& core = sessionOf(*this);
    NBwOPool& pool = core.getObjectPool();
    std::vector<SPtr<NBwClass>> objects;
    if (!objectsOf(container, objects)) return reportStatus(VxError, VxMsgDeleteObjectFailed);
    for (const SPtr<NBwClass>& object : objects) {
        SPtr<NBwClass> pooled;
        const std::int32_t lookup = pool.findByKey(object->getKey(), pooled);
        if (lookup == 0) {
            // A pooled object that is being deleted, or that has no stored row, needs no update of
            // its row.
            if (pooled->isDeleted() != 0 || pooled->isPersistent() == 0) continue;
            const std::int32_t master = pooled->getMaster();
            // Pending changes under another master would collide with this write, so the error
            // names that master and the confirm does not go on.
            if (pooled->isModified() != 0 && master != -1 && master != core.getMasterId())
                raiseError(VxMsgObjectDependsOnOther, std::to_string(master));
        } else if (lookup != 1) {
            raiseError(VxMsgObjectAlreadyInPool, NBwOPool::poolKey(*object->getClassData()));
        } else {
            // Null from here on means that the pool has no copy to mark as outdated after the row
            // is written.
            pooled = nullptr;
        }

        std::vector<SPtr<NBwData>> nullified;
        std::vector<std::int32_t> indexes;
        for (std::int32_t pair = 0; pair < reference.getPairCount(); ++pair) {
            // A nonzero mark excludes the pair from nullifying, so part of a compound reference
            // can keep its value.
            if (reference.getAttrNullify(pair) != 0) continue;
            const std::int32_t destination = reference.getRefDstAttrId(pair);
            object->ensureLoaded(destination);
            const SPtr<NBwData> value = object->getClassData()->getValue(destination);
            if (isNull(value)) continue;
            nullified.push_back(value);
            indexes.push_back(destination);
        }
        // Nothing to clear and no changes of its own means no write. An object that is already
        // modified is written even when all its pairs are null.
        if (nullified.empty() && object->isModified() == 0) continue;
        // The change log keeps the values the row had; without a master the
        // object has no before image to give them later.
        writeChangeLog(core, *object, NBwConfirm::actionUpdate, changeLog);
        for (std::size_t i = 0; i < nullified.size(); ++i) {
            // Before image and undo clone must both be taken before the flag is set: the pointer
            // leads to the object's live value, so a later copy would already be null.
            object->saveBeforeImage(indexes[i]);
            core.addUndoRecord(NBaUndoRecord::RestoreValue, object, indexes[i], nullified[i]->clone());
            nullified[i]->setNullFlag(true);
            object->setModified();
        }
        // Written as an update: a stale copy of the row elsewhere meets a
        // count that moved on.
        const std::int32_t counted = advanceOptimisticCount(*object);
        // The count is advanced before the row is written; only results 1 and 2 allow updateRow to
        // run, because the || stops at the first failure.
        if ((counted != 1 && counted != 2) || updateRow(*object) != 1) {
            object->dropLatestDbVersion();
            return createStatus(VxError, VxMsgUpdateObjectFailed, object->getClassDesc()->getName(),
                                object->getKeyString())
                ->getCode();
        }
        // The pooled copy may still show the values from before the update, so it is marked only
        // once the write has succeeded.
        if (pooled) pooled->markNotLoaded();
    }
    return 0;
}

// ---- Delete rules in memory ----

void NBwClass::applyDeleteRulesInMemory()
{
    for (std::int32_t refIndex = classDesc->getRefCount() - 1; refIndex >= 0; --refIndex) {
        const SPtr<NBwRefDesc> reference = referenceOf(*classDesc, refIndex);
        const std::int32_t rule = reference->getDeleteRule();
        // References to multilingual texts are left out here, and restrict has no effect in
        // memory.
        if (reference->getIsMltfRef() || (rule != VxCascade && rule != VxNullify)) continue;
        DeleteContainer referencing(sessionOf(*this));
        buildRefContainer(refIndex, referencing.container, 1, nullptr);
        NBwCont* container = referencing.container.get();
        // No container means that a source value is null, so no object can refer to this one.
        if (container == nullptr) continue;
        if (container->getReflectInserts() == 0) container->setReflectInserts(1);

        // The container lists its inserted objects first.
        std::vector<SPtr<NBwClass>> inserted;
        SPtr<NBwClass> object;
        // The walk ends at the first object that is not inserted, relying on the order above.
        // Collecting before acting keeps deleteObject from disturbing the walk.
        for (std::int32_t step = container->firstObject(object); step == 0 && object && object->isInserted() != 0;
             step = container->nextObject(object))
            inserted.push_back(object);
        for (const SPtr<NBwClass>& referencing : inserted) {
            if (rule == VxCascade) {
                referencing->deleteObject();
                continue;
            }
            for (std::int32_t pair = reference->getPairCount() - 1; pair >= 0; --pair) {
                if (reference->getAttrNullify(pair) != 0) continue;
                const SPtr<NBwData> value = referencing->getClassData()->getValue(reference->getRefDstAttrId(pair));
                // These objects are inserted and have no row to update, so the flag is set
                // directly, without the change log entry and row write that nullifyReferencing
                // makes.
                if (value) value->setNullFlag(true);
            }
        }
    }
}

// ---- Reference slots ----

void NBwClass::resetReferences(std::int32_t index)
{
    // A cached target belongs to the source values it was found with, so a change to one of them
    // makes it outdated. For a reference with sources 3 and 5, index 5 empties the slot and index
    // 4 leaves it; one matching pair is enough.
    for (std::int32_t refIndex = classDesc->getRefCount() - 1; refIndex >= 0; --refIndex) {
        NBwRef* slot = currentData->getRef(refIndex);
        if (slot == nullptr || !slot->cached) continue;
        const SPtr<NBwRefDesc> reference = referenceOf(*classDesc, refIndex);
        // An object that is neither persistent nor inserted keeps its cached texts, even when the
        // attribute is one of their sources.
        if (isPersistentOrInserted() == 0 && reference->getIsMltfRef()) {
            QYX_TRACE(5, "NBwClass::resetReferences: Keep mltf reference.");
            continue;
        }
        for (std::int32_t pair = 0; pair < reference->getPairCount(); ++pair) {
            if (reference->getRefSrcAttrId(pair) == index) {
                slot->cached.reset();
                break;
            }
        }
    }
}

void NBwClass::releaseReferencedObjects(std::int32_t all)
{
    if (!currentData) return;
    for (std::int32_t refIndex = currentData->getRefCount() - 1; refIndex >= 0; --refIndex) {
        NBwRef* slot = currentData->getRef(refIndex);
        if (slot == nullptr || !slot->cached) continue;
        // A slot can hold an object or a container. Only a cached object whose class is a
        // multilingual text class counts as texts, so with all set to 0 containers are released
        // too.
        const auto* cached = dynamic_cast<const NComClass*>(slot->cached.get());
        const bool texts = cached != nullptr && cached->getClassDesc() && cached->getClassDesc()->getIsMltfDesc();
        if (all != 0 || !texts) slot->cached.reset();
    }
}

// ---- The session's reference link ----

void NBwReferences::releaseReferencedObjects(NBwClass& object, std::int32_t all)
{
    // The link keeps no state and passes each call to the object, which holds the slots and the
    // class descriptor.
    object.releaseReferencedObjects(all);
}

void NBwReferences::applyDeleteRulesToInserted(NBwClass& object) { object.applyDeleteRulesInMemory(); }

void NBwReferences::resetReferences(NBwClass& object, std::int32_t index) { object.resetReferences(index); }

NBwReferences& NBwReferences::instance()
{
    static NBwReferences link;
    return link;
}
