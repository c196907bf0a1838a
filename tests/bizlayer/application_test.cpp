// The application object and its start classes: one object per process
// from BmAppServer, a new one (after the "Two BmApps" assertion) from
// BmStartApplication, its state right after construction, early-bound in
// the static library and late-bound in libbizlayer.so made by ProgID.
#include <gtest/gtest.h>

#include "application_support.h"
#include "automation/safearray.h"
#include "bizlayer/collection.h"
#include "support/programs.h"

namespace {

using namespace qyx::test;

// COM promises a stable pointer per object for IUnknown alone; two other interface pointers to one
// object may differ. Both sides are therefore asked for IUnknown before comparing. Neither
// argument may be null.
bool sameObject(IUnknown* a, IUnknown* b)
{
    ObjectRef<IUnknown> ia;
    ObjectRef<IUnknown> ib;
    a->QueryInterface(IID_IUnknown, ia.outVoid());
    b->QueryInterface(IID_IUnknown, ib.outVoid());
    return ia.get() == ib.get();
}

// Follows one layer through both start classes: repeated calls to the server yield the same
// pointer without a message box, then the start class makes a second object with exactly one box.
// Afterwards the server hands out the newer object, so the replacement is visible to later
// callers.
TEST(StartClasses, BmAppServerGivesTheOneObjectAndBmStartApplicationANewOneAfterTheAssertion)
{
    FreshLayer layer;
    ScriptedBoxes boxes;
    BmAppServerClass server;
    // The extra reference is not released in the test, so paired AddRef and Release calls made
    // during getBmApp cannot bring this stack object's count to zero.
    server.AddRef();
    ObjectRef<BmApp> first;
    ObjectRef<BmApp> second;
    ASSERT_EQ(server.getBmApp(first.out()), S_OK);
    ASSERT_EQ(server.getBmApp(second.out()), S_OK);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(boxes.texts().empty());

    // With asserting off the assertion shows all the same.
    layerState().asserting = false;
    BmStartApplicationClass start;
    start.AddRef();
    ObjectRef<BmApp> fresh;
    ASSERT_EQ(start.getBmApp(fresh.out()), S_OK);
    // The first reference is still held here, so the new object cannot reuse its address and the
    // pointer comparison is meaningful.
    EXPECT_NE(fresh.get(), first.get());
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Assertion failed: Two BmApps"});
    ObjectRef<BmApp> again;
    ASSERT_EQ(server.getBmApp(again.out()), S_OK);
    EXPECT_EQ(again.get(), fresh.get());
}

// The state right after construction, read through a binding.
void expectConstructed(IDispatch* app)
{
    // A failed ASSERT leaves only this helper, not the test that called it; the caller carries on
    // with its next statement. The same variant receives each answer in turn.
    VariantValue value;
    ASSERT_EQ(lateBound(app, "qyxTrace", DISPATCH_PROPERTYGET, {}, value.out()), S_OK);
    EXPECT_EQ(value.get().boolVal, VARIANT_TRUE);
    ASSERT_EQ(lateBound(app, "haveToTrace", DISPATCH_PROPERTYGET, {}, value.out()), S_OK);
    EXPECT_EQ(value.get().boolVal, VARIANT_TRUE);
    ASSERT_EQ(lateBound(app, "lazy", DISPATCH_PROPERTYGET, {}, value.out()), S_OK);
    EXPECT_EQ(value.get().boolVal, VARIANT_TRUE);
    ASSERT_EQ(lateBound(app, "qyxTraceType", DISPATCH_PROPERTYGET, {}, value.out()), S_OK);
    ASSERT_EQ(value.type(), VT_ARRAY | VT_VARIANT);
    std::int32_t upper = 0;
    SafeArrayGetUBound(value.get().parray, 1, &upper);
    // An upper bound of 15 means 16 elements when counting from 0, and element 0 is the one read
    // below. Its value -1 is a 16-bit short with all bits set.
    EXPECT_EQ(upper, 15);
    VariantValue mask;
    const std::int32_t zero = 0;
    ASSERT_EQ(SafeArrayGetElement(value.get().parray, &zero, mask.out()), S_OK);
    EXPECT_EQ(shortOf(mask.get()), -1);
    for (const char* member : {"version", "Id", "myClassName"}) {
        ASSERT_EQ(lateBound(app, member, DISPATCH_METHOD, {}, value.out()), S_OK) << member;
    }
    ASSERT_EQ(lateBound(app, "version", DISPATCH_METHOD, {}, value.out()), S_OK);
    EXPECT_EQ(textOf(value.get()), "0.1.0");
    ASSERT_EQ(lateBound(app, "Id", DISPATCH_METHOD, {}, value.out()), S_OK);
    EXPECT_EQ(textOf(value.get()), "BmApp:0.1.0");
    ASSERT_EQ(lateBound(app, "myClassName", DISPATCH_METHOD, {}, value.out()), S_OK);
    EXPECT_EQ(textOf(value.get()), "BmApp");

    VariantValue clusters;
    ASSERT_EQ(lateBound(app, "theClusters", DISPATCH_PROPERTYGET, {}, clusters.out()), S_OK);
    // The two spellings differ only in case and must both find the factory, which pins down that
    // cluster keys ignore case.
    for (const char* key : {"clDefault", "CLDEFAULT"}) {
        VariantValue factory;
        ASSERT_EQ(lateBound(clusters.get().pdispVal, "Item", DISPATCH_METHOD, {textArg(key).get()}, factory.out()),
                  S_OK)
            << key;
        ASSERT_EQ(factory.type(), VT_DISPATCH);
        // Answering this interface proves the kind of factory; the variant's type alone says just
        // that it is an object.
        ObjectRef<IUnknown> lx;
        EXPECT_EQ(factory.get().pdispVal->QueryInterface(IID_LxDefault, lx.outVoid()), S_OK) << key;
    }
    // Before init there is no explorer and no session: connect fails in
    // its first stage.
    EXPECT_EQ(lateBound(app, "connect", DISPATCH_METHOD, {}, value.out()), hresultOfError(11000));
}

// Checks the same fresh object three ways: the layer's global state, late binding by member name,
// and the interface methods. A disagreement between the bindings shows up as a failure in one part
// only.
TEST(StartClasses, RightAfterConstructionTheLayerTracesAssertsAndHoldsTheDefaultFactory)
{
    FreshLayer layer;
    ScriptedBoxes boxes;
    const ObjectRef<BmAppClass> app = newApplication();
    ASSERT_TRUE(app);
    EXPECT_TRUE(layerState().asserting);
    EXPECT_TRUE(layerState().globalHaveToTrace);
    EXPECT_EQ(layerState().theBmApp, app.get());
    expectConstructed(static_cast<BmApp*>(app.get()));

    // Early-bound: the same through the interface.
    VARIANT_BOOL on = VARIANT_FALSE;
    // The flag starts at the opposite of the expected value, so a getter that answers S_OK without
    // writing anything still fails the test. The timer flag below starts at true for the same
    // reason.
    EXPECT_EQ(app->get_lazy(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);
    ObjectRef<Collection> clusters;
    ASSERT_EQ(app->get_theClusters(clusters.out()), S_OK);
    std::int32_t count = 0;
    clusters->get_Count(&count);
    EXPECT_EQ(count, 1);
    ObjectRef<BmOnIdle> tasks;
    ASSERT_EQ(app->get_theTasks(tasks.out()), S_OK);
    VARIANT_BOOL timer = VARIANT_TRUE;
    EXPECT_EQ(tasks->get_timerOn(&timer), S_OK);
    EXPECT_EQ(timer, VARIANT_FALSE);
    // The attribute index table: element i holds the Long i.
    const VARIANT& table = layerState().attributeIndexTable.get();
    ASSERT_EQ(table.vt, VT_ARRAY | VT_VARIANT);
    VariantValue element;
    // Index 255 is tested because a wrong element type or an offset by one in the table shows
    // there as a value other than 255.
    const std::int32_t at = 255;
    ASSERT_EQ(SafeArrayGetElement(table.parray, &at, element.out()), S_OK);
    EXPECT_EQ(element.type(), VT_I4);
    EXPECT_EQ(element.get().lVal, 255);
}

// libbizlayer.so made by ProgID, late-bound: the module's own application
// object.
class ModuleByProgId : public ::testing::Test {
protected:
    // The folders member is constructed before SetUp runs, so the registering program already
    // works within them. A nonzero exit code fails the test before any ProgID is used.
    void SetUp() override { ASSERT_EQ(runProgram({QYX_QYXREG, QYX_BIZLAYER_LIBRARY}), 0); }
    FreshFolders folders;
};

// The library keeps its own layer state, separate from the one linked into the test, so nothing
// here reads layerState(). What the objects are can be judged only through late binding and COM
// identity.
TEST_F(ModuleByProgId, TheStartClassesHandOutTheModulesApplicationObject)
{
    ObjectRef<IDispatch> server;
    ObjectRef<IDispatch> start;
    ASSERT_EQ(CoCreateInstance("bizlayer.BmAppServer", nullptr, IID_IDispatch, server.outVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance("bizlayer.BmStartApplication", nullptr, IID_IDispatch, start.outVoid()), S_OK);
    VariantValue first;
    VariantValue second;
    ASSERT_EQ(lateBound(server.get(), "getBmApp", DISPATCH_METHOD, {}, first.out()), S_OK);
    ASSERT_EQ(lateBound(server.get(), "getBmApp", DISPATCH_METHOD, {}, second.out()), S_OK);
    ASSERT_EQ(first.type(), VT_DISPATCH);
    EXPECT_TRUE(sameObject(first.get().pdispVal, second.get().pdispVal));
    // The module's boxes take their defaults: Ignore.
    VariantValue fresh;
    ASSERT_EQ(lateBound(start.get(), "getBmApp", DISPATCH_METHOD, {}, fresh.out()), S_OK);
    // Both variants still hold their objects, so differing identities mean two live objects and
    // not a reused address.
    EXPECT_FALSE(sameObject(fresh.get().pdispVal, first.get().pdispVal));
    expectConstructed(fresh.get().pdispVal);
    VariantValue again;
    // The server object was created before the replacement, yet must answer with the new
    // application: it looks up the current one on each call.
    ASSERT_EQ(lateBound(server.get(), "getBmApp", DISPATCH_METHOD, {}, again.out()), S_OK);
    EXPECT_TRUE(sameObject(again.get().pdispVal, fresh.get().pdispVal));
    // No object server is registered here: init fails in its second stage.
    EXPECT_EQ(lateBound(start.get(), "init", DISPATCH_METHOD, {textArg("").get(), textArg("x").get()}),
              static_cast<HRESULT>(0x800A0000u | 11000u));
}

}  // namespace
