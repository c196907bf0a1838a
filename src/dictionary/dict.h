// The data dictionary's element model: counted element handles (NDdDict)
// whose bodies (NDdDictI and the per-kind bodies) are made on first use,
// element references with their flag bits (NDdDictRef), the hash map that
// stores an element list (NDdDictPtrMap), the counted list (NDdElemList) and
// the iterator through which bodies keep and hand out their lists
// (NDdElemIter). Process-wide data of the one thread that uses the
// dictionary; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/sptr.h"

class NDdDict;
class NDdDictI;
class NDdDictRef;
class NDdElemIter;
class NDdElemList;

// Element kinds; 28 marks the start and the end of a walk over an
// element's child lists.
enum NDdKind : int {
    DD_KIND_BASE = 0,
    DD_KIND_ROOT = 1,
    DD_KIND_QYX = 3,
    DD_KIND_ATTR = 4,
    DD_KIND_REF = 5,
    DD_KIND_DOM = 6,
    DD_KIND_CLUSTER = 7,
    DD_KIND_PROP = 8,
    DD_KIND_CLUSTER_MEMBER = 9,
    DD_KIND_STRING = 26,
    DD_KIND_WALK = 28,
};

// Element states of a body.
enum NDdState : std::int32_t {
    DD_STATE_PLACEHOLDER = 0,  // made by a use of the name
    DD_STATE_INDEXED = 1,      // defined while the declaration mode is set
    DD_STATE_FORWARD = 2,      // forward declared
    DD_STATE_NO_BODY = 3,      // named in a SUB list; a handle without body answers it
    DD_STATE_DEFINED = 4,
};

// Process-wide mode flags of a parse; the dictionary manager sets them.
// On-demand: one element is being resolved from the open dictionary file.
// Declaration: bodies made by the parse are marked as defined in an index.
inline bool ddOnDemandMode = false;
inline bool ddDeclarationMode = false;

// The kind's name as messages show it ("QYX", "DOMAIN", ...; "UNKNOWN").
const char* ddKindName(int kind) noexcept;

// Reference slots waiting for the definition of a placeholder element; the
// slots are redirected when the placeholder turns out to stand for an
// element of an outer scope. Owned by the placeholder's body.
// A slot is held once; adding, finding and removing one take constant time,
// however many slots wait on one placeholder. Removal may change the order
// of the remaining slots.
class NDdFixupList {
public:
    // Adds the slot unless it is held already.
    void add(NDdDictRef* slot);
    // Takes the slot off the list; 1 when it was there.
    int remove(NDdDictRef* slot) noexcept;
    void clear() noexcept
    {
        slots.clear();
        places.clear();
    }
    std::size_t size() const noexcept { return slots.size(); }
    bool contains(const NDdDictRef* slot) const noexcept { return places.count(slot) != 0; }
    NDdDictRef* at(std::size_t i) const noexcept { return slots[i]; }
    auto begin() const noexcept { return slots.begin(); }
    auto end() const noexcept { return slots.end(); }

private:
    std::vector<NDdDictRef*> slots;
    // Where each slot stands in slots.
    std::unordered_map<const NDdDictRef*, std::size_t> places;
};

// Fix-up registration of a slot that stores a reference to another element:
// while the referenced element is a placeholder (state 0) the slot is kept
// on its fix-up list. Every setter that stores such a reference and the
// element-list map call these; so may the symbol table.
void registerFixupSlot(NDdDictRef* slot);
void unregisterFixupSlot(NDdDictRef* slot);

// Why a resolution on behalf of one element parsed nothing.
struct NDdResolveFailure {
    std::string reason;   // for the element's message line; may be empty
    bool lasting = true;  // false when only the moment was wrong (another parse runs)
};

