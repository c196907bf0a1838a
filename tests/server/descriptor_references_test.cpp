// The references a client reaches through a class's descriptor by name
// together with the class they lead to, and the references an attribute
// takes part in, all of them or those of a set the client holds; on SQLite
// and PostgreSQL, early- and late-bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/order_entry_client.h"

namespace clienttest {
namespace {

constexpr HRESULT badObject = answerOf(10088);
constexpr HRESULT improperRefName = answerOf(10044);

class DescriptorReferencesTest : public OrderEntryClientTest {
protected:
    Ref<IDispatch> descriptorOf(IDispatch* session, const char* className)
    {
        return objectOf(client.value(session, "getDescriptor", {className}));
    }
    // The reference names of an array of reference descriptors, in order
    // from index 0.
    std::vector<std::string> namesOf(const Value& references)
    {
        std::vector<std::string> names;
        if (references.type() != (VT_ARRAY | VT_VARIANT)) return names;
        SAFEARRAY* array = references.get().parray;
        EXPECT_EQ(array->rgsabound[0].lLbound, 0);
        for (std::int32_t at = 0; at < static_cast<std::int32_t>(array->rgsabound[0].cElements); ++at) {
            Value element;
            SafeArrayGetElement(array, &at, &element.get());
            EXPECT_EQ(element.type(), VT_DISPATCH);
            names.push_back(client.value(element.object(), "getReferenceName").text());
        }
        return names;
    }
    // The bytes of a VT_ARRAY|VT_UI1 answer.
    static std::vector<int> bytesOf(const Value& answer)
    {
        std::vector<int> bytes;
        if (answer.type() != (VT_ARRAY | VT_UI1)) return bytes;
        SAFEARRAY* array = answer.get().parray;
        for (std::int32_t at = 0; at < static_cast<std::int32_t>(array->rgsabound[0].cElements); ++at) {
            std::uint8_t byte = 0;
            SafeArrayGetElement(array, &at, &byte);
            bytes.push_back(byte);
        }
        return bytes;
    }
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DescriptorReferencesTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// An own and an inherited reference give the class they lead to and their
// descriptor; an unknown name leaves the class place as it was.
TEST_P(DescriptorReferencesTest, ReferenceByNameGivesItsTargetClassAndItsDescriptor)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    struct Case {
        const char* className;
        const char* reference;
        const char* target;
        std::int32_t cardinality;
    };
    const Case cases[] = {
        {"Customer", "orders", "Order", VxContainerReference},
        {"OrderLine", "article", "Article", VxObjectReference},
        // Inherited from Prospect, and Lead's own.
        {"Lead", "agent", "Agent", VxObjectReference},
        {"Lead", "quotes", "Order", VxContainerReference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + "." + c.reference);
        Ref<IDispatch> descriptor = descriptorOf(s.get(), c.className);
        ASSERT_TRUE(descriptor);
        BSTR cls = nullptr;
        Value place;
        place.get().vt = VT_BYREF | VT_BSTR;
        place.get().pbstrVal = &cls;
        Value made;
        ASSERT_EQ(client.call(descriptor.get(), "getRefDescrRefClass", {c.reference, place}, &made), S_OK)
            << server.trace();
        EXPECT_EQ(utf8FromBstr(cls), c.target);
        SysFreeString(cls);
        Ref<IDispatch> reference = objectOf(made);
        ASSERT_TRUE(reference);
        EXPECT_EQ(client.value(reference.get(), "getReferenceName").text(), c.reference);
        EXPECT_EQ(client.value(reference.get(), "getReferenceCardinality").number(), c.cardinality);
    }
    Ref<IDispatch> customer = descriptorOf(s.get(), "Customer");
    BSTR cls = nullptr;
    Value place;
    place.get().vt = VT_BYREF | VT_BSTR;
    place.get().pbstrVal = &cls;
    Value made;
    EXPECT_EQ(client.call(customer.get(), "getRefDescrRefClass", {"buyers", place}, &made), improperRefName);
    EXPECT_EQ(cls, nullptr);
    EXPECT_EQ(made.object(), nullptr);
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10044", {"buyers"}}));
}

// The references whose FROM attributes hold the attribute, in the
// attribute's order; none gives VT_EMPTY rather than an empty array.
TEST_P(DescriptorReferencesTest, InvolvedReferencesOfAnAttributeAreNewDescriptorsOrEmpty)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    struct Case {
        const char* className;
        const char* attribute;
        std::vector<std::string> references;
    };
    const Case cases[] = {
        {"Customer", "custno", {"orders"}},
        {"Customer", "name", {"referrals"}},
        {"Customer", "city", {}},
        {"Agent", "region", {"accounts"}},
        {"OrderLine", "orderno", {"order", "details"}},
        {"OrderLine", "qty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + "." + c.attribute);
        Ref<IDispatch> descriptor = descriptorOf(s.get(), c.className);
        ASSERT_TRUE(descriptor);
        Value involved;
        ASSERT_EQ(client.call(descriptor.get(), "getInvolvedRefDescr", {c.attribute}, &involved), S_OK)
            << server.trace();
        if (c.references.empty()) {
            EXPECT_EQ(involved.type(), VT_EMPTY);
            continue;
        }
        EXPECT_EQ(namesOf(involved), c.references);
    }
    Ref<IDispatch> customer = descriptorOf(s.get(), "Customer");
    Value involved;
    EXPECT_EQ(client.call(customer.get(), "getInvolvedRefDescr", {"nosuch"}, &involved), answerOf(10039));
    EXPECT_EQ(involved.type(), VT_EMPTY);
}

// Per position of the set whether it holds a descriptor of a reference the
// attribute takes part in; a malformed set is refused with "2", except for
// an attribute in no reference, which is answered before the set is read.
TEST_P(DescriptorReferencesTest, InvolvedReferencesFromASetMarkThePositionsThatUseTheAttribute)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    server.setTrace(2);
    Ref<IDispatch> customer = descriptorOf(s.get(), "Customer");
    ASSERT_TRUE(customer);
    Ref<IDispatch> orders = reference(s.get(), "Customer", "orders");
    Ref<IDispatch> agent = reference(s.get(), "Customer", "agent");
    Ref<IDispatch> filter = objectOf(client.value(s.get(), "getFilter", {"Customer"}));
    ASSERT_TRUE(orders && agent && filter);
    struct Case {
        const char* name;
        const char* attribute;
        Value set;
        HRESULT answer;
        std::vector<int> bytes;  // empty: VT_EMPTY
    };
    const Case cases[] = {
        {"one of three uses it",
         "custno",
         Value::array({Value(orders.get()), Value(), Value(agent.get())}),
         S_OK,
         {1, 0, 0}},
        {"Nothing and NULL are no references",
         "custno",
         Value::array({Value(static_cast<IDispatch*>(nullptr)), Value::null(), Value(orders.get())}, 3),
         S_OK,
         {0, 0, 1}},
        {"none uses it", "custno", Value::array({Value(agent.get()), Value()}), S_OK, {}},
        {"a number in the set", "custno", Value::array({Value(orders.get()), Value(5)}), badObject, {}},
        {"a set that is no array", "custno", Value(5), badObject, {}},
        {"an object that is no reference descriptor", "custno", Value::array({Value(filter.get())}), badObject, {}},
        {"an attribute in no reference with a malformed set", "city", Value(5), S_OK, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t mark = server.trace().size();
        Value answer;
        EXPECT_EQ(client.call(customer.get(), "involvedRefDescrFromSet", {c.attribute, c.set}, &answer), c.answer)
            << server.trace().substr(mark);
        if (FAILED(c.answer)) {
            EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10088", {"2"}}));
            continue;
        }
        if (c.bytes.empty()) {
            EXPECT_EQ(answer.type(), VT_EMPTY);
        } else {
            EXPECT_EQ(bytesOf(answer), c.bytes);
        }
        const bool traced = server.trace().find("No involveds ...", mark) != std::string::npos;
        EXPECT_EQ(traced, c.bytes.empty() && std::string(c.attribute) == "custno");
    }
}

}  // namespace
}  // namespace clienttest
