/*
 * Walks business data in two ways: BmIterator steps through the data objects of one base's
 * container, and BmTreeIterator steps through the hierarchy of bases in preorder, forward or
 * backward. init sets what is walked, and the move members then choose the current object. Their
 * work runs through iteratorMember, which turns exceptions into a filed error and, for a failed
 * move, clears the position. In the tree walk the current base, the stack of places among siblings
 * and the depth must change together.
 */
#include "bizlayer/bm_iterator.h"

#include "automation/error_info.h"
#include "automation/fault_guard.h"
#include "bizlayer/application.h"
#include "bizlayer/bm_base.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/idle.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

namespace {

// The error path of an iterator, which has no business object: the trace
// line ended by the base's traceText, addError with no object, and the
// number to raise.
HRESULT iteratorFailed(const GUID& interfaceId, const char* traceName, std::int32_t number,
                       const std::string& description, const std::string& suffix) noexcept
{
    std::int32_t raised = number;
    try {
        if (layerState().globalHaveToTrace)
            layerTrace(1, 32, std::string(traceName) + ": Error " + std::to_string(number) + suffix);
        if (ApplicationServices* app = layerState().theBmApp) {
            try {
                raised = app->fileError(number, nullptr);
            } catch (const RuntimeError& e) {
                raised = e.number();
            }
        }
        // The description belongs to the first number only. If 91 is filed and comes back as 91,
        // its own description is used; if 13 comes back, the standard text for 13 is used.
        const std::string text = raised == number && !description.empty() ? description : standardErrorText(raised);
        setErrorRecord({interfaceId, {}, text, {}, 0});
    } catch (...) {
    }
    return hresultOfError(raised);
}

// Runs a member's body and reduces an exception to a number for iteratorFailed. suffix, which ends
// the trace line, and reset, which clears state, run only on failure.
template <class Body, class Suffix, class Reset>
HRESULT iteratorMember(const GUID& interfaceId, const char* traceName, Body&& body, Suffix&& suffix,
                       Reset&& reset) noexcept
{
    qyx::automation::FaultGuard guard;
    std::int32_t number = 0;
    std::string description;
    try {
        body();
        return S_OK;
    } catch (const RuntimeError& e) {
        number = e.number();
        description = e.description();
    } catch (const FiledError& e) {
        number = e.number;
    } catch (const std::bad_alloc&) {
        number = errOutOfMemory;
    } catch (...) {
        number = E_UNEXPECTED;
    }
    std::string text;
    try {
        // The suffix comes before the reset, because the tree walk's reset drops the base from
        // which the suffix is read.
        text = suffix();
        reset();
    } catch (...) {
    }
    return iteratorFailed(interfaceId, traceName, number, description, text);
}

// The base behind a business object or a base: the object itself for a
// base, else its myBmBase (late-bound); Nothing stays Nothing.
ObjectRef<IDispatch> baseBehind(IDispatch* object)
{
    if (object == nullptr || isBmBase(object)) return ObjectRef<IDispatch>::share(object);
    return objectOf(propertyOf(object, "myBmBase").get());
}

std::string suffixOf(IDispatch* base)
{
    const ObjectRef<BmBaseClass> own = ObjectRef<BmBaseClass>::adopt(ownObject<BmBaseClass>(base));
    return own ? own->traceSuffix() : std::string();
}

// Compares by COM identity: one object can hand out different interface pointers, but asking it
// for IUnknown gives the same pointer each time. One null never equals an object, so an unset
// treeRoot_ does not match a current base.
bool sameObject(IUnknown* a, IUnknown* b)
{
    if (a == nullptr || b == nullptr) return a == b;
    IUnknown* ia = nullptr;
    IUnknown* ib = nullptr;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib));
    const bool same = ia == ib;
    if (ia != nullptr) ia->Release();
    if (ib != nullptr) ib->Release();
    return same;
}

}  // namespace

// ---- BmIterator ----

template <class Body>
HRESULT BmIteratorClass::member(BmIteratorMember id, Body&& body) noexcept
{
    // The empty reset leaves the position alone after a failure; firstObject and nextObject pass a
    // reset of their own.
    return iteratorMember(
        IID_BmIterator, memberUse(id).traceName, body, [&] { return suffixOf(iteratedBase_.get()); }, [] {});
}

BmBaseClass& BmIteratorClass::base() const
{
    BmBaseClass* own = ownObject<BmBaseClass>(iteratedBase_.get());
    if (own == nullptr) raiseError(iteratedBase_ ? errTypeMismatch : errObjectNotSet);
    // Held by iteratedBase_ for as long as it is used here.
    own->Release();
    return *own;
}

