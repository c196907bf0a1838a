/*
 * Gives dictionary elements their content on first use and answers property, child and scope
 * lookups on it. A handle resolves through the installed hook before it uses its body; when none
 * results, reads fall back to an empty body and writes are dropped. Property lookups climb the
 * domain chain and merge inherited text into concatenating properties, while scope lookups climb
 * the owner chain. Slots that refer to a placeholder are listed in its body by address, so each
 * must leave that list before it is changed or destroyed. The hook and the resolving flag are
 * process-wide and unlocked.
 */
#include "dictionary/dict.h"

#include <cstdio>

#include "dictionary/domain_elements.h"
#include "dictionary/parse_input.h"
#include "dictionary/prop_name_table.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDdDict, NBaRefCount, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDdDictI, NBaObject, 0xFFFF)

namespace {

NDdResolveHook* resolveHook = nullptr;
// Set while the hook runs, so that resolve can refuse a nested request.
bool resolving = false;

// The property body behind a reference, or null for another kind.
NDdPropI* propBody(const NDdDictRef& ref) noexcept
{
    // getBody does not resolve, so a property still without body also gives null, and callers must
    // test for it.
    if (!ref || ref->getKind() != DD_KIND_PROP) return nullptr;
    return static_cast<NDdPropI*>(ref->getBody());
}

}  // namespace

const char* ddKindName(int kind) noexcept
{
    switch (kind) {
    case DD_KIND_BASE: return "SYMBOL";
    case DD_KIND_ROOT: return "ROOT";
    case DD_KIND_QYX: return "QYX";
    case DD_KIND_ATTR: return "ATTR";
    case DD_KIND_REF: return "REF";
    case DD_KIND_DOM: return "DOMAIN";
    case DD_KIND_CLUSTER: return "CLUSTER";
    case DD_KIND_PROP: return "PROP";
    default: return "UNKNOWN";
    }
}

// Fix-up lists

void NDdFixupList::add(NDdDictRef* slot)
{
    if (!places.emplace(slot, slots.size()).second) return;
    slots.push_back(slot);
}

int NDdFixupList::remove(NDdDictRef* slot) noexcept
{
    const auto it = places.find(slot);
    if (it == places.end()) return 0;
    // The last slot takes the place of the removed one.
    const std::size_t at = it->second;
    places.erase(it);
    NDdDictRef* last = slots.back();
    slots.pop_back();
    // With slots A, B, C, D, removing B puts D at index 1 and leaves A, D, C. Removing D itself
    // makes at equal to the new size 3, so nothing moves; its entry in places is already gone.
    if (at < slots.size()) {
        slots[at] = last;
        places.find(last)->second = at;
    }
    return 1;
}

namespace {

// The body of the placeholder a slot refers to, or null.
NDdDictI* placeholderOf(const NDdDictRef* slot) noexcept
{
    if (!slot || slot->isEmpty()) return nullptr;
    NDdDictI* body = slot->get()->getBody();
    return body && body->getState() == DD_STATE_PLACEHOLDER ? body : nullptr;
}

}  // namespace

void registerFixupSlot(NDdDictRef* slot)
{
    NDdDictI* body = placeholderOf(slot);
    if (!body) return;
    NDdFixupList* list = body->getFixupList();
    if (!list) {
        list = new NDdFixupList;
        body->setFixupList(list);
    }
    list->add(slot);
}

// The list is found through the slot, so call this before the slot changes. It does nothing once
// the element has left the placeholder state.
void unregisterFixupSlot(NDdDictRef* slot)
{
    NDdDictI* body = placeholderOf(slot);
    if (!body || !body->getFixupList()) return;
    body->getFixupList()->remove(slot);
}

NDdResolveFailure NDdResolveHook::resolveElement(NDdDict& element)
{
    resolveAt(element.getOffset());
    return {};
}

// NDdDictRef

bool NDdDictRef::isSame(const NDdDictRef& other) const noexcept
{
    const NDdDict* a = get();
    const NDdDict* b = other.get();
    if (!a || !b) return a == b;
    // The offset identifies a definition, so two handles for one definition count as the same.
    // Without an offset the body decides, and a handle with neither compares unequal even to
    // itself.
    if (a->getOffset() >= 0) return a->getOffset() == b->getOffset();
    return a->getBody() != nullptr && a->getBody() == b->getBody();
}

// NDdDict

NDdDict::~NDdDict()
{
    // Cleared before the delete, so that code reached from the body's destructor sees a handle
    // without body.
    NDdDictI* old = body;
    body = nullptr;
    delete old;
}

