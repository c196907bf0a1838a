/*
 * Keeps held objects in order of arrival and serves them through two COM interfaces, one by text
 * key and one by position. Two structures work together: a vector holds the entries in order, and
 * a hash index maps each folded key to its entry's serial, so both have to change together. The
 * free functions in `queue` carry the queue behaviour once, for the plain queue and for the queue
 * face inside a dictionary. A call passes through its interface method into `runMember`, and there
 * into the entries. New objects are made through the class factories in `getLayerClassObject`.
 */
#include "bizlayer/object_dictionary.h"

#include <algorithm>
#include <utility>

#include "automation/variant_enum.h"
#include "bizlayer/collection.h"
#include "bizlayer/member_frame.h"

namespace qyx::bizlayer {

// ---- The entries ----

void ObjectEntries::setIgnoreCase(bool ignore)
{
    // Setting the value it already has is accepted even with entries present. A real change needs
    // an empty list because the index holds keys folded under the old setting: "Ab" stored exactly
    // would no longer be found once lookups fold to "ab".
    if (ignore != ignoreCase_ && !entries_.empty()) raiseError(errInvalidCall);
    ignoreCase_ = ignore;
}

// Folds only the ASCII letters A to Z, byte by byte, so "Key1" becomes "key1" while bytes outside
// that range still compare exactly. Each write to, lookup in or erasure from the index by a
// caller's key has to go through here, or the two forms drift apart.
std::string ObjectEntries::indexKey(std::string_view key) const
{
    std::string folded(key);
    if (ignoreCase_)
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::size_t ObjectEntries::find(std::string_view key) const noexcept
{
    try {
        const auto found = index_.find(indexKey(key));
        if (found == index_.end()) return std::string::npos;
        // The index gives a serial, not a place, because places shift when an earlier entry is
        // taken out. The binary search relies on the entries being sorted by serial. With serials
        // 0, 1, 2 and the first entry gone, serial 2 is found at place 1 without any change to the
        // index.
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), found->second,
                                         [](const Entry& e, std::uint64_t serial) { return e.serial < serial; });
        return at == entries_.end() ? std::string::npos : static_cast<std::size_t>(at - entries_.begin());
    } catch (...) {
        return std::string::npos;
    }
}

std::size_t ObjectEntries::placeOfIndex(std::int32_t index) const
{
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // number. With three entries 0 to 2 pass, while -1 and 3 raise; in an empty list every index
    // raises.
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) raiseError(errSubscript);
    return static_cast<std::size_t>(index);
}

void ObjectEntries::put(std::string_view key, IDispatch* object)
{
    // The reference is taken before anything else, so putting an object again under its own key
    // cannot release it on the way.
    ObjectRef<IDispatch> held = ObjectRef<IDispatch>::share(object);
    const std::size_t place = find(key);
    if (place == std::string::npos) {
        // The entry keeps the key as the caller wrote it; only the index sees the folded form.
        // Entry and index must carry the same serial, so the counter is read here and raised only
        // when the index is written.
        Entry entry{std::string(key), std::move(held), nextSerial_};
        std::string folded = indexKey(key);
        // Memory for the new entry is set aside before the index is touched. The `push_back` below
        // then has no need to allocate, which could fail and leave an index key that points to no
        // entry.
        entries_.reserve(entries_.size() + 1);
        index_.emplace(std::move(folded), nextSerial_++);
        entries_.push_back(std::move(entry));
        return;
    }
    // The old object is released after the swap, when the entry is whole.
    std::swap(entries_[place].object, held);
}

// Tries running numbers until one is free: in a dictionary that already holds "0" and "1", the
// first append gets "2". The counter does not go back when entries are removed or cleared, so a
// number it has passed is not handed out again here. The index can be asked with the unfolded key
// because digits have no case.
void ObjectEntries::append(IDispatch* object)
{
    std::string key;
    do {
        key = std::to_string(nextNumber_++);
    } while (index_.count(key) != 0);
    put(key, object);
}

// Expects a valid place, from `find` or `placeOfIndex`, and does no check of its own. The object
// is moved out first so that erasing the entry does not release it, and the index key is erased
// while the entry still holds its text. Later entries move down one place but keep their serials,
// so the rest of the index stays right.
ObjectRef<IDispatch> ObjectEntries::takeAt(std::size_t place)
{
    ObjectRef<IDispatch> taken = std::move(entries_[place].object);
    index_.erase(indexKey(entries_[place].key));
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(place));
    return taken;
}

