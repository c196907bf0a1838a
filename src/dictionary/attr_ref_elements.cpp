/*
 * Implements the attribute and reference handles as thin access to shared body objects. Getters
 * fetch the body through readBody, and setters ask writeBody and change nothing when it gives
 * null. Yes/no properties are bits of one flag word, set through orFlag. The class a reference
 * points to is held in a slot that has to be assigned and unregistered through the slot functions,
 * so it is handled apart from the plain fields.
 */
#include "dictionary/attr_ref_elements.h"

#include "dictionary/class_elements.h"
#include "dictionary/domain_elements.h"

// The runtime base named for a handle is NDdDict, although in C++ it derives from the NDdHandle
// template. Bodies name NDdDictI, which is also their C++ base.
QYX_IMPLEMENT_RUNTIME_CLASS(NDdAttrI, NDdDictI, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDdAttr, NDdDict, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDdRefI, NDdDictI, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDdRef, NDdDict, 0xFFFF)

// Attributes

std::string NDdAttr::getColumn()
{
    // An empty column text means that no column was set. Attribute "name" without one gives
    // "name"; after setColumn("nm") it gives "nm", and setting the empty text brings back the
    // attribute's name.
    const NDdAttrI* b = readBody();
    return b->column.empty() ? getName() : b->column;
}

std::string NDdAttr::getAlias() { return readBody()->alias; }
std::string NDdAttr::getMltf() { return readBody()->mltf; }
std::string NDdAttr::getRefPath() { return readBody()->refPath; }
std::int32_t NDdAttr::getLogMode() { return readBody()->logMode; }
std::uint32_t NDdAttr::getAttrFlags() { return readBody()->attrFlags; }
bool NDdAttr::isKey() { return (readBody()->attrFlags & NDdAttrI::keyFlag) != 0; }
// The stored bit has the opposite sense, so an attribute with no flags set is persistent.
bool NDdAttr::isPersistent() { return (readBody()->attrFlags & NDdAttrI::nonPersistentFlag) == 0; }
bool NDdAttr::isNoCopy() { return (readBody()->attrFlags & NDdAttrI::noCopyFlag) != 0; }
bool NDdAttr::isUnique() { return (readBody()->attrFlags & NDdAttrI::uniqueFlag) != 0; }
bool NDdAttr::isSurrogate() { return (readBody()->attrFlags & NDdAttrI::surrogateFlag) != 0; }
bool NDdAttr::isReadOnly() { return (readBody()->attrFlags & NDdAttrI::readOnlyFlag) != 0; }

void NDdAttr::setColumn(const std::string& text)
{
    // Without a writable body the text is dropped silently. The caller gets no sign of it, here
    // and in the setters below.
    if (NDdAttrI* b = writeBody()) b->column = text;
}

void NDdAttr::setAlias(const std::string& text)
{
    if (NDdAttrI* b = writeBody()) b->alias = text;
}

void NDdAttr::setMltf(const std::string& text)
{
    if (NDdAttrI* b = writeBody()) b->mltf = text;
}

void NDdAttr::setRefPath(const std::string& text)
{
    if (NDdAttrI* b = writeBody()) b->refPath = text;
}

void NDdAttr::setLogMode(std::int32_t mode)
{
    if (NDdAttrI* b = writeBody()) b->logMode = mode;
}

void NDdAttr::orFlag(std::uint32_t bit)
{
    // The bit is added to those already there: 0x01 followed by 0x08 gives 0x09. Setting the same
    // flag twice changes nothing.
    if (NDdAttrI* b = writeBody()) b->attrFlags |= bit;
}

void NDdAttr::setKey() { orFlag(NDdAttrI::keyFlag); }
void NDdAttr::setNonPersistent() { orFlag(NDdAttrI::nonPersistentFlag); }
void NDdAttr::setNoCopy() { orFlag(NDdAttrI::noCopyFlag); }
void NDdAttr::setUnique() { orFlag(NDdAttrI::uniqueFlag); }
void NDdAttr::setSurrogate() { orFlag(NDdAttrI::surrogateFlag); }
void NDdAttr::setReadOnly() { orFlag(NDdAttrI::readOnlyFlag); }

// References

NDdRefI::~NDdRefI() { unregisterFixupSlot(&refClass); }

