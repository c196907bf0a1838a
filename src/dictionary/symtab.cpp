/*
 * Connects names met during the parse to elements in the tree of scopes. A name used before its
 * definition gets a placeholder, whose fix-up list records the reference slots waiting for the
 * real element. define and declare turn such a placeholder into a defined or forward element in
 * place, while closeScope passes the remaining ones to an outer scope or merges them into the
 * element found there. Scopes must therefore be closed from the inside out. The element's state
 * tells how far it has come; the defined-here and hoisted flags sit on each reference, not on the
 * element.
 */
#include "dictionary/symtab.h"

#include <vector>

#include "dictionary/element_factory.h"
#include "dictionary/parse_input.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDdSymTab, NBaObject, 0xFFFF)

namespace {

// Owner chains are finite trees, but a damaged one must not hang the parse.
constexpr int maxScopeDepth = 4096;

// Whether the element's body holds a list for the kind. A body-less element
// holds none: asking it would resolve it in the middle of the parse.
bool holdsKind(const NDdDictRef& scope, int kind)
{
    if (!scope || !scope->hasBody()) return false;
    NDdElemIter list;
    int next = DD_KIND_WALK;
    return scope->getChildList(kind, list, next) != 0;
}

NDdDictRef ownerOf(const NDdDictRef& element)
{
    // An element without a body counts as having no owner, which ends an outward search there.
    return element && element->hasBody() ? element->getOwner() : NDdDictRef();
}

// The first of the scope and its owners that holds the kind.
NDdDictRef nearestHolding(NDdDictRef scope, int kind)
{
    for (int depth = 0; scope && depth < maxScopeDepth; ++depth) {
        if (holdsKind(scope, kind)) return scope;
        scope = ownerOf(scope);
    }
    return {};
}

NDdDictRef returned(NDdDictRef ref)
{
    // The parameter is a copy, so clearing the flag here leaves the entry in the scope's list
    // marked as defined there.
    ref.setDefinedHere(false);
    return ref;
}

const char* scopeKindName(const NDdDictRef& scope) { return ddKindName(scope ? scope->getKind() : DD_KIND_BASE); }

const char* scopeName(const NDdDictRef& scope) { return scope ? scope->getName().c_str() : ""; }

std::int32_t definedState() { return ddDeclarationMode ? DD_STATE_INDEXED : DD_STATE_DEFINED; }

bool isDefined(std::int32_t state) { return state == DD_STATE_INDEXED || state == DD_STATE_DEFINED; }

void makePlaceholder(const NDdDictRef& element)
{
    if (!element || !element->hasBody()) return;
    element->setState(DD_STATE_PLACEHOLDER);
    element->setFixupList(new NDdFixupList);
}

constexpr const char* cannotDefine = "Error: %s '%s' can not be defined in %s '%s'";
constexpr const char* doublyDefined = "Error: %s '%s' is doubly defined in %s '%s'";

}  // namespace

// Enters a new element, gives a body to one declared without, or completes a placeholder or
// forward declaration. In the other cases it reports an error and still returns an element, if one
// can be made, so that parsing can go on; entered tells the two apart.
NDdDictRef NDdSymTab::define(const NDdDictRef& scope, const std::string& name, int kind, bool* entered)
{
    if (entered) *entered = false;
    const char* message = cannotDefine;
    if (holdsKind(scope, kind)) {
        const NDdDictRef found = scope->findChild(name, kind, 0);
        if (found.isEmpty()) {
            const NDdDictRef made = makeElement(name, kind, -1);
            if (made) {
                made->setOwner(scope);
                // A refused child is still returned with its owner set, but entered stays false
                // and the scope does not list it.
                if (scope->addChild(made, 0)) {
                    if (entered) *entered = true;
                } else {
                    NDdParseInput::report(cannotDefine, ddKindName(kind), name.c_str(), scopeKindName(scope),
                                          scopeName(scope));
                }
                return returned(made);
            }
        } else if (!found->hasBody()) {
            // A declaration with a source offset receives its definition.
            found->makeBody(name);
            found->setOwner(scope);
            if (entered) *entered = true;
            return returned(found);
        } else if (isDefined(found->getState())) {
            message = doublyDefined;
        } else {
            // The element itself becomes the definition, so slots that waited for it already refer
            // to the right object and the fix-up list can go.
            found->setState(definedState());
            found->setFixupList(nullptr);
            NDdDictRef entry = found;
            entry.setDefinedHere(true);
            entry.setHoisted(false);
            NDdElemIter list;
            int next = DD_KIND_WALK;
            scope->getChildList(kind, list, next);
            // The flags were changed on a copy of the reference, so the copy has to go back into
            // the scope's list to take effect.
            list.add(entry, 1);
            if (entered) *entered = true;
            return returned(entry);
        }
    }
    // The parser fills the detached element, and drops it afterwards.
    const NDdDictRef detached = makeElement(name, kind, -1);
    if (detached) detached->setOwner(scope);
    NDdParseInput::report(message, ddKindName(kind), name.c_str(), scopeKindName(scope), scopeName(scope));
    return detached;
}