HRESULT BmIteratorClass::get_myBdDataObject(IDispatch** value)
{
    *value = ObjectRef<IDispatch>(myBdDataObject_).detach();
    return S_OK;
}

HRESULT BmIteratorClass::put_myBdDataObject(IDispatch* value)
{
    myBdDataObject_ = ObjectRef<IDispatch>::share(value);
    return S_OK;
}

HRESULT BmIteratorClass::putref_myBdDataObject(IDispatch* value) { return put_myBdDataObject(value); }

HRESULT BmIteratorClass::init(IDispatch** aBmObject)
{
    return member(BmIteratorMember::init, [&] {
        iteratedBase_ = baseBehind(aBmObject == nullptr ? nullptr : *aBmObject);
        // One before the first index, so that nextObject straight after init asks for index 0.
        myPosition_ = -1;
    });
}

HRESULT BmIteratorClass::setAttributeNames(VARIANT attributeNames)
{
    return member(BmIteratorMember::setAttributeNames, [&] {
        ObjectRef<IDispatch> descriptor;
        check(base().getDescriptor(descriptor.out()));
        myAttributeIds_ = call(descriptor.get(), "getIdsFromNames", {CallArgument::byValue(attributeNames)});
    });
}

HRESULT BmIteratorClass::getAttributeValues(VARIANT* result)
{
    // A lazy base is answered with this Empty value and is not resolved here; step does that.
    VariantInit(result);
    return member(BmIteratorMember::getAttributeValues, [&] {
        BmBaseClass& iterated = base();
        const bool asserting = layerState().asserting;
        if (iterated.lazy()) {
            if (asserting) bmAssert(false, "BmIterator::getAttributeValues: The base is lazy" + iterated.traceSuffix());
            return;
        }
        if (asserting)
            bmAssert(static_cast<bool>(myBdDataObject_),
                     "BmIterator::getAttributeValues needs a current object" + iterated.traceSuffix());
        *result = call(myBdDataObject_.get(), "getAttributeArray", {CallArgument::byValue(myAttributeIds_.get())})
                      .release();
    });
}

// Moves to the first or next data object and answers whether there is one. The container may
// settle on another index than the one asked for: if 1 is asked and 3 written back, the next step
// asks for 4.
bool BmIteratorClass::step(bool first)
{
    BmBaseClass& iterated = base();
    if (iterated.lazy() && iterated.cardinality() != 1) {
        check(iterated.resolveReference());
        // After resolving, the walk starts over: -1 + 1 asks for index 0.
        if (!first) myPosition_ = -1;
    }
    ObjectRef<IDispatch> container;
    check(iterated.get_myBdDataContainer(container.out()));
    if (!container) return false;
    const VariantValue index = VariantValue::number(first ? 0 : myPosition_ + 1);
    // The container writes the real index into a Long by reference.
    std::int32_t real = -1;
    VARIANT realIndex;
    VariantInit(&realIndex);
    realIndex.vt = VT_BYREF | VT_I4;
    realIndex.plVal = &real;
    const VariantValue found =
        call(container.get(), "getAt", {CallArgument::byValue(index.get()), CallArgument::byValue(realIndex)});
    myPosition_ = real;
    myBdDataObject_ = objectOf(found.get());
    // At the end the position goes back too, so a nextObject after False starts again at index 0.
    if (!myBdDataObject_) myPosition_ = -1;
    return static_cast<bool>(myBdDataObject_);
}

HRESULT BmIteratorClass::firstObject(VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return iteratorMember(
        IID_BmIterator, "BmIterator::firstObject", [&] { *result = step(true) ? VARIANT_TRUE : VARIANT_FALSE; },
        [&] { return suffixOf(iteratedBase_.get()); },
        [&] {
            *result = VARIANT_FALSE;
            myPosition_ = -1;
            myBdDataObject_.reset();
        });
}

HRESULT BmIteratorClass::nextObject(VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return iteratorMember(
        IID_BmIterator, "BmIterator::nextObject", [&] { *result = step(false) ? VARIANT_TRUE : VARIANT_FALSE; },
        [&] { return suffixOf(iteratedBase_.get()); },
        [&] {
            *result = VARIANT_FALSE;
            myPosition_ = -1;
            myBdDataObject_.reset();
        });
}

// ---- BmTreeIterator ----

