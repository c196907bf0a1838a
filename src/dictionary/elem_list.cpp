/*
 * Keeps dictionary elements by name in a map that numbers its entries, and walks them through a
 * list handle with a current entry. Access by number goes through a cache of pointers to the map's
 * own slots, which getAt builds on demand. New entries extend that cache, while removal, clearing
 * and assignment drop it before they touch the map, because its pointers would dangle. NDdElemIter
 * creates its list on the first add and answers with empty references while it has none.
 */
#include "dictionary/dict.h"

// NDdElemList

NDdElemList::NDdElemList(const NDdElemList& other) : NBaRefCount(other), map(1) { copyFrom(other); }

NDdElemList& NDdElemList::operator=(const NDdElemList& other)
{
    // Assigning a list to itself would otherwise empty the source before it is copied.
    if (this != &other) {
        dropCache();
        map.removeAll();
        copyFrom(other);
    }
    return *this;
}

void NDdElemList::copyFrom(const NDdElemList& other)
{
    // In the other list's insertion order, so that getAt answers alike.
    const std::int32_t n = other.getCount();
    // The walk need not meet the entries in the order they were added, so the references are first
    // put in place by ordinal: slots met as 2, 0, 1 are still stored as 0, 1, 2.
    std::vector<NDdDictRef> refs(static_cast<std::size_t>(n));
    NDdPosition pos = other.getStartPosition();
    std::int32_t ordinal = 0;
    while (pos != 0) {
        const NDdDictRef* slot = other.map.nextSlot(pos, ordinal);
        if (slot && ordinal >= 0 && ordinal < n) refs[static_cast<std::size_t>(ordinal)] = *slot;
    }
    for (const NDdDictRef& ref : refs) {
        // An element goes in under its own name, not under the key it had in the other list, and
        // the first of two equal names wins.
        if (ref && !map.find(ref->getName())) store(ref->getName(), ref);
    }
}

NDdDictRef NDdElemList::find(std::string_view name) const
{
    const NDdDictRef* slot = map.find(name);
    return slot ? *slot : NDdDictRef();
}

NDdDictRef NDdElemList::findWithIndex(std::string_view name, std::int32_t& index) const
{
    std::int32_t ordinal = -1;
    const NDdDictRef* slot = map.find(name, &ordinal);
    index = slot ? ordinal : -1;
    return slot ? *slot : NDdDictRef();
}

void NDdElemList::buildCache()
{
    const std::int32_t n = map.getCount();
    cache.assign(static_cast<std::size_t>(n), nullptr);
    NDdPosition pos = map.getStartPosition();
    std::int32_t ordinal = 0;
    while (pos != 0) {
        const NDdDictRef* slot = map.nextSlot(pos, ordinal);
        if (slot && ordinal >= 0 && ordinal < n) cache[static_cast<std::size_t>(ordinal)] = slot;
    }
    cached = true;
}

NDdDictRef NDdElemList::getAt(std::int32_t index)
{
    if (!cached) buildCache();
    if (index < 0 || static_cast<std::size_t>(index) >= cache.size() || !cache[static_cast<std::size_t>(index)]) {
        return {};
    }
    return *cache[static_cast<std::size_t>(index)];
}

void NDdElemList::dropCache() noexcept
{
    cache.clear();
    cached = false;
}

void NDdElemList::store(std::string_view name, const NDdDictRef& ref)
{
    const std::int32_t before = map.getCount();
    const NDdDictRef* slot = map.setAt(name, ref);
    // An unchanged count means that an existing name got a new reference, and its cached pointer
    // still names the same slot. A count going from 3 to 4 puts the new slot at index 3. This
    // relies on the map leaving its slots in place as it grows.
    if (!cached || map.getCount() == before) return;
    // The new entry has the next insertion number.
    if (cache.size() == static_cast<std::size_t>(before) && map.getCount() == before + 1) {
        cache.push_back(slot);
    } else {
        dropCache();
    }
}

int NDdElemList::add(std::string_view name, const NDdDictRef& ref, int replace)
{
    if (ref.isEmpty()) return 0;
    if (!replace && map.find(name)) return 0;
    store(name, ref);
    return 1;
}

// Unlike add, this neither refuses an empty reference nor leaves an existing entry alone.
void NDdElemList::setAt(std::string_view name, const NDdDictRef& ref) { store(name, ref); }

int NDdElemList::remove(std::string_view name)
{
    dropCache();
    return map.removeKey(name);
}

void NDdElemList::addAll(const NDdElemIter& other, int replace)
{
    // A snapshot first: the other list may be this one.
    const std::vector<NDdDictRef> refs = other.toArray();
    for (const NDdDictRef& ref : refs) {
        if (ref) add(ref->getName(), ref, replace);
    }
}

void NDdElemList::clear()
{
    dropCache();
    map.removeAll();
}

// NDdElemIter

NDdDictRef NDdElemIter::getAt(std::int32_t i) const { return list ? list->getAt(i) : NDdDictRef(); }

void NDdElemIter::reset() noexcept
{
    position = list ? list->getStartPosition() : 0;
    current = NDdDictRef();
    index = -1;
}

NDdDictRef NDdElemIter::next()
{
    if (list && position != 0) {
        std::string_view name;
        NDdDictRef ref;
        std::int32_t ordinal = -1;
        list->getNext(position, name, ref, ordinal);
        current = ref;
        index = ref ? ordinal : -1;
    } else {
        position = 0;
        current = NDdDictRef();
        index = -1;
    }
    return current;
}

NDdDictRef NDdElemIter::first()
{
    reset();
    return next();
}

NDdDictRef NDdElemIter::find(std::string_view name) const { return list ? list->find(name) : NDdDictRef(); }

NDdDictRef NDdElemIter::findWithIndex(std::string_view name, std::int32_t& i) const
{
    if (!list) {
        i = -1;
        return {};
    }
    return list->findWithIndex(name, i);
}

std::vector<NDdDictRef> NDdElemIter::toArray() const
{
    const std::int32_t n = getCount();
    // The extra last place stays empty and marks the end: three elements give four places.
    std::vector<NDdDictRef> out(static_cast<std::size_t>(n) + 1);
    for (std::int32_t i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = list->getAt(i);
    return out;
}

int NDdElemIter::add(const NDdDictRef& ref, int replace)
{
    if (ref.isEmpty()) return 0;
    if (!list) list = new NDdElemList;
    return list->add(ref->getName(), ref, replace);
}

void NDdElemIter::addAll(const NDdElemIter& other, int replace)
{
    if (other.getCount() == 0) return;
    if (!list) list = new NDdElemList;
    list->addAll(other, replace);
}

void NDdElemIter::replaceCurrent(const NDdDictRef& ref)
{
    if (!list || current.isEmpty()) return;
    // The entry is replaced under the current element's name, whatever name ref has; current
    // itself keeps the old reference until the iterator moves.
    list->setAt(current->getName(), ref);
}

void NDdElemIter::remove(std::string_view name)
{
    if (!list) return;
    list->remove(name);
    // The handle is let go with the last entry, so the iterator again counts as having no list;
    // removeCurrent keeps the emptied list.
    if (list->getCount() == 0) list.reset();
}

void NDdElemIter::removeCurrent()
{
    if (!list || current.isEmpty()) return;
    // The name is copied: the entry's reference may be the last one.
    const std::string name = current->getName();
    list->remove(name);
}

void NDdElemIter::clear()
{
    if (!list) return;
    // The handle is moved out first, and held keeps the list alive while it is cleared. Other
    // holders of the same list see it empty.
    SPtr<NDdElemList> held = std::move(list);
    held->clear();
}
