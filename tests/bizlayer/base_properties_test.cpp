// Properties of a business-object base on the example's classes: the
// dictionary properties of an attribute, run-time properties of the current
// object and of the container, and the answer to "N_VB#" values.
#include "automation/safearray.h"
#include "orders_layer.h"

namespace {

using namespace qyx::test;

class BaseProperties : public OrdersObjectsLayer {};

// Empty and Null get words of their own so that the expected lists can tell a property without a
// value from one the attribute lacks. For price, "label" gives Null and "default" gives Empty.
std::string describe(const VARIANT& value)
{
    if (value.vt == VT_EMPTY) return "Empty";
    if (value.vt == VT_NULL) return "Null";
    return textOf(value);
}

// The elements of a one-dimensional VARIANT array with its bounds.
struct Answer {
    // The initial bounds 0 to -1 are those of an array without elements. They stay as they are for
    // a value that is no array, which makes such an answer differ from an array of one element.
    std::int32_t lower = 0, upper = -1;
    std::vector<std::string> values;
    friend bool operator==(const Answer&, const Answer&) = default;
};
// Used by the test framework to print both sides of a failed comparison, for example "(3..4) Name
// 60".
std::ostream& operator<<(std::ostream& out, const Answer& a)
{
    out << "(" << a.lower << ".." << a.upper << ")";
    for (const auto& v : a.values) out << " " << v;
    return out;
}
Answer answerOf(const VARIANT& value)
{
    Answer a;
    // A plain value is kept as a single entry with the bounds untouched, so an Empty answer
    // becomes 0 to -1 with the one text "Empty".
    if ((value.vt & VT_ARRAY) == 0) {
        a.values.push_back(describe(value));
        return a;
    }
    SafeArrayGetLBound(value.parray, 1, &a.lower);
    SafeArrayGetUBound(value.parray, 1, &a.upper);
    // The upper bound belongs to the array, so bounds 3 and 4 give two elements. The index is
    // passed by address because the function expects one index per dimension, here one.
    for (std::int32_t i = a.lower; i <= a.upper; ++i) {
        VariantValue element;
        SafeArrayGetElement(value.parray, &i, element.out());
        a.values.push_back(describe(element.get()));
    }
    return a;
}

TEST_P(BaseProperties, GetPropertiesAnswersTheListsBoundsWithNullForWhatTheAttributeLacks)
{
    ObjectRef<orders::OrderLine> line = topNode<orders::OrderLine>();
    ObjectRef<orders::Customer> customer = topNode<orders::Customer>();
    const struct {
        BmBase* base;
        std::string attribute;
        std::vector<std::string> names;
        std::int32_t lower;
        Answer expected;
    } cases[] = {
        {line->base(), "price", {"label", "default", "UIvalidation"}, 0, {0, 2, {"Null", "Empty", "False"}}},
        {line->base(), "quantity", {"default"}, 1, {1, 1, {"1"}}},
        {customer->base(), "name", {"label", "len"}, 3, {3, 4, {"Name", "60"}}},
        // Every error is ignored: an unknown attribute, and the plain name
        // "validation", which the descriptor refuses, answer Empty.
        {line->base(), "noSuchAttribute", {"label"}, 0, {0, -1, {"Empty"}}},
        {line->base(), "price", {"label", "validation"}, 0, {0, -1, {"Empty"}}},
    };
    // The answer has the bounds of the list of names: two names starting at 3 come back as 3 to 4.
    // A name the descriptor refuses spoils the whole answer, so in the last case "label" is lost
    // too, although it would have been Null on its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        Bstr attribute(c.attribute);
        VariantValue result;
        ASSERT_EQ(c.base->getProperties(attribute.address(), textArray(c.names, c.lower).get(), result.out()), S_OK);
        EXPECT_EQ(answerOf(result.get()), c.expected);
    }
    // Not an array of names: Empty, no error.
    Bstr price("price");
    VariantValue result;
    // A single name as plain text is not taken as a list of one. The caller gets success with an
    // Empty value and has to look at the type to notice it.
    EXPECT_EQ(line->base()->getProperties(price.address(), VariantValue::text("label").get(), result.out()), S_OK);
    EXPECT_EQ(result.type(), VT_EMPTY);
    // Late-bound the same.
    VariantValue late;
    // Here the list starts at 0, so the same property that came back as 1 to 1 above comes back as
    // 0 to 0.
    ASSERT_EQ(lateBound(line->base(), "getProperties", DISPATCH_METHOD,
                        {textArg("quantity").get(), textArray({"default"}).get()}, late.out()),
              S_OK);
    EXPECT_EQ(answerOf(late.get()), (Answer{0, 0, {"1"}}));
}