template <class Body>
HRESULT BmTreeIteratorClass::walk(const char* traceName, VARIANT_BOOL* result, Body&& body) noexcept
{
    *result = VARIANT_FALSE;
    return iteratorMember(
        IID_BmTreeIterator, traceName, [&] { *result = body() ? VARIANT_TRUE : VARIANT_FALSE; },
        [&] { return suffixOf(theBmBase_.get()); },
        [&] {
            *result = VARIANT_FALSE;
            // A failed move forgets depth, base and places together but keeps treeRoot_, so the
            // next call starts the same walk afresh.
            depth_ = 0;
            theBmBase_.reset();
            places_.clear();
        });
}

HRESULT BmTreeIteratorClass::get_depth(std::int16_t* value)
{
    *value = depth_;
    return S_OK;
}

HRESULT BmTreeIteratorClass::put_depth(std::int16_t value)
{
    depth_ = value;
    return S_OK;
}

HRESULT BmTreeIteratorClass::get_theBmBase(IDispatch** value)
{
    *value = ObjectRef<IDispatch>(theBmBase_).detach();
    return S_OK;
}

HRESULT BmTreeIteratorClass::put_theBmBase(IDispatch* value)
{
    theBmBase_ = ObjectRef<IDispatch>::share(value);
    // Place 0 means not known: getSibling then searches the siblings for this base.
    places_.assign(1, 0);
    return S_OK;
}

HRESULT BmTreeIteratorClass::putref_theBmBase(IDispatch* value) { return put_theBmBase(value); }

HRESULT BmTreeIteratorClass::theBmObject(IDispatch** result)
{
    *result = nullptr;
    return iteratorMember(
        IID_BmTreeIterator, nullptr,
        [&] {
            if (theBmBase_) *result = objectOf(propertyOf(theBmBase_.get(), "myBmObject").get()).detach();
        },
        [] { return std::string(); }, [] {});
}

HRESULT BmTreeIteratorClass::init(IDispatch** aBmObject)
{
    return iteratorMember(
        IID_BmTreeIterator, "BmTreeIterator::init",
        [&] {
            // The step that can fail comes first, so a failed init keeps the former root and
            // position. Without an object the walk covers the application's top-level children.
            treeRoot_ = baseBehind(aBmObject == nullptr ? nullptr : *aBmObject);
            theBmBase_.reset();
            places_.clear();
            depth_ = 0;
        },
        [&] { return suffixOf(theBmBase_.get()); }, [] {});
}

ObjectRef<Collection> BmTreeIteratorClass::childrenOf(IDispatch* base)
{
    ObjectRef<Collection> children;
    check(baseOf(base)->get_myChildren(children.out()));
    return children;
}

ObjectRef<Collection> BmTreeIteratorClass::topLevel()
{
    ObjectRef<Collection> children;
    check(bmApp().get_myChildren(children.out()));
    return children;
}

std::int32_t BmTreeIteratorClass::countOf(Collection* collection)
{
    if (collection == nullptr) return 0;
    std::int32_t count = 0;
    check(collection->get_Count(&count));
    return count;
}

// Indexes of these collections run from 1 to Count, unlike the data container's, which start at 0.
ObjectRef<IDispatch> BmTreeIteratorClass::itemOf(Collection& collection, std::int32_t index)
{
    VariantValue item;
    check(collection.Item(VariantValue::number(index).get(), item.out()));
    return objectOf(item.get());
}

// Changes the current base only; the caller must bring places_ and depth_ into line.
void BmTreeIteratorClass::moveTo(ObjectRef<IDispatch> base) { theBmBase_ = std::move(base); }

// A set root is itself the first object, at depth 1. Without one the walk begins at the
// application's first child with depth 2, as if the application were the root.
bool BmTreeIteratorClass::first()
{
    if (treeRoot_) {
        moveTo(treeRoot_);
        places_.assign(1, 0);
        depth_ = 1;
        return true;
    }
    const ObjectRef<Collection> top = topLevel();
    if (!top) return false;
    moveTo(itemOf(*top, 1));
    places_.assign(1, 1);
    depth_ = 2;
    return true;
}

// Takes the first child, else the next sibling, else that of the nearest ancestor that has one.
// With root R, children A and B, and A1 under A, the calls give R, A, A1, B and then False.
bool BmTreeIteratorClass::next()
{
    if (!theBmBase_) return first();
    const ObjectRef<Collection> children = childrenOf(theBmBase_.get());
    const bool hasChildren = countOf(children.get()) > 0;
    // A root without children is the whole tree; without this test getSibling would look for
    // siblings outside it.
    if (!hasChildren && sameObject(theBmBase_.get(), treeRoot_.get())) return false;
    if (hasChildren) {
        moveTo(itemOf(*children, 1));
        places_.push_back(1);
        ++depth_;
        return true;
    }
    return getSibling(true);
}

