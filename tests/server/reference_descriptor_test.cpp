// Reference descriptors as a client reaches them through a class's
// descriptor, on SQLite and PostgreSQL, early- and late-bound: what they
// read from the dictionary, their attribute pairs, the class they lead to,
// the rules they refuse to change, the NULL-key flag and order-by they share
// with every other descriptor of the reference, the descriptor's lookups by
// name and index, their life beyond their session's, and (through the
// static library, whose containers a test can walk) the containers those
// settings shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/order_by.h"
#include "objects/container.h"
#include "server/data_container.h"
#include "server/data_descriptor.h"
#include "server/order_by_object.h"
#include "server/order_entry_client.h"
#include "server/reference_descriptor.h"

namespace clienttest {
namespace {

// The same numbers come back in the status entries with the prefix FW:, so a refusal is checked
// twice: by its HRESULT here and by its entry, as in FW:10063.
constexpr HRESULT badObject = answerOf(10088);
constexpr HRESULT improperRefName = answerOf(10044);
constexpr HRESULT badReferenceIndex = answerOf(10063);
constexpr HRESULT badOperation = answerOf(10111);

// Adds nothing to its base; the separate name gives these tests their own suite and their own set
// of parameters.
class ReferenceDescriptorTest : public OrderEntryClientTest {};

// Two bindings by two databases: each test of this fixture runs four times.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, ReferenceDescriptorTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(ReferenceDescriptorTest, ReadingMembersAnswerTheDictionarysDefinition)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    struct Case {
        const char* className;
        const char* name;
        std::int32_t cardinality;
        std::int32_t pairs;
        std::int32_t type;
        std::int32_t update;
        std::int32_t remove;
        std::int32_t mustCopy;
    };
    // Agent.accounts is the one row with two attribute pairs, Order.memos the one embedding
    // reference, and Prospect.agent the one that need not be copied. The flag is compared as a
    // number, where a true VARIANT_BOOL reads -1.
    const Case cases[] = {
        {"Agent", "accounts", VxContainerReference, 2, VxNormalReference, VxNoCheck, VxNullify, -1},
        {"Customer", "orders", VxContainerReference, 1, VxNormalReference, VxNoCheck, VxRestrict, -1},
        // Without a delete rule.
        {"Customer", "agent", VxObjectReference, 1, VxNormalReference, VxMustOrNull, VxIgnore, -1},
        {"Order", "customer", VxObjectReference, 1, VxNormalReference, VxMust, VxIgnore, -1},
        {"Order", "lines", VxContainerReference, 1, VxNormalReference, VxNoCheck, VxCascade, -1},
        {"Order", "memos", VxContainerReference, 1, VxEmbeddingReference, VxNoCheck, VxIgnore, -1},
        {"Worker", "boss", VxObjectReference, 1, VxNormalReference, VxNoCheck, VxIgnore, -1},
        {"Prospect", "orders", VxContainerReference, 1, VxNormalReference, VxMust, VxIgnore, -1},
        {"Prospect", "agent", VxObjectReference, 1, VxNormalReference, VxNoCheck, VxIgnore, 0},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the checks below are the same for each row.
        SCOPED_TRACE(std::string(c.className) + "." + c.name);
        Ref<IDispatch> ref = reference(s.get(), c.className, c.name);
        ASSERT_TRUE(ref) << server.trace();
        // Id and getReferenceName must both give the reference's name, while ObjectType gives the
        // name of the server class.
        EXPECT_EQ(client.value(ref.get(), "Id").text(), c.name);
        EXPECT_EQ(client.value(ref.get(), "getReferenceName").text(), c.name);
        EXPECT_EQ(client.value(ref.get(), "ObjectType").text(), "VxReferenceDescriptor");
        EXPECT_EQ(client.value(ref.get(), "getReferenceCardinality").number(), c.cardinality);
        EXPECT_EQ(client.value(ref.get(), "getReferenceAttributeCount").number(), c.pairs);
        EXPECT_EQ(client.value(ref.get(), "getReferenceType").number(), c.type);
        EXPECT_EQ(client.value(ref.get(), "UpdateReferentialIntegrity").number(), c.update);
        EXPECT_EQ(client.value(ref.get(), "DeleteReferentialIntegrity").number(), c.remove);
        EXPECT_EQ(client.value(ref.get(), "mustCopy").number(), c.mustCopy);
    }
}