void ObjectEntries::clear()
{
    // Out of the list first: releasing an object may call back in.
    std::vector<Entry> gone = std::move(entries_);
    // A moved-from vector is only promised to be in a valid state, so it is emptied explicitly.
    // The objects are released when `gone` dies at the end, with list and index already empty; the
    // two counters run on.
    entries_.clear();
    index_.clear();
}

IUnknown* ObjectEntries::enumerator() const
{
    std::vector<VARIANT> objects;
    objects.reserve(entries_.size());
    // The variants borrow the pointers: no reference is added here and none is cleared afterwards.
    // The entries keep the objects alive while the enumerator is being made.
    for (const Entry& e : entries_) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_DISPATCH;
        v.pdispVal = e.object.get();
        objects.push_back(v);
    }
    IEnumVARIANT* made = nullptr;
    raiseOnFailure(createVariantEnumerator(objects.data(), static_cast<std::uint32_t>(objects.size()), &made));
    return made;
}

namespace {

// The members of the ObjectQueue interface over the entries, for the queue
// and for the queue face of a dictionary.
namespace queue {

HRESULT add(ObjectEntries& entries, IDispatch* object)
{
    return runMember(ObjectQueueMember::add, [&] { entries.append(object); });
}

HRESULT item(ObjectEntries& entries, std::int32_t index, IDispatch** object)
{
    if (object == nullptr) return E_POINTER;
    // The caller gets a reference of its own, since the entry stays in the list. An index outside
    // the entries raises before `*object` is written.
    return runMember(ObjectQueueMember::item, [&] {
        *object = ObjectRef<IDispatch>::share(entries.objectAt(entries.placeOfIndex(index))).detach();
    });
}

HRESULT count(ObjectEntries& entries, std::int32_t* count)
{
    if (count == nullptr) return E_POINTER;
    return runMember(ObjectQueueMember::get_count, [&] { *count = static_cast<std::int32_t>(entries.count()); });
}

HRESULT isEmpty(ObjectEntries& entries, VARIANT_BOOL* empty)
{
    if (empty == nullptr) return E_POINTER;
    return runMember(ObjectQueueMember::get_isEmpty,
                     [&] { *empty = entries.count() == 0 ? VARIANT_TRUE : VARIANT_FALSE; });
}

HRESULT removeAt(ObjectEntries& entries, std::int32_t index)
{
    // The reference that `takeAt` returns is dropped at the end of the statement. By then the
    // entry has left both list and index, so a release that calls back in meets consistent
    // entries.
    return runMember(ObjectQueueMember::removeAt, [&] { entries.takeAt(entries.placeOfIndex(index)); });
}

HRESULT clear(ObjectEntries& entries)
{
    return runMember(ObjectQueueMember::clear, [&] { entries.clear(); });
}

HRESULT takeNext(ObjectEntries& entries, IDispatch** object)
{
    if (object == nullptr) return E_POINTER;
    // The entry's own reference passes to the caller, with no extra one added. Taking from the
    // front moves all remaining entries down, so the cost grows with the length of the queue.
    return runMember(ObjectQueueMember::takeNext, [&] {
        *object = entries.count() == 0 ? nullptr : entries.takeAt(0).detach();
    });
}

HRESULT newEnum(ObjectEntries& entries, IUnknown** enumerator)
{
    if (enumerator == nullptr) return E_POINTER;
    return runMember(ObjectQueueMember::_NewEnum, [&] { *enumerator = entries.enumerator(); });
}

}  // namespace queue

HRESULT getLayerClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept
{
    if (clsid == CLSID_ObjectDictionary) return ClassFactory<ObjectDictionaryClass>::get(iid, object);
    if (clsid == CLSID_ObjectQueue) return ClassFactory<ObjectQueueClass>::get(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Asks the class factory directly, so both creation steps run within this module's own code. The
// null first argument of `CreateInstance` means the object is not aggregated. A failure in either
// step raises, so callers need no test of the result.
template <class I>
ObjectRef<I> createInProcess(REFCLSID clsid)
{
    ObjectRef<IClassFactory> factory;
    raiseOnFailure(getLayerClassObject(clsid, IID_IClassFactory, factory.outVoid()));
    ObjectRef<I> made;
    raiseOnFailure(factory->CreateInstance(nullptr, I::iid, made.outVoid()));
    return made;
}

}  // namespace

// ---- The queue face of a dictionary ----

ObjectEntries& DictionaryQueueFace::entries() const noexcept { return dictionary_.entries_; }

// Only the queue interface is answered here; everything else, IUnknown included, goes to the
// dictionary. COM requires one identity for an object whichever interface is asked, and a client
// may compare the IUnknown pointers.
HRESULT DictionaryQueueFace::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    if (iid == IID_ObjectQueue) {
        *object = static_cast<ObjectQueue*>(this);
        AddRef();
        return S_OK;
    }
    return dictionary_.QueryInterface(iid, object);
}

// The face is a member of the dictionary and has no lifetime of its own. Counting on the
// dictionary keeps the whole object alive while a client holds only the queue interface.
ULONG DictionaryQueueFace::AddRef() { return dictionary_.AddRef(); }

ULONG DictionaryQueueFace::Release() { return dictionary_.Release(); }

HRESULT DictionaryQueueFace::GetTypeInfoCount(std::uint32_t* count)
{
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT DictionaryQueueFace::GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** info)
{
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return interfaceTypeInfo(ObjectQueue::interfaceInfo(), info);
}

HRESULT DictionaryQueueFace::GetIDsOfNames(REFIID, OLECHAR** names, std::uint32_t count, LCID, DISPID* ids)
{
    return dispatchGetIDsOfNames(ObjectQueue::interfaceInfo(), names, count, ids);
}

HRESULT DictionaryQueueFace::Invoke(DISPID member, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params,
                                    VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError)
{
    // The member list and the pointer must belong to the same interface. The dictionary has
    // members of the same names with other parameters, such as `item` by key.
    return dispatchInvoke(ObjectQueue::interfaceInfo(), static_cast<ObjectQueue*>(this), member, flags, params,
                          result, exception, argumentError);
}

HRESULT DictionaryQueueFace::add(IDispatch* object) { return queue::add(entries(), object); }
HRESULT DictionaryQueueFace::item(std::int32_t index, IDispatch** object) { return queue::item(entries(), index, object); }
HRESULT DictionaryQueueFace::get_count(std::int32_t* count) { return queue::count(entries(), count); }
HRESULT DictionaryQueueFace::get_isEmpty(VARIANT_BOOL* empty) { return queue::isEmpty(entries(), empty); }
HRESULT DictionaryQueueFace::removeAt(std::int32_t index) { return queue::removeAt(entries(), index); }
HRESULT DictionaryQueueFace::clear() { return queue::clear(entries()); }
HRESULT DictionaryQueueFace::takeNext(IDispatch** object) { return queue::takeNext(entries(), object); }
HRESULT DictionaryQueueFace::_NewEnum(IUnknown** enumerator) { return queue::newEnum(entries(), enumerator); }

HRESULT DictionaryQueueFace::newInstance(ObjectQueue** made)
{
    if (made == nullptr) return E_POINTER;
    // What is made is a whole dictionary, of which the caller receives the queue face. The local
    // reference ends with the lambda, and the one in `*made` then keeps the dictionary alive
    // through the shared count.
    return runMember(ObjectQueueMember::newInstance, [&] {
        ObjectRef<ObjectDictionary> dictionary = createInProcess<ObjectDictionary>(CLSID_ObjectDictionary);
        *made = queryObject<ObjectQueue>(dictionary.get()).detach();
    });
}

// ---- The dictionary ----

HRESULT ObjectDictionaryClass::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    // The face has to be caught here because the class does not inherit ObjectQueue. Both
    // directions meet the same count and entries, so a client can go from dictionary to queue and
    // back.
    if (iid == IID_ObjectQueue) {
        *object = static_cast<ObjectQueue*>(&queueFace_);
        AddRef();
        return S_OK;
    }
    return DualObject<ObjectDictionaryClass, ObjectDictionary>::QueryInterface(iid, object);
}

