/*
 * Keeps untyped pointers and 32-bit words in growable arrays, a linked list and a hash map, and
 * ends the process when a caller breaks a precondition. The array methods are thin shells over
 * free function templates that work on one storage record of data, size, capacity and growth step.
 * List and map draw their nodes from a block pool and hand them back on removal. When the last
 * node goes, both drop all their blocks at once, so a removal must read what it needs from a node
 * before freeing it. Positions are plain node addresses, checked against a mark in the node.
 */
#include "platform/collections.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace qyx::platform {

// Being noexcept and ending in abort, it unwinds nothing and runs no destructors, so a caller
// never continues past a failed check.
void collectionCheckFailed(const char* what, const char* file, int line) noexcept
{
    std::fprintf(stderr, "%s:%d: collection check failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

QYX_IMPLEMENT_RUNTIME_CLASS(RtUInt32Array, RtObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(RtPtrArray, RtObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(RtPtrList, RtObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(RtMapStringToPtr, RtObject, 0xFFFF)

// ---------------------------------------------------------------------------
// Arrays: both element kinds are trivially copyable, so one set of routines
// serves them.

namespace {

// Brings the array to newSize by one of four routes: release, first allocation, reuse of spare
// slots, or move to a larger block. Slots that become visible read as zero or null on each route.
// Example for a full array of 100 without its own step: SetSize(101) takes the step 100 / 8 = 12
// and allocates 112 slots, while SetSize(300) allocates exactly 300.
template <class E>
void arraySetSize(detail::ArrayStore<E>& a, int newSize, int growBy)
{
    QYX_COLLECTION_CHECK(newSize >= 0, "array size must not be negative");
    QYX_COLLECTION_CHECK(growBy >= -1, "growth step must be -1 (keep) or at least 0");
    // Stored before any growth, so a new step already applies to this call.
    if (growBy != -1) a.growBy = growBy;

    // Size 0 gives the storage back but keeps the growth step. Data and capacity must go to null
    // and 0 together, as arrayAssertValid demands.
    if (newSize == 0) {
        delete[] a.data;
        a.data = nullptr;
        a.size = a.capacity = 0;
    } else if (a.data == nullptr) {
        // First storage: exactly the size asked for.
        a.data = new E[static_cast<std::size_t>(newSize)]();
        a.size = a.capacity = newSize;
    } else if (newSize <= a.capacity) {
        // Slots above the size may still hold values from before a shrink, so they are cleared
        // before they come into view again. Shrinking itself leaves both values and capacity
        // alone.
        if (newSize > a.size) {
            std::fill(a.data + a.size, a.data + newSize, E{});
        }
        a.size = newSize;
    } else {
        // The step is derived from the size but added to the capacity. The sum is taken in 64 bits
        // and cut to INT_MAX, so it cannot overflow an int.
        const int step = a.growBy != 0 ? a.growBy : defaultGrowBy(a.size);
        const long long wanted = static_cast<long long>(a.capacity) + step;
        const int newCapacity =
            static_cast<int>(std::min<long long>(std::max<long long>(newSize, wanted), INT_MAX));
        // The new block is allocated before the old one is touched: if new throws, elements, size
        // and capacity stay as they were. The trailing () zeroes the slots that the copy does not
        // reach.
        E* fresh = new E[static_cast<std::size_t>(newCapacity)]();
        std::copy(a.data, a.data + a.size, fresh);
        delete[] a.data;
        a.data = fresh;
        a.size = newSize;
        a.capacity = newCapacity;
    }
}

// Shrinks the storage to the size by copying into an exact block. An array emptied by
// arrayRemoveAt still has capacity; here it ends with null data and capacity 0.
template <class E>
void arrayFreeExtra(detail::ArrayStore<E>& a)
{
    if (a.size == a.capacity) return;
    E* fresh = a.size > 0 ? new E[static_cast<std::size_t>(a.size)] : nullptr;
    std::copy(a.data, a.data + a.size, fresh);
    delete[] a.data;
    a.data = fresh;
    a.capacity = a.size;
}

template <class E>
void checkIndex(const detail::ArrayStore<E>& a, int index)
{
    QYX_COLLECTION_CHECK(index >= 0 && index < a.size, "array index out of range");
}

// Writes at index, growing the array when index lies at or past the end. With size 3 and index 6
// the size becomes 7 and slots 3 to 5 are zero. INT_MAX is refused as an index because index + 1
// would overflow.
template <class E>
void arraySetAtGrow(detail::ArrayStore<E>& a, int index, E value)
{
    QYX_COLLECTION_CHECK(index >= 0 && index < INT_MAX, "array index out of range");
    if (index >= a.size) arraySetSize(a, index + 1, -1);
    a.data[index] = value;
}

// Opens a gap of count slots and fills it with value, which is passed by copy and so survives a
// reallocation. With size 5, index 2 and count 3, the size becomes 8, old slots 2 to 4 move to 5
// to 7, and slots 2 to 4 get the value. An index past the end leaves zeroed slots before the new
// ones.
template <class E>
void arrayInsertAt(detail::ArrayStore<E>& a, int index, E value, int count)
{
    QYX_COLLECTION_CHECK(index >= 0, "array index out of range");
    QYX_COLLECTION_CHECK(count >= 0, "insert count must not be negative");
    if (count == 0) return;
    // The new size will be max(index, size) + count; subtracting from INT_MAX tests this without
    // forming a sum that could overflow.
    QYX_COLLECTION_CHECK(count <= INT_MAX - std::max(index, a.size), "array size overflow");
    if (index >= a.size) {
        arraySetSize(a, index + count, -1);
    } else {
        // arraySetSize changes a.size, and the number of elements to move depends on the size
        // before it.
        const int oldSize = a.size;
        arraySetSize(a, oldSize + count, -1);
        // Source and target overlap when fewer slots are inserted than are moved, hence memmove
        // and not memcpy.
        std::memmove(a.data + index + count, a.data + index,
                     static_cast<std::size_t>(oldSize - index) * sizeof(E));
    }
    std::fill(a.data + index, a.data + index + count, value);
}

template <class E>
void arrayInsertArrayAt(detail::ArrayStore<E>& a, int startIndex, const detail::ArrayStore<E>& other)
{
    QYX_COLLECTION_CHECK(startIndex >= 0, "array index out of range");
    // An empty source changes nothing, even when startIndex lies past the end. It also guarantees
    // that items[0] exists below.
    if (other.size == 0) return;
    // Copy first: the other array may be this one.
    const std::vector<E> items(other.data, other.data + other.size);
    // items[0] is only a filler to open the gap; the copy that follows overwrites each of those
    // slots.
    arrayInsertAt(a, startIndex, items[0], static_cast<int>(items.size()));
    std::copy(items.begin(), items.end(), a.data + startIndex);
}

// Closes the gap by moving the tail down. Capacity and storage stay, even when the size reaches 0,
// unlike a resize to 0. A count of 0 is allowed, also with index equal to the size.
template <class E>
void arrayRemoveAt(detail::ArrayStore<E>& a, int index, int count)
{
    QYX_COLLECTION_CHECK(index >= 0 && count >= 0 &&
                             static_cast<long long>(index) + count <= a.size,
                         "array range out of range");
    const int moved = a.size - (index + count);
    if (moved > 0) {
        std::memmove(a.data + index, a.data + index + count,
                     static_cast<std::size_t>(moved) * sizeof(E));
    }
    a.size -= count;
}

template <class E>
void arrayAssertValid(const detail::ArrayStore<E>& a)
{
    QYX_COLLECTION_CHECK(a.size >= 0 && a.size <= a.capacity, "array size outside its storage");
    QYX_COLLECTION_CHECK((a.data == nullptr) == (a.capacity == 0), "array storage and capacity disagree");
    QYX_COLLECTION_CHECK(a.growBy >= 0, "negative growth step");
}

}  // namespace

template <class E, class Self>
RtArray<E, Self>::~RtArray()
{
    delete[] a_.data;
}
template <class E, class Self>
void RtArray<E, Self>::SetSize(int newSize, int growBy)
{
    arraySetSize(a_, newSize, growBy);
}
template <class E, class Self>
void RtArray<E, Self>::FreeExtra()
{
    arrayFreeExtra(a_);
}
template <class E, class Self>
E RtArray<E, Self>::GetAt(int index) const
{
    checkIndex(a_, index);
    return a_.data[index];
}
template <class E, class Self>
void RtArray<E, Self>::SetAt(int index, Element value)
{
    checkIndex(a_, index);
    a_.data[index] = value;
}
// The reference points into the storage, so it is dead after any call that reallocates or releases
// it, such as a growing Add or FreeExtra.
template <class E, class Self>
E& RtArray<E, Self>::ElementAt(int index)
{
    checkIndex(a_, index);
    return a_.data[index];
}
template <class E, class Self>
void RtArray<E, Self>::SetAtGrow(int index, Element value)
{
    arraySetAtGrow(a_, index, value);
}
template <class E, class Self>
int RtArray<E, Self>::Add(Element value)
{
    const int index = a_.size;
    arraySetAtGrow(a_, index, value);
    return index;
}
template <class E, class Self>
void RtArray<E, Self>::InsertAt(int index, Element value, int count)
{
    arrayInsertAt(a_, index, value, count);
}
template <class E, class Self>
void RtArray<E, Self>::InsertAt(int startIndex, const Self* other)
{
    QYX_COLLECTION_CHECK(other != nullptr, "null array to insert");
    arrayInsertArrayAt(a_, startIndex, static_cast<const RtArray*>(other)->a_);
}
template <class E, class Self>
void RtArray<E, Self>::RemoveAt(int index, int count)
{
    arrayRemoveAt(a_, index, count);
}
template <class E, class Self>
void RtArray<E, Self>::AssertValid() const
{
    arrayAssertValid(a_);
}
template <class E, class Self>
void RtArray<E, Self>::Dump(std::ostream& out) const
{
    RtObject::Dump(out);
    out << " with " << a_.size << " elements";
}

// The member templates are defined in this source file, so each array kind must be instantiated
// here to link. A further element type must be trivially copyable, since the routines move
// elements with memmove.
template class RtArray<std::uint32_t, RtUInt32Array>;
template class RtArray<void*, RtPtrArray>;

// ---------------------------------------------------------------------------
// Pointer list

RtPtrList::RtPtrList(int blockSize) : pool_(blockSize) {}
RtPtrList::~RtPtrList() { RemoveAll(); }

// Turns a position back into its node. The position must come from this list, and must not be used
// once the list has been emptied, because the in-use mark is read from the node's own memory and
// the blocks are gone by then.
RtPtrList::Node* RtPtrList::nodeAt(POSITION position) const
{
    QYX_COLLECTION_CHECK(position != nullptr && position != beforeStartPosition(), "invalid list position");
    Node* node = reinterpret_cast<Node*>(position);
    QYX_COLLECTION_CHECK(node->inUse, "list position of a removed element");
    return node;
}

// Sets only the new node's own links; the caller must still join the neighbours, head_ and tail_
// to it. The node is taken first, so a failed allocation leaves list and count unchanged.
RtPtrList::Node* RtPtrList::newNode(Node* prev, Node* next, void* element)
{
    Node* node = pool_.take();
    node->prev = prev;
    node->next = next;
    node->data = element;
    node->inUse = true;
    ++count_;
    return node;
}

// The node must already be unlinked, with head_ and tail_ updated. After the call the caller must
// not touch it: its next link now serves the free list, or its block has been freed.
void RtPtrList::freeNode(Node* node) noexcept
{
    node->prev = nullptr;
    node->data = nullptr;
    node->inUse = false;
    pool_.give(node);
    // The last element gone: give the blocks back as well.
    if (--count_ == 0) RemoveAll();
}

void* RtPtrList::GetHead() const
{
    QYX_COLLECTION_CHECK(head_ != nullptr, "head of an empty list");
    return head_->data;
}

void* RtPtrList::GetTail() const
{
    QYX_COLLECTION_CHECK(tail_ != nullptr, "tail of an empty list");
    return tail_->data;
}

void* RtPtrList::RemoveHead()
{
    QYX_COLLECTION_CHECK(head_ != nullptr, "remove from an empty list");
    Node* node = head_;
    // Read now, because freeNode may release the block that holds the node.
    void* element = node->data;
    head_ = node->next;
    if (head_ != nullptr) {
        head_->prev = nullptr;
    } else {
        tail_ = nullptr;
    }
    freeNode(node);
    return element;
}

void* RtPtrList::RemoveTail()
{
    QYX_COLLECTION_CHECK(tail_ != nullptr, "remove from an empty list");
    Node* node = tail_;
    void* element = node->data;
    tail_ = node->prev;
    if (tail_ != nullptr) {
        tail_->next = nullptr;
    } else {
        head_ = nullptr;
    }
    freeNode(node);
    return element;
}

POSITION RtPtrList::AddHead(void* element)
{
    Node* node = newNode(nullptr, head_, element);
    if (head_ != nullptr) {
        head_->prev = node;
    } else {
        tail_ = node;
    }
    head_ = node;
    return reinterpret_cast<POSITION>(node);
}

POSITION RtPtrList::AddTail(void* element)
{
    Node* node = newNode(tail_, nullptr, element);
    if (tail_ != nullptr) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    return reinterpret_cast<POSITION>(node);
}

// Frees the nodes by dropping the blocks that takeBlocks returns; what the elements point to is
// not deleted. The list can be filled again, starting with a block of the first size.
void RtPtrList::RemoveAll()
{
    head_ = tail_ = nullptr;
    count_ = 0;
    pool_.takeBlocks();
}

POSITION RtPtrList::GetHeadPosition() const noexcept { return reinterpret_cast<POSITION>(head_); }
POSITION RtPtrList::GetTailPosition() const noexcept { return reinterpret_cast<POSITION>(tail_); }

// The position moves on before the element is returned, so a loop may remove the node just visited
// if it kept the old position. A null position ends the process, so the loop must test for null
// first.
void* RtPtrList::GetNext(POSITION& position) const
{
    Node* node = nodeAt(position);
    position = reinterpret_cast<POSITION>(node->next);
    return node->data;
}

void* RtPtrList::GetPrev(POSITION& position) const
{
    Node* node = nodeAt(position);
    position = reinterpret_cast<POSITION>(node->prev);
    return node->data;
}

void* RtPtrList::GetAt(POSITION position) const { return nodeAt(position)->data; }
void RtPtrList::SetAt(POSITION position, void* element) { nodeAt(position)->data = element; }

// The head has no previous node and the tail no next one, so at either end head_ or tail_ moves
// instead of a neighbour's link. For a single element both become null.
void RtPtrList::RemoveAt(POSITION position)
{
    Node* node = nodeAt(position);
    if (node == head_) {
        head_ = node->next;
    } else {
        node->prev->next = node->next;
    }
    if (node == tail_) {
        tail_ = node->prev;
    } else {
        node->next->prev = node->prev;
    }
    freeNode(node);
}

// A null position means the front of the list here, and the back in InsertAfter. The new node
// copies old->prev before that link is redirected to it.
POSITION RtPtrList::InsertBefore(POSITION position, void* element)
{
    if (position == nullptr) return AddHead(element);
    Node* old = nodeAt(position);
    Node* node = newNode(old->prev, old, element);
    if (old->prev != nullptr) {
        old->prev->next = node;
    } else {
        head_ = node;
    }
    old->prev = node;
    return reinterpret_cast<POSITION>(node);
}

POSITION RtPtrList::InsertAfter(POSITION position, void* element)
{
    if (position == nullptr) return AddTail(element);
    Node* old = nodeAt(position);
    Node* node = newNode(old, old->next, element);
    if (old->next != nullptr) {
        old->next->prev = node;
    } else {
        tail_ = node;
    }
    old->next = node;
    return reinterpret_cast<POSITION>(node);
}

// Compares pointer values, not what they point to. To visit duplicates, pass each result as the
// next startAfter and stop at null, since null would start again from the head.
POSITION RtPtrList::Find(void* element, POSITION startAfter) const
{
    Node* node = startAfter == nullptr ? head_ : nodeAt(startAfter)->next;
    for (; node != nullptr; node = node->next) {
        if (node->data == element) return reinterpret_cast<POSITION>(node);
    }
    return nullptr;
}

POSITION RtPtrList::FindIndex(int index) const noexcept
{
    if (index < 0 || index >= count_) return nullptr;
    Node* node = head_;
    while (index-- > 0) node = node->next;
    return reinterpret_cast<POSITION>(node);
}

// Walks forward while checking each back link, so both directions are proved by one pass. An empty
// list passes with a null tail and count 0.
void RtPtrList::AssertValid() const
{
    int n = 0;
    const Node* prev = nullptr;
    for (const Node* node = head_; node != nullptr; node = node->next) {
        QYX_COLLECTION_CHECK(node->inUse && node->prev == prev, "list links broken");
        prev = node;
        ++n;
    }
    QYX_COLLECTION_CHECK(prev == tail_ && n == count_, "list count or tail wrong");
}

void RtPtrList::Dump(std::ostream& out) const
{
    RtObject::Dump(out);
    out << " with " << count_ << " elements";
}

// ---------------------------------------------------------------------------
// Text-to-pointer map

RtMapStringToPtr::RtMapStringToPtr(int blockSize) : pool_(blockSize) {}
RtMapStringToPtr::~RtMapStringToPtr() { RemoveAll(); }

// For "ab" the hash is 97 * 33 + 98 = 3299, which lands in bucket 3299 % 17 = 1. The cast through
// signed char gives bytes above 127 the same hash whether plain char is signed or not. An empty
// key hashes to 0.
std::uint32_t RtMapStringToPtr::HashKey(std::string_view key) noexcept
{
    std::uint32_t hash = 0;
    for (char c : key) {
        hash = hash * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    }
    return hash;
}

// Entries keep the bucket number computed from the old size, hence the demand for an empty map.
// Without allocNow the table is created by the first insertion. The size is set last, so a failed
// allocation leaves a null table with its old size.
void RtMapStringToPtr::InitHashTable(std::uint32_t hashSize, bool allocNow)
{
    QYX_COLLECTION_CHECK(count_ == 0, "hash table set up on a map that holds entries");
    QYX_COLLECTION_CHECK(hashSize > 0, "hash table size must be positive");
    table_.reset();
    if (allocNow) table_ = std::make_unique<Assoc*[]>(hashSize);
    tableSize_ = hashSize;
}

// Sets bucket even when there is no table or no match, because operator[] uses it to place the new
// entry.
RtMapStringToPtr::Assoc* RtMapStringToPtr::find(std::string_view key, std::uint32_t& bucket) const noexcept
{
    bucket = HashKey(key) % tableSize_;
    if (!table_) return nullptr;
    for (Assoc* assoc = table_[bucket]; assoc != nullptr; assoc = assoc->next) {
        if (assoc->key == key) return assoc;
    }
    return nullptr;
}

// On a miss value is left untouched. A key stored with a null pointer still returns true, so test
// the result and not the value.
bool RtMapStringToPtr::Lookup(std::string_view key, void*& value) const
{
    std::uint32_t bucket = 0;
    const Assoc* assoc = find(key, bucket);
    if (assoc == nullptr) return false;
    value = assoc->value;
    return true;
}

// Finds or creates the entry. The number of buckets does not grow with the entries, and entries do
// not move, so the returned reference holds until the entry is removed.
void*& RtMapStringToPtr::operator[](std::string_view key)
{
    std::uint32_t bucket = 0;
    Assoc* assoc = find(key, bucket);
    if (assoc != nullptr) return assoc->value;
    if (!table_) table_ = std::make_unique<Assoc*[]>(tableSize_);
    assoc = pool_.take();
    // Copying the key may throw. The entry is not yet linked or counted, so returning it to the
    // pool leaves the map's contents as they were.
    try {
        assoc->key.assign(key);
    } catch (...) {
        pool_.give(assoc);
        throw;
    }
    assoc->bucket = bucket;
    assoc->value = nullptr;
    assoc->inUse = true;
    assoc->next = table_[bucket];
    table_[bucket] = assoc;
    ++count_;
    return assoc->value;
}

// The entry must already be out of its chain. Swapping with an empty string releases the key's
// memory, which clearing would keep while the entry waits on the free list. Removing the last
// entry frees the table too.
void RtMapStringToPtr::freeAssoc(Assoc* assoc) noexcept
{
    std::string().swap(assoc->key);
    assoc->value = nullptr;
    assoc->inUse = false;
    pool_.give(assoc);
    // The last entry gone: give the table and the blocks back as well.
    if (--count_ == 0) RemoveAll();
}

bool RtMapStringToPtr::RemoveKey(std::string_view key)
{
    if (!table_) return false;
    // link addresses the pointer that leads to the current entry, either the bucket slot or the
    // previous entry's next, so first and later entries are unlinked alike.
    Assoc** link = &table_[HashKey(key) % tableSize_];
    for (Assoc* assoc = *link; assoc != nullptr; assoc = assoc->next) {
        if (assoc->key == key) {
            *link = assoc->next;
            freeAssoc(assoc);
            return true;
        }
        link = &assoc->next;
    }
    return false;
}

// Drops the entries together with their keys, but not what the values point to. The bucket count
// is kept for the next insertion.
void RtMapStringToPtr::RemoveAll() noexcept
{
    table_.reset();
    count_ = 0;
    pool_.takeBlocks();
}

POSITION RtMapStringToPtr::GetStartPosition() const noexcept
{
    return count_ == 0 ? nullptr : beforeStartPosition();
}

// Delivers the entry the position stands for and moves the position to the following one, or to
// null at the end. With entries in buckets 1 and 5 of 17, the first call finds bucket 1 and moves
// to the entry in 5; the second scans 6 to 16, finds nothing and sets null. The entry just
// delivered may be removed before the next call, but not the one the position now names.
void RtMapStringToPtr::GetNextAssoc(POSITION& position, std::string& key, void*& value) const
{
    QYX_COLLECTION_CHECK(position != nullptr, "map iteration past its end");
    const Assoc* assoc = nullptr;
    if (position == beforeStartPosition()) {
        for (std::uint32_t b = 0; table_ && b < tableSize_ && assoc == nullptr; ++b) assoc = table_[b];
        QYX_COLLECTION_CHECK(assoc != nullptr, "map iteration of an empty map");
    } else {
        assoc = reinterpret_cast<const Assoc*>(position);
        QYX_COLLECTION_CHECK(assoc->inUse, "map position of a removed entry");
    }
    const Assoc* next = assoc->next;
    // The scan runs only when the chain has ended, and starts after the entry's stored bucket,
    // which saves hashing the key again.
    for (std::uint32_t b = assoc->bucket + 1; next == nullptr && b < tableSize_; ++b) next = table_[b];
    position = reinterpret_cast<POSITION>(const_cast<Assoc*>(next));
    key = assoc->key;
    value = assoc->value;
}

// Recomputes each key's bucket and compares it with both the stored number and the chain it hangs
// in, since lookup relies on the hash and iteration on the stored number.
void RtMapStringToPtr::AssertValid() const
{
    QYX_COLLECTION_CHECK(tableSize_ > 0 && count_ >= 0, "map sizes wrong");
    int n = 0;
    for (std::uint32_t b = 0; table_ && b < tableSize_; ++b) {
        for (const Assoc* assoc = table_[b]; assoc != nullptr; assoc = assoc->next) {
            QYX_COLLECTION_CHECK(assoc->inUse && assoc->bucket == b &&
                                     HashKey(assoc->key) % tableSize_ == b,
                                 "map entry in the wrong bucket");
            ++n;
        }
    }
    QYX_COLLECTION_CHECK(n == count_, "map count wrong");
}

void RtMapStringToPtr::Dump(std::ostream& out) const
{
    RtObject::Dump(out);
    out << " with " << count_ << " elements";
}

}  // namespace qyx::platform
