/*
 * Builds the class descriptors that are made from other descriptors rather than directly from a
 * class element: logging, language-text, view and derived ones. Each constructor copies scalar
 * settings from its source, then adds attributes with the key leading where later code counts on
 * it, then references. Attributes are copied for the new owner, not shared. Logging, language-text
 * and named derived descriptors enter the session's class pool as a last step, which gives them
 * their class id. Positions in the reference list are worked out from the inherited and own
 * counts, so list and counts must change together.
 */
#include "metadata/derived_desc.h"

#include "dictionary/class_elements.h"
#include "foundation/property_container.h"
#include "foundation/text_helpers.h"
#include "metadata/domain.h"
#include "metadata/ref_desc.h"

namespace {

// A copy of an attribute for another descriptor, as addAttrInfo makes it,
// with the persistence given.
SPtr<NBwAttrInfo> copyAttribute(const NBwAttrInfo& source, NBwClDesc& owner, bool persistent)
{
    // The copy gets its own property container, so the source must have one to copy from.
    SPtr<NBwAttrInfo> copy(new NBwAttrInfo(&owner, source.getElement(), source.getKind(), source.getName(),
                                           source.getColumn(), source.getAlias(), source.getRefPath(),
                                           source.getDomain(), persistent, source.isSurrogate(), source.isUnique(),
                                           source.isCopyable(), source.isReadOnly(),
                                           new NBaPropCont(*source.getProperties()), source.getLogMode()));
    copy->evalStaticProperties();
    copy->setMltfRefIndex(source.getMltfRefIndex());
    // The references themselves are not duplicated: source and copy point to the same reference
    // descriptors.
    for (int i = 0; i < source.getRefCount(); ++i) copy->addReference(source.getRef(i));
    return copy;
}

// The framework descriptor kept in the cache, fetched from the session's
// class pool the first time.
const SPtr<NBwClDesc>& templateDesc(SPtr<NBwClDesc>& cache, NBwSessionLink& session, const std::string& className)
{
    // Once the cache is filled, session and class name no longer matter; later calls return the
    // same descriptor.
    if (!cache) cache = session.getClassPool().getClassDescriptor(className);
    return cache;
}

// The counter of unnamed derived descriptors: -1, -2, ... for the whole
// process.
std::int32_t nextDerivedClassId() noexcept
{
    static std::int32_t counter = 0;
    return --counter;
}

}  // namespace

// The builder is created on the first call and the same instance is returned from then on.
NBwClDescExtensions& derivedDescBuilder() noexcept
{
    static NBwDerivedDescBuilder instance;
    return instance;
}


void NBwDerivedDescBuilder::buildLoggingDesc(const std::string& logClassName, const std::string& logTable,
                                             NBwClDesc& logged, SPtr<NBwClDesc>& slot)
{
    // The descriptor stores itself into the slot; the class pool holds it too.
    const SPtr<NBwClDesc> made(new NBwClDesc(logClassName, logTable, logged, slot));
}

void NBwDerivedDescBuilder::addMltfClass(NBwClDesc& owner, const std::string& mltfName,
                                         NBwAttrInfoSPtrArray& attributes)
{
    owner.addMltfClass(mltfName, attributes);
}

// ---------------------------------------------------------------------------
// Logging descriptor

NBwClDesc::NBwClDesc(const std::string& logClassName, const std::string& logTable, NBwClDesc& logged,
                     SPtr<NBwClDesc>& slot)
    : name(logClassName), table(logTable), cluster(logged.cluster), describedDesc(&logged), root(this),
      chunkSize(logged.chunkSize), persistent(true), hasClassId(logged.hasClassId), isLoggingDesc(true),
      hasAliases(logged.hasAliases), session(logged.session), subsidiaryMode(logged.subsidiaryMode),
      defaultTo(logged.defaultTo)
{
    // The key count is the sum of both keys: a logged class with 2 key attributes and a template
    // with 1 give 3.
    const SPtr<NBwClDesc>& logging = templateDesc(loggingTemplate(), *session, loggingTemplateClass);
    keyCount = logged.keyCount + logging->keyCount;

    // The template's attributes take the first indexes; those of the logged class follow.
    for (std::int32_t index = 0; index < logging->getAttrCount(); ++index) addAttrInfo(*logging->getAttrInfo(index));

    // Actions and blobs have no logged value; attributes that are never
    // logged stay out. What is logged is stored, whether or not the logged
    // class stores it.
    for (std::int32_t index = 0; index < logged.getAttrCount(); ++index) {
        const SPtr<NBwAttrInfo> attribute = logged.getAttrInfo(index);
        const std::int32_t type = attribute->getDomainType();
        if (type == domTypeAction || type == domTypeBlob || attribute->getLogMode() == logNever) continue;
        // An ordinary attribute that is not persistent becomes persistent in the copy. A key
        // attribute keeps its own setting, so a key part that is not persistent stays so.
        const bool stored = attribute->isPersistent() || attribute->getKind() == attrKindKey;
        attrs.add(copyAttribute(*attribute, *this, stored ? attribute->isPersistent() : true));
        // The copy went straight into the list, so the own count is raised by hand.
        ++ownAttrCount;
    }

    // Registered last: nothing after this can fail and leave the pool or
    // the slot with a half-built descriptor.
    classId = session->getClassPool().addDescriptor(SPtr<NBwClDesc>(this));
    slot = this;
}