HRESULT ObjectDictionaryClass::item(BSTR key, IDispatch** object)
{
    if (object == nullptr) return E_POINTER;
    return runMember(ObjectDictionaryMember::item, [&] {
        // A key that is present but holds Nothing gives the same null as a missing key; `exists`
        // tells the two apart.
        const std::size_t place = entries_.find(textOf(key));
        *object = place == std::string::npos ? nullptr : ObjectRef<IDispatch>::share(entries_.objectAt(place)).detach();
    });
}

HRESULT ObjectDictionaryClass::add(BSTR key, IDispatch* object)
{
    return runMember(ObjectDictionaryMember::add, [&] { entries_.put(textOf(key), object); });
}

HRESULT ObjectDictionaryClass::get_ignoreCase(VARIANT_BOOL* value)
{
    if (value == nullptr) return E_POINTER;
    return runMember(ObjectDictionaryMember::get_ignoreCase,
                     [&] { *value = entries_.ignoreCase() ? VARIANT_TRUE : VARIANT_FALSE; });
}

HRESULT ObjectDictionaryClass::put_ignoreCase(VARIANT_BOOL value)
{
    // Every value other than VARIANT_FALSE counts as true, so a caller passing 1 instead of -1
    // also turns the option on.
    return runMember(ObjectDictionaryMember::put_ignoreCase, [&] { entries_.setIgnoreCase(value != VARIANT_FALSE); });
}

