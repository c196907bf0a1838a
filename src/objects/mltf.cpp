/*
 * Binds an owner's multilingual attribute to the value object of the entry in the best available
 * language, so that owner and entry share one value. A refresh gets the entries container from the
 * owner's reference slot, builds one if the slot is empty, picks or makes an entry and puts its
 * value into the owner's data. The language mark on that value, compared with the session's
 * language generation, tells when to do this again. Copying, inserting, dropping and deleting an
 * owner is carried over to its entries, and the service class at the end forwards to these
 * operations.
 */
#include "objects/mltf.h"

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "metadata/attr_info.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/key.h"
#include "metadata/ref_desc.h"
#include "metadata/sel_info.h"
#include "metadata/selection.h"
#include "objects/bw_class.h"
#include "objects/container.h"
#include "objects/session.h"

namespace {

// The text class that the multilingual-text reference leads to.
NBwClDesc& textClassOf(NBwClDesc& owner, std::int32_t refIndex)
{
    const SPtr<NBwRefDesc> reference = owner.getRefDesc(refIndex);
    // The target is resolved on first use; the dereference below relies on it being set.
    if (reference->getTarget() == nullptr) reference->resolveTarget(owner);
    return *reference->getTarget();
}

// An attribute the class lacks, a missing value and a null value all give an empty text, so
// callers cannot tell them apart.
std::string textOf(NBwClassData& data, const std::string& name)
{
    const std::int32_t index = data.getDesc()->getAttrIndex(name, 0);
    const SPtr<NBwData> value = index >= 0 ? data.getValue(index) : SPtr<NBwData>();
    return value && !value->isNull() ? value->textValue() : std::string();
}

// The container of entries cached in the reference slot, or none.
SPtr<NBwCont> cachedEntries(NBwClass& owner, std::int32_t refIndex)
{
    SPtr<NBwCont> entries;
    owner.getClassData()->getRefObjectAs(refIndex, entries);
    return entries;
}

// A new container of the text class that selects nothing, with the owner's
// subsidiary pair when its class takes subsidiary ids, cached in the slot.
SPtr<NBwCont> newEntriesContainer(NBwClass& owner, std::int32_t refIndex)
{
    NBwClDesc& ownerDesc = *owner.getClassDesc();
    NBaSession& core = NBaSession::of(owner.getSession());
    const SPtr<NBaSelInfo> selection(
        new NBaSelInfo(SPtr<NBwClDesc>(&textClassOf(ownerDesc, refIndex)), VxSelectNone, 1, 0));
    std::int32_t mode = 0;
    std::string group;
    std::string subsidiary;
    // Without subsidiary ids the mode stays 0 and both texts stay empty.
    if (core.hasSubsidiaryIds(ownerDesc) != 0) {
        mode = ownerDesc.getSubsidiaryMode();
        group = textOf(*owner.getClassData(), keySubsidiaryGroupIdName);
        subsidiary = textOf(*owner.getClassData(), keySubsidiaryIdName);
    }
    SPtr<NBwCont> entries;
    NBwCont::createUnique(selection, entries, mode, group, subsidiary);
    // This replaces whatever the slot held, which copyMltfEntries relies on to part a clone from
    // its original.
    owner.getClassData()->setRefObject(refIndex, SPtr<NBaRefCount>(entries.get()));
    return entries;
}

// The container of entries: the cached one; else for a stored owner (or
// with byReference) the one the reference selects, which is not cached;
// else (or when none is made) a new one that selects nothing, cached.
SPtr<NBwCont> entriesContainer(NBwClass& owner, std::int32_t refIndex, bool byReference)
{
    // A cached container wins even with byReference, so entries not yet stored are seen.
    SPtr<NBwCont> entries = cachedEntries(owner, refIndex);
    if (entries) return entries;
    if (byReference || owner.isPersistent() != 0) {
        owner.buildRefContainer(refIndex, entries, 0, nullptr);
        if (entries) return entries;
    }
    return newEntriesContainer(owner, refIndex);
}

// Visits the entries from the first while visit answers true; a failing
// read raises 10052.
template <class Visit>
void forEachEntry(NBwCont& entries, Visit&& visit)
{
    SPtr<NBwClass> entry;
    // Result 0 delivers an entry, 2 is a failed read, and other results end the walk quietly. A
    // visitor that stops early returns before the check for 2.
    std::int32_t result = entries.firstObject(entry);
    while (result == 0) {
        if (!visit(entry)) return;
        result = entries.nextObject(entry);
    }
    if (result == 2) raiseError(VxMsgDatabaseError);
}

// Collects the entries before the caller touches them, so inserting, changing or deleting an entry
// does not happen in the middle of the container's own iteration. The list also keeps the entries
// alive meanwhile.
std::vector<SPtr<NBwClass>> entriesOf(NBwCont& entries)
{
    std::vector<SPtr<NBwClass>> list;
    forEachEntry(entries, [&list](const SPtr<NBwClass>& entry) {
        list.push_back(entry);
        return true;
    });
    return list;
}

// The reference indexes of the multilingual attributes after the key, each
// once, in attribute order.
std::vector<std::int32_t> textReferencesOf(NBwClDesc& desc)
{
    std::vector<std::int32_t> refs;
    for (std::int32_t index = desc.getKeyCount(); index < desc.getAttrCount(); ++index) {
        // Several attributes may share one reference, and -1 marks an attribute without one:
        // reference indexes 2, -1, 2, 5 give the list 2, 5.
        const std::int32_t refIndex = desc.getAttrInfo(index)->getMltfRefIndex();
        if (refIndex == -1) continue;
        bool seen = false;
        for (const std::int32_t known : refs) seen = seen || known == refIndex;
        if (!seen) refs.push_back(refIndex);
    }
    return refs;
}

// The entries of every multilingual-text reference with a cached
// container, last reference first.
template <class Visit>
void forEachCachedEntry(NBwClass& owner, Visit&& visit)
{
    const SPtr<NBwClassData>& data = owner.getClassData();
    for (std::int32_t refIndex = data->getRefCount() - 1; refIndex >= 0; --refIndex) {
        if (!owner.getClassDesc()->getRefDesc(refIndex)->getIsMltfRef()) continue;
        // Uncached references are skipped and no container is built for them, so the visitors
        // below reach just the entries already held in a slot.
        const SPtr<NBwCont> entries = cachedEntries(owner, refIndex);
        if (!entries) continue;
        for (const SPtr<NBwClass>& entry : entriesOf(*entries)) visit(entry, *entries);
    }
}

}  // namespace