void NDdDict::setResolveHook(NDdResolveHook* hook) noexcept { resolveHook = hook; }
NDdResolveHook* NDdDict::getResolveHook() noexcept { return resolveHook; }

void NDdDict::resolve()
{
    if (body || unresolvable) return;
    // The default answer is lasting with no reason, so an element with offset -1, or one asked for
    // while no hook is set, is marked unresolvable for good.
    NDdResolveFailure failure;
    if (offset >= 0 && resolveHook && resolving) {
        // A resolution parses from the open file; one started from inside
        // another would move the scanner away under the outer one.
        failure = {"another element is being resolved", false};
    } else if (offset >= 0 && resolveHook) {
        // Resets the flag on leaving the block even when the hook throws; otherwise later
        // resolutions would be refused.
        struct Guard {
            Guard() { resolving = true; }
            ~Guard() { resolving = false; }
        } guard;
        failure = resolveHook->resolveElement(*this);
    }
    if (body) return;
    // A refusal during another resolution is not lasting: it writes the message line once, and a
    // later access tries again without writing a second one if it fails.
    if (failure.lasting) unresolvable = true;
    if (failureReported) return;
    failureReported = true;
    std::string message = "Error: ";
    message += ddKindName(getKind());
    message += " '";
    message += name;
    if (failure.reason.empty()) {
        message += "' could not be resolved at offset ";
        message += std::to_string(offset);
    } else {
        message += "' could not be resolved: ";
        message += failure.reason;
    }
    message += "\r\n";
    NDdParseInput::appendMessages(message);
}

NDdDictI* NDdDict::bodyForRead()
{
    resolve();
    // The empty body is shared by every handle of the kind, so nothing may be written through this
    // pointer.
    return body ? body : &emptyBody();
}

NDdDictI* NDdDict::bodyForWrite()
{
    resolve();
    return body;
}

NDdDictRef NDdDict::getDomain() { return bodyForRead()->getDomain(); }

void NDdDict::setDomain(const NDdDictRef& domain)
{
    if (NDdDictI* b = bodyForWrite()) b->setDomain(domain);
}

std::uint16_t NDdDict::getFlags() { return static_cast<std::uint16_t>(bodyForRead()->getFlagsWord() & 0xFFFFu); }

void NDdDict::setFlags(std::uint16_t flags)
{
    // Keeps the upper half of the word: 0x00050003 with flags 0x0010 becomes 0x00050010.
    if (NDdDictI* b = bodyForWrite()) b->setFlagsWord((b->getFlagsWord() & 0xFFFF0000u) | flags);
}

std::int32_t NDdDict::getState() const noexcept { return body ? body->getState() : DD_STATE_NO_BODY; }

void NDdDict::setState(std::int32_t state) noexcept
{
    if (body) body->setState(state);
}

bool NDdDict::hasProperty(std::string_view name) { return bodyForRead()->hasProperty(name); }
bool NDdDict::hasProperty(int propertyId) { return bodyForRead()->hasProperty(propertyId); }
NDdDictRef NDdDict::getProperty(std::string_view name) { return bodyForRead()->getProperty(name); }
NDdDictRef NDdDict::getProperty(int propertyId) { return bodyForRead()->getProperty(propertyId); }
std::string NDdDict::getPropertyValue(std::string_view name) { return bodyForRead()->getPropertyValue(name); }
std::string NDdDict::getPropertyValue(int propertyId) { return bodyForRead()->getPropertyValue(propertyId); }
NDdElemIter NDdDict::getProperties() { return bodyForRead()->getProperties(); }

void NDdDict::setProperties(const NDdElemIter& properties)
{
    if (NDdDictI* b = bodyForWrite()) b->setProperties(properties);
}

int NDdDict::addProperty(const NDdDictRef& property)
{
    NDdDictI* b = bodyForWrite();
    return b ? b->addProperty(property) : 0;
}

void NDdDict::collectProperties(NDdElemIter& target) { bodyForRead()->collectProperties(target); }
std::string NDdDict::getPropertyName(int propertyId) { return NDdDictI::getPropertyName(propertyId); }
int NDdDict::getPropertyId(std::string_view name) { return NDdDictI::getPropertyId(name); }

NDdDictRef NDdDict::getOwner() { return bodyForRead()->getOwner(); }

void NDdDict::setOwner(const NDdDictRef& owner)
{
    if (NDdDictI* b = bodyForWrite()) b->setOwner(owner);
}

NDdDictRef NDdDict::findChild(std::string_view name, int kind, int flag)
{
    return bodyForRead()->findChild(name, kind, flag);
}

NDdDictRef NDdDict::findInScopes(std::string_view name, int kind) { return bodyForRead()->findInScopes(name, kind); }