// Forward, this also climbs: from A1 with places 0, 1, 1 it drops the last place, finds A at place
// 1 of 2 and moves to B, leaving 0, 2. Backward it does not climb; previous does that itself.
bool BmTreeIteratorClass::getSibling(bool forward)
{
    ObjectRef<IDispatch> answer;
    const HRESULT hr = iteratorMember(
        IID_BmTreeIterator, "BmTreeIterator::getSibling",
        [&] {
            for (;;) {
                ObjectRef<IDispatch> parent;
                check(baseOf(theBmBase_.get())->get_theParent(parent.out()));
                const ObjectRef<Collection> siblings = parent ? childrenOf(parent.get()) : topLevel();
                const std::int32_t count = countOf(siblings.get());
                // A base set through put_theBmBase brings just one place, so climbing can use the
                // places up while there are still ancestors; 0 forces a search.
                if (places_.empty()) places_.push_back(0);
                std::int32_t& place = places_.back();
                // The remembered place, checked; else a search from the first.
                if (place < 1 || place > count || !sameObject(itemOf(*siblings, place).get(), theBmBase_.get())) {
                    // Stays 0 when the base is not found among its siblings; forward then climbs
                    // and backward finds nothing.
                    place = 0;
                    for (std::int32_t i = 1; i <= count && place == 0; ++i)
                        if (sameObject(itemOf(*siblings, i).get(), theBmBase_.get())) place = i;
                }
                if (forward && place >= 1 && place < count) {
                    moveTo(itemOf(*siblings, place + 1));
                    ++place;
                    answer = theBmBase_;
                    return;
                }
                if (!forward) {
                    if (place > 1) {
                        moveTo(itemOf(*siblings, place - 1));
                        --place;
                        answer = theBmBase_;
                    }
                    return;
                }
                // The parent came before its children in the walk, so it is no answer; the loop
                // goes on to look for its next sibling.
                moveTo(parent);
                places_.pop_back();
                --depth_;
                if (!parent || sameObject(parent.get(), treeRoot_.get())) return;
            }
        },
        [&] { return suffixOf(theBmBase_.get()); }, [] {});
    // The error was already handled under getSibling's name; raising it again lets walk clear the
    // position and answer the failure.
    check(hr);
    return static_cast<bool>(answer);
}

// Follows last children until a base has none, which is the last object in preorder below the
// current base. A current base must be set.
void BmTreeIteratorClass::descendToLast()
{
    for (;;) {
        const ObjectRef<Collection> children = childrenOf(theBmBase_.get());
        const std::int32_t count = countOf(children.get());
        if (count == 0) return;
        moveTo(itemOf(*children, count));
        places_.push_back(count);
        ++depth_;
    }
}

bool BmTreeIteratorClass::previous()
{
    // With nothing current, the backward walk starts at the very end: the last descendant of the
    // root or of the last top-level object.
    if (!theBmBase_) {
        if (treeRoot_) {
            moveTo(treeRoot_);
            places_.assign(1, 0);
            depth_ = 1;
        } else {
            const ObjectRef<Collection> top = topLevel();
            const std::int32_t count = countOf(top.get());
            if (!top) raiseError(errObjectNotSet);
            moveTo(itemOf(*top, count));
            places_.assign(1, count);
            depth_ = 2;
        }
        descendToLast();
        return true;
    }
    if (sameObject(theBmBase_.get(), treeRoot_.get())) {
        moveTo({});
        places_.clear();
        depth_ = 0;
        return false;
    }
    // Going back from B leads to the last descendant of its previous sibling A, which is A1; a
    // first child such as A1 is preceded by its parent A.
    if (getSibling(false)) {
        descendToLast();
        return true;
    }
    ObjectRef<IDispatch> parent;
    check(baseOf(theBmBase_.get())->get_theParent(parent.out()));
    moveTo(parent);
    if (!places_.empty()) places_.pop_back();
    --depth_;
    if (!parent) {
        // A top-level object has depth 2, so the step up left 1; with nothing current the depth is
        // 0.
        depth_ = 0;
        return false;
    }
    return true;
}

HRESULT BmTreeIteratorClass::firstObject(VARIANT_BOOL* result)
{
    return walk("BmTreeIterator::firstObject", result, [&] { return first(); });
}

HRESULT BmTreeIteratorClass::nextObject(VARIANT_BOOL* result)
{
    return walk("BmTreeIterator::nextObject", result, [&] { return next(); });
}

HRESULT BmTreeIteratorClass::previousObject(VARIANT_BOOL* result)
{
    return walk("BmTreeIterator::previousObject", result, [&] { return previous(); });
}

}  // namespace qyx::bizlayer
