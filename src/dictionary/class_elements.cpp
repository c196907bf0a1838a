/*
 * Implements a class or view element as a body that holds its data and a handle that fetches that
 * body on demand. Getters read through readBody, which resolves the element and falls back to a
 * shared empty body, so they give defaults when resolution fails; setters go through writeBody and
 * drop the value when there is no body. The body serves attributes and references from its own
 * lists and leaves other kinds to the base. The cluster and parent slots may be registered by
 * address with a placeholder, so the body unregisters them before it is destroyed.
 */
#include "dictionary/class_elements.h"

#include "dictionary/attr_ref_elements.h"
#include "dictionary/root_elements.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDdQyxI, NDdDictI, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDdQyx, NDdDict, 0xFFFF)

NDdQyxI::~NDdQyxI()
{
    // A placeholder's fix-up list keeps the addresses of these slots and may outlive this body.
    // Each slot must still hold its reference here, because the placeholder is found through it.
    unregisterFixupSlot(&cluster);
    unregisterFixupSlot(&parent);
}

NDdDictRef NDdQyxI::findChild(std::string_view name, int kind, int flag)
{
    switch (kind) {
    case DD_KIND_ATTR: return findInList(attrs, name, flag);
    case DD_KIND_REF: return findInList(refs, name, flag);
    default: return NDdDictI::findChild(name, kind, flag);
    }
}

int NDdQyxI::addChild(const NDdDictRef& child, int flag)
{
    if (child.isEmpty()) return 0;
    switch (child->getKind()) {
    case DD_KIND_ATTR: return addToList(attrs, child, flag);
    case DD_KIND_REF: return addToList(refs, child, flag);
    default: return NDdDictI::addChild(child, flag);
    }
}

int NDdQyxI::getChildList(int kind, NDdElemIter& list, int& nextKind)
{
    switch (kind) {
    case DD_KIND_ATTR:
        list = attrs;
        nextKind = DD_KIND_REF;
        return 1;
    case DD_KIND_REF:
        list = refs;
        nextKind = DD_KIND_WALK;
        return 1;
    default: {
        const int result = NDdDictI::getChildList(kind, list, nextKind);
        // Splices the two lists in after the properties. A walk from 28 gets result 0 and next 8,
        // then 8 gives 4 instead of 28, 4 gives 5, and 5 gives 28, the end.
        if (result && nextKind == DD_KIND_WALK) nextKind = DD_KIND_ATTR;
        return result;
    }
    }
}

void NDdQyxI::releaseRefs()
{
    NDdDictI::releaseRefs();
    setCluster(NDdDictRef());
    setParent(NDdDictRef());
    subClasses.clear();
    // Both lists keep their entries. Only what those elements refer to is dropped, which breaks
    // cycles; entries without the defined-here bit are left alone.
    releaseDefinedHere(attrs);
    releaseDefinedHere(refs);
}

bool NDdQyxI::isPersistent() const noexcept
{
    // This bit wins over the rest: flags 0x03 give false even with a table, flags 0x01 without a
    // table give true, and flags 0 without a table give false.
    if (classFlags & nonPersistentFlag) return false;
    return !table.empty() || (classFlags & pureEmbeddedFlag) != 0;
}

std::string NDdQyx::getTable() { return readBody()->table; }
std::string NDdQyx::getLogClass() { return readBody()->logClass; }
std::string NDdQyx::getLogTable() { return readBody()->logTable; }
NDdDictRefT<NDdCluster> NDdQyx::getCluster() { return readBody()->getCluster(); }
NDdQyxRef NDdQyx::getParent() { return readBody()->getParent(); }
NDdQyxIter NDdQyx::getSubClasses() { return readBody()->subClasses; }
NDdElemIterT<NDdAttr> NDdQyx::getAttrs() { return readBody()->attrs; }
NDdElemIterT<NDdRef> NDdQyx::getRefs() { return readBody()->refs; }
// Searches the list directly, so unlike findChild with flag 0 it also returns attributes that lack
// the defined-here bit.
NDdDictRefT<NDdAttr> NDdQyx::findAttr(std::string_view name) { return readBody()->attrs.find(name); }
NDdDictRefT<NDdRef> NDdQyx::findRef(std::string_view name) { return readBody()->refs.find(name); }
NDdQyxRef NDdQyx::findSubClass(std::string_view name) { return readBody()->subClasses.find(name); }
std::int32_t NDdQyx::getChunkSize() { return readBody()->chunkSize; }
std::int32_t NDdQyx::getLockPolicy() { return readBody()->lockPolicy; }
std::int32_t NDdQyx::getSubsidiarySupport() { return readBody()->subsidiarySupport; }
std::int32_t NDdQyx::getDefaultTo() { return readBody()->defaultTo; }
std::int32_t NDdQyx::getLogMode() { return readBody()->logMode; }
std::uint32_t NDdQyx::getClassFlags() { return readBody()->classFlags; }
bool NDdQyx::isPureEmbedded() { return (readBody()->classFlags & NDdQyxI::pureEmbeddedFlag) != 0; }
bool NDdQyx::isPersistent() { return readBody()->isPersistent(); }
bool NDdQyx::isTableOwner() { return (readBody()->classFlags & NDdQyxI::tableOwnerFlag) != 0; }
bool NDdQyx::hasClassId() { return (readBody()->classFlags & NDdQyxI::noClassIdFlag) == 0; }
bool NDdQyx::isView() { return (readBody()->classFlags & NDdQyxI::viewFlag) != 0; }
bool NDdQyx::hasOptimisticCount() { return (readBody()->classFlags & NDdQyxI::optimisticCountFlag) != 0; }
bool NDdQyx::isExtendedLogging() { return (readBody()->classFlags & NDdQyxI::extendedFlag) != 0; }