// The pair's index keeps its sign; the owner's attribute is the source, the
// target's the destination, and a bad index names the accessor.
TEST_P(ReferenceDescriptorTest, PairNamesComeFromBothClassesAndABadIndexIsRefused)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    struct Case {
        const char* className;
        const char* name;
        const char* member;
        std::int32_t index;
        const char* answer;  // null: refused with 10063
        const char* accessor;
    };
    // Agent.accounts has the pairs code to agentcode and region to region, so 0 and 1 are valid, 2
    // is the first index past the end and -1 the first before the start. The refusal names an
    // accessor for the side asked: getRefSrcAttrId or getRefDstAttrId.
    const Case cases[] = {
        {"Agent", "accounts", "getReferenceSrcAttributeName", 0, "code", nullptr},
        {"Agent", "accounts", "getReferenceSrcAttributeName", 1, "region", nullptr},
        {"Agent", "accounts", "getReferenceDstAttributeName", 0, "agentcode", nullptr},
        {"Agent", "accounts", "getReferenceDstAttributeName", 1, "region", nullptr},
        {"Agent", "accounts", "getReferenceDstAttributeName", 2, nullptr, "getRefDstAttrId"},
        {"Agent", "accounts", "getReferenceSrcAttributeName", 2, nullptr, "getRefSrcAttrId"},
        {"Agent", "accounts", "getReferenceSrcAttributeName", -1, nullptr, "getRefSrcAttrId"},
        {"Agent", "accounts", "getReferenceDstAttributeName", -1, nullptr, "getRefDstAttrId"},
        {"Customer", "referrals", "getReferenceSrcAttributeName", 0, "name", nullptr},
        {"Customer", "referrals", "getReferenceDstAttributeName", 0, "referrer", nullptr},
        {"OrderLine", "quote", "getReferenceDstAttributeName", 0, "orderno", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + "." + c.name + " " + c.member + " " + std::to_string(c.index));
        // A fresh session each time: the first pair name resolves the target.
        Ref<IDispatch> own = session();
        Ref<IDispatch> ref = reference(own.get(), c.className, c.name);
        ASSERT_TRUE(ref);
        // A call that answered S_OK without writing a name would leave this text behind and fail
        // the comparison.
        Value name("unchanged");
        const HRESULT hr = client.call(ref.get(), c.member, {c.index}, &name);
        if (c.answer != nullptr) {
            EXPECT_EQ(hr, S_OK) << server.trace();
            EXPECT_EQ(name.text(), c.answer);
            continue;
        }
        EXPECT_EQ(hr, badReferenceIndex);
        // The entry carries the accessor, the index as given and the class. Destination index 2,
        // for example, gives getRefDstAttrId, 2 and NBwRefDesc. It is read from the row's own
        // session, so no earlier row's entry can be mistaken for it.
        EXPECT_EQ(firstStatus(own.get()),
                  (ErrorStatus{"FW:10063", {c.accessor, std::to_string(c.index), "NBwRefDesc"}}));
    }
}

