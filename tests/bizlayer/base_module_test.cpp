// The business-object base of libbizlayer.so, made by the module's own
// application object and called late-bound by name and early-bound.
#include "base_support.h"

#include "support/programs.h"

namespace {

using namespace qyx::test;

// Puts a second application object, made by the library, beside the one of the parent fixture and
// gives it the same session. Data stored through the parent's helpers can therefore be attached to
// the library's bases.
class ModuleBase : public BaseTree {
protected:
    void SetUp() override
    {
        BaseTree::SetUp();
        // A skip or a fatal failure in the parent's SetUp ends that function but not this one.
        // Without this check the code below would go on with a session that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        // Registration has to come first: the class is created by its name further down, and the
        // name is found through what the registration program has written.
        ASSERT_EQ(runProgram({QYX_QYXREG, QYX_BIZLAYER_LIBRARY}), 0);
        ObjectRef<IDispatch> server;
        ASSERT_EQ(CoCreateInstance("bizlayer.BmAppServer", nullptr, IID_IDispatch, server.outVoid()), S_OK);
        VariantValue made;
        ASSERT_EQ(lateBound(server.get(), "getBmApp", DISPATCH_METHOD, {}, made.out()), S_OK);
        moduleApp = objectOf(made.get());
        ASSERT_EQ(lateBound(moduleApp.get(), "theBdSession", DISPATCH_PROPERTYPUTREF,
                            {VariantValue::object(session.get()).get()}),
                  S_OK);
    }
    void TearDown() override
    {
        // The order runs from the inside out: the base lets go of its business object, then the
        // base goes, then the session is taken from the application object, and the parent ends
        // last because the session is its own. The checks for null cover a SetUp or test that
        // stopped early.
        if (moduleBase) lateBound(moduleBase.get(), "myBmObject", DISPATCH_PROPERTYPUTREF, {VariantValue::object(nullptr).get()});
        moduleBase.reset();
        if (moduleApp) lateBound(moduleApp.get(), "theBdSession", DISPATCH_PROPERTYPUTREF, {VariantValue::object(nullptr).get()});
        moduleApp.reset();
        BaseTree::TearDown();
    }

    // Both call kinds are allowed, so one helper serves properties and functions without
    // arguments. A failure is recorded with the member's name and the test goes on with an empty
    // value.
    VariantValue get(IDispatch* object, const char* name)
    {
        VariantValue value;
        EXPECT_EQ(lateBound(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, value.out()), S_OK) << name;
        return value;
    }

    ObjectRef<IDispatch> moduleApp;
    ObjectRef<IDispatch> moduleBase;
};

TEST_P(ModuleBase, TheModulesBaseAnswersLateBoundAndEarlyBound)
{
    EXPECT_EQ(textOf(get(moduleApp.get(), "objectId").get()), "theBmApp");
    // Reading the count uses up a number, so the base made next gets the one after it. If 4 is
    // read here, the base is number 5 and its id becomes "Folder(5)".
    const std::int32_t counted = longOf(get(moduleApp.get(), "ObjectCount").get());
    moduleBase = objectOf(get(moduleApp.get(), "newBmBase").get());
    ASSERT_TRUE(moduleBase);
    EXPECT_EQ(longOf(get(moduleBase.get(), "myObjectNr").get()), counted + 1);

    const auto object = ObjectRef<TestBusiness>::adopt(new TestBusiness(moduleBase.get(), "Folder"));
    // Object variables passed by reference.
    IDispatch* self = static_cast<ITestBusiness*>(object.get());
    IDispatch* parent = moduleApp.get();
    VARIANT selfRef{};
    // The early-bound init takes addresses of object variables. Late-bound, that is expressed by a
    // variant that points to the variable, which must stay alive until the call is over.
    selfRef.vt = VT_BYREF | VT_DISPATCH;
    selfRef.ppdispVal = &self;
    VARIANT parentRef{};
    parentRef.vt = VT_BYREF | VT_DISPATCH;
    parentRef.ppdispVal = &parent;
    VariantValue initialised;
    ASSERT_EQ(lateBound(moduleBase.get(), "init", DISPATCH_METHOD, {selfRef, parentRef, VariantValue::missing().get()},
                        initialised.out()),
              S_OK);
    EXPECT_TRUE(booleanOf(initialised.get()));
    const std::string id = "Folder(" + std::to_string(counted + 1) + ")";
    EXPECT_EQ(textOf(get(moduleBase.get(), "objectId").get()), id);
    EXPECT_EQ(textOf(get(moduleBase.get(), "Id").get()), id + " -");
    EXPECT_EQ(longOf(get(moduleBase.get(), "getmode").get()), emptyMode);
    EXPECT_FALSE(booleanOf(get(moduleBase.get(), "inTransaction").get()));
    // Only a master confirms: a base outside a transaction answers False.
    VariantValue confirmedLate = VariantValue::boolean(true);
    EXPECT_EQ(lateBound(moduleBase.get(), "confirm", DISPATCH_METHOD, {}, confirmedLate.out()), S_OK);
    EXPECT_FALSE(booleanOf(confirmedLate.get()));

    // Early-bound through the module's interface.
    const ObjectRef<BmBase> early = queryObject<BmBase>(moduleBase.get());
    ASSERT_TRUE(early);
    ASSERT_EQ(early->put_transactionBehavior(1), S_OK);
    std::int32_t behaviour = 0;
    ASSERT_EQ(early->get_transactionBehavior(&behaviour), S_OK);
    EXPECT_EQ(behaviour, 1);
    // attachDataObject takes the address of the pointer, so the reference is moved out of its
    // holder into a plain variable and given back by hand after the call.
    IDispatch* found = stored("Folder", "folderno", 1).detach();
    VARIANT_BOOL updateParent = VARIANT_FALSE;
    ASSERT_EQ(early->attachDataObject(&found, &updateParent), S_OK);
    found->Release();
    std::int32_t mode = 0;
    ASSERT_EQ(early->getmode(&mode), S_OK);
    EXPECT_EQ(mode, normalMode);
    VARIANT_BOOL confirmed = VARIANT_TRUE;
    // An attached object alone does not change the answer: confirm still succeeds with False, as
    // it did late-bound on the empty base.
    EXPECT_EQ(early->confirm(&confirmed), S_OK);
    EXPECT_FALSE(truth(confirmed));
    Bstr title("title");
    VariantValue value;
    ASSERT_EQ(early->getAttribute(title.address(), value.out()), S_OK);
    EXPECT_EQ(textOf(value.get()), "first");
}

INSTANTIATE_TEST_SUITE_P(Databases, ModuleBase, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
