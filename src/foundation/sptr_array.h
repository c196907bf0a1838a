// Growable arrays of counted pointers. Every non-null slot below the size
// holds one counted reference; the slots from the size to the capacity are
// null. Putting an object in raises its count; removing, overwriting or
// destroying the array releases it.
//
// SPtrArray<T> is the array of the object server; each element class has its
// own instance with a run-time class record of its own (base NBaObject), named
// after the element class (NBwAttrInfoSPtrArray, ...). Without a growth step
// it allocates exactly the slots needed. NBaRefCountSPtrArray is the class
// library's growable array over counted pointers: it grows by an eighth of its
// size (4 to 1024 slots) when no step is set, and has no record of its own.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/small_blocks.h"
#include "foundation/sptr.h"
#include "platform/collections.h"

namespace qyx::foundation::detail {

enum class SPtrArrayGrowth { exact, classLibrary };

template <class T, class Base, SPtrArrayGrowth Growth>
class SPtrArrayImpl : public Base {
public:
    using Element = SPtr<T>;

    SPtrArrayImpl() noexcept = default;
    SPtrArrayImpl(const SPtrArrayImpl&) = delete;
    SPtrArrayImpl& operator=(const SPtrArrayImpl&) = delete;
    ~SPtrArrayImpl() override { setSize(0); }

    int getSize() const noexcept { return size; }
    int getUpperBound() const noexcept { return size - 1; }
    int getCapacity() const noexcept { return capacity; }
    int getGrowBy() const noexcept { return growBy; }

    // Stores the growth step unless it is -1, then sets the size: 0 releases
    // every element and frees the storage; a smaller size releases the
    // dropped elements; a larger one adds null slots.
    void setSize(int newSize, int newGrowBy = -1)
    {
        QYX_COLLECTION_CHECK(newSize >= 0, "array size must not be negative");
        QYX_COLLECTION_CHECK(newGrowBy >= -1, "growth step must be -1 (keep) or at least 0");
        if (newGrowBy != -1) growBy = newGrowBy;

        if (newSize == 0) {
            // Detach first: a referent's destructor then sees an empty array.
            Element* old = std::exchange(elements, nullptr);
            const int oldSize = std::exchange(size, 0);
            const int oldCapacity = std::exchange(capacity, 0);
            for (int i = 0; i < oldSize; ++i) old[i].reset();
            freeStorage(old, oldCapacity);
        } else if (elements == nullptr) {
            elements = newStorage(newSize);
            size = capacity = newSize;
        } else if (newSize <= capacity) {
            // Growing: the slots past the size are null already.
            for (int i = newSize; i < size; ++i) elements[i].reset();
            size = newSize;
        } else {
            int step = growBy;
            if (Growth == SPtrArrayGrowth::classLibrary && step == 0) step = qyx::platform::defaultGrowBy(size);
            const long long wanted = static_cast<long long>(capacity) + step;
            const int newCapacity =
                static_cast<int>(std::min<long long>(std::max<long long>(newSize, wanted), INT_MAX));
            Element* fresh = newStorage(newCapacity);
            // Moving transfers the pointers without touching the counts.
            for (int i = 0; i < size; ++i) fresh[i] = std::move(elements[i]);
            freeStorage(std::exchange(elements, fresh), capacity);
            size = newSize;
            capacity = newCapacity;
        }
    }

    // Shrinks the capacity to the size.
    void freeExtra()
    {
        if (size == capacity) return;
        Element* fresh = size > 0 ? newStorage(size) : nullptr;
        for (int i = 0; i < size; ++i) fresh[i] = std::move(elements[i]);
        freeStorage(std::exchange(elements, fresh), capacity);
        capacity = size;
    }

    void removeAll() { setSize(0); }

    SPtr<T> getAt(int index) const
    {
        checkIndex(index);
        return elements[index];
    }
    // The element itself, not counted: valid while the array holds it.
    const SPtr<T>& elementAt(int index) const
    {
        checkIndex(index);
        return elements[index];
    }

    void setAt(int index, const SPtr<T>& element)
    {
        checkIndex(index);
        elements[index] = element;
    }
    // Takes over the reference of the element given.
    void setAt(int index, SPtr<T>&& element)
    {
        checkIndex(index);
        elements[index] = std::move(element);
    }

    void setAtGrow(int index, const SPtr<T>& element)
    {
        QYX_COLLECTION_CHECK(index >= 0 && index < INT_MAX, "array index out of range");
        if (index >= size) {
            SPtr<T> keep = element;  // the argument may live in a slot that moves
            setSize(index + 1, -1);
            elements[index] = std::move(keep);
        } else {
            elements[index] = element;
        }
    }

    int add(const SPtr<T>& element)
    {
        const int index = size;
        setAtGrow(index, element);
        return index;
    }