TEST_P(ReferenceDescriptorTest, ReferencedDataDescriptorDescribesTheTargetClass)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> ref = reference(s.get(), "Order", "customer");
    ASSERT_TRUE(ref);
    Ref<IDispatch> target = objectOf(client.value(ref.get(), "getReferencedDataDescriptor"));
    ASSERT_TRUE(target);
    // The cast goes from the interface to the implementing class to reach the class descriptor
    // beneath it. The temporary reference lives until the end of the whole expression, long enough
    // for the name to be compared.
    EXPECT_EQ(static_cast<VxDataDescriptor*>(interfaceOf<IVxDataDescriptor>(target.get()).get())
                  ->classDescriptor()
                  ->getName(),
              "Customer");
    // The customer's references, in their order.
    const char* const names[] = {"orders", "referrals", "agent"};
    // Ids count from 0, so the loop asks for 0, 1 and 2 and expects orders, referrals and agent.
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(client.value(target.get(), "getNameFromReferenceId", {i}).text(), names[i]);
    // A new descriptor on every call.
    Ref<IDispatch> again = objectOf(client.value(ref.get(), "getReferencedDataDescriptor"));
    // The first target is still held, so a different pointer means a second object and not a
    // reused address.
    EXPECT_NE(again.get(), target.get());
}

TEST_P(ReferenceDescriptorTest, RulesCannotBeChangedAndTheRefusalRunsNoFrame)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> ref = reference(s.get(), "Order", "customer");
    ASSERT_TRUE(ref);
    // Gives the value the refused change must leave alone, and also puts a getter's frame into the
    // trace examined below.
    EXPECT_EQ(client.value(ref.get(), "UpdateReferentialIntegrity").number(), VxMust);
    // Both rules asked for differ from the present ones, VxMust and VxIgnore, so a change that
    // slipped through would show in the reads below.
    EXPECT_EQ(client.call(ref.get(), "setRefIntegrity", {VxNoCheck, VxCascade}), badOperation);
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10111", {"setRefIntegrity", "VxReferenceDescriptor"}}));
    EXPECT_EQ(client.value(ref.get(), "UpdateReferentialIntegrity").number(), VxMust);
    EXPECT_EQ(client.value(ref.get(), "DeleteReferentialIntegrity").number(), VxIgnore);
    // Finding the getter's frame shows that the trace does record this class's members; only then
    // does the absence of setRefIntegrity mean that the refusal ran no frame.
    const std::string trace = server.trace();
    EXPECT_NE(trace.find("VxReferenceDescriptor::GetUpdateReferentialIntegrity"), std::string::npos);
    EXPECT_EQ(trace.find("VxReferenceDescriptor::setRefIntegrity"), std::string::npos);
}

// The flag belongs to the class metadata: any value but 0 sets it, and a
// second descriptor of the reference reads it.
TEST_P(ReferenceDescriptorTest, IgnoreNullKeysIsReadBackThroughEveryDescriptorOfTheReference)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> first = reference(s.get(), "Agent", "accounts");
    Ref<IDispatch> second = reference(s.get(), "Agent", "accounts");
    ASSERT_TRUE(first && second);
    // Two separate objects, so a flag set through one and read through the other must lie in
    // something they share.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(client.value(second.get(), "IgnoreNullKeys").number(), 0);
    // The zeros in between clear the flag, so the -1 read after putting -1 or 7 is the work of
    // that put and not left over from an earlier one. 7 reads back as -1: the value is reduced to
    // true or false, not stored.
    const struct {
        std::int32_t put;
        std::int32_t read;
    } cases[] = {{1, -1}, {0, 0}, {-1, -1}, {0, 0}, {7, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.put);
        EXPECT_EQ(client.put(first.get(), "IgnoreNullKeys", c.put), S_OK);
        EXPECT_EQ(client.value(second.get(), "IgnoreNullKeys").number(), c.read);
        EXPECT_EQ(client.value(first.get(), "IgnoreNullKeys").number(), c.read);
    }
    // Another reference keeps its own.
    Ref<IDispatch> other = reference(s.get(), "Order", "lines");
    // The loop ended with the flag set on Agent.accounts, so a 0 here shows that the flag belongs
    // to one reference and not to the whole dictionary.
    EXPECT_EQ(client.value(other.get(), "IgnoreNullKeys").number(), 0);
}