// Resolution of a body-less element: the dictionary manager parses the one
// definition at the source offset, which gives the waiting handle its body.
class NDdResolveHook {
public:
    virtual ~NDdResolveHook() = default;
    virtual void resolveAt(std::int32_t offset) = 0;
    // Resolution on behalf of one element, so that the resolver can check
    // that the definition at the offset is this element's; by default the
    // offset alone. What the answer says counts only when the element is
    // still without body afterwards.
    virtual NDdResolveFailure resolveElement(NDdDict& element);
};

// The counted handle of one dictionary element.
class NDdDict : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NDdDict)
public:
    NDdDict(const NDdDict&) = delete;
    NDdDict& operator=(const NDdDict&) = delete;
    // Deletes the body; the body's references to other elements go with
    // it, but cycles between elements are broken only by releaseRefs.
    ~NDdDict() override;

    // The kind code; never resolves.
    virtual int getKind() const noexcept = 0;
    // Gives a body-less handle a new, empty body of its kind (the argument
    // is not used); a handle that has a body keeps it.
    virtual void makeBody(const std::string& unused) = 0;

    const std::string& getName() const noexcept { return name; }
    std::int32_t getOffset() const noexcept { return offset; }
    // A forward declaration with a source offset gives a declared element
    // the offset of its definition.
    void setOffset(std::int32_t value) noexcept { offset = value; }
    bool hasBody() const noexcept { return body != nullptr; }
    // The body as it is, without resolving (null for a body-less handle).
    NDdDictI* getBody() const noexcept { return body; }

    // Asks the dictionary manager for the body when there is none. When the
    // element still has no body afterwards, the accessors answer as for an
    // empty element, and the failure is appended to the dictionary messages
    // (one line per element). A failure is remembered: the element is not
    // asked for again, unless only the moment was wrong (a resolution asked
    // for during another resolution or parse).
    void resolve();

    NDdDictRef getDomain();
    void setDomain(const NDdDictRef& domain);
    std::uint16_t getFlags();
    void setFlags(std::uint16_t flags);
    // The body's state; 3 for a handle without body (never resolves).
    std::int32_t getState() const noexcept;
    // Stores the state when there is a body (never resolves).
    void setState(std::int32_t state) noexcept;

    bool hasProperty(std::string_view name);
    bool hasProperty(int propertyId);
    NDdDictRef getProperty(std::string_view name);
    NDdDictRef getProperty(int propertyId);
    std::string getPropertyValue(std::string_view name);
    std::string getPropertyValue(int propertyId);
    NDdElemIter getProperties();
    void setProperties(const NDdElemIter& properties);
    int addProperty(const NDdDictRef& property);
    void collectProperties(NDdElemIter& target);
    static std::string getPropertyName(int propertyId);
    static int getPropertyId(std::string_view name);

    NDdDictRef getOwner();
    void setOwner(const NDdDictRef& owner);
    NDdDictRef findChild(std::string_view name, int kind, int flag);
    NDdDictRef findInScopes(std::string_view name, int kind);
    int addChild(const NDdDictRef& child, int flag);
    int getChildList(int kind, NDdElemIter& list, int& nextKind);
    // Null for a body-less handle (never resolves).
    NDdFixupList* getFixupList() const noexcept;
    // Takes ownership of the list; null on a body-less handle does nothing.
    void setFixupList(NDdFixupList* list);

    // Asks the body to drop its references to other elements (no resolve).
    void releaseRefs();
    // For an element with a source offset: drops the body, so that the next
    // accessor resolves it again.
    void unload();

    static void setResolveHook(NDdResolveHook* hook) noexcept;
    static NDdResolveHook* getResolveHook() noexcept;

protected:
    NDdDict() = default;
    NDdDict(const std::string& name, std::int32_t offset) : offset(offset), name(name) {}

    // Takes ownership of a new body.
    void setNewBody(NDdDictI* newBody) noexcept { body = newBody; }
    // Resolves; the body, or the kind's empty body when there is none.
    NDdDictI* bodyForRead();
    // Resolves; the body, or null when there is none (writes are dropped).
    NDdDictI* bodyForWrite();
    // A shared empty body of the kind, only ever read.
    virtual NDdDictI& emptyBody() = 0;

