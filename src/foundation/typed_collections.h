// Typed wrappers over the class library's collections: a 32-bit word array, a
// pointer array, a pointer list and a text-to-pointer map. A wrapper adds the
// element type to the interface and forwards every operation unchanged.
// Pointer collections never delete what they point to: the holder deletes the
// pointed-to objects before it removes them or destroys the collection.
//
// Each instance is a class of its own, named NCo + collection + element type,
// with a run-time class record whose base is the wrapped collection class.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/sptr_array.h"
#include "platform/collections.h"

// A slot of a pointer collection seen with its element type: reads give the
// typed pointer, assignment stores one.
template <class T>
class NCoPtrSlot {
public:
    explicit NCoPtrSlot(void*& slot) noexcept : slot_(&slot) {}
    NCoPtrSlot(const NCoPtrSlot&) noexcept = default;

    NCoPtrSlot& operator=(T* element) noexcept
    {
        *slot_ = element;
        return *this;
    }
    // Assigns the other slot's element, like assigning two references.
    NCoPtrSlot& operator=(const NCoPtrSlot& other) noexcept
    {
        *slot_ = *other.slot_;
        return *this;
    }

    operator T*() const noexcept { return static_cast<T*>(*slot_); }
    T* get() const noexcept { return static_cast<T*>(*slot_); }
    T* operator->() const noexcept
        requires(!std::is_void_v<T>)
    {
        return static_cast<T*>(*slot_);
    }

private:
    void** slot_;
};

// Array of 32-bit values of type E.
template <class E>
class NCoUBit32Array : public qyx::platform::RtUInt32Array {
    static_assert(std::is_integral_v<E> && sizeof(E) == sizeof(std::uint32_t),
                  "the element of a 32-bit word array is a 32-bit integer");
    using Base = qyx::platform::RtUInt32Array;

public:
    E GetAt(int index) const { return static_cast<E>(Base::GetAt(index)); }
    // A signed and an unsigned 32-bit integer may name the same word.
    E& ElementAt(int index) { return *reinterpret_cast<E*>(&Base::ElementAt(index)); }
    int Add(E value) { return Base::Add(static_cast<Element>(value)); }
    void InsertAt(int index, E value, int count = 1) { Base::InsertAt(index, static_cast<Element>(value), count); }
    void InsertAt(int startIndex, const NCoUBit32Array* other) { Base::InsertAt(startIndex, other); }
};

// Array of pointers to T.
template <class T>
class NCoPtrArray : public qyx::platform::RtPtrArray {
    using Base = qyx::platform::RtPtrArray;

public:
    T* GetAt(int index) const { return static_cast<T*>(Base::GetAt(index)); }
    void SetAt(int index, T* element) { Base::SetAt(index, element); }
    NCoPtrSlot<T> ElementAt(int index) { return NCoPtrSlot<T>(Base::ElementAt(index)); }
    void SetAtGrow(int index, T* element) { Base::SetAtGrow(index, element); }
    int Add(T* element) { return Base::Add(element); }
    void InsertAt(int index, T* element, int count = 1) { Base::InsertAt(index, element, count); }
    void InsertAt(int startIndex, const NCoPtrArray* other) { Base::InsertAt(startIndex, other); }
};

// Doubly linked list of pointers to T.
template <class T>
class NCoPtrList : public qyx::platform::RtPtrList {
    using Base = qyx::platform::RtPtrList;

public:
    using POSITION = qyx::platform::POSITION;

    explicit NCoPtrList(int blockSize = 10) : Base(blockSize) {}

    T* GetHead() const { return static_cast<T*>(Base::GetHead()); }
    T* GetTail() const { return static_cast<T*>(Base::GetTail()); }
    T* RemoveHead() { return static_cast<T*>(Base::RemoveHead()); }
    T* RemoveTail() { return static_cast<T*>(Base::RemoveTail()); }
    POSITION AddHead(T* element) { return Base::AddHead(element); }
    POSITION AddTail(T* element) { return Base::AddTail(element); }
    T* GetNext(POSITION& position) const { return static_cast<T*>(Base::GetNext(position)); }
    T* GetPrev(POSITION& position) const { return static_cast<T*>(Base::GetPrev(position)); }
    T* GetAt(POSITION position) const { return static_cast<T*>(Base::GetAt(position)); }
    void SetAt(POSITION position, T* element) { Base::SetAt(position, element); }
    POSITION InsertBefore(POSITION position, T* element) { return Base::InsertBefore(position, element); }
    POSITION InsertAfter(POSITION position, T* element) { return Base::InsertAfter(position, element); }
    POSITION Find(T* element, POSITION startAfter = nullptr) const { return Base::Find(element, startAfter); }
};

// Hash map from texts to pointers to T (block size given at construction).
template <class T>
class NCoMapStringToPtr : public qyx::platform::RtMapStringToPtr {
    using Base = qyx::platform::RtMapStringToPtr;

public:
    using POSITION = qyx::platform::POSITION;