// ---------------------------------------------------------------------------
// Language-text descriptors

NBwClDesc::NBwClDesc(NBwClDesc& owner, const std::string& mltfName, const NBwAttrInfoSPtrArray& attributes)
    : name(owner.name + "+" + mltfName), table(mltfName), cluster(owner.cluster), describedDesc(&owner),
      root(this), persistent(true), tableOwner(true), hasClassId(false), isMltfDesc(true),
      hasAliases(owner.hasAliases), session(owner.session), subsidiaryMode(owner.subsidiaryMode),
      defaultTo(owner.defaultTo)
{
    // For an owner "Order" and the name "OrderText" the descriptor is called "Order+OrderText" and
    // its table "OrderText".
    const SPtr<NBwClDesc>& mltf = templateDesc(mltfTemplate(), *session, mltfTemplateClass);
    keyCount = owner.keyCount + mltf->keyCount;

    // The owner's key comes first, then only the key part of the template, then the text
    // attributes. The reference back to the owner spans owner.keyCount pairs, so its key has to
    // lead.
    for (std::int32_t index = 0; index < owner.keyCount; ++index) addAttrInfo(*owner.getAttrInfo(index));
    for (std::int32_t index = 0; index < mltf->keyCount; ++index) addAttrInfo(*mltf->getAttrInfo(index));
    for (int i = 0; i < attributes.getSize(); ++i) addAttrInfo(*attributes.getAt(i));
    if (subsidiaryMode != VxNoSubsidiaries) addSubsidiaryAttrs(0);

    // The reference back to the owner, over the owner's key.
    refs.add(SPtr<NBwRefDesc>(new NBwRefDesc(mltfName, *this, owner.name, NBwRefDesc::kindSimple,
                                             NBwRefDesc::notEmbedded, VxMust, VxIgnore, true, owner.keyCount,
                                             false)));
    ownRefCount = 1;

    // Attributes and the back reference are in place by now, so the pool receives a complete
    // descriptor.
    classId = session->getClassPool().addDescriptor(SPtr<NBwClDesc>(this));
}

void NBwClDesc::addMltfClass(const std::string& mltfName, const NBwAttrInfoSPtrArray& attributes)
{
    const SPtr<NBwClDesc> mltf(new NBwClDesc(*this, mltfName, attributes));

    // Taken before the count is raised, this is the position of the reference about to be added: 2
    // inherited and 1 own give index 3.
    const std::int32_t index = inheritedRefCount + ownRefCount;
    refs.add(SPtr<NBwRefDesc>(new NBwRefDesc(mltf->name, *this, mltf->name, NBwRefDesc::kindContainer,
                                             NBwRefDesc::isEmbeddedRef, VxNoCheck, VxCascade, true, keyCount, true)));
    ++ownRefCount;
    // The given attributes remember the index, which is how they lead to the reference holding
    // their texts.
    for (int i = 0; i < attributes.getSize(); ++i) attributes.getAt(i)->setMltfRefIndex(index);
    hasMltf = true;
}

void NBwClDesc::addMltfReference(const std::string& mltfClassName, NBwAttrInfo& attribute, std::int32_t pairCount)
{
    // The descriptor must be obtainable from the pool; its own name is used for the reference, not
    // the name passed in.
    const std::string targetName = session->getClassPool().getClassDescriptor(mltfClassName)->name;

    const std::int32_t index = inheritedRefCount + ownRefCount;
    const SPtr<NBwRefDesc> reference(new NBwRefDesc(targetName, *this, targetName, NBwRefDesc::kindContainer,
                                                    NBwRefDesc::isEmbeddedRef, VxNoCheck, VxCascade, true,
                                                    pairCount, true));
    refs.add(reference);
    ++ownRefCount;
    attribute.setMltfRefIndex(index);
    // Unlike addMltfClass, which leaves this step out, the target is resolved here, after the
    // reference has joined the list.
    reference->resolveTarget(*this);
    hasMltf = true;
}

// ---------------------------------------------------------------------------
// View descriptors