// ---- NBwClass: multilingual texts ----

void NBwClass::refreshMltf(std::int32_t index, SPtr<NBwClass>* out, std::int32_t makeNew)
{
    // Cleared first, so the caller holds no old entry when this raises or finds nothing.
    if (out != nullptr) *out = nullptr;
    NBaSession& core = NBaSession::of(session);
    const std::vector<std::string>& languages = core.getLanguageIds();
    // The search and the making of an entry both need a first language.
    if (languages.empty()) raiseError(VxMsgBadMultiLangOper, std::string());

    const SPtr<NBwAttrInfo> attribute = classDesc->getAttrInfo(index);
    // The attribute must be a multilingual one, as its reference index is used directly. Its text
    // has the same attribute name in the text class.
    const std::int32_t refIndex = attribute->getMltfRefIndex();
    NBwClDesc& textDesc = textClassOf(*classDesc, refIndex);
    const std::int32_t textIndex = textDesc.getAttrIndex(attribute->getName());
    // The language id follows the owner's key in the text class.
    const std::int32_t languageIndex = classDesc->getKeyCount();
    const SPtr<NBwCont> entries = entriesContainer(*this, refIndex, false);

    // The best entry has a text in the earliest language of the list; the
    // primary entry is that of the first language without a text.
    SPtr<NBwClass> best;
    SPtr<NBwClass> primary;
    // Starts one past the last language, meaning no text found yet. With languages de, en, fr, an
    // fr text sets it to 2, an en text then lowers it to 1, and a de entry without a text becomes
    // primary; the en entry wins.
    std::size_t bestPosition = languages.size();
    forEachEntry(*entries, [&](const SPtr<NBwClass>& entry) {
        // The values are read straight from the class data below, so the data has to be loaded
        // first.
        entry->ensureLoaded(-2);
        NBwClassData& data = *entry->getClassData();
        const SPtr<NBwData> language = data.getValue(languageIndex);
        const std::string code = language && !language->isNull() ? language->textValue() : std::string();
        std::size_t position = 0;
        while (position < bestPosition && languages[position] != code) ++position;
        // The language is not in the list or comes no earlier than the best so far; the bound also
        // keeps the scan inside the list.
        if (position == bestPosition) return true;
        const SPtr<NBwData> text = data.getValue(textIndex);
        if (text && !text->isNull()) {
            best = entry;
            bestPosition = position;
            // A text in the first language cannot be beaten, so the walk ends there.
            return position != 0;
        }
        if (position == 0) primary = entry;
        return true;
    });
    // With no text in a listed language, the empty entry of the first language is used, which
    // spares making a second one for it.
    if (!best) best = primary;

    if (!best && makeNew != 0) {
        QYX_TRACE(2, "Mltf refresh: made new entry");
        NBwClass::create(core, textDesc.getName(), best, 0);
        // Owner and text class hold the key values at the same indexes, with the language id right
        // after them.
        for (std::int32_t key = 0; key < classDesc->getKeyCount(); ++key)
            best->initAttributeFrom(key, *currentData->getValue(key));
        best->putAttributeText(languageIndex, languages.front());
        const std::int32_t mode = classDesc->getSubsidiaryMode();
        const std::int32_t subsidiaryIndex = textDesc.getAttrIndex(keySubsidiaryIdName, 0);
        const std::int32_t groupIndex = textDesc.getAttrIndex(keySubsidiaryGroupIdName, 0);
        // Modes 1, 3 and 4 fill the subsidiary id and modes 1 to 4 the group id, so mode 2 sets
        // the group alone. A text class without the attribute is passed over.
        if ((mode == 1 || mode == 3 || mode == 4) && subsidiaryIndex >= 0)
            best->putAttributeText(subsidiaryIndex, textOf(*currentData, keySubsidiaryIdName));
        if (mode >= 1 && mode <= 4 && groupIndex >= 0)
            best->putAttributeText(groupIndex, textOf(*currentData, keySubsidiaryGroupIdName));
        // For an owner that is itself not yet inserted the entry stays out of the pool;
        // insertMltfEntries enters it later.
        if (isPersistentOrInserted() != 0 && isDeleted() == 0) insertInPool(core, best, entries.get());
        entries->insertAt(0, best);
    }

    if (best) {
        QYX_TRACE(2, "Mltf refresh for attribute : " << attribute->getName());
        const SPtr<NBwData> shared = best->getClassData()->getValue(textIndex);
        const SPtr<NBwData> own = currentData->getValue(index);
        // If both are already one object there is nothing to carry over. Otherwise the owner's
        // valid and enabled bits, counter and user status move to the entry's value before it
        // takes the slot; its other state bits stay.
        if (own && own.get() != shared.get()) {
            constexpr std::uint32_t flags = NBwData::validBit | NBwData::enabledBit;
            shared->state = (shared->state & ~flags) | (own->state & flags);
            shared->counter = own->counter;
            shared->userStatus = own->userStatus;
        }
        currentData->getValues().setAt(index, shared);
        // refreshMltfIfStale compares this mark, so it must be set on the value now in the slot.
        shared->languageMark = core.getLanguageGeneration();
        if (out != nullptr) *out = best;
        return;
    }

    const SPtr<NBwData> own = currentData->getValue(index);
    // The old value may still be shared with an entry of another language, so it is replaced by a
    // new one; clearing it in place would wipe that entry's text.
    if (own && !own->isNull()) currentData->getValues().setAt(index, NBwData::make(attribute));
    QYX_TRACE(2, "Mltf refresh: found nothing");
}

