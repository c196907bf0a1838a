// The object dictionary and the object queue, early-bound and late-bound.
#include <gtest/gtest.h>

#include "bizlayer/object_dictionary.h"
#include "layer_support.h"

namespace {

using namespace qyx::test;

// The objects an enumerator yields, in order.
std::vector<IDispatch*> enumerated(IUnknown* enumeratorObject)
{
    std::vector<IDispatch*> objects;
    auto enumerator = queryObject<IEnumVARIANT>(enumeratorObject);
    // An object without this interface gives an empty list, which then fails the comparison with
    // the expected objects instead of crashing.
    if (!enumerator) return objects;
    VariantValue value;
    ULONG fetched = 0;
    // One element is fetched at a time. The loop ends when Next no longer returns S_OK, which is
    // how a COM enumerator reports that fewer elements were left than asked for.
    while (enumerator->Next(1, value.out(), &fetched) == S_OK && fetched == 1) {
        EXPECT_EQ(value.type(), VT_DISPATCH);
        // The pointer is kept without a reference of its own and serves only for comparison, so
        // the caller must keep the objects alive.
        objects.push_back(value.get().pdispVal);
    }
    return objects;
}

// Works for the dictionary and the queue alike, since both offer _NewEnum.
template <class I>
std::vector<IDispatch*> enumeratedOf(I& container)
{
    ObjectRef<IUnknown> enumerator;
    EXPECT_EQ(container._NewEnum(enumerator.out()), S_OK);
    return enumerated(enumerator.get());
}

// Three application objects to store.
struct Objects {
    ObjectRef<TestTarget> a = newTestTarget(), b = newTestTarget(), c = newTestTarget();
    // The tests compare addresses, so an object must always be converted to IDispatch along the
    // same path.
    IDispatch* of(const ObjectRef<TestTarget>& t) const { return static_cast<IDispatch*>(t.get()); }
};

TEST(ObjectDictionary, KeepsItsOrderReplacesInPlaceAndAnswersNothingForAMissingKey)
{
    Objects o;
    auto dictionary = newObjectDictionary();
    // Has to come before the first add, because the comparison is fixed once there are entries.
    ASSERT_EQ(dictionary->put_ignoreCase(VARIANT_TRUE), S_OK);
    Bstr first("First"), second("second"), third("THIRD"), firstOtherCase("FIRST"), missing("none");
    ASSERT_EQ(dictionary->add(first, o.of(o.a)), S_OK);
    ASSERT_EQ(dictionary->add(second, o.of(o.b)), S_OK);
    ASSERT_EQ(dictionary->add(third, o.of(o.c)), S_OK);
    // A second add under a key: one entry, the new object in the old place.
    ASSERT_EQ(dictionary->add(firstOtherCase, o.of(o.c)), S_OK);
    std::int32_t count = 0;
    ASSERT_EQ(dictionary->get_count(&count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(enumeratedOf(*dictionary), (std::vector<IDispatch*>{o.of(o.c), o.of(o.b), o.of(o.c)}));

    ObjectRef<IDispatch> found;
    ASSERT_EQ(dictionary->item(first, found.out()), S_OK);
    EXPECT_EQ(found.get(), o.of(o.c));
    // A missing key is no error. The variable still held c from the call before, so null shows
    // that the result is overwritten.
    ASSERT_EQ(dictionary->item(missing, found.out()), S_OK);
    EXPECT_EQ(found.get(), nullptr);
    VARIANT_BOOL exists = VARIANT_FALSE;
    ASSERT_EQ(dictionary->exists(Bstr("third"), &exists), S_OK);
    EXPECT_EQ(exists, VARIANT_TRUE);
    ASSERT_EQ(dictionary->exists(missing, &exists), S_OK);
    EXPECT_EQ(exists, VARIANT_FALSE);

    // Removing a missing key does nothing; a present one goes.
    EXPECT_EQ(dictionary->remove(missing), S_OK);
    // The key was added as "second". Removing the middle entry leaves the other two in their
    // order.
    EXPECT_EQ(dictionary->remove(Bstr("Second")), S_OK);
    EXPECT_EQ(enumeratedOf(*dictionary), (std::vector<IDispatch*>{o.of(o.c), o.of(o.c)}));
    EXPECT_EQ(dictionary->clear(), S_OK);
    ASSERT_EQ(dictionary->get_count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST(ObjectDictionary, WithoutTheOptionKeysCompareExactly)
{
    Objects o;
    auto dictionary = newObjectDictionary();
    VARIANT_BOOL option = VARIANT_TRUE;
    ASSERT_EQ(dictionary->get_ignoreCase(&option), S_OK);
    EXPECT_EQ(option, VARIANT_FALSE);
    ASSERT_EQ(dictionary->add(Bstr("Key"), o.of(o.a)), S_OK);
    // Keys differing only in case are two entries here, where the test above would have replaced
    // the first.
    ASSERT_EQ(dictionary->add(Bstr("KEY"), o.of(o.b)), S_OK);
    std::int32_t count = 0;
    ASSERT_EQ(dictionary->get_count(&count), S_OK);
    EXPECT_EQ(count, 2);
    // With entries under it, the comparison cannot change any more.
    EXPECT_EQ(errorNumberOf(dictionary->put_ignoreCase(VARIANT_TRUE)), errInvalidCall);
}

TEST(ObjectDictionary, NewInstancesAreEmptyAndOfTheSameKind)
{
    Objects o;
    auto dictionary = newObjectDictionary();
    ASSERT_EQ(dictionary->put_ignoreCase(VARIANT_TRUE), S_OK);
    ASSERT_EQ(dictionary->add(Bstr("a"), o.of(o.a)), S_OK);
    ObjectRef<ObjectDictionary> made;
    ASSERT_EQ(dictionary->newInstance(made.out()), S_OK);
    ASSERT_TRUE(made);
    EXPECT_NE(made.get(), dictionary.get());
    // Starts at -1 so that a 0 can only come from the call.
    std::int32_t count = -1;
    ASSERT_EQ(made->get_count(&count), S_OK);
    EXPECT_EQ(count, 0);
    // Asks for the implementing class and not just the interface, which shows that the new
    // instance is of the same kind. The answer carries a reference that has to be released.
    ObjectDictionaryClass* ownDictionary = ownObject<ObjectDictionaryClass>(made.get());
    EXPECT_NE(ownDictionary, nullptr);
    if (ownDictionary != nullptr) ownDictionary->Release();

    auto queue = newObjectQueue();
    ASSERT_EQ(queue->add(o.of(o.a)), S_OK);
    ObjectRef<ObjectQueue> another;
    ASSERT_EQ(queue->newInstance(another.out()), S_OK);
    ASSERT_TRUE(another);
    ASSERT_EQ(another->get_count(&count), S_OK);
    EXPECT_EQ(count, 0);
    ObjectQueueClass* own = ownObject<ObjectQueueClass>(another.get());
    EXPECT_NE(own, nullptr);
    if (own != nullptr) own->Release();
}

TEST(ObjectQueue, HandsOutArrivalOrderAndWorksByPosition)
{
    Objects o;
    auto queue = newObjectQueue();
    VARIANT_BOOL empty = VARIANT_FALSE;
    ASSERT_EQ(queue->get_isEmpty(&empty), S_OK);
    EXPECT_EQ(empty, VARIANT_TRUE);
    // The object a is added twice and keeps both places, as the queue does not look for
    // duplicates.
    for (IDispatch* object : {o.of(o.a), o.of(o.b), o.of(o.c), o.of(o.a)}) ASSERT_EQ(queue->add(object), S_OK);
    EXPECT_EQ(enumeratedOf(*queue), (std::vector<IDispatch*>{o.of(o.a), o.of(o.b), o.of(o.c), o.of(o.a)}));
    ObjectRef<IDispatch> object;
    ASSERT_EQ(queue->item(1, object.out()), S_OK);
    EXPECT_EQ(object.get(), o.of(o.b));
    // Positions start at 0, so with four entries 3 is the last valid one and 4 is already outside.
    // A negative position gives the same error.
    EXPECT_EQ(errorNumberOf(queue->item(4, object.out())), errSubscript);
    EXPECT_EQ(errorNumberOf(queue->removeAt(-1)), errSubscript);

    // Removing position 0 turns a, b, c, a into b, c, a. The two calls that follow take b and c,
    // and one entry is left.
    ASSERT_EQ(queue->removeAt(0), S_OK);
    ASSERT_EQ(queue->takeNext(object.out()), S_OK);
    EXPECT_EQ(object.get(), o.of(o.b));
    ASSERT_EQ(queue->takeNext(object.out()), S_OK);
    EXPECT_EQ(object.get(), o.of(o.c));
    std::int32_t count = 0;
    ASSERT_EQ(queue->get_count(&count), S_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(queue->clear(), S_OK);
    // Taking from an empty queue succeeds and yields null, so a caller can loop until null without
    // asking isEmpty first.
    ASSERT_EQ(queue->takeNext(object.out()), S_OK);
    EXPECT_EQ(object.get(), nullptr);

    // The same late-bound by name, in any case.
    VariantValue added = VariantValue::object(o.of(o.c));
    ASSERT_EQ(lateBound(queue.get(), "ADD", DISPATCH_METHOD, {added.get()}), S_OK);
    VariantValue answer;
    ASSERT_EQ(lateBound(queue.get(), "isempty", DISPATCH_PROPERTYGET, {}, answer.out()), S_OK);
    EXPECT_FALSE(booleanOf(answer.get()));
    ASSERT_EQ(lateBound(queue.get(), "Item", DISPATCH_METHOD, {VariantValue::number(0).get()}, answer.out()), S_OK);
    EXPECT_EQ(answer.get().pdispVal, o.of(o.c));
    // The queue holds one entry, so position 1 is outside, and the late-bound call reports the
    // same error number as the early-bound one.
    EXPECT_EQ(errorNumberOf(lateBound(queue.get(), "item", DISPATCH_METHOD, {VariantValue::number(1).get()})),
              errSubscript);
    ASSERT_EQ(lateBound(queue.get(), "TakeNext", DISPATCH_METHOD, {}, answer.out()), S_OK);
    EXPECT_EQ(answer.get().pdispVal, o.of(o.c));
    // DISPID_NEWENUM is the fixed id by which automation clients find the enumerator for their For
    // Each loops.
    EXPECT_EQ(dispidOf(queue.get(), "_newenum"), DISPID_NEWENUM);
}

TEST(ObjectDictionary, UsedThroughTheQueueInterfaceCountsAddsClearsAndEnumerates)
{
    Objects o;
    auto dictionary = newObjectDictionary();
    ASSERT_EQ(dictionary->put_ignoreCase(VARIANT_TRUE), S_OK);
    // A key that is also the queue's first running number.
    ASSERT_EQ(dictionary->add(Bstr("0"), o.of(o.a)), S_OK);
    auto queue = queryObject<ObjectQueue>(dictionary.get());
    ASSERT_TRUE(queue);
    // Asking back and forth leads to the same pointer: both interfaces belong to one object and
    // share its entries.
    EXPECT_EQ(queryObject<ObjectDictionary>(queue.get()).get(), dictionary.get());
    ASSERT_EQ(queue->add(o.of(o.b)), S_OK);
    ASSERT_EQ(queue->add(o.of(o.c)), S_OK);
    std::int32_t count = 0;
    ASSERT_EQ(queue->get_count(&count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(enumeratedOf(*queue), (std::vector<IDispatch*>{o.of(o.a), o.of(o.b), o.of(o.c)}));
    ObjectRef<IDispatch> object;
    // The oldest entry is taken even though it was added with a key, and it is gone for the
    // dictionary too, whose count falls from 3 to 2.
    ASSERT_EQ(queue->takeNext(object.out()), S_OK);
    EXPECT_EQ(object.get(), o.of(o.a));
    ASSERT_EQ(dictionary->get_count(&count), S_OK);
    EXPECT_EQ(count, 2);

    // Late-bound through the queue's own dispatch: the queue's members.
    VariantValue added = VariantValue::object(o.of(o.a));
    // Add takes only the object here, without a key, so it is the queue's member that answers and
    // not the dictionary's. The count goes back to 3.
    EXPECT_EQ(invokeByName(queue.get(), "Add", DISPATCH_METHOD, {added.get()}), S_OK);
    VariantValue counted;
    EXPECT_EQ(invokeByName(queue.get(), "COUNT", DISPATCH_PROPERTYGET, {}, counted.out()), S_OK);
    EXPECT_EQ(longOf(counted.get()), 3);
    EXPECT_EQ(invokeByName(queue.get(), "clear", DISPATCH_METHOD, {}), S_OK);
    VARIANT_BOOL empty = VARIANT_FALSE;
    ASSERT_EQ(queue->get_isEmpty(&empty), S_OK);
    EXPECT_EQ(empty, VARIANT_TRUE);
    // Clearing through the queue has emptied the dictionary as well.
    ASSERT_EQ(dictionary->get_count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST(ObjectDictionary, AnswersTheSameLateBoundByNameInAnyCase)
{
    Objects o;
    auto dictionary = newObjectDictionary();
    VariantValue truth = VariantValue::boolean(true);
    ASSERT_EQ(invokeByName(dictionary.get(), "IgnoreCase", DISPATCH_PROPERTYPUT, {truth.get()}), S_OK);
    VariantValue object = VariantValue::object(o.of(o.b));
    // The stored key is "Order(3)", and the lookups below use other spellings. The member name
    // ignores case by itself, but the key does so only because of the option set above.
    ASSERT_EQ(invokeByName(dictionary.get(), "ADD", DISPATCH_METHOD, {textArg("Order(3)").get(), object.get()}),
              S_OK);
    VariantValue found;
    ASSERT_EQ(invokeByName(dictionary.get(), "Item", DISPATCH_METHOD, {textArg("order(3)").get()}, found.out()), S_OK);
    ASSERT_EQ(found.type(), VT_DISPATCH);
    EXPECT_EQ(found.get().pdispVal, o.of(o.b));
    ASSERT_EQ(invokeByName(dictionary.get(), "exists", DISPATCH_METHOD, {textArg("ORDER(3)").get()}, found.out()),
              S_OK);
    EXPECT_TRUE(booleanOf(found.get()));
    // Called by its id and not by name, as a For Each loop does. The result is an IUnknown, hence
    // punkVal and not pdispVal.
    ASSERT_EQ(qyx::automation::callMember(dictionary.get(), DISPID_NEWENUM, DISPATCH_METHOD, {}, found.out()), S_OK);
    EXPECT_EQ(enumerated(found.get().punkVal), (std::vector<IDispatch*>{o.of(o.b)}));
}

}  // namespace
