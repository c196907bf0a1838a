/*
 * Implements the handles for domains, properties and strings, plus the body methods that are not
 * inline. Getters read through readBody and use its result unchecked, while setters that change a
 * body ask writeBody for it and do nothing when that returns null. Flags are only ever switched on
 * here.
 */
#include "dictionary/domain_elements.h"

#include "dictionary/root_elements.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDdDomI, NDdDictI, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDdDom, NDdDict, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDdPropI, NDdDictI, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDdProp, NDdDict, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDdStringI, NDdDictI, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDdString, NDdDict, 0xFFFF)

// Domains

NDdDomI::~NDdDomI() { unregisterFixupSlot(&cluster); }

void NDdDomI::releaseRefs()
{
    NDdDictI::releaseRefs();
    subDomains.clear();
}

NDdDomRef NDdDom::getParent() { return readBody()->getDomain(); }
// The parent is the same reference that setDomain writes, so setting either one replaces the
// other.
void NDdDom::setParent(const NDdDictRef& parent) { setDomain(parent); }
bool NDdDom::isPrimitive() { return (readBody()->domFlags & NDdDomI::primitiveFlag) != 0; }

void NDdDom::setPrimitive()
{
    if (NDdDomI* b = writeBody()) b->domFlags |= NDdDomI::primitiveFlag;
}

bool NDdDom::isFlag2() { return (readBody()->domFlags & NDdDomI::flag2) != 0; }

void NDdDom::setFlag2()
{
    if (NDdDomI* b = writeBody()) b->domFlags |= NDdDomI::flag2;
}

bool NDdDom::isFlag4() { return (readBody()->domFlags & NDdDomI::flag4) != 0; }

void NDdDom::setFlag4()
{
    if (NDdDomI* b = writeBody()) b->domFlags |= NDdDomI::flag4;
}

NDdDomIter NDdDom::getSubDomains() { return readBody()->subDomains; }
NDdDomRef NDdDom::findSubDomain(std::string_view name) { return readBody()->subDomains.find(name); }

void NDdDom::setSubDomains(const NDdElemIter& list)
{
    if (NDdDomI* b = writeBody()) b->subDomains = list;
}

// Returns the result of the list's add, or 0 when there is no writable body. Nothing here calls
// setParent on the added domain.
int NDdDom::addSubDomain(const NDdDictRef& domain)
{
    NDdDomI* b = writeBody();
    return b ? b->subDomains.add(domain, 0) : 0;
}

NDdDictRefT<NDdCluster> NDdDom::getCluster() { return readBody()->getCluster(); }

// Goes through the body's setter, which assigns with assignSlot; the body's destructor unregisters
// that slot.
void NDdDom::setCluster(const NDdDictRef& cluster)
{
    if (NDdDomI* b = writeBody()) b->setCluster(cluster);
}

// Properties

std::string NDdPropI::getOwnValue() const
{
    // "a", code 1, "b" gives "a"; a value without the mark is returned whole, and one that starts
    // with it gives an empty string.
    const std::size_t mark = value.find('\x01');
    return mark == std::string::npos ? value : value.substr(0, mark);
}

std::string NDdProp::getValue() { return readBody()->getValue(); }
std::string NDdProp::getOwnValue() { return readBody()->getOwnValue(); }

// Replaces the whole value, including anything after the mark, and leaves the concatenating and
// merged flags as they were.
void NDdProp::setValue(const std::string& text)
{
    if (NDdPropI* b = writeBody()) b->setValue(text);
}

std::int32_t NDdProp::getId() { return readBody()->propId; }

void NDdProp::setId(std::int32_t id)
{
    if (NDdPropI* b = writeBody()) b->propId = id;
}

bool NDdProp::isConcatenating() { return readBody()->isConcatenating(); }

void NDdProp::setConcatenating()
{
    if (NDdPropI* b = writeBody()) b->setConcatenating();
}

bool NDdProp::isMerged() { return readBody()->isMerged(); }

// Sets the flag only and does not touch the value; getOwnValue goes by the mark and not by this
// flag.
void NDdProp::setMerged()
{
    if (NDdPropI* b = writeBody()) b->setMerged();
}

// Strings

std::string NDdString::getText() { return readBody()->text; }

// getText hands out a copy, so a changed text takes effect only when stored here.
void NDdString::setText(const std::string& text)
{
    if (NDdStringI* b = writeBody()) b->text = text;
}