private:
    friend class NDdDictI;

    NDdDictI* body = nullptr;
    std::int32_t offset = -1;
    std::string name;
    bool unresolvable = false;    // a resolution found no definition: not tried again
    bool failureReported = false;  // the message line of a failure was written
};

// A counted reference to an element handle with a 16-bit flag word.
class NDdDictRef {
public:
    static constexpr std::uint16_t definedHereBit = 0x1;  // defined at the place holding it
    static constexpr std::uint16_t hoistedBit = 0x2;      // placed in an enclosing scope

    NDdDictRef() noexcept = default;
    NDdDictRef(NDdDict* handle) noexcept : handle(handle) {}
    NDdDictRef(const NDdDictRef&) noexcept = default;
    NDdDictRef(NDdDictRef&&) noexcept = default;
    ~NDdDictRef() = default;

    NDdDictRef& operator=(const NDdDictRef& other) noexcept
    {
        assign(other);
        return *this;
    }
    NDdDictRef& operator=(NDdDictRef&& other) noexcept
    {
        if (this != &other) {
            flags = other.flags;
            handle = std::move(other.handle);
        }
        return *this;
    }
    NDdDictRef& operator=(NDdDict* raw) noexcept
    {
        handle = raw;
        flags = 0;
        return *this;
    }

    // Takes the new handle before the old one is released, and reads the
    // flags before that, so that assigning a reference that only the old
    // element keeps alive is safe.
    void assign(const NDdDictRef& other) noexcept
    {
        if (this == &other) return;
        const std::uint16_t newFlags = other.flags;
        handle = other.handle;
        flags = newFlags;
    }

    NDdDict* get() const noexcept { return handle.get(); }
    NDdDict* operator->() const noexcept { return handle.get(); }
    explicit operator bool() const noexcept { return handle.get() != nullptr; }
    bool isEmpty() const noexcept { return handle.get() == nullptr; }

    std::uint16_t getFlags() const noexcept { return flags; }
    bool isDefinedHere() const noexcept { return (flags & definedHereBit) != 0; }
    void setDefinedHere(bool on) noexcept { setBit(definedHereBit, on); }
    bool isHoisted() const noexcept { return (flags & hoistedBit) != 0; }
    void setHoisted(bool on) noexcept { setBit(hoistedBit, on); }

    // Drops the handle; the flags stay.
    void release() noexcept { handle.reset(); }

    // With a source offset: the same offset; else the same body object.
    bool isSame(const NDdDictRef& other) const noexcept;
    bool differs(const NDdDictRef& other) const noexcept { return !isSame(other); }

private:
    void setBit(std::uint16_t bit, bool on) noexcept
    {
        flags = static_cast<std::uint16_t>(on ? (flags | bit) : (flags & ~bit));
    }

    SPtr<NDdDict> handle;
    std::uint16_t flags = 0;
};

// The typed form of a reference to an element of handle class H; get() is
// null when the reference is empty or holds another kind.
template <class H>
class NDdDictRefT : public NDdDictRef {
public:
    NDdDictRefT() noexcept = default;
    NDdDictRefT(const NDdDictRef& ref) noexcept : NDdDictRef(ref) {}
    NDdDictRefT(H* handle) noexcept : NDdDictRef(handle) {}

    H* get() const noexcept
    {
        NDdDict* h = NDdDictRef::get();
        return h && h->getKind() == H::kindCode ? static_cast<H*>(h) : nullptr;
    }
    H* operator->() const noexcept { return get(); }
};

// Position in an element map: -1 before the first entry, 0 no further
// entry, otherwise the entry reached next.
using NDdPosition = std::intptr_t;

