/*
 * Loads the example's data into a fresh session for each test and wraps the call sequences that
 * the container tests repeat. A test makes its bases, finds a stored object through the session
 * and hands it to a base with attach; column, current and containerCount then read back what the
 * base holds through late-bound calls. The helpers check results with EXPECT, so a test goes on
 * after a failure inside them. They use app and session, so they can only be called once SetUp has
 * run through.
 */
#include "container_support.h"

#include "automation/safearray.h"
#include "bizlayer/object_dictionary.h"

namespace qyx::test {

void OrdersBases::SetUp()
{
    SessionLayer::SetUp();
    // A skip or a fatal failure in SessionLayer::SetUp only ends that function and returns here as
    // usual, so it has to be asked for before the example is loaded.
    if (IsSkipped() || HasFatalFailure()) return;
    boxes.emplace();
    loadExample();
    if (HasFatalFailure()) return;
}

void OrdersBases::TearDown()
{
    // The bases are released while app still exists, and boxes goes last so that it is there
    // during the whole session teardown.
    releaseLiveBases(app.get());
    SessionLayer::TearDown();
    boxes.reset();
}

void OrdersBases::addTopNode(IDispatch* base)
{
    ObjectRef<Collection> children;
    app->get_myChildren(children.out());
    BSTR id = nullptr;
    static_cast<BmBase*>(base)->get_objectId(&id);
    // A top node is keyed by its base's own object id, whereas follower keys a child by a name.
    EXPECT_EQ(children->Add(VariantValue::object(base).get(), VariantValue::text(taken(id)).get()), S_OK);
}

ObjectRef<IDispatch> OrdersBases::reference(const std::string& className, const std::string& referenceName)
{
    return referenceOf(session.get(), className, referenceName);
}

ObjectRef<IDispatch> OrdersBases::stored(const std::string& className, const std::string& attribute,
                                         const VariantValue& value)
{
    return storedObject(className, {{attribute, value}});
}

void OrdersBases::attach(BmBase& base, IDispatch* object) { EXPECT_EQ(attachObject(base, object), S_OK); }

void OrdersBases::attachMayer(orders::Customer& customer, orders::Address& addresses)
{
    attach(*customer.base(), stored("Customer", "number", textArg("C1001")).get());
    VARIANT_BOOL has = VARIANT_FALSE;
    // Only the customer was attached; asking the addresses for a container shows that they
    // followed the reference.
    EXPECT_EQ(addresses.hasContainer(&has), S_OK);
    EXPECT_TRUE(truth(has));
}

ObjectRef<IDispatch> OrdersBases::selection(const std::string& className, const std::string& attribute,
                                            const std::string& oper, const std::string& value)
{
    VariantValue descriptor;
    EXPECT_EQ(sessionCall("getDescriptor", {textArg(className).release()}, descriptor.out()), S_OK);
    VariantValue made;
    EXPECT_EQ(lateBound(descriptor.get().pdispVal, "getSelection", DISPATCH_METHOD, {}, made.out()), S_OK);
    EXPECT_EQ(lateBound(made.get().pdispVal, "addRestriction", DISPATCH_METHOD,
                        {textArg(attribute).get(), textArg(oper).get(), textArg(value).get()}),
              S_OK);
    return objectOf(made.get());
}

std::vector<std::string> OrdersBases::column(BmBaseClass& base, const std::string& attribute)
{
    std::vector<std::string> values;
    ObjectRef<IDispatch> container;
    base.get_myBdDataContainer(container.out());
    // An empty result can mean no container or one without rows; containerCount tells them apart
    // with -1 and 0.
    if (!container) return values;
    VariantValue size;
    EXPECT_EQ(lateBound(container.get(), "getSize", DISPATCH_METHOD, {VariantValue::boolean(true).get()}, size.out()),
              S_OK);
    for (std::int32_t i = 0; i < longOf(size.get()); ++i) {
        VariantValue real = VariantValue::number(0);
        // The third argument goes by reference, so real has to outlive the call; each row starts
        // with a fresh 0.
        VARIANT byRef{};
        byRef.vt = VT_BYREF | VT_VARIANT;
        byRef.pvarVal = &real.get();
        VariantValue value;
        EXPECT_EQ(lateBound(container.get(), "getAttributeAt", DISPATCH_METHOD,
                            {textArg(attribute).get(), VariantValue::number(i).get(), byRef}, value.out()),
                  S_OK);
        values.push_back(isNull(value.get()) ? "Null" : textOf(value.get()));
    }
    return values;
}

std::string OrdersBases::current(BmBaseClass& base, const std::string& attribute)
{
    ObjectRef<IDispatch> object;
    base.get_myBdDataObject(object.out());
    if (!object) return "Nothing";
    VariantValue value;
    EXPECT_EQ(lateBound(object.get(), "getAttribute", DISPATCH_METHOD, {textArg(attribute).get()}, value.out()), S_OK);
    return isNull(value.get()) ? "Null" : textOf(value.get());
}

std::vector<std::int32_t> OrdersBases::stackedNumbers()
{
    std::vector<std::int32_t> numbers;
    for (const StackEntry& e : stackEntries(*app->errorStack())) numbers.push_back(e.number);
    return numbers;
}

std::int32_t OrdersBases::containerCount(BmBaseClass& base)
{
    ObjectRef<IDispatch> container;
    base.get_myBdDataContainer(container.out());
    if (!container) return -1;
    VariantValue count;
    EXPECT_EQ(lateBound(container.get(), "Count", DISPATCH_PROPERTYGET, {}, count.out()), S_OK);
    return longOf(count.get());
}

}  // namespace qyx::test