// A missing value or a mark from another language generation causes a refresh: mark 3 against
// generation 4 does, 4 against 4 does not. No entry is made here, and without a session the value
// stays as it is.
void NBwClass::refreshMltfIfStale(std::int32_t index)
{
    NBaSession* core = getCoreSession();
    if (core == nullptr) return;
    const SPtr<NBwData> value = currentData->getValue(index);
    if (!value || value->languageMark != core->getLanguageGeneration()) refreshMltf(index, nullptr, 0);
}

// Sets the attribute in the cached entries, to null when null is not 0, whatever text holds. The
// same index is used for owner and text class, as with key attributes. The first non-zero result
// stops the loop, and entries set before it keep the new value.
std::int32_t NBwClass::propagateToRefContainers(std::int32_t index, const std::string& text, std::int32_t null)
{
    if (!classDesc->getHasMltf()) return 0;
    for (const std::int32_t refIndex : textReferencesOf(*classDesc)) {
        const SPtr<NBwCont> entries = cachedEntries(*this, refIndex);
        if (!entries) continue;
        for (const SPtr<NBwClass>& entry : entriesOf(*entries)) {
            const std::int32_t result = null != 0 ? entry->setAttributeNull(index) : entry->setAttribute(index, text);
            if (result != 0) return result;
        }
    }
    return 0;
}