TEST_P(BaseProperties, EvalPropertyAnswersEmptyForWhatItCannotFollowAndAssertsOnlyWhileAsserting)
{
    ObjectRef<orders::OrderLine> line = topNode<orders::OrderLine>();
    ASSERT_EQ(attach(*line->base(), stored("OrderLine", {{"orderId", 1}, {"position", 1}}).get()), S_OK);
    // A value is followed when it starts with "Ref:" and has a second colon. "Ref:item" has the
    // right start but no second part and is passed over in silence; "ref:item:name" has both
    // colons but the prefix is compared by case, so it counts as a value that cannot be evaluated.
    const struct {
        const char* value;
        bool asserting;
        const char* assertion;
    } cases[] = {
        {"Ref:item", true, nullptr},  // no second ":"
        {"Ref:item", false, nullptr},
        {"Something", true, "Assertion failed: Cannot evaluate value: (attr)article (prop)itemName (value)Something"},
        {"Something", false, nullptr},
        {"ref:item:name", true, "Assertion failed: Cannot evaluate value: (attr)article (prop)itemName (value)ref:item:name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + (c.asserting ? ", asserting" : ""));
        // The switch decides about the message box alone. The answer is Empty and the call
        // succeeds with either setting, which is why the values are tried both ways.
        layerState().asserting = c.asserting;
        // The boxes collect across calls, so they are emptied for each case; otherwise a quiet
        // case would see the text of an earlier one.
        boxes->shown.clear();
        Bstr attribute("article");
        Bstr property("itemName");
        // Filled with a text beforehand, so that Empty afterwards proves that the call wrote its
        // result.
        VariantValue result = VariantValue::text("not answered");
        ASSERT_EQ(line->base()->evalProperty(attribute.address(), property.address(), textArg(c.value).get(),
                                             result.out()),
                  S_OK);
        EXPECT_EQ(result.type(), VT_EMPTY);
        std::vector<std::string> expected;
        if (c.assertion != nullptr) expected.push_back(c.assertion);
        EXPECT_EQ(boxes->texts(), expected);
    }
    // The assertion is a message to the developer and not an error: nothing has been put on the
    // error stack by any of the cases.
    EXPECT_TRUE(stack().empty());
}

TEST_P(BaseProperties, EvalPropertyTracesTheUnevaluatedValueAsAnError)
{
    ObjectRef<orders::OrderLine> line = topNode<orders::OrderLine>();
    VARIANT_BOOL on = VARIANT_TRUE;
    // Tracing is switched on before the call, since the line is written while the value is being
    // evaluated.
    ASSERT_EQ(app->put_qyxTrace(&on), S_OK);
    VariantValue result;
    ASSERT_EQ(lateBound(line->base(), "evalProperty", DISPATCH_METHOD,
                        {textArg("article").get(), textArg("itemName").get(), textArg("42").get()}, result.out()),
              S_OK);
    EXPECT_EQ(result.type(), VT_EMPTY);
    // The line is marked as an error but carries the number 0, because no error was raised. The
    // search stops at the bracket, as the object number behind it differs from run to run.
    EXPECT_EQ(traceLinesWith("BmBase::evalProperty: Error 0 OrderLine(").size(), 1u) << server->trace();
}

TEST_P(BaseProperties, EvalPropertyFollowsARefValueToTheReferencedObject)
{
    ObjectRef<orders::OrderLine> line = topNode<orders::OrderLine>();
    ASSERT_EQ(attach(*line->base(), stored("OrderLine", {{"orderId", 1}, {"position", 1}}).get()), S_OK);
    {
        Bstr item("item");
        // The node for the reference is made here, and the holder lets go of it at the end of the
        // block. The evaluation below then has to reach it through the line and not through
        // anything the test still holds.
        ObjectRef<IDispatch> node;
        ASSERT_EQ(line->base()->getNodeByRef(item.address(), VariantValue::missing().get(),
                                                         VariantValue::missing().get(), node.out()), S_OK);
    }
    Bstr attribute("article");
    Bstr property("itemName");
    VariantValue early;
    // The value is read as the reference "item" and the attribute "name" of the object behind it,
    // so the answer comes from the article the line points to and not from the line itself.
    ASSERT_EQ(line->base()->evalProperty(attribute.address(), property.address(), textArg("Ref:item:name").get(),
                                         early.out()),
              S_OK);
    EXPECT_EQ(textOf(early.get()), "Desk lamp");
    VariantValue late;
    ASSERT_EQ(lateBound(line->base(), "evalProperty", DISPATCH_METHOD,
                        {textArg("article").get(), textArg("itemName").get(), textArg("Ref:item:name").get()},
                        late.out()),
              S_OK);
    EXPECT_EQ(textOf(late.get()), "Desk lamp");
}

// clang-format off
// {8C3A5D17-2B64-4E91-A7F0-6D2E9B1C4A83}
inline constexpr IID IID_IRefusingNode{0x8C3A5D17, 0x2B64, 0x4E91, {0xA7, 0xF0, 0x6D, 0x2E, 0x9B, 0x1C, 0x4A, 0x83}};
// One interface serves two roles: newBmObject is what is asked of a factory, while myBmBase and
// init are what is asked of the business object it returns. The list is expanded by the interface
// macro below, so the signatures in the class have to match it.
#define IRefusingNode_MEMBERS(M) \
    M(get, myBmBase, autoId, "The base", 0, Retval<Dispatch, "value">) \
    M(method, init, autoId, "Refuses", 0, InOut<Dispatch, "parent">, Optional<Variant, "aReference">, \
      Optional<Variant, "className">, Retval<Bool, "result">) \
    M(method, newBmObject, autoId, "A business object that refuses its init", 0, InOut<Text, "TheClassname">, \
      Retval<Dispatch, "result">)
// clang-format on
QYX_DUAL_INTERFACE(IRefusingNode, IRefusingNode_MEMBERS, IID_IRefusingNode, "A factory of refusing nodes", int)

// A class factory whose business objects answer False to init, so that a
// node for them is never made; it is its own business object.
class RefusingNode final : public DualObject<RefusingNode, IRefusingNode> {
public:
    // Keeps a plain reference, so the application object must outlive this object. The test meets
    // this by using the application object of its fixture.
    explicit RefusingNode(BmAppClass& app) : app_(app) {}
    HRESULT get_myBmBase(IDispatch** value) override
    {
        // The base is made at the first request and the same one is handed out afterwards, so
        // whoever asks twice is talking to one base.
        if (!base_) app_.newBmBase(base_.out());
        *value = ObjectRef<IDispatch>(base_).detach();
        return S_OK;
    }
    HRESULT init(IDispatch**, VARIANT, VARIANT, VARIANT_BOOL* result) override
    {
        // Counting the calls lets the test see how often a node was attempted, which the Empty
        // answer alone would not reveal.
        ++inits;
        *result = VARIANT_FALSE;
        // The refusal lies in the False result and not in the return code. The caller therefore
        // sees no error, just a business object that did not want to start.
        return S_OK;
    }
    // Returns itself with a reference added for the caller. The init calls thus arrive at the very
    // object the test holds, and its counter can be read directly.
    HRESULT newBmObject(BSTR*, IDispatch** result) override
    {
        *result = ObjectRef<IDispatch>::share(static_cast<IRefusingNode*>(this)).detach();
        return S_OK;
    }
    int inits = 0;

private:
    BmAppClass& app_;
    ObjectRef<IDispatch> base_;
};

TEST_P(BaseProperties, EvalPropertyOfAReferenceWithoutANodeAnswersEmpty)
{
    VariantValue descriptor;
    // The cluster name is asked of the descriptor instead of being written down here, because it
    // is the key under which the factory for this class is looked up.
    ASSERT_EQ(sessionCall("getDescriptor", {textArg("Article").release()}, descriptor.out()), S_OK);
    VariantValue cluster;
    ASSERT_EQ(lateBound(descriptor.get().pdispVal, "ClusterName", DISPATCH_PROPERTYGET, {}, cluster.out()), S_OK);
    auto factory = ObjectRef<RefusingNode>::adopt(new RefusingNode(*app));
    ObjectRef<Collection> clusters;
    ASSERT_EQ(app->get_theClusters(clusters.out()), S_OK);
    // Must be in place before the first node for an article is wanted. With this entry under the
    // cluster's name, the request goes to the refusing factory.
    ASSERT_EQ(clusters->Add(VariantValue::object(factory.get()).get(), cluster.get()), S_OK);

    ObjectRef<orders::OrderLine> line = topNode<orders::OrderLine>();
    ASSERT_EQ(attach(*line->base(), stored("OrderLine", {{"orderId", 1}, {"position", 1}}).get()), S_OK);
    {
        Bstr item("item");
        ObjectRef<IDispatch> node;
        ASSERT_EQ(line->base()->getNodeByRef(item.address(), VariantValue::missing().get(),
                                                         VariantValue::missing().get(), node.out()), S_OK);
        // A refused node is reported as success with a null pointer, so a caller of getNodeByRef
        // has to check the pointer and not just the return code.
        ASSERT_FALSE(node);
    }
    Bstr attribute("article");
    Bstr property("itemName");
    VariantValue result = VariantValue::text("not answered");
    ASSERT_EQ(line->base()->evalProperty(attribute.address(), property.address(), textArg("Ref:item:name").get(),
                                         result.out()),
              S_OK);
    EXPECT_EQ(result.type(), VT_EMPTY);
    // The first attempt came from getNodeByRef above and the second from evalProperty. The refusal
    // is not remembered: the next request tries to make the node again.
    EXPECT_EQ(factory->inits, 2) << "asked for a node twice, refused twice";
}

TEST_P(BaseProperties, ObjectPropertiesLiveOnTheCurrentObject)
{
    ObjectRef<orders::Order> order = topNode<orders::Order>();
    ASSERT_EQ(attach(*order->base(), stored("Order", {{"id", 1}}).get()), S_OK);
    BmBase& base = *order->base();
    Bstr note("note");
    Bstr domain("Name");
    // The property has to be added with its domain before it can be set; it belongs to the
    // attached object, so attaching comes before both.
    ASSERT_EQ(base.addObjectProperty(note.address(), domain.address()), S_OK) << server->trace();
    ASSERT_EQ(base.setObjectProperty(note.address(), textArg("call before delivery").get()), S_OK);
    VariantValue value;
    ASSERT_EQ(base.getObjectProperty(note.address(), value.out()), S_OK);
    EXPECT_EQ(textOf(value.get()), "call before delivery");
    VariantValue late;
    ASSERT_EQ(lateBound(&base, "getObjectProperty", DISPATCH_METHOD, {textArg("note").get()}, late.out()), S_OK);
    EXPECT_EQ(textOf(late.get()), "call before delivery");
    ASSERT_EQ(base.dropObjectProperty(note.address()), S_OK);
    VariantValue gone;
    const HRESULT afterDrop = base.getObjectProperty(note.address(), gone.out());
    // A dropped property is an error to read and not an Empty value. Any failure code will do
    // here, because the number comes from the object server; what matters is that the same number
    // was filed.
    EXPECT_LT(afterDrop, 0);
    // Stops the test on an empty stack, since the next check takes its last entry.
    ASSERT_FALSE(stack().empty());
    EXPECT_EQ(stack().back().number, numberOf(afterDrop)) << "the object server's refusal is on the stack";
}

TEST_P(BaseProperties, ContainerPropertiesLiveOnTheContainerOfTheOrdersLines)
{
    ObjectRef<orders::Order> order = topNode<orders::Order>();
    // The follower is linked before the order gets its object. Attaching the object then supplies
    // the lines with a container, which the check for a container further down confirms.
    ObjectRef<orders::OrderLine> lines = follower<orders::OrderLine>(*order, "Order", "lines");
    ASSERT_EQ(attach(*order->base(), stored("Order", {{"id", 1}}).get()), S_OK);
    BmBase& base = *lines->base();
    Bstr total("total");
    Bstr money("Money");
    ASSERT_EQ(base.addContainerProperty(total.address(), money.address()), S_OK) << server->trace();
    Bstr price("price");
    VariantValue sum;
    ObjectRef<IDispatch> container;
    ASSERT_EQ(base.get_myBdDataContainer(container.out()), S_OK);
    ASSERT_TRUE(container);
    ASSERT_EQ(lateBound(container.get(), "getSum", DISPATCH_METHOD, {textArg("price").get()}, sum.out()), S_OK);
    // The sum is handed on as the variant it came in, so the decimal is stored without a detour
    // through text or floating point in the test.
    ASSERT_EQ(base.setContainerProperty(total.address(), sum.get()), S_OK);
    VariantValue value;
    ASSERT_EQ(base.getContainerProperty(total.address(), value.out()), S_OK);
    EXPECT_EQ(value.type(), VT_DISPATCH) << "a decimal answers a VxBcd";
    // The value comes back as an object, so a caller that expects a plain number type must be
    // ready for it. Its text is 47.4, the sum of the order's prices.
    EXPECT_EQ(textOf(value.get()), "47.4");
    ASSERT_EQ(base.dropContainerProperty(total.address()), S_OK);
    EXPECT_LT(base.getContainerProperty(total.address(), value.out()), 0);
}

TEST_P(BaseProperties, WithoutObjectOrContainerThePropertyMembersRaise11004And11010)
{
    ObjectRef<orders::Order> order = topNode<orders::Order>();
    BmBase& base = *order->base();
    // The object number is given at run time, so the id is read once here and then looked for in
    // the error text and in the assertion text.
    const std::string objectId = readText([&](BSTR* t) { return base.get_objectId(t); });
    Bstr name("note");
    Bstr domain("Name");
    Bstr attribute("state");
    // Members that work on the object raise 11004 and those that work on the container raise
    // 11010. The calls are wrapped in functions that refer to the names above, so those have to
    // live as long as the table.
    const struct {
        const char* member;
        std::function<HRESULT()> call;
        std::int32_t number;
        const char* assertion;
    } cases[] = {
        {"addObjectProperty", [&] { return base.addObjectProperty(name.address(), domain.address()); }, 11004,
         "BmBase::addObjectProperty: Only allowed with VxDataObject"},
        {"dropObjectProperty", [&] { return base.dropObjectProperty(name.address()); }, 11004,
         "BmBase::dropObjectProperty: Only allowed with VxDataObject"},
        {"setObjectProperty", [&] { return base.setObjectProperty(name.address(), textArg("x").get()); }, 11004,
         "BmBase::setObjectProperty: Only allowed with VxDataObject"},
        {"getObjectProperty",
         [&] {
             VariantValue v;
             return base.getObjectProperty(name.address(), v.out());
         },
         11004, "BmBase::getObjectProperty: Only allowed with VxDataObject"},
        {"hasProperty",
         [&] {
             VARIANT_BOOL has = VARIANT_TRUE;
             return base.hasProperty(attribute.address(), name.address(), &has);
         },
         11004, "BmBase::hasProperty: Only allowed with VxDataObject"},
        {"addContainerProperty", [&] { return base.addContainerProperty(name.address(), domain.address()); }, 11010,
         "BmBase::addContainerProperty: Only allowed with VxDataContainer"},
        {"dropContainerProperty", [&] { return base.dropContainerProperty(name.address()); }, 11010,
         "BmBase::dropContainerProperty: Only allowed with VxDataContainer"},
        {"setContainerProperty", [&] { return base.setContainerProperty(name.address(), textArg("x").get()); },
         11010, "BmBase::setContainerProperty: Only allowed with VxDataContainer"},
        {"getContainerProperty",
         [&] {
             VariantValue v;
             return base.getContainerProperty(name.address(), v.out());
         },
         11010, "BmBase::getContainerProperty: Only allowed with VxDataContainer"},
    };
    // The error is raised and filed with either setting; asserting merely adds the message box.
    // Running the table twice shows that the error does not depend on the switch.
    for (bool asserting : {true, false}) {
        layerState().asserting = asserting;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.member) + (asserting ? ", asserting" : ""));
            boxes->shown.clear();
            // The stack keeps its entries between calls. Clearing it is what allows the check for
            // exactly one entry, which in turn shows that a failure is not filed twice on its way
            // out.
            ASSERT_EQ(app->errorStack()->clearAllErrors(), S_OK);
            EXPECT_EQ(numberOf(c.call()), c.number);
            const auto entries = stack();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].number, c.number);
            EXPECT_NE(entries[0].text.find(objectId), std::string::npos) << entries[0].text;
            std::vector<std::string> expected;
            // The box shows the member's text with the object id behind it. For an order numbered
            // 4 it would end in "Only allowed with VxDataObject Order(4)".
            if (asserting) expected.push_back("Assertion failed: " + std::string(c.assertion) + " " + objectId);
            EXPECT_EQ(boxes->texts(), expected);
        }
    }
}