    explicit NCoMapStringToPtr(int blockSize = 10) : Base(blockSize) {}

    void SetAt(std::string_view key, T* value) { Base::SetAt(key, value); }
    NCoPtrSlot<T> operator[](std::string_view key) { return NCoPtrSlot<T>(Base::operator[](key)); }
    bool Lookup(std::string_view key, T*& value) const
    {
        void* found = nullptr;
        if (!Base::Lookup(key, found)) return false;
        value = static_cast<T*>(found);
        return true;
    }
    void GetNextAssoc(POSITION& position, std::string& key, T*& value) const
    {
        void* found = nullptr;
        Base::GetNextAssoc(position, key, found);
        value = static_cast<T*>(found);
    }
};

// Element types of the instances.
using AttrIdxType = std::int32_t;  // an attribute index; -1 when given by name
using NCoBool = std::int32_t;      // a boolean as a 32-bit word
using NCoString = std::string;     // a text

class NBaSelectRestrict;
class NBwClPoolElt;
class NBwClass;
class NBwRefAttr;
class NBwConfirm;
class NBwRef;
class NDbObjList;
class NDbSqlCommandInfo;
class NBaIosMethod;

class NCoUBit32ArrayAttrIdxType : public NCoUBit32Array<AttrIdxType> {
    QYX_DECLARE_RUNTIME_CLASS(NCoUBit32ArrayAttrIdxType)
};

class NCoUBit32ArrayNCoBool : public NCoUBit32Array<NCoBool> {
    QYX_DECLARE_RUNTIME_CLASS(NCoUBit32ArrayNCoBool)
};

class NCoPtrArrayNBaSelectRestrict : public NCoPtrArray<NBaSelectRestrict> {
    QYX_DECLARE_RUNTIME_CLASS(NCoPtrArrayNBaSelectRestrict)
};

class NCoPtrArrayNBwClPoolElt : public NCoPtrArray<NBwClPoolElt> {
    QYX_DECLARE_RUNTIME_CLASS(NCoPtrArrayNBwClPoolElt)
};

class NCoPtrArrayNBwClass : public NCoPtrArray<NBwClass> {
    QYX_DECLARE_RUNTIME_CLASS(NCoPtrArrayNBwClass)
};

class NCoPtrArrayNBwRefAttr : public NCoPtrArray<NBwRefAttr> {
    QYX_DECLARE_RUNTIME_CLASS(NCoPtrArrayNBwRefAttr)
};

class NCoPtrArrayNBwConfirm : public NCoPtrArray<NBwConfirm> {
    QYX_DECLARE_RUNTIME_CLASS(NCoPtrArrayNBwConfirm)
};

class NCoPtrArrayNBwRef : public NCoPtrArray<NBwRef> {
    QYX_DECLARE_RUNTIME_CLASS(NCoPtrArrayNBwRef)
};

class NCoPtrArrayNDbObjList : public NCoPtrArray<NDbObjList> {
    QYX_DECLARE_RUNTIME_CLASS(NCoPtrArrayNDbObjList)
};

class NCoPtrArrayNDbSqlCommandInfo : public NCoPtrArray<NDbSqlCommandInfo> {
    QYX_DECLARE_RUNTIME_CLASS(NCoPtrArrayNDbSqlCommandInfo)
};

class NCoPtrArrayvoid : public NCoPtrArray<void> {
    QYX_DECLARE_RUNTIME_CLASS(NCoPtrArrayvoid)
};

// Single command functions, and arrays of command-function pointers that end
// with a null pointer.
class NCoPtrListNBaIosMethod : public NCoPtrList<NBaIosMethod> {
    QYX_DECLARE_RUNTIME_CLASS(NCoPtrListNBaIosMethod)
public:
    using NCoPtrList<NBaIosMethod>::NCoPtrList;
};

class NCoPtrListpNBaIosMethod : public NCoPtrList<NBaIosMethod*> {
    QYX_DECLARE_RUNTIME_CLASS(NCoPtrListpNBaIosMethod)
public:
    using NCoPtrList<NBaIosMethod*>::NCoPtrList;
};

class NCoMapStringToPtrNBwAttrInfoSPtrArray : public NCoMapStringToPtr<NBwAttrInfoSPtrArray> {
    QYX_DECLARE_RUNTIME_CLASS(NCoMapStringToPtrNBwAttrInfoSPtrArray)
public:
    using NCoMapStringToPtr<NBwAttrInfoSPtrArray>::NCoMapStringToPtr;
};

class NCoMapStringToPtrNCoString : public NCoMapStringToPtr<NCoString> {
    QYX_DECLARE_RUNTIME_CLASS(NCoMapStringToPtrNCoString)
public:
    using NCoMapStringToPtr<NCoString>::NCoMapStringToPtr;
};
