/*
 * Builds the runtime descriptor of one dictionary class and answers lookups on it by name, column,
 * index or object. A descriptor holds its own attributes and references; inherited ones stay with
 * the parent, and an index counts through the whole chain from the root down. The constructor
 * works in a fixed order: class data and inherited counts, attributes, framework attributes,
 * references, lock mode, logging class, language-text classes. Later steps rely on the positions
 * that earlier ones settled. The session gives access to the class pool, which supplies other
 * descriptors and new objects, and to the connection asked about indexes.
 */
#include "metadata/cl_desc.h"

#include <memory>

#include "dictionary/domain_elements.h"
#include "dictionary/manager.h"
#include "dictionary/root_elements.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/never_destroyed.h"
#include "foundation/property_container.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"
#include "metadata/class_data.h"
#include "metadata/domain.h"
#include "metadata/key.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBwClDesc, NBaRefCount, 0xFFFF)

namespace {

// Two quote characters, so that a message about an empty name still shows something in its place.
const std::string emptyName = "''";

// Not owned. Null means that getExtensions answers with the built-in builder.
NBwClDescExtensions* installedExtensions = nullptr;

// Dictionary codes of the LOG clauses and of EXTENDED LOGGING.
constexpr std::int32_t ddLogAlways = 1;
// The numbers differ from NBwLogMode: on change is 2 in both, but always is 1 here and 0 there,
// and never is 3 here and 1 there. Codes therefore have to go through logModeOf and cannot be
// cast.
constexpr std::int32_t ddLogChange = 2;
constexpr std::int32_t ddLogNever = 3;

// Dictionary codes of the lock policy.
constexpr std::int32_t ddLockBySelf = 1;
constexpr std::int32_t ddLockByParent = 2;

// The descriptor's log mode of a LOG clause code.
std::int32_t logModeOf(std::int32_t ddMode)
{
    // A code outside the three clauses ends in logNever, like the never clause itself.
    switch (ddMode) {
    case ddLogAlways: return logAlways;
    case ddLogChange: return logOnChange;
    default: return logNever;
    }
}

// Deletes the lists of the temporary map of language-text attributes.
class MltfMapGuard {
public:
    explicit MltfMapGuard(NCoMapStringToPtrNBwAttrInfoSPtrArray& map) : map_(map) {}
    MltfMapGuard(const MltfMapGuard&) = delete;
    MltfMapGuard& operator=(const MltfMapGuard&) = delete;
    ~MltfMapGuard()
    {
        // The map holds plain pointers, so the lists have to be deleted one by one. GetNextAssoc
        // moves the position on before the list is deleted. The attributes themselves are counted
        // and live on in the descriptor.
        qyx::platform::POSITION position = map_.GetStartPosition();
        while (position != nullptr) {
            std::string key;
            NBwAttrInfoSPtrArray* list = nullptr;
            map_.GetNextAssoc(position, key, list);
            delete list;
        }
        map_.RemoveAll();
    }

private:
    NCoMapStringToPtrNBwAttrInfoSPtrArray& map_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Process-wide state

SPtr<NBwClDesc>& NBwClDesc::loggingTemplate()
{
    // The holder is not destroyed at process exit, so the descriptor in it is let go through
    // releaseStatics, not by static destruction in an uncertain order.
    static NBaNeverDestroyed<SPtr<NBwClDesc>> cached;
    return cached.get();
}

SPtr<NBwClDesc>& NBwClDesc::mltfTemplate()
{
    static NBaNeverDestroyed<SPtr<NBwClDesc>> cached;
    return cached.get();
}

void NBwClDesc::releaseStatics()
{
    loggingTemplate().reset();
    mltfTemplate().reset();
}

void NBwClDesc::setExtensions(NBwClDescExtensions* extensions) noexcept { installedExtensions = extensions; }

NBwClDescExtensions* NBwClDesc::getExtensions() noexcept
{
    return installedExtensions != nullptr ? installedExtensions : &derivedDescBuilder();
}

// ---------------------------------------------------------------------------
// The builder

NBwClDesc::NBwClDesc(NBwSessionLink* sessionCore, std::int32_t id, const SPtr<NBwClDesc>& parentDesc)
    : classId(id), parent(parentDesc), describedDesc(this), session(sessionCore)
{
    name = pool().getClassName(classId);

    const NDdRootRef& dictionary = NDdManager::instance().getRoot();
    if (dictionary) element = dictionary->findClass(name);
    NDdQyx* cls = element.get();
    // Everything below dereferences cls, so the constructor depends on raiseError not returning.
    if (cls == nullptr) raiseError(VxMsgBadClassName, name);

    // A class without a cluster of its own takes over its parent's.
    const NDdDictRefT<NDdCluster> clusterElement = cls->getCluster();
    if (clusterElement.get() != nullptr) {
        cluster = clusterElement->getName();
    } else if (parent) {
        cluster = parent->cluster;
    }

    tableOwner = cls->isTableOwner();
    hasClassId = cls->hasClassId();
    table = cls->getTable();
    persistent = cls->isPersistent();

    // A view does not examine its own subclasses but repeats the parent's answer. For other
    // classes one subclass that is not a view is enough for someClassSubClasses; if all of them
    // are views the result stays onlyViewSubClasses.
    if (cls->isView()) {
        viewMainDesc = this;
        subClassKind = parent ? parent->subClassKind : noSubClasses;
    } else {
        const NDdQyxIter subClasses = cls->getSubClasses();
        if (subClasses.getCount() > 0) {
            subClassKind = onlyViewSubClasses;
            for (std::int32_t i = 0; i < subClasses.getCount(); ++i) {
                NDdQyx* sub = subClasses.getAt(i).get();
                if (sub != nullptr && !sub->isView()) {
                    subClassKind = someClassSubClasses;
                    break;
                }
            }
        }
    }

    // A class without a table is stored in its parent's, so it also takes the parent's
    // persistence. This has to happen before buildAttributes, which combines the class's
    // persistent flag with that of each attribute.
    if (table.empty() && parent) {
        table = parent->table;
        persistent = parent->persistent;
    }
    chunkSize = cls->getChunkSize();

    if (!parent) {
        root = this;
    } else {
        // Only a root adds the optimistic count attribute. As indexes run through the whole chain,
        // the parent's index is valid here unchanged.
        optimisticCountIndex = parent->optimisticCountIndex;
        root = parent.get();
        while (root->parent) root = root->parent.get();
    }

    if (parent) {
        hasRefPath = parent->hasRefPath;
        hasMltf = parent->hasMltf;
        hasAliases = parent->hasAliases;
        keyCount = parent->keyCount;
        // The first own index follows the parent's last one: a parent with 3 inherited and 4 own
        // attributes gives 7 here. The counts are taken once, so the parent must have its
        // attributes before a subclass descriptor is built.
        inheritedAttrCount = parent->inheritedAttrCount + parent->ownAttrCount;
        inheritedRefCount = parent->inheritedRefCount + parent->ownRefCount;
    } else {
        // Counted before the attributes are built, because keyCount is the position at which the
        // framework key attributes are inserted. Those insertions do not raise it: it remains the
        // number of key attributes in the dictionary class.
        const NDdAttrIter attrElements = cls->getAttrs();
        for (std::int32_t i = 0; i < attrElements.getCount(); ++i) {
            NDdAttr* attr = attrElements.getAt(i).get();
            if (attr != nullptr && attr->isKey()) ++keyCount;
        }
    }

    NCoMapStringToPtrNBwAttrInfoSPtrArray mltfMap(10);
    // Declared after the map so that it is destroyed first, while the map still exists. It also
    // frees the lists when a later step of the constructor throws.
    const MltfMapGuard mltfListsGuard(mltfMap);
    buildAttributes(mltfMap);

    const std::int32_t support = cls->getSubsidiarySupport();
    // A code outside the range from leaf-only to multi-level counts as no support, and a class
    // without support then takes the parent's mode.
    subsidiaryMode = support >= VxLeafOnlySubsidiaries && support <= VxMultiLevelSubsidiaries ? support
                                                                                              : VxNoSubsidiaries;
    if (subsidiaryMode == VxNoSubsidiaries && parent) subsidiaryMode = parent->subsidiaryMode;

    // Framework attributes are added in the root alone; subclasses reach them through the parent.
    // With 2 dictionary keys and a class id, the class id goes to position 2 and the subsidiary
    // attributes start at 3; without a class id they start at 2. The optimistic count comes last,
    // so it moves no other attribute.
    if (!parent && hasClassId) addClassIdAttr();
    if (subsidiaryMode != VxNoSubsidiaries) {
        const std::int32_t to = cls->getDefaultTo();
        defaultTo = to == defaultToGroup || to == defaultToCompany ? to : defaultToSubsidiary;
        if (!parent) addSubsidiaryAttrs(hasClassId ? 1 : 0);
    }
    if (!parent) optimisticCountIndex = cls->hasOptimisticCount() ? addOptimisticCountAttr() : -1;

    // Has to follow all insertions: it looks attributes up by name, and getAttrIndex remembers the
    // index it found, which a later insertion in front of it would make stale.
    buildReferences();
    chooseLockMode();

    // A class that names no logging class shares its parent's logging descriptor.
    if (!cls->getLogClass().empty()) {
        getExtensions()->buildLoggingDesc(cls->getLogClass(), cls->getLogTable(), *this, loggingDesc);
    } else if (parent) {
        loggingDesc = parent->loggingDesc;
    }

    // Runs last, so that the extensions receive a descriptor whose attributes, references and lock
    // mode are complete. The lists still belong to the guard, which deletes them when the
    // constructor ends.
    qyx::platform::POSITION position = mltfMap.GetStartPosition();
    while (position != nullptr) {
        std::string mltfName;
        NBwAttrInfoSPtrArray* list = nullptr;
        mltfMap.GetNextAssoc(position, mltfName, list);
        getExtensions()->addMltfClass(*this, mltfName, *list);
    }
}

NBwClDesc::~NBwClDesc() = default;

void NBwClDesc::traceUnreadTokens(NBwAttrInfo& attribute, const NBwDomain& domain) const
{
    for (const std::int32_t id : {propIdValidation, propIdDefault}) {
        // The attribute's own property hides the domain's, so the domain is asked only when the
        // own container has none. Looking with find copies nothing into the attribute.
        SPtr<NBaProperty> property = attribute.getProperties()->find(id);
        if (!property) property = domain.properties.find(id);
        if (!property) continue;
        for (const std::string& text : unreadTokenTexts(*property)) {
            QYX_TRACE(1, "NBwClDesc::NBwClDesc(): Warning: class " << name << ", attribute " << attribute.getName()
                                                                    << ": " << unreadTokenWarning(id, text));
        }
    }
}

NBwClPoolLink& NBwClDesc::pool() const { return session->getClassPool(); }

void NBwClDesc::buildAttributes(NCoMapStringToPtrNBwAttrInfoSPtrArray& mltfMap)
{
    NDdQyx* cls = element.get();

    // The log mode that a logged class gives its attributes by default.
    const bool logged = !cls->getLogClass().empty();
    const bool extended = cls->isExtendedLogging();
    // Without extended logging a logged class records its attributes always, whatever its log mode
    // says; with it, the log mode of the class decides.
    std::int32_t classLogDefault = logNever;
    if (logged && !extended) {
        classLogDefault = logAlways;
    } else if (logged) {
        switch (cls->getLogMode()) {
        case ddLogAlways: classLogDefault = logAlways; break;
        case ddLogChange: classLogDefault = logOnChange; break;
        default: classLogDefault = logNever; break;
        }
    }

    const NDdAttrIter attrElements = cls->getAttrs();
    for (std::int32_t i = 0; i < attrElements.getCount(); ++i) {
        const NDdAttrRef attrRef = attrElements.getAt(i);
        NDdAttr* attr = attrRef.get();
        if (attr == nullptr) continue;

        const NDdDictRef domainElement = attr->getDomain();
        const SPtr<NBwDomain> domain = NBwDomain::getDomain(domainElement ? domainElement->getName() : std::string());

        // Only the property kinds that the domain has.
        auto properties = std::make_unique<NBaPropCont>();
        const NDdElemIter propElements = attr->getProperties();
        for (std::int32_t p = 0; p < propElements.getCount(); ++p) {
            NDdProp* prop = NDdPropRef(propElements.getAt(p)).get();
            if (prop == nullptr) continue;
            const std::int32_t id = prop->getId();
            // A property of a kind that the domain lacks is dropped here and does not reach the
            // attribute.
            if (domain->properties.has(id)) properties->setProperty(id, prop->getValue());
        }

        std::int32_t attrLogMode = logNever;
        // The first match decides: the attribute's own clause, then being a key, then the class
        // default. The default reaches an attribute that is not persistent only under extended
        // logging. In a plainly logged class a persistent attribute without a clause thus gets
        // logAlways, and a transient one stays at logNever.
        if (logged) {
            const std::int32_t clause = attr->getLogMode();
            if (clause == ddLogAlways || clause == ddLogChange || clause == ddLogNever) {
                attrLogMode = logModeOf(clause);
            } else if (attr->isKey()) {
                attrLogMode = logAlways;
            } else if (attr->isPersistent() || extended) {
                attrLogMode = classLogDefault;
            }
        }

        // The attribute is persistent only if the class is too. The release hands the property
        // container over to the new descriptor, which owns it for these two kinds.
        SPtr<NBwAttrInfo> info(new NBwAttrInfo(
            this, attrRef, attr->isKey() ? attrKindKey : attrKindPlain, attr->getName(), attr->getColumn(),
            attr->getAlias(), attr->getRefPath(), domain, persistent && attr->isPersistent(), attr->isSurrogate(),
            attr->isUnique(), !attr->isNoCopy(), attr->isReadOnly(), properties.release(), attrLogMode));
        info->evalStaticProperties();
        traceUnreadTokens(*info, *domain);

        if (attr->isUnique()) hasUniques = true;
        if (!info->getAlias().empty()) hasAliases = true;
        if (!info->getRefPath().empty()) hasRefPath = true;
        const std::string mltf = attr->getMltf();
        // Attributes that name the same language-text class are gathered in one list, made at the
        // first of them. The constructor passes each list on once the descriptor is complete.
        if (!mltf.empty()) {
            NBwAttrInfoSPtrArray* list = nullptr;
            if (!mltfMap.Lookup(mltf, list)) {
                list = new NBwAttrInfoSPtrArray;
                mltfMap.SetAt(mltf, list);
            }
            list->add(info);
        }

        attrs.add(info);
        // Has to stay in step with attrs: the range checks and the subclasses' inherited counts
        // use this number, not the size of the list.
        ++ownAttrCount;
    }
}

SPtr<NBwAttrInfo> NBwClDesc::copyFrameworkAttr(const NBwAttrInfo& source, std::int32_t kind, bool attrPersistent,
                                               std::int32_t attrLogMode)
{
    // The copy belongs to this descriptor and gets a property container of its own, so changes to
    // its properties do not reach the source class. The reference path, surrogate and unique marks
    // are not taken over.
    SPtr<NBwAttrInfo> copy(new NBwAttrInfo(this, source.getElement(), kind, source.getName(), source.getColumn(),
                                           source.getAlias(), std::string(), source.getDomain(), attrPersistent,
                                           false, false, source.isCopyable(), source.isReadOnly(),
                                           new NBaPropCont(*source.getProperties()), attrLogMode));
    copy->evalStaticProperties();
    return copy;
}

void NBwClDesc::addClassIdAttr()
{
    const SPtr<NBwClDesc> source = pool().getClassDescriptor(classIdAttrClass);
    // Position keyCount is directly behind the keys, provided the dictionary lists the key
    // attributes first.
    attrs.insertAt(keyCount, copyFrameworkAttr(*source->getAttrInfo(0), attrKindKey, false, logNever));
    ++ownAttrCount;
}

void NBwClDesc::addSubsidiaryAttrs(std::int32_t offset)
{
    const SPtr<NBwClDesc> source = pool().getClassDescriptor(subsidiaryAttrsClass);
    for (std::int32_t d = 0; d < source->getAttrCount(); ++d) {
        const SPtr<NBwAttrInfo> copy = copyFrameworkAttr(*source->getAttrInfo(d), attrKindKey, false, logAlways);
        // Adding d keeps the order of the source class; a fixed position would reverse it.
        attrs.insertAt(keyCount + offset + d, copy);
        ++ownAttrCount;
    }
}

std::int32_t NBwClDesc::addOptimisticCountAttr()
{
    const SPtr<NBwClDesc> source = pool().getClassDescriptor(optimisticCountAttrClass);
    const SPtr<NBwAttrInfo> attribute = source->getAttrInfo(0);
    // The position serves as the index, because a root has no inherited attributes.
    const int position = attrs.add(copyFrameworkAttr(*attribute, attrKindPlain, true, attribute->getLogMode()));
    ++ownAttrCount;
    return position;
}

void NBwClDesc::buildReferences()
{
    const NDdRefIter refElements = element->getRefs();
    for (std::int32_t i = 0; i < refElements.getCount(); ++i) {
        const NDdRefRef refRef = refElements.getAt(i);
        NDdRef* ref = refRef.get();
        if (ref == nullptr) continue;
        const NDdQyxRef target = ref->getRefClass();
        // The target class is made known to the pool before the reference descriptor is built. A
        // reference without a target class passes an empty name.
        pool().addClass(target.get() != nullptr ? target->getName() : std::string());

        SPtr<NBwRefDesc> reference(new NBwRefDesc(session, refRef, &name, !ref->isNoCopy()));
        refs.add(reference);
        ++ownRefCount;
        // Recorded under the target's name with this class as the embedder, which is what locking
        // by parent later asks the pool for.
        if (ref->isEmbedded()) pool().addEmbedder(reference->getTargetName(), name);
        for (std::int32_t p = 0; p < reference->getPairCount(); ++p) {
            // The FROM attribute may be inherited. getAttrInfo then returns the parent's own
            // object, so the reference is added there and is seen through the parent and its other
            // subclasses as well. An unknown name raises.
            const std::int32_t index = getAttrIndex(reference->getRefSrcAttrName(p), 1);
            getAttrInfo(index)->addReference(reference.get());
        }
    }
}

void NBwClDesc::chooseLockMode()
{
    switch (element->getLockPolicy()) {
    case ddLockBySelf: lockMode = VxLockBySelf; break;
    case ddLockByParent: {
        // Locking by parent needs exactly one embedder, since with several it would be unclear
        // which one holds the lock. None or several give VxNotLockable, and only the case of none
        // is traced.
        const std::vector<std::string> embedders = getEmbedderNames();
        if (embedders.size() == 1) {
            lockMode = VxLockByParent;
        } else {
            if (embedders.empty()) {
                QYX_TRACE(2, "class is lock by parent, but has no embedder(s) " << name << " set to not lockable!");
            }
            lockMode = VxNotLockable;
        }
        break;
    }
    default: lockMode = VxNotLockable; break;
    }
    // A class that ends up not lockable takes the root's mode, so VxNotLockable remains only if
    // the root has it too. In the root itself this changes nothing.
    if (lockMode == VxNotLockable) lockMode = root->lockMode;
}

// ---------------------------------------------------------------------------
// Attribute lookups

std::int32_t NBwClDesc::findOwnAttr(const std::string& attrName) const
{
    // All aliases are tried before any name, so an alias wins even over an earlier attribute whose
    // name is the same text. The result is a position in this descriptor's list, not an index in
    // the chain.
    if (hasAliases) {
        for (int i = 0; i < attrs.getSize(); ++i) {
            if (attrs.getAt(i)->getAlias() == attrName) return i;
        }
    }
    for (int i = 0; i < attrs.getSize(); ++i) {
        if (attrs.getAt(i)->getName() == attrName) return i;
    }
    return -1;
}

std::int32_t NBwClDesc::getAttrIndex(const std::string& attrName, std::int32_t raise)
{
    QYX_TRACE(3, "operating on attribute: " << attrName << " class: " << name);
    // Repeated lookups of one name are answered from the last hit. The empty name is kept out of
    // this, and it raises below even when raise is 0.
    if (!attrName.empty() && attrName == lastLookupName) return lastLookupIndex;
    if (attrName.empty()) raiseError(VxMsgNoTranslationFound, emptyName);

    std::int32_t index = -1;
    const std::int32_t position = findOwnAttr(attrName);
    if (position >= 0) {
        index = inheritedAttrCount + position;
    } else if (!parent) {
        if (raise != 0) raiseError(VxMsgNoTranslationFound, attrName);
        return -1;
    } else {
        // The parent's index is already counted from the root and needs no shift. A miss returns
        // before the two assignments, so only hits are remembered.
        index = parent->getAttrIndex(attrName, raise);
        if (index == -1) return -1;
    }
    lastLookupIndex = index;
    lastLookupName = attrName;
    return index;
}

std::int32_t NBwClDesc::getAttrIndexByColumn(const std::string& column, std::int32_t raise) const
{
    if (column.empty()) {
        if (raise != 0) raiseError(VxMsgNoTranslationFound, emptyName);
        return -1;
    }
    // The nearest class wins: a column that both this class and its parent use gives the index in
    // this class.
    for (const NBwClDesc* desc = this; desc != nullptr; desc = desc->parent.get()) {
        for (int i = 0; i < desc->attrs.getSize(); ++i) {
            if (desc->attrs.getAt(i)->getColumn() == column) return desc->inheritedAttrCount + i;
        }
    }
    if (raise != 0) raiseError(VxMsgNoTranslationFound, column);
    return -1;
}

SPtr<NBwAttrInfo> NBwClDesc::findAttrInfo(const std::string& attrName, std::int32_t& index,
                                          std::int32_t raise) const
{
    // The same order of search as getAttrIndex, but without the remembered lookup, so it can be
    // const. An empty name is searched for like any other. When the lookup raises, index keeps the
    // caller's value.
    for (const NBwClDesc* desc = this; desc != nullptr; desc = desc->parent.get()) {
        const std::int32_t position = desc->findOwnAttr(attrName);
        if (position >= 0) {
            index = desc->inheritedAttrCount + position;
            return desc->attrs.getAt(position);
        }
    }
    if (raise != 0) raiseError(VxMsgNoTranslationFound, attrName);
    index = -1;
    return SPtr<NBwAttrInfo>();
}

SPtr<NBwAttrInfo> NBwClDesc::getAttrInfoByName(const std::string& attrName) const
{
    std::int32_t index = -1;
    // Raises for an unknown name, so callers need not test for null.
    return findAttrInfo(attrName, index, 1);
}

const SPtr<NBwAttrInfo>& NBwClDesc::getAttrInfo(std::int32_t index) const
{
    const NBwClDesc* desc = this;
    // Climbs to the descriptor whose range contains the index. With 7 inherited and 2 own
    // attributes, index 8 is own position 1, while index 5 goes to the parent. A negative index
    // climbs to the root and raises there, and one past the end raises below.
    while (index < desc->inheritedAttrCount) {
        if (!desc->parent) raiseError(VxMsgImproperIndex, desc->name, fromLong(index));
        desc = desc->parent.get();
    }
    if (index >= desc->inheritedAttrCount + desc->ownAttrCount) {
        raiseError(VxMsgImproperIndex, desc->name, fromLong(index));
    }
    return desc->attrs.elementAt(index - desc->inheritedAttrCount);
}

const std::string& NBwClDesc::getAttrName(std::int32_t index) const
{
    return getAttrInfo(index)->getName();
}

NBwClDesc* NBwClDesc::getAttrOwner(std::int32_t index)
{
    NBwClDesc* desc = this;
    while (desc != nullptr) {
        NBwClDesc* up = desc->parent.get();
        // A view is tested against the parent's attribute count, not against its own
        // inheritedAttrCount. There is no upper check: an index past the end returns a descriptor
        // all the same, and a negative one gives null.
        if (desc->viewMainDesc != nullptr && up != nullptr && index < up->getAttrCount()) {
            desc = up;
            continue;
        }
        if (desc->inheritedAttrCount <= index) return desc;
        desc = up;
    }
    return nullptr;
}

std::int32_t NBwClDesc::getAttrIndexOf(const NBwAttrInfo* attribute) const
{
    for (const NBwClDesc* desc = this; desc != nullptr; desc = desc->parent.get()) {
        for (int i = 0; i < desc->attrs.getSize(); ++i) {
            // Compares objects, not names, so a copy made by addAttrInfo is not taken for its
            // source.
            if (desc->attrs.getAt(i).get() == attribute) return desc->inheritedAttrCount + i;
        }
    }
    return -1;
}

const NBwClDesc* NBwClDesc::definingClass(std::int32_t index) const
{
    const NBwClDesc* desc = this;
    while (index < desc->inheritedAttrCount && desc->parent) desc = desc->parent.get();
    return desc;
}

std::int32_t NBwClDesc::makeAttrId(std::int32_t index) const
{
    // The defining class goes into the upper 16 bits and the index into the lower: class 5 with
    // index 3 gives 5 * 65536 + 3 = 327683. An inherited attribute has the same id in every
    // subclass. The index must stay below 65536, or it would run into the class id. Shifting
    // unsigned avoids signed overflow.
    const std::uint32_t owner = static_cast<std::uint32_t>(definingClass(index)->classId) << 16;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(index) | owner);
}

SPtr<NBwAttrInfo> NBwClDesc::addAttrInfo(const NBwAttrInfo& attribute, NBwClDesc* owner)
{
    // The owner may be another descriptor, but the copy is listed and counted in this one. Without
    // an owner it belongs to this descriptor.
    SPtr<NBwAttrInfo> copy(new NBwAttrInfo(
        owner != nullptr ? owner : this, attribute.getElement(), attribute.getKind(), attribute.getName(),
        attribute.getColumn(), attribute.getAlias(), attribute.getRefPath(), attribute.getDomain(),
        attribute.isPersistent(), attribute.isSurrogate(), attribute.isUnique(), attribute.isCopyable(),
        attribute.isReadOnly(), new NBaPropCont(*attribute.getProperties()), attribute.getLogMode()));
    copy->evalStaticProperties();
    copy->setMltfRefIndex(attribute.getMltfRefIndex());
    // Both attributes then hold counted pointers to the same reference descriptors.
    for (int i = 0; i < attribute.getRefCount(); ++i) copy->addReference(attribute.getRef(i));
    attrs.add(copy);
    ++ownAttrCount;
    return copy;
}

void NBwClDesc::mergeAttrInfo(std::int32_t index, const NBwAttrInfo& source)
{
    QYX_TRACE(2, "mergeAttrInfo: class: " << name << " index: " << index);
    QYX_TRACE(2, "mergeAttrInfo: source: " << source.getName() << " column: " << source.getColumn());
    if (index < inheritedAttrCount) {
        if (!parent) raiseError(VxMsgImproperIndex, name, fromLong(index));
        // An inherited attribute is replaced in the class that defines it, so the change shows in
        // that class and all its subclasses.
        parent->mergeAttrInfo(index, source);
        return;
    }
    if (index >= inheritedAttrCount + ownAttrCount) raiseError(VxMsgImproperIndex, name, fromLong(index));

    const int position = index - inheritedAttrCount;
    const SPtr<NBwAttrInfo> current = attrs.getAt(position);
    QYX_TRACE(2, "mergeAttrInfo doin: " << current->getName());
    // The name, alias, reference path, copyable and read-only flags and log mode stay those of the
    // current attribute. The element, column, domain and properties come from the source, and the
    // result is a plain persistent attribute.
    SPtr<NBwAttrInfo> merged(new NBwAttrInfo(
        this, source.getElement(), attrKindPlain, current->getName(), source.getColumn(), current->getAlias(),
        current->getRefPath(), source.getDomain(), true, false, false, current->isCopyable(), current->isReadOnly(),
        new NBaPropCont(*source.getProperties()), current->getLogMode()));
    merged->evalStaticProperties();
    // The new object takes over the old position, so indexes already handed out or remembered stay
    // valid.
    attrs.setAt(position, merged);
}

// ---------------------------------------------------------------------------
// Reference lookups

std::int32_t NBwClDesc::getRefIndex(const std::string& refName) const
{
    QYX_TRACE(3, "operating on reference: " << refName << " class: " << name);
    for (int i = 0; i < refs.getSize(); ++i) {
        if (refs.getAt(i)->getName() == refName) return inheritedRefCount + i;
    }
    // Own references are searched before the parent's, and the root raises when the whole chain
    // lacks the name.
    if (!parent) raiseError(VxMsgImproperRefName, refName);
    return parent->getRefIndex(refName);
}

SPtr<NBwRefDesc> NBwClDesc::getRefDesc(std::int32_t index) const
{
    const NBwClDesc* desc = this;
    // References are numbered like attributes, from the root down, so the search climbs in the
    // same way as getAttrInfo.
    while (index < desc->inheritedRefCount) {
        if (!desc->parent) raiseError(VxMsgBadReferenceIndex, "getRefDesc", fromLong(index), desc->name);
        desc = desc->parent.get();
    }
    if (index >= desc->inheritedRefCount + desc->ownRefCount) {
        raiseError(VxMsgBadReferenceIndex, "getRefDesc", fromLong(index), desc->name);
    }
    return desc->refs.getAt(index - desc->inheritedRefCount);
}

void NBwClDesc::getRefName(std::int32_t index, std::string& text) const { text = getRefDesc(index)->getName(); }

// ---------------------------------------------------------------------------
// Other operations

bool NBwClDesc::isKindOf(std::int32_t id) const
{
    for (const NBwClDesc* desc = this; desc != nullptr; desc = desc->parent.get()) {
        if (desc->classId == id) return true;
    }
    return false;
}

void NBwClDesc::newKey(SPtr<NBwKey>& key) { key = new NBwKey(SPtr<NBwClDesc>(this)); }

// Asked for with the root's name, so all classes below one root get the same embedders.
std::vector<std::string> NBwClDesc::getEmbedderNames() const { return pool().getEmbedderNames(root->name); }

void NBwClDesc::getLockHolderDesc(SPtr<NBwClDesc>& holder)
{
    switch (lockMode) {
    case VxLockBySelf: holder = this; return;
    case VxLockByParent: {
        const std::vector<std::string> embedders = getEmbedderNames();
        if (embedders.empty()) {
            holder.reset();
            return;
        }
        const SPtr<NBwClDesc> embedder = pool().getClassDescriptor(embedders.front());
        // Follows the embedders upward until a class locks by itself or is not lockable. If an
        // order line is locked by its parent and the order by itself, the order's descriptor is
        // the holder of both. A null holder means that there is nothing to lock.
        embedder->getLockHolderDesc(holder);
        return;
    }
    default: holder.reset(); return;
    }
}

void NBwClDesc::createInstance(SPtr<NBwClass>& object) { createInstance(object, SPtr<NBwClassData>()); }

void NBwClDesc::createInstance(SPtr<NBwClass>& object, const SPtr<NBwClassData>& data)
{
    // Negative ids mark descriptors of plain objects, which the session makes. They return before
    // the counters, and the data argument is not used for them.
    if (classId < 0) {
        // The session's plain objects are made without a data record yet.
        session->newPlainObject(*this, object, 0);
        return;
    }
    pool().newObject(classId, object, data);
    session->countStatistic(VxTotalObjects);
    // A view is counted as a view even if isMltfDesc is set; the total above includes both.
    if (viewMainDesc != nullptr) {
        session->countStatistic(VxTotalViewObjects);
    } else if (isMltfDesc) {
        session->countStatistic(VxTotalMltfObjects);
    }
}

bool NBwClDesc::isKeyUniquelyIndexed()
{
    // -1 means not asked yet, 0 indexed and 1 not indexed. The answer is kept, so the connection
    // is asked at most once per descriptor.
    if (keyIndexedState == -1) {
        std::int32_t state = 1;
        if (parent && parent->isKeyUniquelyIndexed()) state = 0;
        // A subclass stored in its parent's table takes the parent's answer. With a table of its
        // own, or in a root, the connection's answer replaces it. Without a connection the value
        // from above stands, which is 1 for a root.
        if (!parent || parent->table != table) {
            NBwConnectionLink* connection = session->getConnection();
            if (connection != nullptr) state = connection->uniqueIndexOnKey(*this) != 0 ? 0 : 1;
        }
        keyIndexedState = state;
    }
    return keyIndexedState == 0;
}

bool NBwClDesc::areUniquesIndexed()
{
    if (uniquesIndexedState == -1) {
        NBwConnectionLink* connection = session->getConnection();
        // Uses the same coding as the key state, but asks for this class alone and not the parent.
        // Having no connection counts as not indexed.
        uniquesIndexedState = connection != nullptr && connection->uniqueIndexOnUniques(*this) != 0 ? 0 : 1;
    }
    return uniquesIndexedState == 0;
}