// put and putref share the given order-by; the get hands out the
// reference's own, so changing it changes the reference.
TEST_P(ReferenceDescriptorTest, OrderByIsSharedWithTheReferenceAndMustBeTheServersOwn)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> first = reference(s.get(), "Agent", "accounts");
    Ref<IDispatch> second = reference(s.get(), "Agent", "accounts");
    ASSERT_TRUE(first && second);
    Ref<IDispatch> initial = objectOf(client.value(first.get(), "orderBy"));
    ASSERT_TRUE(initial);
    Value type;
    ASSERT_EQ(sessiontest::lateCall(initial.get(), "OrderByType", DISPATCH_PROPERTYGET, {}, &type.get()), S_OK);
    // The order a reference starts with when nobody has set one: ascending by key.
    EXPECT_EQ(type.number(), VxOrderByKeyAscending);

    // The two passes use different types, and each ends by setting VxUnOrdered, so the second
    // cannot succeed on what the first left behind.
    for (const bool byRef : {false, true}) {
        SCOPED_TRACE(byRef ? "putref" : "put");
        void* made = nullptr;
        // Made through the class factory, so the object is the server's own, as put_orderBy
        // demands; the one refused further down is built with new in the test.
        ASSERT_EQ(CoCreateInstance("VxOrderBy", nullptr, IID_IVxOrderBy, &made), S_OK);
        const Ref<IVxOrderBy> orderBy(static_cast<IVxOrderBy*>(made));
        const VxOrderByType wanted = byRef ? VxOrderByKeyDescending : VxOrderByAttributes;
        ASSERT_EQ(orderBy->put_OrderByType(wanted), S_OK);
        const Value given(static_cast<IDispatch*>(orderBy.get()));
        EXPECT_EQ(byRef ? client.putRef(first.get(), "orderBy", given) : client.put(first.get(), "orderBy", given),
                  S_OK)
            << server.trace();
        // Read through the second descriptor, though it was set through the first.
        Ref<IDispatch> read = objectOf(client.value(second.get(), "orderBy"));
        ASSERT_TRUE(read);
        ASSERT_EQ(sessiontest::lateCall(read.get(), "OrderByType", DISPATCH_PROPERTYGET, {}, &type.get()), S_OK);
        EXPECT_EQ(type.number(), wanted);
        // The given object and the reference share one order-by.
        ASSERT_EQ(orderBy->put_OrderByType(VxUnOrdered), S_OK);
        ASSERT_EQ(sessiontest::lateCall(read.get(), "OrderByType", DISPATCH_PROPERTYGET, {}, &type.get()), S_OK);
        EXPECT_EQ(type.number(), VxUnOrdered);
    }

    // Nothing, and an order-by that is not this server's own, are refused
    // and change nothing.
    qyx::server::VxOrderBy* foreign = new qyx::server::VxOrderBy();
    // Takes over the reference that new gave, so the object is released at the end of the test
    // even though the server refuses it.
    const Ref<IDispatch> foreignHeld(static_cast<IDispatch*>(static_cast<IVxOrderBy*>(foreign)));
    // The null pointer and the foreign object get the same answer and the same status entry.
    for (const Value& bad : {Value(static_cast<IDispatch*>(nullptr)), Value(foreignHeld.get())}) {
        EXPECT_EQ(client.put(first.get(), "orderBy", bad), badObject);
        EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10088", {"1"}}));
        Ref<IDispatch> read = objectOf(client.value(second.get(), "orderBy"));
        ASSERT_EQ(sessiontest::lateCall(read.get(), "OrderByType", DISPATCH_PROPERTYGET, {}, &type.get()), S_OK);
        // VxUnOrdered is what the last pass of the loop above left, so reading it again proves
        // that the refused put replaced nothing.
        EXPECT_EQ(type.number(), VxUnOrdered);
    }
}

