// The object dictionary and the object queue the layer keeps its registries
// and queues in. Both keep their objects in the order they were added and
// enumerate them in that order.
//
// ObjectDictionary: objects under text keys; with its option ignoreCase
// (which the layer sets on every dictionary it makes) keys compare without
// regard to case, else exactly. `add` under a key already present puts the
// new object in the old one's place; `item` of a missing key is Nothing and
// `remove` of one does nothing. A dictionary also answers the ObjectQueue
// interface, through which `add` appends under a running number that no
// entry uses yet and `item`, `removeAt`, `takeNext` and `isEmpty` work by
// position.
//
// ObjectQueue: objects in order of arrival, by 0-based position; `item` and
// `removeAt` outside 0..count-1 raise 9, `takeNext` of an empty queue gives
// Nothing.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

// The entries of a dictionary or queue: a key (empty in a queue) and a held
// object (or Nothing) each.
class ObjectEntries {
public:
    ObjectEntries() = default;
    ObjectEntries(const ObjectEntries&) = delete;
    ObjectEntries& operator=(const ObjectEntries&) = delete;
    ~ObjectEntries() { clear(); }

    bool ignoreCase() const noexcept { return ignoreCase_; }
    // Changing the comparison of a dictionary that holds entries could make
    // two keys one: refused with 5 then.
    void setIgnoreCase(bool ignore);

    std::size_t count() const noexcept { return entries_.size(); }
    // The place of the key, or npos.
    std::size_t find(std::string_view key) const noexcept;
    IDispatch* objectAt(std::size_t place) const noexcept { return entries_[place].object.get(); }
    // The place of a 0-based index; 9 outside the entries.
    std::size_t placeOfIndex(std::int32_t index) const;

    // Under the key: in the place of an entry of the same key, else at the end.
    void put(std::string_view key, IDispatch* object);
    // At the end, under the next running number no entry uses.
    void append(IDispatch* object);
    // The object taken out of its place (the caller holds its reference).
    ObjectRef<IDispatch> takeAt(std::size_t place);
    void clear();
    // An enumerator over the objects as they are now.
    IUnknown* enumerator() const;

private:
    struct Entry {
        std::string key;
        ObjectRef<IDispatch> object;
        // Rises with every entry made, so the entries stay sorted by it.
        std::uint64_t serial;
    };
    // The key as the index compares it.
    std::string indexKey(std::string_view key) const;

    std::vector<Entry> entries_;
    // The serial of each entry by its index key: a key is found without a
    // walk over the entries.
    std::unordered_map<std::string, std::uint64_t> index_;
    std::uint64_t nextSerial_ = 0;
    bool ignoreCase_ = false;
    std::uint64_t nextNumber_ = 0;
};

class ObjectDictionaryClass;

// The ObjectQueue interface of a dictionary: its own dispatch over the
// queue's member list; identity, reference count and every other interface
// are the dictionary's.
class DictionaryQueueFace final : public ObjectQueue {
public:
    explicit DictionaryQueueFace(ObjectDictionaryClass& dictionary) noexcept : dictionary_(dictionary) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    HRESULT GetTypeInfo(std::uint32_t index, LCID locale, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, std::uint32_t count, LCID locale, DISPID* ids) override;
    HRESULT Invoke(DISPID member, REFIID iid, LCID locale, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t* argumentError) override;

    HRESULT add(IDispatch* object) override;
    HRESULT item(std::int32_t index, IDispatch** object) override;
    HRESULT get_count(std::int32_t* count) override;
    HRESULT get_isEmpty(VARIANT_BOOL* empty) override;
    HRESULT removeAt(std::int32_t index) override;
    HRESULT clear() override;
    HRESULT takeNext(IDispatch** object) override;
    HRESULT newInstance(ObjectQueue** made) override;
    HRESULT _NewEnum(IUnknown** enumerator) override;

private:
    ObjectEntries& entries() const noexcept;

    ObjectDictionaryClass& dictionary_;
};

class ObjectDictionaryClass final : public DualObject<ObjectDictionaryClass, ObjectDictionary> {
public:
    ObjectDictionaryClass() noexcept : queueFace_(*this) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;

    HRESULT item(BSTR key, IDispatch** object) override;
    HRESULT add(BSTR key, IDispatch* object) override;
    HRESULT get_ignoreCase(VARIANT_BOOL* value) override;
    HRESULT put_ignoreCase(VARIANT_BOOL value) override;
    HRESULT get_count(std::int32_t* count) override;
    HRESULT remove(BSTR key) override;
    HRESULT clear() override;
    HRESULT exists(BSTR key, VARIANT_BOOL* found) override;
    HRESULT newInstance(ObjectDictionary** made) override;
    HRESULT _NewEnum(IUnknown** enumerator) override;

    ObjectEntries& entries() noexcept { return entries_; }

private:
    friend class DictionaryQueueFace;
    ObjectEntries entries_;
    DictionaryQueueFace queueFace_;
};

class ObjectQueueClass final : public DualObject<ObjectQueueClass, ObjectQueue> {
public:
    HRESULT add(IDispatch* object) override;
    HRESULT item(std::int32_t index, IDispatch** object) override;
    HRESULT get_count(std::int32_t* count) override;
    HRESULT get_isEmpty(VARIANT_BOOL* empty) override;
    HRESULT removeAt(std::int32_t index) override;
    HRESULT clear() override;
    HRESULT takeNext(IDispatch** object) override;
    HRESULT newInstance(ObjectQueue** made) override;
    HRESULT _NewEnum(IUnknown** enumerator) override;

private:
    ObjectEntries entries_;
};

// New, empty ones, made through their class factories by class identity.
ObjectRef<ObjectDictionary> newObjectDictionary();
ObjectRef<ObjectQueue> newObjectQueue();

}  // namespace qyx::bizlayer