void NBwClass::copyMltfEntries()
{
    for (const std::int32_t refIndex : textReferencesOf(*classDesc)) {
        // By reference, since the clone need not be stored itself. The entries are listed before
        // the new container takes over the slot.
        const SPtr<NBwCont> source = entriesContainer(*this, refIndex, true);
        const std::vector<SPtr<NBwClass>> entries = entriesOf(*source);
        // The copied slot still holds the original's container: the clone
        // gets one of its own also without entries, so that an entry made
        // for the clone never lands among the original's.
        const SPtr<NBwCont> copy = newEntriesContainer(*this, refIndex);
        // Inserting at the front reverses the order: A, B, C become C, B, A.
        for (const SPtr<NBwClass>& entry : entries) copy->insertAt(0, entry->cloneObject());
    }
}

void NBwClass::insertMltfEntries()
{
    NBaSession& core = NBaSession::of(session);
    forEachCachedEntry(*this, [&core](SPtr<NBwClass> entry, NBwCont& entries) {
        // Stored or already inserted entries are passed over, so a repeated call does not insert
        // them twice.
        if (entry->isPersistent() == 0 && entry->isInserted() == 0) insertInPool(core, entry, &entries);
    });
}

void NBwClass::dropMltfEntries(std::int32_t flag)
{
    forEachCachedEntry(*this, [flag](const SPtr<NBwClass>& entry, NBwCont&) {
        if (entry->isInserted() == 0) return;
        entry->removeFromPool();
        // Forced, so clearMaster skips its checks for a foreign master and pending changes.
        if (flag != 0) entry->clearMaster(1);
    });
}

void NBwClass::deleteMltfEntries()
{
    forEachCachedEntry(*this, [](const SPtr<NBwClass>& entry, NBwCont&) {
        if (entry->isPersistentOrInserted() == 0 || entry->isDeleted() != 0) return;
        // An entry without a master takes the session's, which raises if the session has none; one
        // that has a master keeps it.
        if (entry->getMaster() == -1) entry->setMaster();
        entry->deleteObject();
    });
}

// ---- NBwMltfEntries ----

void NBwMltfEntries::copyEntries(NBwClass& clone) { clone.copyMltfEntries(); }

void NBwMltfEntries::insertEntries(NBwClass& owner) { owner.insertMltfEntries(); }

void NBwMltfEntries::dropEntries(NBwClass& owner, std::int32_t flag) { owner.dropMltfEntries(flag); }

void NBwMltfEntries::markEntriesDeleted(NBwClass& owner) { owner.deleteMltfEntries(); }

void NBwMltfEntries::refreshIfStale(NBwClass& owner, std::int32_t index) { owner.refreshMltfIfStale(index); }

NBwMltfEntries& NBwMltfEntries::instance()
{
    // Built on the first call, which the language makes thread-safe, and then shared by all
    // callers; the class adds no fields of its own.
    static NBwMltfEntries entries;
    return entries;
}
