// Iterators that walk business objects without moving a base's own current
// object: BmIterator walks the container of one base by index, keeping its
// own current data object; BmTreeIterator walks the tree of bases
// depth-first, forwards and backwards, over the whole tree or below a root.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

class BmBaseClass;

class BmIteratorClass final : public DualObject<BmIteratorClass, BmIterator> {
public:
    HRESULT get_myBdDataObject(IDispatch** value) override;
    HRESULT put_myBdDataObject(IDispatch* value) override;
    HRESULT putref_myBdDataObject(IDispatch* value) override;
    HRESULT init(IDispatch** aBmObject) override;
    HRESULT setAttributeNames(VARIANT attributeNames) override;
    HRESULT getAttributeValues(VARIANT* result) override;
    HRESULT firstObject(VARIANT_BOOL* result) override;
    HRESULT nextObject(VARIANT_BOOL* result) override;

private:
    template <class Body>
    HRESULT member(BmIteratorMember id, Body&& body) noexcept;
    // One step: the object at the index (a step past the last one answers
    // False and starts the walk again).
    bool step(bool first);
    BmBaseClass& base() const;

    ObjectRef<IDispatch> myBdDataObject_;
    ObjectRef<IDispatch> iteratedBase_;
    VariantValue myAttributeIds_;
    std::int32_t myPosition_ = -1;
};

class BmTreeIteratorClass final : public DualObject<BmTreeIteratorClass, BmTreeIterator> {
public:
    HRESULT get_depth(std::int16_t* value) override;
    HRESULT put_depth(std::int16_t value) override;
    HRESULT get_theBmBase(IDispatch** value) override;
    HRESULT put_theBmBase(IDispatch* value) override;
    HRESULT putref_theBmBase(IDispatch* value) override;
    HRESULT theBmObject(IDispatch** result) override;
    HRESULT init(IDispatch** aBmObject) override;
    HRESULT firstObject(VARIANT_BOOL* result) override;
    HRESULT nextObject(VARIANT_BOOL* result) override;
    HRESULT previousObject(VARIANT_BOOL* result) override;

private:
    // The trap of the walk members: a failure leaves no current base.
    template <class Body>
    HRESULT walk(const char* traceName, VARIANT_BOOL* result, Body&& body) noexcept;
    bool first();
    bool next();
    bool previous();
    bool getSibling(bool forward);
    void descendToLast();
    // The current base becomes `base`, with its 1-based place among its
    // siblings (0 unknown) on top of the path.
    void moveTo(ObjectRef<IDispatch> base);
    // The children of a base (Nothing when it has none), and the
    // top-level bases of the application.
    static ObjectRef<Collection> childrenOf(IDispatch* base);
    static ObjectRef<Collection> topLevel();
    static std::int32_t countOf(Collection* collection);
    static ObjectRef<IDispatch> itemOf(Collection& collection, std::int32_t index);

    std::int16_t depth_ = 0;
    ObjectRef<IDispatch> theBmBase_;
    ObjectRef<IDispatch> treeRoot_;
    // The place of each base of the way down to the current one among its
    // siblings, the current one's last; a place is checked before it is
    // used, so a tree changed meanwhile costs a search only.
    std::vector<std::int32_t> places_;
};

}  // namespace qyx::bizlayer