// Chained hash map from element name to reference; the key of an entry is
// the name of the handle its reference holds. Entries carry an insertion
// number (ordinal) kept dense across removals. The table starts with 31
// buckets and grows when the chains get longer than two entries on
// average, so that lookups stay short in lists of any size.
class NDdDictPtrMap : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NDdDictPtrMap)
public:
    static constexpr std::uint32_t defaultTableSize = 31;
    static constexpr std::uint32_t maxLoad = 2;

    explicit NDdDictPtrMap(std::int32_t blockSize = 10) noexcept;
    NDdDictPtrMap(const NDdDictPtrMap&) = delete;
    NDdDictPtrMap& operator=(const NDdDictPtrMap&) = delete;
    ~NDdDictPtrMap() override;

    // 1 with the entry's reference and ordinal when found, else 0.
    int lookup(std::string_view name, NDdDictRef& ref, std::int32_t& ordinal) const;
    // The stored slot of that name, or null.
    const NDdDictRef* find(std::string_view name, std::int32_t* ordinal = nullptr) const;
    // Finds or makes the entry of that name and stores the reference (an
    // empty reference is not stored: an entry needs a name). The entry's
    // slot, or null.
    const NDdDictRef* setAt(std::string_view name, const NDdDictRef& ref);
    // 1 when an entry was removed, else 0.
    int removeKey(std::string_view name);
    void removeAll();

    std::int32_t getCount() const noexcept { return count; }
    NDdPosition getStartPosition() const noexcept { return count > 0 ? -1 : 0; }
    // One step in bucket order: the entry at the position, and the position
    // of the following entry.
    void getNext(NDdPosition& position, std::string_view& name, NDdDictRef& ref, std::int32_t& ordinal) const;
    // The same step, handing out the entry's stored slot.
    const NDdDictRef* nextSlot(NDdPosition& position, std::int32_t& ordinal) const;

    // h = h * 33 + byte as a signed 8-bit value, in 32-bit arithmetic.
    static std::uint32_t hashName(std::string_view name) noexcept;

private:
    struct Entry {
        Entry* next = nullptr;
        std::uint32_t hash = 0;
        std::uint32_t bucket = 0;
        NDdDictRef value;
        std::int32_t ordinal = 0;
    };
    struct Block {
        Block* next = nullptr;
        Entry* entries = nullptr;
    };

    Entry* findEntry(std::string_view name) const noexcept;
    Entry* stepFrom(const Entry* entry) const noexcept;
    // Moves every entry into a larger bucket array.
    void grow();
    // Closes the gaps that removals left in the ordinals (done when an
    // ordinal is next asked for, so that a run of removals costs one pass).
    void renumber() const;

    Entry** buckets = nullptr;
    std::uint32_t tableSize = defaultTableSize;
    std::int32_t count = 0;
    // The ordinal of the next new entry; above count while gaps are open.
    mutable std::int32_t nextOrdinal = 0;
    mutable bool gaps = false;
    Entry* freeList = nullptr;
    Block* blocks = nullptr;
    std::int32_t blockSize;
};

// A counted element list: one map and a cache of its entries in insertion
// order, built on the first indexed access.
class NDdElemList : public NBaRefCount {
public:
    NDdElemList() noexcept : map(1) {}
    // Copies hold every entry of the other list, in its insertion order.
    NDdElemList(const NDdElemList& other);
    NDdElemList& operator=(const NDdElemList& other);
    ~NDdElemList() override = default;

    std::int32_t getCount() const noexcept { return map.getCount(); }
    NDdPosition getStartPosition() const noexcept { return map.getStartPosition(); }
    void getNext(NDdPosition& position, std::string_view& name, NDdDictRef& ref, std::int32_t& ordinal) const
    {
        map.getNext(position, name, ref, ordinal);
    }
    NDdDictRef find(std::string_view name) const;
    NDdDictRef findWithIndex(std::string_view name, std::int32_t& index) const;
    // The reference with that insertion number (empty outside 0 .. count-1).
    NDdDictRef getAt(std::int32_t index);
    // 1 when stored, 0 when the name is present and replace is 0.
    int add(std::string_view name, const NDdDictRef& ref, int replace);
    void setAt(std::string_view name, const NDdDictRef& ref);
    int remove(std::string_view name);
    void addAll(const NDdElemIter& other, int replace);
    void clear();

private:
    void dropCache() noexcept;
    void buildCache();
    void copyFrom(const NDdElemList& other);
    // Stores in the map; a new entry extends a built cache, which stays
    // valid (an entry overwritten in place keeps its slot).
    void store(std::string_view name, const NDdDictRef& ref);