NDdDictRef NDdSymTab::declare(const NDdDictRef& scope, const std::string& name, int kind, int forward,
                              std::int32_t offset)
{
    // Without forward, only this scope is searched, and a placeholder made here is not hoisted:
    // closeScope keeps its entry as a reference.
    if (!forward) return lookupOrPlace(scope, name, kind, -1, false);
    if (!holdsKind(scope, kind)) {
        NDdParseInput::report("Error: '%s' can not be forward defined in %s '%s'", name.c_str(), scopeKindName(scope),
                              scopeName(scope));
        return {};
    }
    const NDdDictRef found = scope->findChild(name, kind, 0);
    if (found) {
        if (!found->hasBody()) {
            found->setOffset(offset);
        } else if (found->getState() == DD_STATE_PLACEHOLDER) {
            // From here on closeScope reports the element unless a definition follows. An element
            // already forward or defined is returned unchanged, so declaring it again is no error.
            found->setState(DD_STATE_FORWARD);
            found->setFixupList(nullptr);
            found->setOffset(offset);
        }
        return returned(found);
    }
    const NDdDictRef made = makeElement(name, kind, offset);
    if (made.isEmpty()) return {};
    if (made->hasBody()) {
        made->setState(DD_STATE_FORWARD);
        made->setOwner(scope);
    }
    // When the scope refuses the child, the entry already standing under that name is returned
    // instead of the new element.
    if (!scope->addChild(made, 0)) {
        const NDdDictRef present = scope->findChild(name, kind, 1);
        if (present) return returned(present);
    }
    return returned(made);
}

NDdDictRef NDdSymTab::use(const NDdDictRef& scope, const std::string& name, int kind)
{
    return lookupOrPlace(scope, name, kind, -1, true);
}

NDdDictRef NDdSymTab::useSub(const NDdDictRef& scope, const std::string& name, int kind)
{
    return lookupOrPlace(scope, name, kind, 0, true);
}

NDdDictRef NDdSymTab::lookupOrPlace(const NDdDictRef& scope, const std::string& name, int kind, std::int32_t offset,
                                    bool outwards)
{
    // Only the nearest scope able to hold the kind is searched. A name defined further out still
    // gets a placeholder here, and closeScope joins the two later; this lets a definition that
    // follows in the nearer scope win.
    const NDdDictRef target = outwards ? nearestHolding(scope, kind) : (holdsKind(scope, kind) ? scope : NDdDictRef());
    // No scope can hold the kind. The caller still gets a placeholder, without an owner and in no
    // list.
    if (target.isEmpty()) {
        const NDdDictRef made = makeElement(name, kind, offset);
        NDdParseInput::report("Error: %s '%s' can not be declared", ddKindName(kind), name.c_str());
        makePlaceholder(made);
        return made;
    }
    const NDdDictRef found = target->findChild(name, kind, 0);
    if (found) return returned(found);
    const NDdDictRef made = makeElement(name, kind, offset);
    if (made.isEmpty()) return {};
    makePlaceholder(made);
    NDdDictRef entry = made;
    // Marks an entry that exists only because the name was used, so closeScope removes it from
    // this list instead of keeping it.
    if (outwards) entry.setHoisted(true);
    if (made->hasBody()) made->setOwner(target);
    if (!target->addChild(entry, 0)) {
        // The name stands there already, though not as defined here: the
        // clause refers to that element.
        const NDdDictRef present = target->findChild(name, kind, 1);
        if (present) {
            if (made->hasBody()) made->releaseRefs();
            return returned(present);
        }
    }
    return returned(entry);
}