TEST_P(ReferenceDescriptorTest, DescriptorFindsReferencesByNameOwnBeforeInheritedAndByIndex)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> lead = objectOf(client.value(s.get(), "getDescriptor", {"Lead"}));
    Ref<IDispatch> prospect = objectOf(client.value(s.get(), "getDescriptor", {"Prospect"}));
    ASSERT_TRUE(lead && prospect);
    // Takes the count from the class descriptor beneath the interface, inherited references
    // included: 3 for Lead, against 2 for Prospect.
    const auto countOf = [](IDispatch* descriptor) {
        return static_cast<VxDataDescriptor*>(interfaceOf<IVxDataDescriptor>(descriptor).get())
            ->classDescriptor()
            ->getRefCount();
    };
    const std::int32_t inherited = countOf(prospect.get());
    // The checks below rest on these two numbers: Lead's ids 0 and 1 are inherited from Prospect,
    // and 2 is its own.
    ASSERT_EQ(inherited, 2);
    ASSERT_EQ(countOf(lead.get()), 3);
    const struct {
        const char* name;
        bool own;
    } names[] = {{"orders", false}, {"agent", false}, {"quotes", true}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        const std::int32_t index = client.value(lead.get(), "getReferenceIdFromName", {n.name}).number();
        // Inherited references come first in the numbering, so quotes must get an id of at least
        // 2, while orders and agent get 0 or 1.
        EXPECT_EQ(index >= inherited, n.own);
        // The id found by name must lead back to the same name, here and through the reference
        // descriptor below.
        EXPECT_EQ(client.value(lead.get(), "getNameFromReferenceId", {index}).text(), n.name);
        Ref<IDispatch> ref = objectOf(client.value(lead.get(), "getReferenceDescriptor", {index}));
        ASSERT_TRUE(ref);
        EXPECT_EQ(client.value(ref.get(), "getReferenceName").text(), n.name);
        if (!n.own) {
            // An inherited reference is the parent's own descriptor.
            Ref<IDispatch> parents = objectOf(client.value(prospect.get(), "getReferenceDescriptor", {index}));
            ASSERT_TRUE(parents);
            // Compares the metadata descriptors beneath the two COM objects. Lead does not copy
            // what it inherits, so a setting made through Prospect's reference is also seen
            // through Lead's.
            EXPECT_EQ(static_cast<VxReferenceDescriptor*>(interfaceOf<IVxReferenceDescriptor>(ref.get()).get())
                          ->referenceDescriptor()
                          .get(),
                      static_cast<VxReferenceDescriptor*>(interfaceOf<IVxReferenceDescriptor>(parents.get()).get())
                          ->referenceDescriptor()
                          .get());
        }
    }

    Value result;
    // Neither Lead nor Prospect has a reference of this name; the status entry repeats the name
    // that was asked for.
    EXPECT_EQ(client.call(lead.get(), "getReferenceIdFromName", {"offers"}, &result), improperRefName);
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10044", {"offers"}}));
    for (const char* member : {"getNameFromReferenceId", "getReferenceDescriptor"}) {
        SCOPED_TRACE(member);
        // Lead has three references, so 3 is the first id past the end. Both members report the
        // accessor getRefDesc, not their own names, together with the id and the class that was
        // asked.
        EXPECT_EQ(client.call(lead.get(), member, {3}, &result), badReferenceIndex);
        EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10063", {"getRefDesc", "3", "Lead"}}));
        EXPECT_EQ(client.call(prospect.get(), member, {-1}, &result), badReferenceIndex);
        EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10063", {"getRefDesc", "-1", "Prospect"}}));
    }
}