int NDdDict::addChild(const NDdDictRef& child, int flag)
{
    NDdDictI* b = bodyForWrite();
    return b ? b->addChild(child, flag) : 0;
}

int NDdDict::getChildList(int kind, NDdElemIter& list, int& nextKind)
{
    return bodyForRead()->getChildList(kind, list, nextKind);
}

NDdFixupList* NDdDict::getFixupList() const noexcept { return body ? body->getFixupList() : nullptr; }

void NDdDict::setFixupList(NDdFixupList* list)
{
    // Without this test a null list would resolve the element just to clear nothing.
    if (!list && !body) return;
    if (NDdDictI* b = bodyForWrite()) {
        b->setFixupList(list);
    } else {
        delete list;  // nothing can own it
    }
}

void NDdDict::releaseRefs()
{
    if (body) body->releaseRefs();
}

void NDdDict::unload()
{
    // An element with offset -1 keeps its body, because there is no source position from which to
    // make it again.
    if (!body || offset < 0) return;
    NDdDictI* old = body;
    old->releaseRefs();
    body = nullptr;
    delete old;
}

// NDdDictI

NDdDictI::NDdDictI() noexcept : state(ddDeclarationMode ? DD_STATE_INDEXED : DD_STATE_DEFINED) {}

NDdDictI::NDdDictI(const NDdDictI& other)
    : NBaObject(other),
      flags(other.flags),
      state(other.state),
      properties(other.properties),
      owner(other.owner)
{
    // Goes through the setter so that the new slot is registered when the domain is a placeholder.
    setDomain(other.domain);
}

NDdDictI::~NDdDictI() { unregisterFixupSlot(&domain); }

NDdDictRef NDdDictI::findChild(std::string_view name, int kind, int flag)
{
    if (kind != DD_KIND_PROP) return {};
    // The property found is merged as getProperties would merge it; the
    // others wait for their own lookup, so that a lookup does not cost the
    // whole list.
    NDdDictRef hit = findInList(properties, name, flag);
    if (hit) mergeProperty(hit, 0);
    return hit;
}

int NDdDictI::addChild(const NDdDictRef& child, int flag)
{
    if (child.isEmpty() || child->getKind() != DD_KIND_PROP) return 0;
    return addToList(properties, child, flag);
}

int NDdDictI::getChildList(int kind, NDdElemIter& list, int& nextKind)
{
    if (kind == DD_KIND_PROP) {
        list = properties;
        nextKind = DD_KIND_WALK;
        return 1;
    }
    list = NDdElemIter();
    nextKind = DD_KIND_PROP;
    return 0;
}

void NDdDictI::releaseRefs()
{
    assignSlot(domain, NDdDictRef());
    // The owner slot is not registered for fix-ups, so a plain release is enough.
    owner.release();
    properties.clear();
    if (fixupList) fixupList->clear();
}

NDdDictRef NDdDictI::getProperty(std::string_view name) { return getPropertyAt(name, 0); }

NDdDictRef NDdDictI::getProperty(int propertyId)
{
    const std::string name = getPropertyName(propertyId);
    if (name.empty()) return {};
    return getPropertyAt(name, 0);
}

std::string NDdDictI::getPropertyValue(std::string_view name)
{
    const NDdDictRef found = getProperty(name);
    const NDdPropI* p = propBody(found);
    return p ? p->getValue() : std::string();
}

std::string NDdDictI::getPropertyValue(int propertyId)
{
    const NDdDictRef found = getProperty(propertyId);
    const NDdPropI* p = propBody(found);
    return p ? p->getValue() : std::string();
}

NDdDictRef NDdDictI::getPropertyAt(std::string_view name, int depth)
{
    // Depths 0 to 64 are searched, so a domain chain that loops ends with an empty result.
    if (depth > maxDomainDepth) return {};
    NDdDictRef found = properties.find(name);
    if (found.isEmpty()) {
        if (domain.isEmpty()) return {};
        // The domain is held for the call: the lookup may resolve it.
        const NDdDictRef held = domain;
        return held->bodyForRead()->getPropertyAt(name, depth + 1);
    }
    mergeProperty(found, depth);
    return found;
}