HRESULT ObjectDictionaryClass::get_count(std::int32_t* count)
{
    if (count == nullptr) return E_POINTER;
    return runMember(ObjectDictionaryMember::get_count, [&] { *count = static_cast<std::int32_t>(entries_.count()); });
}

HRESULT ObjectDictionaryClass::remove(BSTR key)
{
    return runMember(ObjectDictionaryMember::remove, [&] {
        const std::size_t place = entries_.find(textOf(key));
        // The place is used at once, as any removal in between would shift it. The returned
        // reference is dropped here, after the entry is gone.
        if (place != std::string::npos) entries_.takeAt(place);
    });
}

HRESULT ObjectDictionaryClass::clear()
{
    return runMember(ObjectDictionaryMember::clear, [&] { entries_.clear(); });
}

HRESULT ObjectDictionaryClass::exists(BSTR key, VARIANT_BOOL* found)
{
    if (found == nullptr) return E_POINTER;
    return runMember(ObjectDictionaryMember::exists, [&] {
        *found = entries_.find(textOf(key)) != std::string::npos ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT ObjectDictionaryClass::newInstance(ObjectDictionary** made)
{
    if (made == nullptr) return E_POINTER;
    return runMember(ObjectDictionaryMember::newInstance,
                     [&] { *made = createInProcess<ObjectDictionary>(CLSID_ObjectDictionary).detach(); });
}

HRESULT ObjectDictionaryClass::_NewEnum(IUnknown** enumerator)
{
    if (enumerator == nullptr) return E_POINTER;
    return runMember(ObjectDictionaryMember::_NewEnum, [&] { *enumerator = entries_.enumerator(); });
}

// ---- The queue ----

HRESULT ObjectQueueClass::add(IDispatch* object) { return queue::add(entries_, object); }
// Entries of a plain queue have keys too: the running numbers from `append`. As nothing else adds
// to a queue, each key is new and `put` always lands at the end, which keeps the order of arrival.
HRESULT ObjectQueueClass::item(std::int32_t index, IDispatch** object) { return queue::item(entries_, index, object); }
HRESULT ObjectQueueClass::get_count(std::int32_t* count) { return queue::count(entries_, count); }
HRESULT ObjectQueueClass::get_isEmpty(VARIANT_BOOL* empty) { return queue::isEmpty(entries_, empty); }
HRESULT ObjectQueueClass::removeAt(std::int32_t index) { return queue::removeAt(entries_, index); }
HRESULT ObjectQueueClass::clear() { return queue::clear(entries_); }
HRESULT ObjectQueueClass::takeNext(IDispatch** object) { return queue::takeNext(entries_, object); }
HRESULT ObjectQueueClass::_NewEnum(IUnknown** enumerator) { return queue::newEnum(entries_, enumerator); }

HRESULT ObjectQueueClass::newInstance(ObjectQueue** made)
{
    if (made == nullptr) return E_POINTER;
    return runMember(ObjectQueueMember::newInstance,
                     [&] { *made = createInProcess<ObjectQueue>(CLSID_ObjectQueue).detach(); });
}

ObjectRef<ObjectDictionary> newObjectDictionary() { return createInProcess<ObjectDictionary>(CLSID_ObjectDictionary); }

ObjectRef<ObjectQueue> newObjectQueue() { return createInProcess<ObjectQueue>(CLSID_ObjectQueue); }

}  // namespace qyx::bizlayer