NBwClDesc::NBwClDesc(std::int32_t id, const SPtr<NBwClDesc>& a, const SPtr<NBwClDesc>& b)
    : classId(id), table(b->table.empty() ? a->table : b->table), cluster(a->cluster), parent(a),
      describedDesc(a.get()), viewMainDesc(b.get()), root(a->root), chunkSize(b->chunkSize),
      persistent(a->persistent), tableOwner(a->tableOwner), hasClassId(a->hasClassId), hasMltf(a->hasMltf),
      hasRefPath(b->hasRefPath), hasAliases(a->hasAliases || b->hasAliases), hasUniques(a->hasUniques),
      subClassKind(a->subClassKind), optimisticCountIndex(a->optimisticCountIndex), keyCount(a->keyCount),
      session(a->session), inheritedRefCount(a->inheritedRefCount + a->ownRefCount),
      subsidiaryMode(a->subsidiaryMode), defaultTo(a->defaultTo)
{
    // Needed before the references below, which are built with this name and registered under it
    // as embedder.
    name = pool().getClassName(classId);

    // All attributes of a come first, so the key count and the optimistic count index taken over
    // from a still fit.
    for (std::int32_t index = 0; index < a->getAttrCount(); ++index) addAttrInfo(*a->getAttrInfo(index));
    // Only what b adds itself is appended: with 5 attributes in a, and 3 inherited and 2 own in b,
    // b's indexes 3 and 4 become 5 and 6.
    for (std::int32_t index = b->inheritedAttrCount; index < b->getAttrCount(); ++index) {
        addAttrInfo(*b->getAttrInfo(index));
    }

    // B's references as its class element defines them, owned by the view.
    const NDdRefIter refElements = b->element->getRefs();
    for (std::int32_t i = 0; i < refElements.getCount(); ++i) {
        const NDdRefRef refRef = refElements.getAt(i);
        NDdRef* ref = refRef.get();
        // An entry without a reference element is skipped and not counted.
        if (ref == nullptr) continue;
        const NDdQyxRef target = ref->getRefClass();
        pool().addClass(target.get() != nullptr ? target->getName() : std::string());

        const SPtr<NBwRefDesc> reference(new NBwRefDesc(session, refRef, &name, !ref->isNoCopy()));
        refs.add(reference);
        ++ownRefCount;
        if (ref->isEmbedded()) pool().addEmbedder(reference->getTargetName(), name);
        // Source attributes are looked up by name in the view itself, so both attribute loops must
        // have run before.
        for (std::int32_t p = 0; p < reference->getPairCount(); ++p) {
            const std::int32_t index = getAttrIndex(reference->getRefSrcAttrName(p), 1);
            getAttrInfo(index)->addReference(reference.get());
        }
    }

    // The view locks like a and shares its logging descriptor instead of getting one of its own.
    lockMode = a->lockMode;
    loggingDesc = a->loggingDesc;
}

// ---------------------------------------------------------------------------
// Derived descriptors

NBwClDesc::NBwClDesc(const SPtr<NBwClDesc>& base, std::int32_t type, const std::string& derivedName,
                     const std::string& query)
    : classId(nextDerivedClassId()),
      name(derivedName.empty() ? base->name + '\x01' + fromLong(classId) : derivedName), table(base->table),
      cluster(base->cluster), describedDesc(base.get()), root(this),
      chunkSize(derivedName.empty() ? 0 : base->chunkSize), persistent(base->persistent),
      tableOwner(base->tableOwner), hasAliases(base->hasAliases), keyCount(base->keyCount), session(base->session),
      subsidiaryMode(base->subsidiaryMode), defaultTo(base->defaultTo), isDerived(true), queryText(query),
      derivedBase(base), deriveType(type)
{
    // A copy of the base's key; derive type 0 keeps the values but no key.
    for (std::int32_t index = 0; index < keyCount; ++index) {
        // An unnamed descriptor on "Order" with id -1 is called "Order", a character of code 1,
        // then "-1". The name is built from classId, so that member must be initialised first.
        const SPtr<NBwAttrInfo> attribute = base->getAttrInfo(index);
        if (deriveType == 0) {
            attrs.add(copyAttribute(*attribute, *this, false));
            ++ownAttrCount;
        } else {
            addAttrInfo(*attribute);
        }
    }
    // Reset only after the loop, which runs up to this count: a base key of 2 leaves 2 plain
    // attributes and a key count of 0.
    if (deriveType == 0) keyCount = 0;

    // A named descriptor is pooled and swaps its negative id for the pool's; an unnamed one keeps
    // the negative id and is not registered here.
    if (!derivedName.empty()) classId = pool().addDescriptor(SPtr<NBwClDesc>(this));
}

void NBwClDesc::addOwnRefDesc(const SPtr<NBwRefDesc>& reference)
{
    refs.add(reference);
    // The count must follow each addition, because the next reference index is computed from it.
    ++ownRefCount;
}
