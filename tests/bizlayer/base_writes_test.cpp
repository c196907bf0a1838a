// Writing through a base: a new object, an attribute with or without the
// refresh of its followers, the status bits of an attribute, and the
// transaction guard with the groups it opens and closes.
#include "base_support.h"

#include "bizlayer/bm_facades.h"
#include "bizlayer/layer.h"

namespace {

using namespace qyx::test;

// The business objects here are default facades: the session asks the
// business object of a new object for its evaluated properties.
class BaseWrites : public BaseTree {
protected:
    // A facade over the class, initialised under the parent (the
    // application object by default), following the parent's reference.
    BmBaseClass& facade(const std::string& className, IDispatch* parent = nullptr,
                        const std::string& referenceName = {})
    {
        const ObjectRef<BmDefaultClass> made = BmDefaultClass::construct();
        ObjectRef<IDispatch> base;
        EXPECT_EQ(made->get_myBmBase(base.out()), S_OK);
        EXPECT_EQ(lateBound(base.get(), "myClassName", DISPATCH_PROPERTYPUT, {textArg(className).get()}), S_OK);
        IDispatch* above = parent != nullptr ? parent : static_cast<BmApp*>(app.get());
        VariantValue referenceValue = VariantValue::missing();
        if (!referenceName.empty()) {
            VariantValue parentBase;
            EXPECT_EQ(lateBound(parent, "myBmBase", DISPATCH_PROPERTYGET, {}, parentBase.out()), S_OK);
            VariantValue parentClass;
            EXPECT_EQ(lateBound(parentBase.get().pdispVal, "myClassName", DISPATCH_PROPERTYGET, {}, parentClass.out()),
                      S_OK);
            referenceValue = VariantValue::object(reference(textOf(parentClass.get()), referenceName).get());
        }
        VARIANT_BOOL done = VARIANT_FALSE;
        EXPECT_EQ(made->init(&above, referenceValue.get(), VariantValue::missing().get(), &done), S_OK);
        if (!referenceName.empty()) {
            VariantValue parentBase;
            EXPECT_EQ(lateBound(parent, "myBmBase", DISPATCH_PROPERTYGET, {}, parentBase.out()), S_OK);
            IDispatch* child = base.get();
            Bstr name(referenceName);
            EXPECT_EQ(baseOf(parentBase.get().pdispVal)->addChild(&child, name.address(), &done), S_OK);
        }
        facades_.push_back(ObjectRef<IDispatch>::share(static_cast<BmDefault*>(made.get())));
        return *baseOf(base.get());
    }
    void TearDown() override
    {
        for (const auto& f : facades_) {
            VariantValue base;
            lateBound(f.get(), "myBmBase", DISPATCH_PROPERTYGET, {}, base.out());
            breakCycles(base.get().pdispVal);
        }
        facades_.clear();
        BaseTree::TearDown();
    }
    std::vector<ObjectRef<IDispatch>> facades_;
};

ObjectRef<IDispatch> heldObject(BmBaseClass& base)
{
    ObjectRef<IDispatch> object;
    base.get_myBdDataObject(object.out());
    return object;
}

HRESULT setAttribute(BmBaseClass& base, const char* name, const VariantValue& value,
                     const VariantValue& refresh = VariantValue::missing())
{
    Bstr attribute(name);
    return base.setAttribute(attribute.address(), value.get(), refresh.get());
}

std::int32_t statusOf(BmBaseClass& base, const char* name)
{
    VariantValue word;
    EXPECT_EQ(lateBound(heldObject(base).get(), "evalProperty", DISPATCH_METHOD,
                        {textArg(name).get(), textArg("status").get(), textArg("").get()}, word.out()),
              S_OK);
    return longOf(word.get());
}

TEST_P(BaseWrites, NewObjectMakesANewObjectOfTheBasesClass)
{
    BmBaseClass& base = facade("Label");
    VARIANT_BOOL made = VARIANT_FALSE;
    ASSERT_EQ(base.newObject(VariantValue::missing().get(), &made), S_OK);
    EXPECT_TRUE(truth(made));
    const ObjectRef<IDispatch> object = heldObject(base);
    ASSERT_TRUE(object);
    VariantValue isNew;
    ASSERT_EQ(lateBound(object.get(), "isNew", DISPATCH_METHOD, {}, isNew.out()), S_OK);
    EXPECT_TRUE(booleanOf(isNew.get()));
    EXPECT_EQ(readText([&](BSTR* t) { return base.className(t); }), "Label");
    // A second new object takes the place of the first.
    ASSERT_EQ(base.newObject(VariantValue::text("Label").get(), &made), S_OK);
    EXPECT_NE(heldObject(base).get(), object.get());
}

TEST_P(BaseWrites, SetAttributeRefreshesTheFollowersUnlessToldNotToAndOnlyWhenTheValueChanged)
{
    BmBaseClass& base = facade("Folder");
    BmBaseClass& label = facade("Label", facades_.back().get(), "label");
    VARIANT_BOOL made = VARIANT_FALSE;
    ASSERT_EQ(base.newObject(VariantValue::missing().get(), &made), S_OK);
    ASSERT_EQ(setAttribute(base, "labelno", VariantValue::number(1)), S_OK);
    VARIANT_BOOL has = VARIANT_FALSE;
    ASSERT_EQ(label.hasCurrentObject(&has), S_OK);
    ASSERT_TRUE(truth(has));

    // No refresh: the follower keeps the label of the old value.
    ASSERT_EQ(setAttribute(base, "labelno", VariantValue::null(), VariantValue::boolean(false)), S_OK);
    EXPECT_TRUE(heldObject(label));
    ASSERT_EQ(setAttribute(base, "labelno", VariantValue::number(1), VariantValue::boolean(false)), S_OK);
    // A missing refresh refreshes: Null leaves the follower without data.
    ASSERT_EQ(setAttribute(base, "labelno", VariantValue::null()), S_OK);
    EXPECT_FALSE(heldObject(label));

    // The same value again changes nothing, so nothing is refreshed.
    ASSERT_EQ(setAttribute(base, "labelno", VariantValue::number(2), VariantValue::boolean(false)), S_OK);
    ASSERT_EQ(setAttribute(base, "labelno", VariantValue::number(2)), S_OK);
    EXPECT_FALSE(heldObject(label));
}

TEST_P(BaseWrites, StatusBitsAreAddedAndTakenAwayAndTheCallerGetsTheWord)
{
    BmBaseClass& base = facade("Label");
    Bstr name("text");
    std::int32_t bits = 0x100;
    EXPECT_EQ(numberOf(base.addAttributeStatus(name.address(), &bits)), 11004);
    VARIANT_BOOL made = VARIANT_FALSE;
    ASSERT_EQ(base.newObject(VariantValue::missing().get(), &made), S_OK);
    const std::int32_t plain = statusOf(base, "text");
    ASSERT_EQ(base.addAttributeStatus(name.address(), &bits), S_OK);
    EXPECT_EQ(bits, plain | 0x100);
    EXPECT_EQ(statusOf(base, "text"), plain | 0x100);
    bits = 0x100;
    ASSERT_EQ(base.addAttributeStatus(name.address(), &bits), S_OK);
    EXPECT_EQ(bits, plain | 0x100);
    bits = 0x100;
    ASSERT_EQ(base.subAttributeStatus(name.address(), &bits), S_OK);
    EXPECT_EQ(bits, plain & ~0x100);
    EXPECT_EQ(statusOf(base, "text"), plain & ~0x100);
    // A name the class does not have has no status word.
    Bstr unknown("nosuch");
    bits = 0x100;
    EXPECT_EQ(numberOf(base.addAttributeStatus(unknown.address(), &bits)), 10039);

    // Valid and enabled go through their own members; nothing else left.
    bits = 0x30000;
    const HRESULT both = base.addAttributeStatus(name.address(), &bits);
    VariantValue probe;
    ASSERT_EQ(base.enable(textArg("text").get()), S_OK);
    ASSERT_EQ(base.setValid(name.address()), S_OK);
    EXPECT_EQ(both, S_OK);
    EXPECT_EQ(bits, 0);
}

TEST_P(BaseWrites, AnUnchangedValueStillClearsTheErrorBit)
{
    BmBaseClass& base = facade("Label");
    std::int32_t errors = 0;
    ASSERT_EQ(base.get_errorCount(&errors), S_OK);
    VARIANT_BOOL made = VARIANT_FALSE;
    ASSERT_EQ(base.newObject(VariantValue::missing().get(), &made), S_OK);
    ASSERT_EQ(setAttribute(base, "text", textArg("red")), S_OK);
    Bstr name("text");
    std::int32_t bits = 0x100000;
    ASSERT_EQ(base.addAttributeStatus(name.address(), &bits), S_OK);
    ASSERT_EQ(setAttribute(base, "text", textArg("red")), S_OK);
    EXPECT_EQ(statusOf(base, "text") & 0x100000, 0);
}

TEST_P(BaseWrites, AGroupPinsItsMasterUntilItClosesAndTheImplicitGroupThenKeepsIt)
{
    LayerState& state = layerState();
    BmBaseClass& a = facade("Label");
    BmBaseClass& b = facade("Label");
    VARIANT_BOOL made = VARIANT_FALSE;
    ASSERT_EQ(b.newObject(VariantValue::missing().get(), &made), S_OK);

    // Outside every transaction a group opens without an active master,
    // and closing it opens nothing: there is no active master.
    ObjectRef<IDispatch> token;
    ASSERT_EQ(a.startTransactionGroup(token.out()), S_OK);
    ASSERT_TRUE(token);
    EXPECT_EQ(state.groupState, 1);
    VariantValue id;
    ASSERT_EQ(lateBound(token.get(), "Id", DISPATCH_METHOD, {}, id.out()), S_OK);
    EXPECT_EQ(textOf(id.get()), "BmMaster");
    const auto stackBefore = stackedNumbers();
    IDispatch* held = token.detach();
    ASSERT_EQ(a.stopTransactionGroup(&held), S_OK);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(state.groupState, 0);
    EXPECT_FALSE(state.theTransactionGroup);
    EXPECT_EQ(stackedNumbers(), stackBefore);

    // Each base its own master: a group on the first pins it.
    ASSERT_EQ(a.putref_myMasterId(a.self()), S_OK);
    ASSERT_EQ(b.putref_myMasterId(b.self()), S_OK);
    state.masterSessionCounter = 2147483647;
    ASSERT_EQ(a.startTransactionGroup(token.out()), S_OK);
    EXPECT_EQ(state.groupState, 2);
    EXPECT_EQ(state.theActiveMaster.get(), a.self());
    EXPECT_EQ(state.masterSessionCounter, 10);
    VariantValue bwMaster;
    ASSERT_EQ(sessionCall("getBwMaster", {}, bwMaster.out()), S_OK);
    std::int32_t number = 0;
    ASSERT_EQ(a.get_myObjectNr(&number), S_OK);
    EXPECT_EQ(longOf(bwMaster.get()), number);
    EXPECT_EQ(numberOf(setAttribute(b, "text", textArg("x"))), 11003);
    const std::vector<std::int32_t> numbers = stackedNumbers();
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), 11003);

    // Its release closes it; with fewer than two open transactions the
    // layer opens its own group again on the active master.
    token.reset();
    EXPECT_EQ(state.groupState, 2);
    ASSERT_TRUE(state.theTransactionGroup);
    EXPECT_EQ(state.theActiveMaster.get(), a.self());
    EXPECT_EQ(numberOf(setAttribute(b, "text", textArg("x"))), 11003);
    // A group asked for now is the layer's; stopping it closes nothing.
    ASSERT_EQ(b.startTransactionGroup(token.out()), S_OK);
    EXPECT_EQ(token.get(), state.theTransactionGroup.get());
    token.reset();
    EXPECT_EQ(state.groupState, 2);
    EXPECT_TRUE(state.theTransactionGroup);

    state.theActiveMaster.reset();
    state.theTransactionGroup.reset();
}

INSTANTIATE_TEST_SUITE_P(Databases, BaseWrites, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