void NDdQyx::setChunkSize(std::int32_t n)
{
    if (NDdQyxI* b = writeBody()) b->chunkSize = n;
}

void NDdQyx::setLockPolicy(std::int32_t n)
{
    if (NDdQyxI* b = writeBody()) b->lockPolicy = n;
}

void NDdQyx::setSubsidiarySupport(std::int32_t n)
{
    if (NDdQyxI* b = writeBody()) b->subsidiarySupport = n;
}

void NDdQyx::setDefaultTo(std::int32_t n)
{
    if (NDdQyxI* b = writeBody()) b->defaultTo = n;
}

void NDdQyx::setLogMode(std::int32_t n)
{
    if (NDdQyxI* b = writeBody()) b->logMode = n;
}

void NDdQyx::setTable(const std::string& text)
{
    if (NDdQyxI* b = writeBody()) b->table = text;
}

void NDdQyx::setLogTable(const std::string& text)
{
    if (NDdQyxI* b = writeBody()) b->logTable = text;
}

void NDdQyx::setLogClass(const std::string& text)
{
    if (NDdQyxI* b = writeBody()) b->logClass = text;
}

void NDdQyx::orFlag(std::uint32_t bit)
{
    // Resolving comes first, so the bit joins those the parsed definition set, as 0x01 with 0x04
    // gives 0x05.
    if (NDdQyxI* b = writeBody()) b->classFlags |= bit;
}

void NDdQyx::setPureEmbedded() { orFlag(NDdQyxI::pureEmbeddedFlag); }
void NDdQyx::setNonPersistent() { orFlag(NDdQyxI::nonPersistentFlag); }
void NDdQyx::setTableOwner() { orFlag(NDdQyxI::tableOwnerFlag); }
void NDdQyx::setNoClassId() { orFlag(NDdQyxI::noClassIdFlag); }
void NDdQyx::setView() { orFlag(NDdQyxI::viewFlag); }
void NDdQyx::setOptimisticCount() { orFlag(NDdQyxI::optimisticCountFlag); }
void NDdQyx::setExtendedLogging() { orFlag(NDdQyxI::extendedFlag); }

void NDdQyx::setCluster(const NDdDictRef& cluster)
{
    if (NDdQyxI* b = writeBody()) b->setCluster(cluster);
}

void NDdQyx::setParent(const NDdDictRef& parent)
{
    if (NDdQyxI* b = writeBody()) b->setParent(parent);
}

void NDdQyx::setAttrs(const NDdElemIter& list)
{
    if (NDdQyxI* b = writeBody()) b->attrs = list;
}

void NDdQyx::setRefs(const NDdElemIter& list)
{
    if (NDdQyxI* b = writeBody()) b->refs = list;
}

void NDdQyx::setSubClasses(const NDdElemIter& list)
{
    if (NDdQyxI* b = writeBody()) b->subClasses = list;
}

int NDdQyx::addAttr(const NDdDictRef& attr)
{
    NDdQyxI* b = writeBody();
    // An attribute of the same name is kept and the result is 0. Unlike addChild with flag 0, this
    // does not set the defined-here bit, so releaseRefs skips an entry whose reference came
    // without it.
    return b ? b->attrs.add(attr, 0) : 0;
}

int NDdQyx::addRef(const NDdDictRef& ref)
{
    NDdQyxI* b = writeBody();
    return b ? b->refs.add(ref, 0) : 0;
}

int NDdQyx::addSubClass(const NDdDictRef& cls)
{
    NDdQyxI* b = writeBody();
    return b ? b->subClasses.add(cls, 0) : 0;
}