TEST_P(ReferenceDescriptorTest, AnswersItsInterfacesWithOnePointerAndNoOther)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> ref = reference(s.get(), "Order", "lines");
    ASSERT_TRUE(ref);
    void* unknown = nullptr;
    void* dispatch = nullptr;
    void* typed = nullptr;
    ASSERT_EQ(ref->QueryInterface(IID_IUnknown, &unknown), S_OK);
    ASSERT_EQ(ref->QueryInterface(IID_IDispatch, &dispatch), S_OK);
    ASSERT_EQ(ref->QueryInterface(IID_IVxReferenceDescriptor, &typed), S_OK);
    // COM demands one stable IUnknown pointer for an object; here the dispatch and the typed
    // interface share it as well. Comparing void pointers checks the raw addresses, without any
    // adjustment by the compiler.
    EXPECT_EQ(unknown, dispatch);
    EXPECT_EQ(typed, dispatch);
    // Each successful QueryInterface added a reference. Without these releases the object, and the
    // session it holds, would outlive the test.
    for (void* held : {unknown, dispatch, typed}) static_cast<IUnknown*>(held)->Release();
    // Two interfaces that other objects of the server implement, and a class id, which is no
    // interface at all.
    for (const IID* other : {&IID_IVxDataDescriptor, &IID_IVxOrderBy, &CLSID_VxReferenceDescriptor}) {
        // Starts as a non-null value, so that the null afterwards shows that the refusal cleared
        // the pointer, as COM requires.
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(ref->QueryInterface(*other, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
    }
}

// The descriptor holds its session: the session goes only with it, and the
// server may unload once it has gone.
TEST_P(ReferenceDescriptorTest, KeptAfterItsSessionItStillAnswersAndItsReleaseLetsTheServerUnload)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> ref = reference(s.get(), "Agent", "accounts");
    ASSERT_TRUE(ref);
    // Drops the client's only reference to the session; from here on only the descriptor keeps it
    // alive.
    s.reset();
    EXPECT_EQ(server.canUnloadNow(), S_FALSE);
    EXPECT_EQ(client.value(ref.get(), "getReferenceSrcAttributeName", {1}).text(), "region");
    EXPECT_EQ(client.value(ref.get(), "getReferenceDstAttributeName", {0}).text(), "agentcode");
    // The target is asked for only now, so this is new work done after the client let its session
    // go, not merely the reading of a value fetched earlier.
    Ref<IDispatch> target = objectOf(client.value(ref.get(), "getReferencedDataDescriptor"));
    ASSERT_TRUE(target);
    EXPECT_EQ(client.value(target.get(), "getNameFromReferenceId", {2}).text(), "agent");
    // The target goes first, so that the S_FALSE below is owed to the reference descriptor alone
    // and the S_OK after it to that descriptor's release.
    target.reset();
    EXPECT_EQ(server.canUnloadNow(), S_FALSE);
    ref.reset();
    EXPECT_EQ(server.canUnloadNow(), S_OK);
}

// --- Containers shaped by the reference's settings, in the static library ---

class StaticReferenceTest : public StaticSessionTest {
protected:
    StaticReferenceTest() : StaticSessionTest("order_entry") {}

    void SetUp() override
    {
        StaticSessionTest::SetUp();
        // A skip or a fatal failure in the base's SetUp returns only from that function, so it has
        // to be looked for here before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* row : orderEntryRows()) database->exec(row);
        // A session connected after the rows were written.
        reader = newSession();
        connect(*reader);
    }

    // Set at the end of SetUp; both helpers below read through it.
    VxSession* reader = nullptr;

    // The agent's accounts, keys in the container's order.
    std::vector<std::string> accounts(std::int32_t agentNo)
    {
        BSTR className = bstrFromUtf8("Agent");
        // The two arrays run in parallel: the value at a position belongs to the attribute named
        // at the same position, here agentno = agentNo.
        const Value key = Value::array({agentNo});
        const Value names = Value::array({"agentno"});
        IVxDataObject* agent = nullptr;
        EXPECT_EQ(reader->getObjectByDataArray(className, key.get(), names.get(), &agent), S_OK);
        SysFreeString(className);
        // EXPECT_EQ records a failure but goes on, so the null must be caught here. The empty list
        // returned then comes with a failure already recorded and cannot pass for an agent without
        // accounts.
        if (agent == nullptr) return {};
        const Ref<IVxDataObject> held(agent);
        BSTR path = bstrFromUtf8("accounts");
        IVxDataContainer* found = nullptr;
        EXPECT_EQ(agent->getContainerByReferencePath(path, &found), S_OK);
        SysFreeString(path);
        if (found == nullptr) return {};
        // Declared after the agent's reference and so released before it when the function
        // returns.
        const Ref<IVxDataContainer> container(found);
        std::vector<std::string> keys;
        SPtr<NBwClass> object;
        // The length is not asked for: the walk starts at 0 and ends at the first position for
        // which getValidAt answers anything but 0.
        for (std::int32_t at = 0;
             static_cast<VxDataContainer*>(found)->container()->getValidAt(at, object) == 0; ++at)
            keys.push_back(object->getKeyString());
        return keys;
    }
    // The caller owns the reference returned and must release it; the tests do so by wrapping it
    // in a Ref.
    IVxReferenceDescriptor* accountsReference()
    {
        BSTR className = bstrFromUtf8("Agent");
        IVxDataDescriptor* descriptor = nullptr;
        EXPECT_EQ(reader->getDescriptor(className, &descriptor), S_OK);
        SysFreeString(className);
        const Ref<IVxDataDescriptor> held(descriptor);
        IVxReferenceDescriptor* ref = nullptr;
        // Relies on accounts being Agent's first reference, at id 0. The class's descriptor is
        // released on return, while the reference descriptor stays with the caller.
        EXPECT_EQ(descriptor->getReferenceDescriptor(0, &ref), S_OK);
        return ref;
    }
};

