// The layer's Collection, early-bound and late-bound by name.
#include <gtest/gtest.h>

#include "bizlayer/collection.h"
#include "layer_support.h"

namespace {

using namespace qyx::test;

// The texts the enumerator yields, in order.
std::vector<std::string> enumerated(IUnknown* enumeratorObject)
{
    std::vector<std::string> texts;
    auto enumerator = queryObject<IEnumVARIANT>(enumeratorObject);
    // An object without IEnumVARIANT gives an empty list, so the caller's comparison with the
    // expected texts fails instead of a null pointer being used.
    if (!enumerator) return texts;
    VariantValue value;
    // One item is asked for at a time; the loop ends at the first Next that does not answer S_OK
    // with exactly one item fetched.
    ULONG fetched = 0;
    while (enumerator->Next(1, value.out(), &fetched) == S_OK && fetched == 1) texts.push_back(textOf(value.get()));
    return texts;
}

// The Collection through its early-bound interface, or late-bound by name
// in a case of its own.
class CollectionCalls {
public:
    // Every instance makes its own empty collection, so the early-bound and the late-bound run
    // share no items.
    explicit CollectionCalls(bool late) : late_(late), collection_(newCollection()) {}

    HRESULT add(const VARIANT& item, const VARIANT& key)
    {
        // Both routes take the same two arguments. An item without a key is passed with a
        // "missing" variant in the key's place, not with a shorter argument list.
        if (!late_) return collection_->Add(item, key);
        return lateBound(collection_.get(), "add", DISPATCH_METHOD, {item, key});
    }
    HRESULT remove(const VARIANT& index)
    {
        if (!late_) return collection_->Remove(index);
        // The names are spelled "add", "REMOVE" and "count" against the interface's Add, Remove
        // and Count, so the late-bound route also covers lookup without regard to case.
        return lateBound(collection_.get(), "REMOVE", DISPATCH_METHOD, {index});
    }
    std::int32_t count()
    {
        // No collection has -1 items, so a call that fails to write its answer shows up in the
        // comparison.
        std::int32_t n = -1;
        if (!late_) {
            EXPECT_EQ(collection_->get_Count(&n), S_OK);
            return n;
        }
        VariantValue result;
        EXPECT_EQ(invokeByName(collection_.get(), "count", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, result.out()),
                  S_OK);
        return longOf(result.get());
    }
    HRESULT item(const VARIANT& index, VariantValue& result)
    {
        if (!late_) return collection_->Item(index, result.out());
        // The default member, as coll(index) calls it.
        EXCEPINFO exception{};
        HRESULT hr = qyx::automation::callMember(collection_.get(), DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                                 std::vector<VARIANT>{index}, result.out(), &exception);
        // A late-bound call reports a raised error as DISP_E_EXCEPTION and puts the real code into
        // the exception record. Taking scode makes both routes comparable by error number; it has
        // to be read before the record is cleared.
        if (hr == DISP_E_EXCEPTION) hr = exception.scode;
        clearExceptionInfo(exception);
        return hr;
    }
    std::vector<std::string> items()
    {
        ObjectRef<IUnknown> enumerator;
        if (!late_) {
            EXPECT_EQ(collection_->_NewEnum(enumerator.out()), S_OK);
        } else {
            VariantValue result;
            EXPECT_EQ(qyx::automation::callMember(collection_.get(), DISPID_NEWENUM,
                                                  DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, result.out()),
                      S_OK);
            // The enumerator is used after this block, where result and the reference it holds are
            // gone, so it takes a reference of its own.
            enumerator = ObjectRef<IUnknown>::share(result.get().punkVal);
        }
        return enumerated(enumerator.get());
    }

private:
    bool late_;
    ObjectRef<Collection> collection_;
};

// The parameter is true for the late-bound run and false for the early-bound one.
class CollectionBinding : public ::testing::TestWithParam<bool> {};

TEST_P(CollectionBinding, ItemsByPositionAndByKeyWithoutRegardToCase)
{
    CollectionCalls calls(GetParam());
    const VariantValue missing = VariantValue::missing();
    EXPECT_EQ(calls.add(textArg("first").get(), textArg("Key").get()), S_OK);
    EXPECT_EQ(calls.add(textArg("second").get(), missing.get()), S_OK);
    EXPECT_EQ(calls.add(textArg("third").get(), textArg("other").get()), S_OK);
    EXPECT_EQ(calls.count(), 3);

    VariantValue item;
    EXPECT_EQ(calls.item(VariantValue::number(1).get(), item), S_OK);
    EXPECT_EQ(textOf(item.get()), "first");
    EXPECT_EQ(calls.item(textArg("KEY").get(), item), S_OK);
    EXPECT_EQ(textOf(item.get()), "first");
    EXPECT_EQ(calls.items(), (std::vector<std::string>{"first", "second", "third"}));

    struct Refused {
        VariantValue index;
        std::int32_t number;
    };
    // Positions count from 1, so with three items 0 and 4 lie just outside either end. An unknown
    // key is refused with a different number than a position out of range.
    const Refused refused[] = {
        {textArg("missing"), errInvalidCall},
        {VariantValue::number(0), errSubscript},
        {VariantValue::number(4), errSubscript},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(errorNumberOf(calls.item(r.index.get(), item)), r.number);
        EXPECT_EQ(errorNumberOf(calls.remove(r.index.get())), r.number);
    }
    // "key" collides with the stored "Key": duplicates are found without regard to case too, and
    // the refused item is not added, as the count of 3 shows.
    EXPECT_EQ(errorNumberOf(calls.add(textArg("again").get(), textArg("key").get())), errDuplicateKey);
    EXPECT_EQ(calls.count(), 3);

    // By key, then by position: the rest closes up.
    EXPECT_EQ(calls.remove(textArg("KEY").get()), S_OK);
    EXPECT_EQ(calls.items(), (std::vector<std::string>{"second", "third"}));
    // With "first" gone, "third" has moved from position 3 to 2, so removing 2 leaves "second".
    EXPECT_EQ(calls.remove(VariantValue::number(2).get()), S_OK);
    EXPECT_EQ(calls.items(), (std::vector<std::string>{"second"}));
    // A removed key is free again.
    EXPECT_EQ(calls.add(textArg("back").get(), textArg("key").get()), S_OK);
    EXPECT_EQ(calls.item(textArg("Key").get(), item), S_OK);
    EXPECT_EQ(textOf(item.get()), "back");
}

INSTANTIATE_TEST_SUITE_P(EarlyAndLate, CollectionBinding, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LateBound" : "EarlyBound"; });

TEST(Collection, ItemIsTheDefaultMemberAndHoldsObjects)
{
    auto collection = newCollection();
    // CollectionCalls::item calls by DISPID_VALUE without looking up a name, which reaches Item
    // just because "item" has that id.
    EXPECT_EQ(dispidOf(collection.get(), "item"), DISPID_VALUE);
    auto target = newTestTarget();
    VariantValue object = VariantValue::object(target.get());
    ASSERT_EQ(collection->Add(object.get(), VariantValue::missing().get()), S_OK);
    VariantValue item;
    ASSERT_EQ(collection->Item(VariantValue::number(1).get(), item.out()), S_OK);
    ASSERT_EQ(item.type(), VT_DISPATCH);
    // The pointers are compared, not the contents: the collection hands back the very object it
    // was given.
    EXPECT_EQ(item.get().pdispVal, static_cast<IDispatch*>(target.get()));
}

}  // namespace