    NDdDictPtrMap map;
    // Entry slots by insertion number; they read the entries' current
    // values, so a slot redirected by a fix-up is seen at once. Built on
    // the first indexed access, dropped when an entry is removed.
    std::vector<const NDdDictRef*> cache;
    bool cached = false;
};

// The value in which an element keeps one element list and hands it out.
// Copies share the list.
class NDdElemIter {
public:
    NDdElemIter() noexcept = default;

    std::int32_t getCount() const noexcept { return list ? list->getCount() : 0; }
    NDdDictRef getAt(std::int32_t index) const;
    void reset() noexcept;
    NDdDictRef next();
    NDdDictRef first();
    const NDdDictRef& getCurrent() const noexcept { return current; }
    bool hasCurrent() const noexcept { return !current.isEmpty(); }
    std::int32_t getIndex() const noexcept { return index; }
    NDdPosition getPosition() const noexcept { return position; }
    NDdDictRef find(std::string_view name) const;
    NDdDictRef findWithIndex(std::string_view name, std::int32_t& index) const;
    // getCount() + 1 references by insertion number, the last one empty.
    std::vector<NDdDictRef> toArray() const;

    // Adds under the handle's name; with replace 0 an entry of that name is
    // kept (result 0), else stored in place or appended (result 1). An
    // empty reference is refused.
    int add(const NDdDictRef& ref, int replace);
    void addAll(const NDdElemIter& other, int replace);
    void replaceCurrent(const NDdDictRef& ref);
    // Removes the entry; an iterator whose list becomes empty drops it.
    void remove(std::string_view name);
    void removeCurrent();
    void clear();

    NDdElemList* getList() const noexcept { return list.get(); }
    bool hasList() const noexcept { return static_cast<bool>(list); }

private:
    SPtr<NDdElemList> list;
    NDdPosition position = 0;
    NDdDictRef current;
    std::int32_t index = -1;
};

// The typed form of an iterator over elements of handle class H.
template <class H>
class NDdElemIterT : public NDdElemIter {
public:
    NDdElemIterT() noexcept = default;
    NDdElemIterT(const NDdElemIter& other) : NDdElemIter(other) {}

    NDdDictRefT<H> getAt(std::int32_t i) const { return NDdElemIter::getAt(i); }
    NDdDictRefT<H> next() { return NDdElemIter::next(); }
    NDdDictRefT<H> first() { return NDdElemIter::first(); }
    NDdDictRefT<H> getCurrent() const { return NDdElemIter::getCurrent(); }
    NDdDictRefT<H> find(std::string_view name) const { return NDdElemIter::find(name); }
};