    // Inserts count counted copies of one element at the index; past the end
    // the array first grows to index + count.
    void insertAt(int index, const SPtr<T>& element, int count = 1)
    {
        QYX_COLLECTION_CHECK(index >= 0, "array index out of range");
        QYX_COLLECTION_CHECK(count >= 0, "insert count must not be negative");
        if (count == 0) return;
        QYX_COLLECTION_CHECK(count <= INT_MAX - std::max(index, size), "array size overflow");
        SPtr<T> keep = element;
        if (index >= size) {
            setSize(index + count, -1);
        } else {
            const int oldSize = size;
            setSize(oldSize + count, -1);
            std::move_backward(elements + index, elements + oldSize, elements + oldSize + count);
        }
        for (int i = index; i < index + count; ++i) elements[i] = keep;
    }

    // Inserts all elements of another array (which may be this one) at the
    // index, in their order; nothing for an empty array.
    void insertArrayAt(int index, const SPtrArrayImpl& other)
    {
        QYX_COLLECTION_CHECK(index >= 0, "array index out of range");
        if (other.size == 0) return;
        const std::vector<SPtr<T>> items(other.elements, other.elements + other.size);
        insertAt(index, items[0], static_cast<int>(items.size()));
        for (std::size_t i = 1; i < items.size(); ++i) elements[index + static_cast<int>(i)] = items[i];
    }

    // Releases count elements at the index and moves the tail down.
    void removeAt(int index, int count = 1)
    {
        QYX_COLLECTION_CHECK(index >= 0 && count >= 0 && static_cast<long long>(index) + count <= size,
                             "array range out of range");
        for (int i = index; i < index + count; ++i) elements[i].reset();
        std::move(elements + index + count, elements + size, elements + index);
        size -= count;
    }

    void AssertValid() const override
    {
        QYX_COLLECTION_CHECK(size >= 0 && size <= capacity, "array size outside its storage");
        QYX_COLLECTION_CHECK((elements == nullptr) == (capacity == 0), "array storage and capacity disagree");
        for (int i = size; i < capacity; ++i) {
            QYX_COLLECTION_CHECK(elements[i] == nullptr, "slot past the size holds a reference");
        }
    }

private:
    void checkIndex(int index) const
    {
        QYX_COLLECTION_CHECK(index >= 0 && index < size, "array index out of range");
    }

    // Null slots in a small block: the arrays of a record's values are made
    // and dropped with every row read.
    static Element* newStorage(int count)
    {
        const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Element);
        auto* storage = static_cast<Element*>(qyx::foundation::takeSmallBlock(bytes));
        std::uninitialized_value_construct_n(storage, count);
        return storage;
    }
    static void freeStorage(Element* storage, int count) noexcept
    {
        if (storage == nullptr) return;
        std::destroy_n(storage, count);
        qyx::foundation::giveSmallBlock(storage, static_cast<std::size_t>(count) * sizeof(Element));
    }

    Element* elements = nullptr;
    int size = 0;
    int capacity = 0;
    int growBy = 0;
};

}  // namespace qyx::foundation::detail

template <class T>
class SPtrArray
    : public qyx::foundation::detail::SPtrArrayImpl<T, NBaObject, qyx::foundation::detail::SPtrArrayGrowth::exact> {
    QYX_DECLARE_RUNTIME_CLASS(SPtrArray)
};

class NBaRefCountSPtrArray
    : public qyx::foundation::detail::SPtrArrayImpl<NBaRefCount, qyx::platform::RtObject,
                                                    qyx::foundation::detail::SPtrArrayGrowth::classLibrary> {};

// The named instances. Their element classes belong to later layers and need
// only be complete where the elements are touched.
class NBwAttrInfo;
class NBwRefDesc;
class NBwClassData;
class NBaProperty;
class NBwData;

using NBwAttrInfoSPtrArray = SPtrArray<NBwAttrInfo>;
using NBwRefDescSPtrArray = SPtrArray<NBwRefDesc>;
using NBwClassDataSPtrArray = SPtrArray<NBwClassData>;
using NBaPropertySPtrArray = SPtrArray<NBaProperty>;
using NBwDataSPtrArray = SPtrArray<NBwData>;

QYX_DECLARE_RUNTIME_CLASS_NAMED(NBwAttrInfoSPtrArray)
QYX_DECLARE_RUNTIME_CLASS_NAMED(NBwRefDescSPtrArray)
QYX_DECLARE_RUNTIME_CLASS_NAMED(NBwClassDataSPtrArray)
QYX_DECLARE_RUNTIME_CLASS_NAMED(NBaPropertySPtrArray)
QYX_DECLARE_RUNTIME_CLASS_NAMED(NBwDataSPtrArray)