TEST_P(BaseProperties, HasPropertyAsksTheCurrentObjectAndPassesItsErrorsOnUnfiled)
{
    ObjectRef<orders::Customer> customer = topNode<orders::Customer>();
    ASSERT_EQ(attach(*customer->base(), stored("Customer", {{"id", 1}}).get()), S_OK);
    const struct {
        const char* attribute;
        const char* property;
        bool has;
    } cases[] = {{"name", "label", true}, {"name", "noSuchProperty", false}, {"number", "validation", true},
                 {"blocked", "label", false}};
    // A property the attribute lacks is a plain False and not an error, be it unknown like
    // "noSuchProperty" or just not given like the label of "blocked". "validation" is found here
    // under its plain name, although getProperties gets a refusal for that name.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "." + c.property);
        Bstr attribute(c.attribute);
        Bstr property(c.property);
        VARIANT_BOOL has = VARIANT_FALSE;
        ASSERT_EQ(customer->base()->hasProperty(attribute.address(), property.address(), &has), S_OK);
        EXPECT_EQ(truth(has), c.has);
    }
    // No trap: nothing of the layer's own goes on the stack.
    Bstr unknown("noSuchAttribute");
    Bstr label("label");
    VARIANT_BOOL has = VARIANT_TRUE;
    // Both outcomes are accepted for an unknown attribute: success must come with False, and a
    // failure must leave the stack empty. This differs from the missing object above, where the
    // layer raises 11004 itself and files it.
    const HRESULT hr = customer->base()->hasProperty(unknown.address(), label.address(), &has);
    if (SUCCEEDED(hr)) {
        EXPECT_FALSE(truth(has));
    } else {
        EXPECT_TRUE(stack().empty());
    }
}

// The property values are stored and read through a real database, so the suite runs against both
// kinds, and the expected texts have to be the same for each.
INSTANTIATE_TEST_SUITE_P(Databases, BaseProperties, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