void NDdDictI::mergeProperty(const NDdDictRef& property, int depth)
{
    NDdPropI* p = propBody(property);
    if (!p || !p->isConcatenating() || p->isMerged()) return;
    if (domain.isEmpty()) return;
    const std::int32_t domainState = domain->getState();
    // A placeholder, a forward declaration or a domain without body (state 3) is left for a later
    // lookup; the property stays unmerged until then.
    if (domainState != DD_STATE_INDEXED && domainState != DD_STATE_DEFINED) return;
    const NDdDictRef held = domain;
    const std::string& ownName = property->getName();
    const int id = getPropertyId(ownName);
    NDdDictRef inherited;
    if (id != 0) {
        const std::string tableName = getPropertyName(id);
        inherited = held->bodyForRead()->getPropertyAt(tableName, depth + 1);
    } else {
        inherited = held->bodyForRead()->getPropertyAt(ownName, depth + 1);
    }
    const NDdPropI* from = propBody(inherited);
    // In a looping domain chain the lookup above can come back to this property and merge it, so
    // the flag is tested again before appending.
    if (!from || p->isMerged()) return;
    std::string value = p->getValue();
    // The own value comes first, then the inherited one, which getPropertyAt has already merged
    // with its own domain: a over b over c gives a, \x01, b, \x01, c when both upper properties
    // concatenate.
    value += '\x01';
    value += from->getValue();
    p->setValue(value);
    p->setMerged();
}

NDdElemIter NDdDictI::getProperties()
{
    const std::int32_t n = properties.getCount();
    for (std::int32_t i = 0; i < n; ++i) mergeProperty(properties.getAt(i), 0);
    return properties;
}

void NDdDictI::collectProperties(NDdElemIter& target)
{
    NDdDictI* body = this;
    NDdDictRef held;
    for (int depth = 0; body && depth <= maxDomainDepth; ++depth) {
        const NDdElemIter own = body->getProperties();
        const std::int32_t n = own.getCount();
        // Replace 0 keeps the entry nearest to the element: own a=1 over domain a=2, b=3 collects
        // a=1 and b=3.
        for (std::int32_t i = 0; i < n; ++i) target.add(own.getAt(i), 0);
        if (body->domain.isEmpty()) break;
        // Keeps the domain's handle, and so its body, alive for the next round.
        held = body->domain;
        body = held->bodyForRead();
    }
}

int NDdDictI::addProperty(const NDdDictRef& property) { return properties.add(property, 0); }

NDdDictRef NDdDictI::findInScopes(std::string_view name, int kind)
{
    NDdDictRef hit = findChild(name, kind, 0);
    if (hit) return hit;
    NDdDictRef scope = owner;
    // The bound ends the search when owners form a loop. Flag 0 skips children that a scope holds
    // without defining them.
    for (int depth = 0; scope && depth < 1024; ++depth) {
        hit = scope->findChild(name, kind, 0);
        if (hit) return hit;
        scope = scope->getOwner();
    }
    return {};
}

void NDdDictI::setFixupList(NDdFixupList* list) noexcept
{
    // Resetting the pointer to the list it already owns would delete that list and keep its
    // address.
    if (list == fixupList.get()) return;
    if (fixupList) fixupList->clear();
    fixupList.reset(list);
}

int NDdDictI::getPropertyId(std::string_view name)
{
    std::int32_t id = 0;
    // 0 stands for no id, and mergeProperty then searches by the property's own name.
    return NBaPropNameTable::instance().getId(name, id) ? id : 0;
}

std::string NDdDictI::getPropertyName(int propertyId)
{
    std::string name;
    return NBaPropNameTable::instance().getName(propertyId, name) ? name : std::string();
}

void NDdDictI::assignSlot(NDdDictRef& slot, const NDdDictRef& value)
{
    if (&slot == &value) return;
    // The new value is taken first: it may be reachable only through the old.
    const NDdDictRef newValue = value;
    // The order matters: the old value leads to the list to leave, the new one to the list to
    // join.
    unregisterFixupSlot(&slot);
    slot = newValue;
    registerFixupSlot(&slot);
}

NDdDictRef NDdDictI::findInList(const NDdElemIter& list, std::string_view name, int flag)
{
    NDdDictRef hit = list.find(name);
    if (hit && flag == 0 && !hit.isDefinedHere()) return {};
    return hit;
}

int NDdDictI::addToList(NDdElemIter& list, const NDdDictRef& ref, int flag)
{
    if (ref.isEmpty()) return 0;
    NDdDictRef entry = ref;
    // The bit is set on a copy, leaving the caller's reference as it was. A nonzero flag does not
    // clear a bit that came with it.
    if (flag == 0) entry.setDefinedHere(true);
    return list.add(entry, 0);
}

void NDdDictI::releaseDefinedHere(const NDdElemIter& list)
{
    const std::int32_t n = list.getCount();
    for (std::int32_t i = 0; i < n; ++i) {
        // A copy keeps the element alive while it drops its references.
        const NDdDictRef entry = list.getAt(i);
        if (entry && entry.isDefinedHere()) entry->releaseRefs();
    }
}