// Settles what is still open in a scope once its contents are parsed. For example, a name used in
// the innermost of three scopes that all hold its kind moves to the middle one, then to the root,
// and is reported as undefined when the root closes.
void NDdSymTab::closeScope(const NDdDictRef& element)
{
    if (!element || !element->hasBody()) return;
    int kind = DD_KIND_WALK;
    // The walk starts and ends with DD_KIND_WALK; the limit of 64 steps stops a chain of kinds
    // that never returns to it.
    for (int step = 0; step < 64; ++step) {
        NDdElemIter iter;
        int next = DD_KIND_WALK;
        const int has = element->getChildList(kind, iter, next);
        NDdElemList* list = iter.getList();
        if (has && list) {
            // A snapshot: entries leave the list while it is checked.
            const std::vector<NDdDictRef> entries = iter.toArray();
            for (const NDdDictRef& entry : entries) {
                if (!entry || !entry.isDefinedHere()) continue;
                const NDdDictRef placeholder = entry;  // held while the list changes
                const int entryKind = placeholder->getKind();
                const std::string name = placeholder->getName();
                const std::int32_t state = placeholder->getState();
                if (state == DD_STATE_FORWARD) {
                    NDdParseInput::report("Error: %s '%s' is forward defined but not defined", ddKindName(entryKind),
                                          name.c_str());
                    continue;
                }
                if (state != DD_STATE_PLACEHOLDER) continue;
                if (entry.isHoisted()) {
                    list->remove(name);
                } else {
                    NDdDictRef kept = entry;
                    kept.setDefinedHere(false);
                    list->setAt(name, kept);
                }
                // The search starts at the owner, since this scope has just given the name up.
                // Scopes without a list for the kind are passed over.
                const NDdDictRef outer = nearestHolding(ownerOf(element), entryKind);
                if (outer.isEmpty()) {
                    NDdParseInput::report("Error: %s '%s' has not be defined in any scope", ddKindName(entryKind),
                                          name.c_str());
                    // The entry that stays would keep its scope alive through
                    // the placeholder's owner.
                    placeholder->releaseRefs();
                    continue;
                }
                NDdDictRef target = outer->findChild(name, entryKind, 0);
                if (target.isEmpty()) {
                    // Nothing out there has the name yet, so the placeholder itself moves, with
                    // its fix-up list intact. Marked as hoisted, it can move on again when that
                    // scope closes.
                    placeholder->setOwner(outer);
                    NDdDictRef moved = entry;
                    moved.setHoisted(true);
                    if (outer->addChild(moved, 0)) continue;
                    target = outer->findChild(name, entryKind, 1);
                }
                if (target && target.get() != placeholder.get()) {
                    merge(placeholder, target);
                    // Must follow merge, which still reads the placeholder's sub-element lists.
                    placeholder->releaseRefs();
                }
            }
        }
        kind = next;
        if (kind == DD_KIND_WALK) break;
    }
}

// Redirects every slot waiting on the placeholder to the element, then hands over the sub-classes
// or sub-domains gathered on the placeholder.
void NDdSymTab::merge(const NDdDictRef& placeholder, const NDdDictRef& element)
{
    NDdDictRef target = element;
    target.setDefinedHere(false);
    if (NDdFixupList* waiting = placeholder->getFixupList()) {
        // The slots are copied first because the next line detaches the list, and registering a
        // slot again may change fix-up lists.
        const std::vector<NDdDictRef*> slots(waiting->begin(), waiting->end());
        placeholder->setFixupList(nullptr);
        for (NDdDictRef* slot : slots) {
            *slot = target;
            // Waits on for the element when it is a placeholder itself.
            registerFixupSlot(slot);
        }
    }
    // The slots are settled by now. The lists below are joined only outside on-demand mode and
    // when both elements have bodies.
    if (ddOnDemandMode || !placeholder->hasBody() || !element->hasBody()) return;
    if (element->getKind() == DD_KIND_QYX) {
        NDdQyx* from = NDdQyxRef(placeholder).get();
        NDdQyx* into = NDdQyxRef(element).get();
        if (from && into) {
            // The extended list is written back with setSubClasses rather than relying on the
            // returned iterator to change the element.
            NDdElemIter subs = into->getSubClasses();
            subs.addAll(from->getSubClasses(), 0);
            into->setSubClasses(subs);
        }
    } else if (element->getKind() == DD_KIND_DOM) {
        NDdDom* from = NDdDomRef(placeholder).get();
        NDdDom* into = NDdDomRef(element).get();
        if (from && into) {
            NDdElemIter subs = into->getSubDomains();
            subs.addAll(from->getSubDomains(), 0);
            into->setSubDomains(subs);
        }
    }
}

void NDdSymTab::registerSlot(NDdDictRef* slot) { registerFixupSlot(slot); }

void NDdSymTab::unregisterSlot(NDdDictRef* slot) { unregisterFixupSlot(slot); }