// The body base of every element.
class NDdDictI : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NDdDictI)
public:
    // Depth at which a property lookup stops following the domain chain
    // (a chain that loops back on itself would never end).
    static constexpr int maxDomainDepth = 64;

    // Flags 0; state 1 in declaration mode, else 4.
    NDdDictI() noexcept;
    // Copies flags, state, domain, properties (sharing the list) and owner;
    // no fix-up list.
    NDdDictI(const NDdDictI& other);
    NDdDictI& operator=(const NDdDictI&) = delete;
    ~NDdDictI() override;

    // Child protocol. The base holds the properties (kind 8) only.
    virtual NDdDictRef findChild(std::string_view name, int kind, int flag);
    virtual int addChild(const NDdDictRef& child, int flag);
    virtual int getChildList(int kind, NDdElemIter& list, int& nextKind);
    // Drops domain and owner, clears the properties, empties the fix-up list.
    virtual void releaseRefs();
    virtual int getKind() const noexcept { return DD_KIND_BASE; }

    std::uint32_t getFlagsWord() const noexcept { return flags; }
    void setFlagsWord(std::uint32_t value) noexcept { flags = value; }
    std::int32_t getState() const noexcept { return state; }
    void setState(std::int32_t value) noexcept { state = value; }

    NDdDictRef getProperty(std::string_view name);
    NDdDictRef getProperty(int propertyId);
    bool hasProperty(std::string_view name) { return !getProperty(name).isEmpty(); }
    bool hasProperty(int propertyId) { return !getProperty(propertyId).isEmpty(); }
    std::string getPropertyValue(std::string_view name);
    std::string getPropertyValue(int propertyId);
    NDdElemIter getProperties();
    void collectProperties(NDdElemIter& target);
    int addProperty(const NDdDictRef& property);
    void setProperties(const NDdElemIter& list) { properties = list; }

    const NDdDictRef& getDomain() const noexcept { return domain; }
    void setDomain(const NDdDictRef& value) { assignSlot(domain, value); }
    const NDdDictRef& getOwner() const noexcept { return owner; }
    void setOwner(const NDdDictRef& value) noexcept { owner = value; }
    NDdDictRef findInScopes(std::string_view name, int kind);

    NDdFixupList* getFixupList() const noexcept { return fixupList.get(); }
    // Takes ownership; a previous, other list is emptied and deleted.
    void setFixupList(NDdFixupList* list) noexcept;

    static int getPropertyId(std::string_view name);
    static std::string getPropertyName(int propertyId);

protected:
    // Stores a reference to another element, keeping the slot's fix-up
    // registration right.
    static void assignSlot(NDdDictRef& slot, const NDdDictRef& value);
    // The entry of that name; with flag 0 only when it is defined here.
    static NDdDictRef findInList(const NDdElemIter& list, std::string_view name, int flag);
    // Adds without replacing, marked defined here when flag is 0.
    static int addToList(NDdElemIter& list, const NDdDictRef& ref, int flag);
    // Asks every entry defined here to release its references.
    static void releaseDefinedHere(const NDdElemIter& list);

private:
    NDdDictRef getPropertyAt(std::string_view name, int depth);
    void mergeProperty(const NDdDictRef& property, int depth);

    std::uint32_t flags = 0;
    std::int32_t state;
    NDdDictRef domain;
    NDdElemIter properties;
    NDdDictRef owner;
    std::unique_ptr<NDdFixupList> fixupList;
};

// The common part of every per-kind handle class: the three constructors,
// the kind, the body factory and typed access to the body.
template <class Derived, class Body, int Kind>
class NDdHandle : public NDdDict {
public:
    static constexpr int kindCode = Kind;

    // Empty name, offset -1, no body.
    NDdHandle() = default;
    // Parsed in full where it stands: offset -1 and a new empty body.
    explicit NDdHandle(const std::string& name) : NDdDict(name, -1) { setNewBody(new Body); }
    // Declared with a source offset: no body until it is resolved.
    NDdHandle(const std::string& name, std::int32_t offset) : NDdDict(name, offset) {}

    int getKind() const noexcept override { return Kind; }
    void makeBody(const std::string&) override
    {
        if (!hasBody()) setNewBody(new Body);
    }

    // A new handle of the kind: with an empty body for a negative offset,
    // else body-less with the offset.
    static NDdDictRefT<Derived> make(const std::string& name, std::int32_t offset)
    {
        return NDdDictRefT<Derived>(offset < 0 ? new Derived(name) : new Derived(name, offset));
    }

protected:
    Body* readBody() { return static_cast<Body*>(bodyForRead()); }
    Body* writeBody() { return static_cast<Body*>(bodyForWrite()); }
    NDdDictI& emptyBody() override
    {
        static Body empty;
        return empty;
    }
};