// Runs the base's release first and then empties the class slot. Assigning an empty reference
// through setRefClass, not to the member directly, keeps the slot handling of assignSlot in play.
void NDdRefI::releaseRefs()
{
    NDdDictI::releaseRefs();
    setRefClass(NDdDictRef());
}

NDdDictRefT<NDdQyx> NDdRef::getRefClass() { return readBody()->getRefClass(); }
// The body keeps its lists untyped; the return type turns the list into one of NDdString elements.
NDdElemIterT<NDdString> NDdRef::getFromAttrs() { return readBody()->fromAttrs; }
NDdElemIterT<NDdString> NDdRef::getToAttrs() { return readBody()->toAttrs; }
// Looks up a FROM attribute by name. For the clause FROM a TO b, "a" finds the string whose text
// is "b"; findTo goes the other way, from "b" to "a".
NDdDictRefT<NDdString> NDdRef::findFrom(std::string_view name) { return readBody()->fromAttrs.find(name); }
NDdDictRefT<NDdString> NDdRef::findTo(std::string_view name) { return readBody()->toAttrs.find(name); }
std::int32_t NDdRef::getRefCheck() { return readBody()->refCheck; }
std::int32_t NDdRef::getDeleteRule() { return readBody()->deleteRule; }
std::uint32_t NDdRef::getRefFlags() { return readBody()->refFlags; }
bool NDdRef::isSimple() { return (readBody()->refFlags & NDdRefI::simpleFlag) != 0; }
bool NDdRef::isContainer() { return (readBody()->refFlags & NDdRefI::containerFlag) != 0; }
bool NDdRef::isLocal() { return (readBody()->refFlags & NDdRefI::localFlag) != 0; }
bool NDdRef::isEmbedded() { return (readBody()->refFlags & NDdRefI::embeddedFlag) != 0; }
bool NDdRef::isExternal() { return (readBody()->refFlags & NDdRefI::externalFlag) != 0; }
bool NDdRef::isNoCopy() { return (readBody()->refFlags & NDdRefI::noCopyFlag) != 0; }

void NDdRef::setRefClass(const NDdDictRef& cls)
{
    // Goes through the body's setter because the slot is private and must be assigned with
    // assignSlot.
    if (NDdRefI* b = writeBody()) b->setRefClass(cls);
}

void NDdRef::setFromAttrs(const NDdElemIter& list)
{
    // Puts the given list in place of the present one, whereas addFrom adds to it. The TO list is
    // not touched, so a caller has to keep the two in step.
    if (NDdRefI* b = writeBody()) b->fromAttrs = list;
}

void NDdRef::setToAttrs(const NDdElemIter& list)
{
    if (NDdRefI* b = writeBody()) b->toAttrs = list;
}

int NDdRef::addFrom(const NDdDictRef& str)
{
    NDdRefI* b = writeBody();
    // A result of 0 is also what a caller gets when there was no writable body; otherwise it is
    // the list's own answer.
    return b ? b->fromAttrs.add(str, 0) : 0;
}

int NDdRef::addTo(const NDdDictRef& str)
{
    NDdRefI* b = writeBody();
    return b ? b->toAttrs.add(str, 0) : 0;
}

void NDdRef::setRefCheck(std::int32_t mode)
{
    if (NDdRefI* b = writeBody()) b->refCheck = mode;
}

void NDdRef::setDeleteRule(std::int32_t rule)
{
    if (NDdRefI* b = writeBody()) b->deleteRule = rule;
}

void NDdRef::orFlag(std::uint32_t bit)
{
    // Works on refFlags, whose bits have other meanings than those of NDdAttr::orFlag.
    if (NDdRefI* b = writeBody()) b->refFlags |= bit;
}

void NDdRef::setSimple() { orFlag(NDdRefI::simpleFlag); }
void NDdRef::setContainer() { orFlag(NDdRefI::containerFlag); }
void NDdRef::setLocal() { orFlag(NDdRefI::localFlag); }
void NDdRef::setEmbedded() { orFlag(NDdRefI::embeddedFlag); }
void NDdRef::setExternal() { orFlag(NDdRefI::externalFlag); }
void NDdRef::setNoCopy() { orFlag(NDdRefI::noCopyFlag); }