// Only the database varies: these tests call the classes directly, so there is no early or late
// binding to choose.
INSTANTIATE_TEST_SUITE_P(Databases, StaticReferenceTest,
                         testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return odbctest::kindName(info.param); });

// Agent 2 has no code: without the flag its accounts are none; with it the
// NULL pair is left out and the region alone selects.
TEST_P(StaticReferenceTest, IgnoringNullKeysLeavesTheNullPairOutOfTheContainer)
{
    const Ref<IVxReferenceDescriptor> ref(accountsReference());
    ASSERT_TRUE(ref);
    EXPECT_EQ(accounts(2), std::vector<std::string>{});
    // Agent 1 has both keys, so code and region select together. It is the control that shows the
    // flag leaves complete keys alone.
    EXPECT_EQ(accounts(1), (std::vector<std::string>{"Customer/C1", "Customer/C2"}));
    ASSERT_EQ(ref->put_IgnoreNullKeys(VARIANT_TRUE), S_OK);
    // C3 appears only here: it shares the region with C1 and C2 but does not match agent 1's code,
    // so the region alone selects all three.
    EXPECT_EQ(accounts(2), (std::vector<std::string>{"Customer/C1", "Customer/C2", "Customer/C3"}));
    EXPECT_EQ(accounts(1), (std::vector<std::string>{"Customer/C1", "Customer/C2"}));
}

TEST_P(StaticReferenceTest, TheReferencesOrderByOrdersEveryLaterContainer)
{
    const Ref<IVxReferenceDescriptor> ref(accountsReference());
    ASSERT_TRUE(ref);
    // The default order, ascending by key, taken before the change for comparison.
    EXPECT_EQ(accounts(1), (std::vector<std::string>{"Customer/C1", "Customer/C2"}));
    auto* byName = new qyx::server::VxOrderBy();
    const Ref<IVxOrderBy> held(byName);
    ASSERT_EQ(byName->put_OrderByType(VxOrderByAttributes), S_OK);
    BSTR attribute = bstrFromUtf8("name");
    VARIANT replace;
    // Marks the optional third argument as not given, so the attribute is simply added.
    setMissingArgument(&replace);
    // VARIANT_FALSE asks for descending order. That matters for the proof: ascending by name would
    // put Baker, C1, first, which is the same list as the default key order.
    ASSERT_EQ(byName->addOrderingAttribute(attribute, VARIANT_FALSE, replace), S_OK);
    SysFreeString(attribute);
    // Set after the first container was read; the next call to accounts fetches a new one, and
    // that one follows the new order.
    ASSERT_EQ(ref->put_orderBy(byName), S_OK);
    // Carter before Baker.
    EXPECT_EQ(accounts(1), (std::vector<std::string>{"Customer/C2", "Customer/C1"}));
}

}  // namespace
}  // namespace clienttest
