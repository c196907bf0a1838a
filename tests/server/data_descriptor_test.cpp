// The descriptor of a class as clients use it: the class's metadata, its
// attributes, the evaluation of their properties and the access checks, on
// SQLite and PostgreSQL, early- and late-bound against a registered
// server; then, in the static library, the call-back stack, the user
// locale, the access answers recorded on the session core, the session
// core the answers come from and the lock-mode switch.
#include <locale.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/change_type.h"
#include "automation/locale.h"
#include "objects/access.h"
#include "objects/session.h"
#include "server/connected_client.h"
#include "server/data_descriptor.h"
#include "server/order_by_object.h"
#include "server/selection_object.h"
#include "support/trace_capture.h"

namespace clienttest {
namespace {

// The expected answers are built from message numbers with answerOf. The same number appears bare
// as the last id of a core's status queue: in the test with two cores the call returns
// badClassName, which is answerOf(10064), and getLastId() gives 10064.
constexpr HRESULT noTranslation = answerOf(10039);
constexpr HRESULT improperIndex = answerOf(10051);
constexpr HRESULT badClassName = answerOf(10064);
constexpr HRESULT descriptorNotFound = answerOf(10084);
constexpr HRESULT badObject = answerOf(10088);
constexpr HRESULT nonPersistent = answerOf(10135);
constexpr HRESULT objectDependent = answerOf(10007);

// A VARIANT of a type the Value class does not make.
Value variantOf(VARTYPE vt, double number)
{
    Value value;
    value.get().vt = vt;
    // Only VT_I2, VT_R8 and VT_BOOL get a payload here; for another type the tag would be set
    // without a number behind it. A flag is stored as VARIANT_TRUE (-1) or VARIANT_FALSE (0), so
    // variantOf(VT_BOOL, 1) holds -1, not 1.
    if (vt == VT_I2) value.get().iVal = static_cast<std::int16_t>(number);
    if (vt == VT_R8) value.get().dblVal = number;
    if (vt == VT_BOOL) value.get().boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return value;
}

// A one-dimensional array of texts (VT_ARRAY | VT_BSTR).
Value textArray(std::initializer_list<const char*> texts)
{
    Value value;
    // The elements are bare BSTRs, not VARIANTs holding texts. Value::array makes the other kind,
    // and the members under test tell them apart: getIdsFromNames takes both, while
    // evalPropertyArray and hasAccess refuse this one.
    SAFEARRAY* made = SafeArrayCreateVector(VT_BSTR, 0, static_cast<std::uint32_t>(texts.size()));
    std::int32_t at = 0;
    for (const char* text : texts) {
        BSTR element = bstrFromUtf8(text);
        // SafeArrayPutElement stores a copy of a BSTR, so the local string still belongs to this
        // loop and is freed right after. Without the free each text would leak once.
        SafeArrayPutElement(made, &at, element);
        SysFreeString(element);
        ++at;
    }
    // From here on the array belongs to the returned value; nothing in this function destroys it.
    value.get().vt = VT_ARRAY | VT_BSTR;
    value.get().parray = made;
    return value;
}

// A reference to a VARIANT of the test (VT_BYREF | VT_VARIANT).
Value referenceTo(Value& target)
{
    Value value;
    // The result points into the target instead of copying it, so the target must outlive the
    // reference. The tests therefore name the target as a local variable and do not pass a
    // temporary.
    value.get().vt = VT_BYREF | VT_VARIANT;
    value.get().pvarVal = &target.get();
    return value;
}

// The elements of a result array, with its bounds.
struct ArrayContents {
    VARTYPE type = VT_EMPTY;
    // The bounds keep -99 when the value is no array. That differs from an empty array created
    // from 0, whose bounds are 0 and -1, so a check of the lower bound tells "no array" from "no
    // elements".
    std::int32_t lower = -99;
    std::int32_t upper = -99;
    std::vector<Value> elements;
};

ArrayContents contentsOf(const Value& result)
{
    ArrayContents out;
    out.type = result.type();
    // A value that is no array, or an array type with a null pointer, gives an empty element list
    // and no failure. A test that expects an empty list must therefore also check the type or the
    // lower bound, as the test of getIdsFromNames does.
    if ((result.type() & VT_ARRAY) == 0 || result.get().parray == nullptr) return out;
    SAFEARRAY* array = result.get().parray;
    SafeArrayGetLBound(array, 1, &out.lower);
    SafeArrayGetUBound(array, 1, &out.upper);
    // The loop runs from bound to bound, so an array created from 5 is read at 5, 6 and so on. For
    // an empty array the upper bound is one below the lower and the body does not run.
    for (std::int32_t at = out.lower; at <= out.upper; ++at) {
        Value element;
        // SafeArrayGetElement writes an element of the array's own type to the address given. A
        // BSTR array must therefore be read into a BSTR; the other branch passes a whole VARIANT
        // and so fits arrays of VARIANTs only.
        if (array->vt == VT_BSTR) {
            BSTR text = nullptr;
            SafeArrayGetElement(array, &at, &text);
            element.get().vt = VT_BSTR;
            // The text read is a fresh copy that the caller owns. Storing its pointer here hands
            // it to the element, and it must not be freed separately.
            element.get().bstrVal = text;
        } else {
            SafeArrayGetElement(array, &at, &element.get());
        }
        out.elements.push_back(element);
    }
    return out;
}

// What an element holds, written for comparing: "i:<n>", "s:<text>",
// "b:<-1|0>", "null", "empty".
std::string shown(const Value& value)
{
    // The type is part of the text, so a right number of the wrong type fails a comparison: a
    // VT_I2 holding 2 is shown as "type 2", not as "i:2".
    switch (value.type()) {
    case VT_I4: return "i:" + std::to_string(value.number());
    case VT_BSTR: return "s:" + value.text();
    case VT_BOOL: return "b:" + std::to_string(value.number());
    case VT_NULL: return "null";
    case VT_EMPTY: return "empty";
    default: return "type " + std::to_string(value.type());
    }
}

// Whether the answer is the expected text, or the expected number as any
// integer or flag.
bool sameAnswer(const Value& answer, const Value& expected)
{
    // The expected value picks the comparison. A text demands a BSTR of equal content; a number
    // accepts VT_I4, VT_BOOL and the like. An empty answer is refused before its number is read,
    // so an expected 0, such as the chunk size of Customer, is not met by a call that returned
    // nothing.
    if (expected.type() == VT_BSTR) return answer.type() == VT_BSTR && answer.text() == expected.text();
    return answer.type() != VT_BSTR && answer.type() != VT_EMPTY && answer.number() == expected.number();
}

std::vector<std::string> shownElements(const Value& result)
{
    // Type and bounds of the array are dropped here; tests that depend on them call contentsOf as
    // well.
    std::vector<std::string> out;
    for (const Value& element : contentsOf(result).elements) out.push_back(shown(element));
    return out;
}

class DataDescriptorTest : public ConnectedClientTest {
protected:
    DataDescriptorTest() : ConnectedClientTest("order_entry") {}

    // A connected session of subsidiary 001, its status texts in English.
    Ref<IDispatch> readySession()
    {
        Ref<IDispatch> session = connectedSession();
        // An empty reference is handed back when the connection fails, so each test asserts the
        // session before using it. The property checks below are EXPECTs because googletest's
        // ASSERT macros return without a value and cannot be used in a function that returns one.
        if (!session) return session;
        EXPECT_EQ(client.put(session.get(), "SubsidiaryId", "001"), S_OK);
        EXPECT_EQ(client.put(session.get(), "languageArray", "en"), S_OK);
        return session;
    }
    Ref<IDispatch> descriptorOf(IDispatch* session, const char* className)
    {
        Ref<IDispatch> made = objectOf(client.value(session, "getDescriptor", {className}));
        EXPECT_TRUE(made) << className << server.trace();
        return made;
    }

    // The first status of the session's previous call, as its error object
    // gives it: the code and the parameters. (Its severity is that of the
    // message's status text; whether a failure was raised or reported shows
    // in the static library's trace below.)
    struct Reported {
        // S_OK with no parameters stands for "no status found". It equals none of the expected
        // failures, so a missing error object shows as a failed comparison.
        HRESULT result = S_OK;
        std::vector<std::string> parameters;
        bool operator==(const Reported&) const = default;
        // googletest finds PrintTo by the argument's type and uses it in its failure messages. The
        // code is cast to unsigned so that it prints as the usual eight hexadecimal digits.
        friend void PrintTo(const Reported& r, std::ostream* out)
        {
            *out << std::hex << "0x" << static_cast<std::uint32_t>(r.result) << std::dec << " (";
            for (const std::string& p : r.parameters) *out << "\"" << p << "\" ";
            *out << ")";
        }
    };
    Reported previousStatus(IDispatch* session)
    {
        // The status is that of the session's previous call, so this must be asked directly after
        // the call under test; another call on the session in between would replace what is read
        // here.
        IDispatch* error = nullptr;
        std::int32_t set = 0;
        Reported out;
        // The 1 asks for the first status. A failed request or a null error object returns the
        // untouched default and does not go on to read from a null pointer.
        if (interfaceOf<IVxSession>(session)->getErrorObject(1, &error, &set) != S_OK || error == nullptr) return out;
        const Ref<IDispatch> held(error);
        // The reference received from getErrorObject is owned by held, which releases it on
        // return; the two calls through the raw pointer are covered by it.
        out.result = static_cast<HRESULT>(client.value(error, "errorResult").number());
        for (const Value& parameter : contentsOf(client.value(error, "getErrorParameters")).elements)
            out.parameters.push_back(parameter.text());
        return out;
    }

    Value valueOf(IDispatch* object, const char* member, std::initializer_list<Value> arguments = {})
    {
        Value result;
        // S_OK is expected here, with the server's trace in the message, so this helper is for
        // calls that must succeed. Tests of a refusal use client.call and compare the answer
        // themselves.
        EXPECT_EQ(client.call(object, member, arguments, &result), S_OK) << member << server.trace();
        return result;
    }
};

// Combine forms every pair of binding and database, so each test of this fixture runs four times.
// A check that holds for one binding only has to ask client.binding(), as the tests of partly
// filled arrays do.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DataDescriptorTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// --- The class ---------------------------------------------------------------

struct ClassCase {
    // One member without arguments, asked on the descriptor of one class. The type of expected
    // decides how strictly sameAnswer compares.
    const char* className;
    const char* member;
    Value expected;
};

TEST_P(DataDescriptorTest, ClassLevelMembersAnswerTheClassDescriptorsValues)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    const std::vector<ClassCase> cases{
        {"Customer", "Id", "Customer"},
        {"Customer", "getClassName", "Customer"},
        {"Customer", "ObjectType", "VxDataDescriptor"},
        {"Customer", "getLogicalTableName", "customer"},
        {"Customer", "ClusterName", ""},
        {"Customer", "getNrOfAttributes", 6},
        {"Customer", "getNrOfKeyAttributes", 1},
        {"Customer", "getNrOfReferences", 3},
        {"Customer", "getChunkSize", 0},
        {"Customer", "LoggingClass", "CustomerLog"},
        {"Customer", "SubsidiarySupportType", 0},
        {"Customer", "SupportsSubsidiaries", 0},
        {"Customer", "SubsidiaryRootId", ""},
        {"Customer", "SubsidiaryGroupId", ""},
        {"Order", "LoggingClass", ""},
        {"OrderLine", "getNrOfKeyAttributes", 2},
        {"OrderLine", "getNrOfReferences", 4},
        // The class id is an attribute of its own; a subclass inherits the
        // attributes and the cluster, not the chunk size.
        {"Vehicle", "getNrOfAttributes", 4},
        {"Vehicle", "ClusterName", "Fleet"},
        {"Vehicle", "getChunkSize", 25},
        {"Vehicle", "hasDeriveds", -1},
        {"Truck", "Id", "Truck"},
        {"Truck", "getLogicalTableName", "vehicle"},
        {"Truck", "getNrOfAttributes", 5},
        {"Truck", "ClusterName", "Fleet"},
        {"Truck", "getChunkSize", 0},
        {"Truck", "hasDeriveds", 0},
        // Only views derive from a deposit.
        {"Deposit", "hasDeriveds", 0},
        // The framework's subsidiary attributes follow the key.
        {"Office", "getNrOfAttributes", 4},
        {"Office", "SubsidiarySupportType", 3},
        {"Office", "SupportsSubsidiaries", -1},
        {"Office", "SubsidiaryRootId", "R2"},
        {"Office", "SubsidiaryGroupId", "G02"},
    };
    for (const ClassCase& c : cases) {
        Ref<IDispatch> descriptor = descriptorOf(session.get(), c.className);
        // Without a descriptor the remaining rows mean nothing, so this stops the test, while a
        // wrong answer below is only noted and the other rows still run.
        ASSERT_TRUE(descriptor);
        const Value answer = valueOf(descriptor.get(), c.member);
        EXPECT_TRUE(sameAnswer(answer, c.expected))
            << c.className << "." << c.member << ": " << shown(answer) << ", not " << shown(c.expected);
    }

    // A container's descriptor describes the container's class.
    Ref<IDispatch> container = objectOf(client.value(session.get(), "getContainer", {"Customer"}));
    ASSERT_TRUE(container);
    Ref<IDispatch> fromContainer = objectOf(valueOf(container.get(), "getDescriptor"));
    ASSERT_TRUE(fromContainer);
    // The same table serves again, limited to its rows for Customer. A row added for that class is
    // thus checked on both ways to a descriptor, from the session and from a container.
    for (const ClassCase& c : cases) {
        if (std::string(c.className) != "Customer") continue;
        EXPECT_TRUE(sameAnswer(valueOf(fromContainer.get(), c.member), c.expected)) << c.member;
    }
}

TEST_P(DataDescriptorTest, ParentOfARootClassIsRefusedAndOfASubclassIsANewDescriptor)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    Ref<IDispatch> customer = descriptorOf(session.get(), "Customer");
    Value none;
    EXPECT_EQ(client.call(customer.get(), "getParent", {}, &none), descriptorNotFound);
    // A refused getParent must also leave the result without an object, so that a client that
    // ignores the answer does not get hold of one. The status names the member, not the class.
    EXPECT_EQ(none.object(), nullptr);
    EXPECT_EQ(previousStatus(session.get()), (Reported{descriptorNotFound, {"getParent"}}));

    Ref<IDispatch> truck = descriptorOf(session.get(), "Truck");
    Ref<IDispatch> first = objectOf(valueOf(truck.get(), "getParent"));
    Ref<IDispatch> second = objectOf(valueOf(truck.get(), "getParent"));
    ASSERT_TRUE(first && second);
    // Both parents are still held when their addresses are compared. Had the first been released,
    // the second could have been created at the same address and the comparison would say nothing.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(valueOf(first.get(), "getClassName").text(), "Vehicle");
    EXPECT_EQ(valueOf(second.get(), "getNrOfAttributes").number(), 4);
    // Truck stands one step below Vehicle, which is itself a root. Climbing from the parent
    // therefore ends in the same refusal as for Customer.
    EXPECT_EQ(client.call(first.get(), "getParent", {}, &none), descriptorNotFound);
}

TEST_P(DataDescriptorTest, IsDerivedFromAsksWhetherThisClassDescendsFromTheNamedOne)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    struct Case {
        const char* className;
        const char* other;
        std::int32_t answer;
    };
    // The rows fix the direction and the limits of the question: a class counts as derived from
    // itself, Truck from Vehicle but not Vehicle from Truck, and an existing but unrelated class
    // gives 0. A view such as VehicleCard counts as derived from the class it shows.
    const Case cases[] = {
        {"Truck", "Truck", -1}, {"Truck", "Vehicle", -1}, {"Vehicle", "Truck", 0},
        {"Vehicle", "Vehicle", -1}, {"Truck", "Gadget", 0}, {"VehicleCard", "Vehicle", -1},
    };
    for (const Case& c : cases) {
        Ref<IDispatch> descriptor = descriptorOf(session.get(), c.className);
        EXPECT_EQ(valueOf(descriptor.get(), "isDerivedFrom", {c.other}).number(), c.answer)
            << c.className << " " << c.other;
    }
    Ref<IDispatch> truck = descriptorOf(session.get(), "Truck");
    Value refused;
    // A name that is no class at all is refused and not answered with 0, so a typing error cannot
    // pass for "not derived".
    EXPECT_EQ(client.call(truck.get(), "isDerivedFrom", {"Nope"}, &refused), badClassName);
    EXPECT_EQ(previousStatus(session.get()), (Reported{badClassName, {"Nope"}}));
}

TEST_P(DataDescriptorTest, SelectionsAndOrderBysAreNewObjectsOnEveryCall)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    Ref<IDispatch> customer = descriptorOf(session.get(), "Customer");
    for (const char* member : {"getSelection", "getOrderBy"}) {
        Ref<IDispatch> first = objectOf(valueOf(customer.get(), member));
        Ref<IDispatch> second = objectOf(valueOf(customer.get(), member));
        ASSERT_TRUE(first && second) << member;
        EXPECT_NE(first.get(), second.get()) << member;
        // Both members hand back an IDispatch here, so the interface asked for is what proves the
        // kind of object. A successful QueryInterface adds a reference, which is given back at
        // once.
        const IID& iid = std::string(member) == "getSelection" ? IID_IVxSelection : IID_IVxOrderBy;
        void* typed = nullptr;
        ASSERT_EQ(first->QueryInterface(iid, &typed), S_OK) << member;
        static_cast<IUnknown*>(typed)->Release();
    }
}

// The descriptor holds its session: kept after the client released the
// session, it still answers from the session core, and the server unloads
// once the descriptor goes too.
TEST_P(DataDescriptorTest, ADescriptorKeptAfterItsSessionsReleaseStillAnswers)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    Ref<IDispatch> truck = descriptorOf(session.get(), "Truck");
    // This gives up the client's own reference to the session. From here only the descriptor keeps
    // it alive, and the next three calls need the session core in different ways: for the class,
    // for a second class by name and for an attribute.
    session.reset();
    EXPECT_EQ(valueOf(truck.get(), "getClassName").text(), "Truck");
    EXPECT_EQ(valueOf(truck.get(), "isDerivedFrom", {"Vehicle"}).number(), -1);
    // Vehicle has four attributes with the ids 0 to 3, so id 4 is the first that Truck adds
    // itself.
    EXPECT_EQ(valueOf(truck.get(), "getNameFromAttributeId", {4}).text(), "payload");
    EXPECT_EQ(server.canUnloadNow(), S_FALSE);
    // The order matters: the unload check must say no while the descriptor lives and yes directly
    // after. The session's row is counted last, because the session may end only when its last
    // holder has gone.
    truck.reset();
    EXPECT_EQ(server.canUnloadNow(), S_OK);
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwsession"), "0");
}

// --- The attributes ----------------------------------------------------------

TEST_P(DataDescriptorTest, UnknownAttributesAreReportedByIsKeyAttributeAndRaisedByTheOthers)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    Ref<IDispatch> customer = descriptorOf(session.get(), "Customer");
    Value answer;
    // The answer and the status are the same for isKeyAttribute and for the members in the loop.
    // Reported and raised cannot be told apart from here; the trace test of the static library
    // does that.
    EXPECT_EQ(client.call(customer.get(), "isKeyAttribute", {"nope"}, &answer), noTranslation);
    EXPECT_EQ(previousStatus(session.get()), (Reported{noTranslation, {"nope"}}));
    for (const char* member : {"isAttributePersistent", "isAttributeUsedInReference", "getAttributeLength",
                               "mustCopyAttribute", "isMltfAttribute", "getPrimitiveDomain"}) {
        EXPECT_EQ(client.call(customer.get(), member, {"nope"}, &answer), noTranslation) << member;
        EXPECT_EQ(previousStatus(session.get()), (Reported{noTranslation, {"nope"}})) << member;
    }
    // This member is asked outside the loop because it takes a second argument, the property. The
    // unknown attribute decides the answer.
    EXPECT_EQ(client.call(customer.get(), "hasProperty", {"nope", "len"}, &answer), noTranslation);
}

// The attribute text may carry a second argument after a bar, as "descr|hint" does for
// hasProperty. The answer is a flag, -1 or 0, for most members and a plain number for
// getAttributeLength and getPrimitiveDomain.
struct AttributeCase {
    const char* className;
    const char* member;
    const char* attribute;
    std::int32_t answer;
};

TEST_P(DataDescriptorTest, AttributeQuestionsAnswerTheAttributesFlags)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    const std::vector<AttributeCase> cases{
        // With subsidiary support the subsidiary attributes count as keys;
        // without it an attribute of that name answers by its index.
        {"Office", "isKeyAttribute", "officeno", -1},
        {"Office", "isKeyAttribute", "subsidiaryid", -1},
        {"Office", "isKeyAttribute", "subsidiarygroupid", -1},
        {"Office", "isKeyAttribute", "city", 0},
        {"Vehicle", "isKeyAttribute", "vehno", -1},
        {"Vehicle", "isKeyAttribute", "subsidiaryid", 0},
        {"OrderLine", "isKeyAttribute", "lineno", -1},
        {"OrderLine", "isKeyAttribute", "artno", 0},
        // The attribute a view adds is not persistent, whatever its flag.
        {"VehicleCard", "isAttributePersistent", "cardnote", 0},
        {"VehicleCard", "isAttributePersistent", "plate", -1},
        {"Vehicle", "isAttributePersistent", "plate", -1},
        {"DepositView", "isAttributePersistent", "remark", 0},
        {"Gadget", "isAttributePersistent", "recount", 0},
        {"Article", "isMltfAttribute", "descr", -1},
        {"Article", "isMltfAttribute", "label", 0},
        {"Customer", "isAttributeUsedInReference", "custno", -1},
        {"Customer", "isAttributeUsedInReference", "name", -1},
        {"Customer", "isAttributeUsedInReference", "city", 0},
        {"Gadget", "mustCopyAttribute", "recount", 0},
        {"Gadget", "mustCopyAttribute", "tag", -1},
        {"Product", "getAttributeLength", "descr", 20},
        {"Product", "getAttributeLength", "prodno", -1},
        // A property "UI..." the attribute lacks is asked without "UI";
        // "ui..." is not.
        {"Product", "hasProperty", "descr|hint", -1},
        {"Product", "hasProperty", "descr|UIhint", -1},
        {"Product", "hasProperty", "descr|uihint", 0},
        {"Product", "hasProperty", "descr|UIcaption", -1},
        {"Product", "hasProperty", "code|hint", 0},
        {"Product", "hasProperty", "code|validation", -1},
        {"Product", "hasProperty", "code|UI", 0},
        // The primitive domain of the attribute's domain chain.
        {"Gadget", "getPrimitiveDomain", "toggle", 1},
        {"Gadget", "getPrimitiveDomain", "grade", 13},
        {"Gadget", "getPrimitiveDomain", "gadgetno", 3},
        {"Gadget", "getPrimitiveDomain", "recount", 9},
        {"Customer", "getPrimitiveDomain", "custno", 0},
        {"Product", "getPrimitiveDomain", "price", 4},
        {"Product", "getPrimitiveDomain", "since", 5},
        {"Product", "getPrimitiveDomain", "active", 8},
        {"Product", "getPrimitiveDomain", "weight", 10},
        {"Product", "getPrimitiveDomain", "cost", 11},
        {"Product", "getPrimitiveDomain", "picture", 12},
    };
    for (const AttributeCase& c : cases) {
        Ref<IDispatch> descriptor = descriptorOf(session.get(), c.className);
        const std::string names = c.attribute;
        // The bar splits the text into two arguments: "descr|UIhint" is called as
        // hasProperty("descr", "UIhint"). A text without a bar is passed whole as the only
        // argument.
        const std::size_t bar = names.find('|');
        Value answer = bar == std::string::npos
                           ? valueOf(descriptor.get(), c.member, {c.attribute})
                           : valueOf(descriptor.get(), c.member, {names.substr(0, bar), names.substr(bar + 1)});
        EXPECT_EQ(answer.number(), c.answer) << c.className << "." << c.member << "(" << c.attribute << ")";
    }
    // The length of a date is that of its database form, at least 30.
    Ref<IDispatch> product = descriptorOf(session.get(), "Product");
    EXPECT_GE(valueOf(product.get(), "getAttributeLength", {"since"}).number(), 30);
}

TEST_P(DataDescriptorTest, AttributeIdsAreTheIndexesFromZeroToTheCountLessOne)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    Ref<IDispatch> vehicle = descriptorOf(session.get(), "Vehicle");
    // The position in this list is the attribute's id, so the order is part of what is tested:
    // plate stands third and has the id 2.
    const std::vector<std::string> names{"vehno", "classid", "plate", "subsidiaryid"};
    ASSERT_EQ(valueOf(vehicle.get(), "getNrOfAttributes").number(), 4);
    for (std::int32_t id = 0; id < 4; ++id)
        EXPECT_EQ(valueOf(vehicle.get(), "getNameFromAttributeId", {id}).text(), names[static_cast<std::size_t>(id)]);
    Value answer;
    // The two ids lie just outside the range on either side: with four attributes the last valid
    // id is 3, so 4 is one too many and -1 one too few.
    for (std::int32_t id : {4, -1}) {
        EXPECT_EQ(client.call(vehicle.get(), "getNameFromAttributeId", {id}, &answer), improperIndex) << id;
        EXPECT_EQ(client.call(vehicle.get(), "getColumnNameFromAttributeId", {id}, &answer), improperIndex) << id;
    }
    EXPECT_EQ(valueOf(vehicle.get(), "getColumnNameFromAttributeId", {2}).text(), "plate");

    // The column of a non-persistent attribute is refused; that of an
    // attribute a view adds is given.
    Ref<IDispatch> gadget = descriptorOf(session.get(), "Gadget");
    // Id 5 of Gadget is recount. The status carries the attribute's name although the client
    // passed a number, so the id was valid and the refusal concerns the column alone.
    EXPECT_EQ(client.call(gadget.get(), "getColumnNameFromAttributeId", {5}, &answer), nonPersistent);
    EXPECT_EQ(previousStatus(session.get()), (Reported{nonPersistent, {"recount"}}));
    Ref<IDispatch> card = descriptorOf(session.get(), "VehicleCard");
    // The attribute a view adds comes last, so its id is the count less one. Its name, cardnote,
    // and its column, card_note, differ, which shows that the two members do not simply give the
    // same text.
    const std::int32_t cardnote = valueOf(card.get(), "getNrOfAttributes").number() - 1;
    EXPECT_EQ(valueOf(card.get(), "getNameFromAttributeId", {cardnote}).text(), "cardnote");
    EXPECT_EQ(valueOf(card.get(), "getColumnNameFromAttributeId", {cardnote}).text(), "card_note");
}

TEST_P(DataDescriptorTest, IdsFromNamesAreIndexesOrTheNamesThemselves)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    Ref<IDispatch> customer = descriptorOf(session.get(), "Customer");
    Ref<IDispatch> card = descriptorOf(session.get(), "VehicleCard");
    // One of the cases below refers to this array by address, so it has to be a variable that
    // lives until the loop is done.
    Value byName = Value::array({"city"});
    struct Case {
        const char* what;
        IDispatch* descriptor;
        Value names;
        std::vector<std::string> ids;
    };
    // An unknown name is no failure here: it comes back as the text it was, and the others become
    // their index. The array created from 5 shows that the result does not take over the bound:
    // "name" and "region" come back as 1 and 5 at the positions 0 and 1.
    const std::vector<Case> cases{
        {"empty", customer.get(), Value::array({}), {}},
        {"texts", customer.get(), textArray({"custno", "nope"}), {"i:0", "s:nope"}},
        {"from 0 whatever the bound", customer.get(), Value::array({"name", "region"}, 5), {"i:1", "i:5"}},
        {"by reference", customer.get(), referenceTo(byName), {"i:2"}},
        // The attribute a view with derived classes adds stays a name.
        {"view", card.get(), Value::array({"plate", "cardnote", "nope"}), {"i:2", "s:cardnote", "s:nope"}},
    };
    for (const Case& c : cases) {
        const Value ids = valueOf(c.descriptor, "getIdsFromNames", {c.names});
        const ArrayContents contents = contentsOf(ids);
        EXPECT_EQ(contents.type, VT_ARRAY | VT_VARIANT) << c.what;
        EXPECT_EQ(contents.lower, 0) << c.what;
        EXPECT_EQ(shownElements(ids), c.ids) << c.what;
    }

    // A VARIANT element that is no text stops at its position; what was
    // filled before stays (seen where the result reaches the client).
    Value partial;
    // The array starts at 3 and its second element is the number 7. The status gives "1", the
    // position counted from 0, and not 4, the element's index in the client's array.
    // evalPropertyArray and hasAccess count from the bound instead.
    EXPECT_EQ(client.call(customer.get(), "getIdsFromNames", {Value::array({"name", 7, "city"}, 3)}, &partial),
              badObject);
    EXPECT_EQ(previousStatus(session.get()), (Reported{badObject, {"1"}}));
    // Only an early-bound client gets to see the result of a failed call, so the late-bound runs
    // leave this out. "name" was already turned into 1; the other two places were allotted but not
    // filled.
    if (client.binding() == Binding::early) {
        EXPECT_EQ(shownElements(partial), (std::vector<std::string>{"i:1", "empty", "empty"}));
    }
    // None of these is an array, and the status again holds "1". The parameter alone therefore
    // does not tell a bad argument from a bad element at position 1.
    for (const Value& refused : {Value(7), Value("name"), Value::null()}) {
        EXPECT_EQ(client.call(customer.get(), "getIdsFromNames", {refused}, &partial), badObject);
        EXPECT_EQ(previousStatus(session.get()), (Reported{badObject, {"1"}}));
    }
}

// --- Evaluation ----------------------------------------------------------------

TEST_P(DataDescriptorTest, EvalPropertyGivesDictionaryTextsBuiltInAnswersAndTheClientsTokens)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    Ref<IDispatch> product = descriptorOf(session.get(), "Product");
    // This stands for the client's own object: it knows the member evalProperty, answers with
    // whatever answer is set and records each call as one text, its arguments each followed by a
    // bar, as in "descr|hint|tip|".
    Ref<Callee> notify(new Callee({"evalProperty"}));
    notify->answer = Value("a tip");
    struct Case {
        const char* attribute;
        const char* property;
        std::string answer;
        std::vector<std::string> calls;
    };
    // The last column tells who answered. Only hint reaches the client's object, and "UIhint"
    // arrives there as "hint"; captions, key, cpptype and the validation are answered without a
    // call. A property that does not exist gives a null and no failure.
    const Case cases[] = {
        {"descr", "caption", "s:Description", {}},
        {"descr", "UIcaption", "s:Description", {}},
        {"descr", "hint", "s:a tip", {"descr|hint|tip|"}},
        {"descr", "UIhint", "s:a tip", {"descr|hint|tip|"}},
        {"descr", "nosuch", "null", {}},
        {"prodno", "key", "b:-1", {}},
        {"descr", "key", "b:0", {}},
        {"descr", "cpptype", "i:2", {}},
        {"qty", "validation", "b:-1", {}},
    };
    for (const Case& c : cases) {
        // The record is emptied for each row, so the calls compared below are those of this row
        // alone.
        notify->calls.clear();
        const char* value = std::string(c.property) == "validation" ? "12" : "";
        Value answer;
        ASSERT_EQ(client.call(product.get(), "evalProperty",
                              {c.attribute, c.property, value, Value(static_cast<IDispatch*>(notify.get()))},
                              &answer),
                  S_OK)
            << c.attribute << "." << c.property << server.trace();
        EXPECT_EQ(shown(answer), c.answer) << c.attribute << "." << c.property;
        EXPECT_EQ(notify->calls, c.calls) << c.attribute << "." << c.property;
    }

    // Refusals: an unknown attribute, no notify object (or one without
    // "evalProperty"), and a text that names another attribute.
    Ref<Callee> mute(new Callee({"other"}));
    Ref<IDispatch> gadget = descriptorOf(session.get(), "Gadget");
    struct Refusal {
        IDispatch* descriptor;
        const char* attribute;
        IDispatch* notifyObject;
        HRESULT answer;
    };
    const Refusal refusals[] = {
        {product.get(), "nope", notify.get(), noTranslation},
        {product.get(), "descr", nullptr, badObject},
        {product.get(), "descr", mute.get(), badObject},
        {gadget.get(), "tag", notify.get(), objectDependent},
    };
    for (const Refusal& r : refusals) {
        Value answer;
        EXPECT_EQ(client.call(r.descriptor, "evalProperty", {r.attribute, "caption", "", Value(r.notifyObject)}, &answer),
                  r.answer)
            << r.attribute;
    }
    // Only the status of the last refusal is checked, so the row for Gadget must stay at the end
    // of the table. The parameter is the property asked for, not the attribute.
    EXPECT_EQ(previousStatus(session.get()), (Reported{objectDependent, {"caption"}}));
}

TEST_P(DataDescriptorTest, EvalPropertyArrayEvaluatesEachNameWithTheEmptyText)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    Ref<IDispatch> product = descriptorOf(session.get(), "Product");
    Ref<Callee> notify(new Callee({"evalProperty"}));
    notify->answer = Value("a tip");
    const Value notifyObject(static_cast<IDispatch*>(notify.get()));

    // The names start at 1, and the result takes over these bounds, 1 to 3. getIdsFromNames, by
    // contrast, always starts its result at 0.
    const Value results =
        valueOf(product.get(), "evalPropertyArray", {"descr", Value::array({"caption", "UIhint", "nosuch"}, 1), notifyObject});
    const ArrayContents contents = contentsOf(results);
    EXPECT_EQ(contents.lower, 1);
    EXPECT_EQ(contents.upper, 3);
    EXPECT_EQ(shownElements(results), (std::vector<std::string>{"s:Description", "s:a tip", "null"}));
    // Of the three names only UIhint needed the client: the caption came from the dictionary, and
    // the unknown property became null without asking.
    EXPECT_EQ(notify->calls, std::vector<std::string>{"descr|hint|tip|"});
    // The validation is refused by its own name, and evaluated with the
    // empty text by "UIvalidation".
    EXPECT_EQ(shownElements(valueOf(product.get(), "evalPropertyArray",
                                    {"descr", Value::array({"UIvalidation"}), notifyObject})),
              std::vector<std::string>{"b:-1"});

    // The attribute by index: a number of any type, or a text by reference.
    Value two("2");
    Value twoByReference;
    twoByReference.get().vt = VT_BYREF | VT_BSTR;
    twoByReference.get().pbstrVal = &two.get().bstrVal;
    Value code("code");
    const Value nil = Value::array({"nil"});
    // All five forms reach the attribute code, which is why they share one expected answer. A
    // reference to a VARIANT is followed to what it holds, so the text "code" in it counts as a
    // name; a reference to a bare BSTR is taken as a number.
    for (const Value& attr : {variantOf(VT_I2, 2), variantOf(VT_R8, 2.0), twoByReference, Value("code"), referenceTo(code)}) {
        EXPECT_EQ(shownElements(valueOf(product.get(), "evalPropertyArray", {attr, nil, notifyObject})),
                  std::vector<std::string>{"s:N_SET_NOT_ALLOWED"})
            << attr.type();
    }
    // The client's own value is not changed by the conversion.
    Value real = variantOf(VT_R8, 2.0);
    // The real is passed by reference, so a conversion done in place would turn the client's
    // variable into another type. No result is asked for; what counts is that the type is still
    // VT_R8 afterwards.
    ASSERT_EQ(client.call(product.get(), "evalPropertyArray", {referenceTo(real), nil, notifyObject}, nullptr), S_OK);
    EXPECT_EQ(real.type(), VT_R8);
    EXPECT_EQ(two.text(), "2");

    Value partial;
    // The array starts at 1, so the 5 stands at index 2 and the status says "2". The caption had
    // been evaluated by then; the places from the refused element on stay empty.
    EXPECT_EQ(client.call(product.get(), "evalPropertyArray",
                          {"descr", Value::array({"caption", 5, "hint"}, 1), notifyObject}, &partial),
              badObject);
    EXPECT_EQ(previousStatus(session.get()), (Reported{badObject, {"2"}}));
    if (client.binding() == Binding::early) {
        EXPECT_EQ(shownElements(partial), (std::vector<std::string>{"s:Description", "empty", "empty"}));
    }

    // The same kind of reference that worked with "2" above, now to the text "code". It is read as
    // a number, which "code" is not, so the call is refused although the attribute exists.
    Value codeByReference;
    codeByReference.get().vt = VT_BYREF | VT_BSTR;
    codeByReference.get().pbstrVal = &code.get().bstrVal;
    struct Refusal {
        const char* what;
        Value attr;
        Value names;
        HRESULT answer;
        std::vector<std::string> parameters;
    };
    // When a whole argument is refused, the status gives its position: "1" for the attribute, "2"
    // for the names. An index out of range is reported with the class and the index, an unknown
    // name with the name alone.
    const std::vector<Refusal> refusals{
        {"validation", Value("descr"), Value::array({"caption", "validation"}), badObject, {"validation"}},
        {"a text by reference is a number", codeByReference, nil, badObject, {"1"}},
        {"a null attribute", Value::null(), nil, badObject, {"1"}},
        {"names not VARIANTs", Value("descr"), textArray({"caption"}), badObject, {"2"}},
        {"index out of range", Value(99), nil, improperIndex, {"Product", "99"}},
        {"unknown name", Value("nope"), nil, noTranslation, {"nope"}},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(client.call(product.get(), "evalPropertyArray", {r.attr, r.names, notifyObject}, &partial),
                  r.answer)
            << r.what;
        EXPECT_EQ(previousStatus(session.get()).parameters, r.parameters) << r.what;
    }
}

// The attribute as an object is read by its value member; the client's
// object keeps its references.
TEST_P(DataDescriptorTest, EvalPropertyArrayReadsAnObjectsValueWithoutReleasingIt)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    Ref<IDispatch> product = descriptorOf(session.get(), "Product");
    Ref<Callee> notify(new Callee({"evalProperty"}));
    Ref<Callee> index(new Callee({}));
    index->answer = Value(2);
    const Value indexObject(static_cast<IDispatch*>(index.get()));
    // AddRef returns the count after adding, so less one it is the count before, and the Release
    // restores it. Both measurements are taken while indexObject exists, so whatever that value
    // holds weighs equally in each and only a reference lost or kept by the call would show.
    const ULONG before = index->AddRef() - 1;
    index->Release();
    EXPECT_EQ(shownElements(valueOf(product.get(), "evalPropertyArray",
                                    {indexObject, Value::array({"nil"}), Value(static_cast<IDispatch*>(notify.get()))})),
              std::vector<std::string>{"s:N_SET_NOT_ALLOWED"});
    EXPECT_EQ(index->AddRef() - 1, before);
    index->Release();
}

TEST_P(DataDescriptorTest, HasAccessWithoutExplorerPassesEveryNameAndIndex)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    Ref<IDispatch> customer = descriptorOf(session.get(), "Customer");
    // An empty list passes: with no attribute asked for there is none to deny.
    EXPECT_EQ(valueOf(customer.get(), "hasAccess", {Value::array({})}).number(), -1);
    // Names and indexes may be mixed in one list; the index has to be a VT_I4, as the first
    // refusal below shows.
    EXPECT_EQ(valueOf(customer.get(), "hasAccess", {Value::array({"custno", 1, "region"})}).number(), -1);
    struct Refusal {
        const char* what;
        Value names;
        HRESULT answer;
        std::vector<std::string> parameters;
    };
    // The list is stricter than the attribute of evalPropertyArray, which accepts a VT_I2. The
    // index of a bad element is counted from the array's bound: the short integer stands second in
    // an array from 1, hence "2", and the flag first in one from 0, hence "0". Index 6 is one past
    // the six attributes of Customer.
    const std::vector<Refusal> refusals{
        {"a short integer, counted from the bound", Value::array({"name", variantOf(VT_I2, 1)}, 1), badObject, {"2"}},
        {"a flag", Value::array({variantOf(VT_BOOL, 1)}), badObject, {"0"}},
        {"texts, not VARIANTs", textArray({"name"}), badObject, {"1"}},
        {"no array", Value("name"), badObject, {"1"}},
        {"unknown name", Value::array({"name", "nope"}), noTranslation, {"nope"}},
        {"index out of range", Value::array({6}), improperIndex, {"Customer", "6"}},
    };
    for (const Refusal& r : refusals) {
        Value answer;
        EXPECT_EQ(client.call(customer.get(), "hasAccess", {r.names}, &answer), r.answer) << r.what;
        EXPECT_EQ(previousStatus(session.get()).parameters, r.parameters) << r.what;
    }
}

// --- In the static library ----------------------------------------------------

class StaticDataDescriptorTest : public StaticSessionTest {
protected:
    StaticDataDescriptorTest() : StaticSessionTest("order_entry") {}

    void TearDown() override
    {
        // The descriptors are released before the base class takes the session down, since each of
        // them holds its session.
        for (IUnknown* object : held_) object->Release();
        held_.clear();
        StaticSessionTest::TearDown();
    }

    // A descriptor of the session, released at the end of the test.
    VxDataDescriptor& descriptorOf(VxSession& target, const char* className)
    {
        BSTR name = bstrFromUtf8(className);
        IVxDataDescriptor* made = nullptr;
        EXPECT_EQ(target.getDescriptor(name, &made), S_OK) << className;
        SysFreeString(name);
        // The list keeps the reference that getDescriptor handed out until TearDown, which is what
        // keeps the returned C++ reference valid for the whole test.
        held_.push_back(made);
        VxDataDescriptor* own = ownObject<VxDataDescriptor>(made);
        // ownObject gave a second reference together with the pointer. It is dropped at once,
        // because the one in held_ is enough.
        own->Release();
        return *own;
    }
    static Value evaluated(VxDataDescriptor& descriptor, const char* attribute, const char* property, const char* text,
                           IDispatch* notify, HRESULT* answer = nullptr)
    {
        BSTR a = bstrFromUtf8(attribute);
        BSTR p = bstrFromUtf8(property);
        BSTR t = bstrFromUtf8(text);
        Value result;
        // The three texts remain the caller's and are freed after the call, whatever it answered.
        // The HRESULT is passed on only if the caller asked for it; otherwise the returned value
        // has to speak for itself.
        const HRESULT hr = descriptor.evalProperty(a, p, t, notify, &result.get());
        if (answer != nullptr) *answer = hr;
        SysFreeString(a);
        SysFreeString(p);
        SysFreeString(t);
        return result;
    }
    static HRESULT hasAccess(VxDataDescriptor& descriptor, const Value& names, VARIANT_BOOL& result)
    {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that succeeds without
        // writing its answer is noticed by the comparisons that follow.
        result = 7;
        return descriptor.hasAccess(names.get(), &result);
    }

private:
    std::vector<IUnknown*> held_;
};

INSTANTIATE_TEST_SUITE_P(Databases, StaticDataDescriptorTest,
                         testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return odbctest::kindName(info.param); });

// A failure the member finds itself is reported (severity 1, no unwinding,
// so the frame writes no end line); one of the model is raised (severity
// 2) and ends the call exceptionally.
TEST_P(StaticDataDescriptorTest, ArgumentChecksAreReportedAndModelFailuresRaised)
{
    VxDataDescriptor& customer = descriptorOf(*session, "Customer");
    BSTR nope = bstrFromUtf8("nope");
    BSTR other = bstrFromUtf8("Nope");
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT answer;
        bool raised;
    };
    // The calls in the table capture these variables by reference and run later in the loop, so
    // they are declared before it and outlive it.
    VARIANT_BOOL flag = 0;
    IVxDataDescriptor* parent = nullptr;
    Value ids;
    const std::vector<Case> cases{
        {"isKeyAttribute", [&] { return customer.isKeyAttribute(nope, &flag); }, noTranslation, false},
        {"isAttributePersistent", [&] { return customer.isAttributePersistent(nope, &flag); }, noTranslation, true},
        {"getParent", [&] { return customer.getParent(&parent); }, descriptorNotFound, false},
        {"isDerivedFrom", [&] { return customer.isDerivedFrom(other, &flag); }, badClassName, true},
        {"getIdsFromNames", [&] { return customer.getIdsFromNames(Value(7).get(), &ids.get()); }, badObject, false},
        {"hasAccess", [&] { return customer.hasAccess(Value(7).get(), &flag); }, badObject, false},
    };
    // The capture starts after the descriptor was made, so its creation is not in the text. The
    // level must be high enough for the members' start and end lines, which the checks below
    // search for.
    qyx::test::TraceCapture trace(6);
    for (const Case& c : cases) {
        // The captured text grows with each call. Remembering its length first lets the checks
        // look at the part written by this call only.
        const std::size_t before = trace.text().size();
        EXPECT_EQ(c.call(), c.answer) << c.what;
        const std::string written = trace.text().substr(before);
        EXPECT_NE(written.find(std::string(">>> VxDataDescriptor::") + c.what + " for: "), std::string::npos)
            << c.what;
        // The exceptional end line must be there exactly when the row says raised, and the
        // ordinary end line in neither case. The newest status is compared too, so both kinds of
        // failure must have left one.
        EXPECT_EQ(written.find("<<< END (exceptional) >>>") != std::string::npos, c.raised) << c.what << written;
        EXPECT_EQ(written.find("<<< END >>>"), std::string::npos) << c.what;
        EXPECT_EQ(static_cast<HRESULT>(session->core()->statusQueue().newestCode()), c.answer) << c.what;
    }
    EXPECT_EQ(parent, nullptr);
    SysFreeString(nope);
    SysFreeString(other);
}

// The notify object is on the current core's stack while a property is
// evaluated, and off it after every outcome.
TEST_P(StaticDataDescriptorTest, TheNotifyObjectLeavesTheCallBackStackOnEveryWayOut)
{
    NBaSession& sessionCore = *session->core();
    VxDataDescriptor& product = descriptorOf(*session, "Product");
    VxDataDescriptor& gadget = descriptorOf(*session, "Gadget");
    Ref<Callee> notify(new Callee({"evalProperty"}));
    // The depth before the first call is the measure for all that follow; the test does not assume
    // that the stack is empty at the start.
    const std::size_t depth = sessionCore.getCallBackCount();
    struct Case {
        VxDataDescriptor* descriptor;
        const char* attribute;
        const char* property;
        IDispatch* notifyObject;
        HRESULT answer;
        VARTYPE type;
    };
    // The rows cover the ways out: a null result, a text, an unknown attribute, no notify object
    // and a text that names another attribute. After a failure the result must still be empty.
    const Case cases[] = {
        {&product, "descr", "nosuch", notify.get(), S_OK, VT_NULL},
        {&product, "descr", "caption", notify.get(), S_OK, VT_BSTR},
        {&product, "nope", "caption", notify.get(), noTranslation, VT_EMPTY},
        {&product, "descr", "caption", nullptr, badObject, VT_EMPTY},
        {&gadget, "tag", "caption", notify.get(), objectDependent, VT_EMPTY},
    };
    for (const Case& c : cases) {
        HRESULT answer = S_OK;
        const Value result = evaluated(*c.descriptor, c.attribute, c.property, "", c.notifyObject, &answer);
        EXPECT_EQ(answer, c.answer) << c.attribute << "." << c.property;
        EXPECT_EQ(result.type(), c.type) << c.attribute << "." << c.property;
        EXPECT_EQ(sessionCore.getCallBackCount(), depth) << c.attribute << "." << c.property;
    }

    // Each refusal of the array's names pops before it answers.
    const Value notifyObject(static_cast<IDispatch*>(notify.get()));
    // The answers are left unread on purpose of the check: only the depth counts. The first list
    // stops at its second element, after one property was evaluated; the second is refused for its
    // name; the third holds the token that calls the client's object.
    for (const Value& names : {Value::array({"caption", 5}), Value::array({"validation"}), Value::array({"hint"})}) {
        Value result;
        product.evalPropertyArray(Value("descr").get(), names.get(), notify.get(), &result.get());
        EXPECT_EQ(sessionCore.getCallBackCount(), depth);
    }
    // During the call the notify object is the top of the stack: it is the
    // one that answers the client token.
    notify->answer = Value("a tip");
    notify->calls.clear();
    EXPECT_EQ(evaluated(product, "descr", "hint", "", notify.get()).text(), "a tip");
    EXPECT_EQ(notify->calls, std::vector<std::string>{"descr|hint|tip|"});
    EXPECT_EQ(sessionCore.getCallBackCount(), depth);
}

// A decimal or currency value to validate is read in the user's locale; a
// text passes as it is.
TEST_P(StaticDataDescriptorTest, ValidationOfDecimalsReadsTheUserLocalesNumbers)
{
    // newlocale gives null if the German locale is not installed on the machine, and the test then
    // fails here, before the user locale is touched.
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    ASSERT_NE(german, nullptr);
    ASSERT_EQ(setUserLocale(german), S_OK);
    VxDataDescriptor& product = descriptorOf(*session, "Product");
    VxDataDescriptor& gadget = descriptorOf(*session, "Gadget");
    Ref<Callee> notify(new Callee({"evalProperty"}));
    struct Case {
        VxDataDescriptor* descriptor;
        const char* attribute;
        const char* text;
        std::int32_t passes;
    };
    // In the German locale the comma separates the decimals and the point the thousands: "1.234,5"
    // passes as a price, and "1.5" fails as a ratio. "1,5x" begins with a good number and still
    // fails, so the whole text has to be read.
    const Case cases[] = {
        {&product, "price", "1,5", -1},  {&product, "price", "1.234,5", -1}, {&product, "cost", "1,5", -1},
        {&product, "price", "1,5x", 0},  {&gadget, "ratio", "1,5", -1},      {&gadget, "ratio", "1.5", 0},
    };
    for (const Case& c : cases) {
        const Value result = evaluated(*c.descriptor, c.attribute, "validation", c.text, notify.get());
        EXPECT_EQ(result.type(), VT_BOOL) << c.attribute << " " << c.text;
        EXPECT_EQ(result.number(), c.passes) << c.attribute << " " << c.text;
    }
    // The user locale is reset before the German one is freed; in the other order a locale already
    // freed would still be set for a moment. The reset also keeps later tests from reading numbers
    // the German way.
    setUserLocale(nullptr);
    freelocale(german);
}

// The access answers the session core recorded from its explorer: a class
// without access rows is denied whatever is asked; an attribute the
// explorer refused is denied and traced as the client named it.
TEST_P(StaticDataDescriptorTest, AccessAnswersAreTheDenialsRecordedOnTheSessionCore)
{
    NBaSession& sessionCore = *session->core();
    // Each text is pasted into the statement as class and attribute. For name this gives VALUES
    // ('000', 'desk', 'Customer', 'name', 'row', 0); the row of city ends in 7 instead. Gadget
    // gets no row, which is what denies it as a class.
    for (const char* row : {"'Customer', ''", "'Customer', 'name'", "'Customer', 'city'"}) {
        database->exec(std::string("INSERT INTO \"fwaccess\" (\"companyid\", \"context\", \"class\", "
                                   "\"attrname\", \"descr\", \"offset\") VALUES ('000', 'desk', ") +
                       row + ", 'row', " +
                       (std::string(row).find("city") != std::string::npos ? "7" : "0") + ")");
    }
    // The explorer leaves the offsets as they are and answers "not all":
    // the row of offset 0 is denied.
    Ref<Callee> explorer(new Callee({"hasAccess"}));
    explorer->answer = variantOf(VT_BOOL, 0);
    // The holder is the place in the session core where the access object is kept, so it is
    // checked before it is written through. The context "desk" given there is the one the rows
    // above were written with.
    ASSERT_NE(sessionCore.getAccessHolder(), nullptr);
    *sessionCore.getAccessHolder() = new NBaAccess(explorer.get(), 1, "desk");

    // After a refresh the session's connection reads the rows written on
    // the test's own.
    session->core()->refresh();
    qyx::test::TraceCapture trace(4);
    VxDataDescriptor& customer = descriptorOf(*session, "Customer");
    VxDataDescriptor& gadget = descriptorOf(*session, "Gadget");
    // Two descriptors have been made by now and the explorer was asked exactly once. The answers
    // below come from what the core recorded from it.
    ASSERT_EQ(explorer->calls.size(), 1u);
    VARIANT_BOOL answer = 0;
    // For a denied class the list is not even examined: the 7, which is no array and is refused
    // with badObject when there is no explorer, gives S_OK and a denial here like the other two.
    for (const Value& names : {Value::array({}), Value(7), Value::array({"name"})}) {
        EXPECT_EQ(hasAccess(gadget, names, answer), S_OK);
        EXPECT_EQ(answer, VARIANT_FALSE);
    }
    EXPECT_NE(trace.text().find("No access for class: Gadget"), std::string::npos);

    // None of the three is denied: custno has no row of its own, city has the offset 7, and index
    // 3 is another attribute without a row.
    EXPECT_EQ(hasAccess(customer, Value::array({"custno", "city", 3}), answer), S_OK);
    EXPECT_EQ(answer, VARIANT_TRUE);
    // Index 1 is name, so a denial by index works like one by name. The unknown "nope" after it
    // causes no failure, because the denied attribute has already settled the answer.
    EXPECT_EQ(hasAccess(customer, Value::array({"city", 1, "nope"}), answer), S_OK);
    EXPECT_EQ(answer, VARIANT_FALSE);
    EXPECT_EQ(hasAccess(customer, Value::array({"custno", "name"}), answer), S_OK);
    EXPECT_EQ(answer, VARIANT_FALSE);
    // The core's line and the member's, for each of the two calls.
    const std::string text = trace.text();
    // Each search starts one character after the previous hit, so every occurrence is counted
    // once. Two denied calls with two lines each make the expected 4.
    std::size_t lines = 0;
    for (std::size_t at = text.find("No access for attribute: name"); at != std::string::npos;
         at = text.find("No access for attribute: name", at + 1))
        ++lines;
    EXPECT_EQ(lines, 4u);
    // The explorer is taken off the session while the object above still exists; its reference
    // goes only when the test returns.
    session->resetExplorer();
}

// The class pool and the subsidiary ids are those of the descriptor's own
// session core, while statuses go to the current core's queue.
TEST_P(StaticDataDescriptorTest, ADescriptorReadsItsOwnSessionCoreWhileAnotherIsCurrent)
{
    VxSession& other = *newSession();
    connect(other);
    // The other core numbers the classes otherwise.
    descriptorOf(other, "Gadget");
    descriptorOf(other, "Office");
    VxDataDescriptor& truck = descriptorOf(*session, "Truck");
    std::int32_t id = 0;
    // Making the truck descriptor was a call on the first session. This plain call makes the other
    // one current again, and the next line asserts it, as the rest of the test depends on it.
    ASSERT_EQ(other.get_Id(&id), S_OK);
    ASSERT_EQ(currentVxSession(), &other);
    ASSERT_NE(truck.classDescriptor()->getClassId(),
              other.core()->getPool().getClassDescriptor("Truck")->getClassId());

    BSTR vehicle = bstrFromUtf8("Vehicle");
    VARIANT_BOOL answer = 0;
    EXPECT_EQ(truck.isDerivedFrom(vehicle, &answer), S_OK);
    SysFreeString(vehicle);
    EXPECT_EQ(answer, VARIANT_TRUE);

    // The count is taken before the failing call, so that the unchanged number afterwards shows
    // the status went to the other core's queue alone.
    const std::int32_t ownCount = session->core()->statusQueue().getCount();
    BSTR nope = bstrFromUtf8("Nope");
    EXPECT_EQ(truck.isDerivedFrom(nope, &answer), badClassName);
    SysFreeString(nope);
    EXPECT_EQ(session->core()->statusQueue().getCount(), ownCount);
    EXPECT_EQ(other.core()->statusQueue().getLastId(), 10064);
}

// The debugging switch's lock kinds 0 to 2 become the class's lock mode;
// a data object of the class then locks as the mode says.
TEST_P(StaticDataDescriptorTest, LockKindBecomesTheLockModeOfTheClass)
{
    database->exec("INSERT INTO customer (custno, name) VALUES ('C1', 'Smith')");
    // The row was written on the test's own connection; the refresh lets the session's connection
    // see it before the object is looked up.
    session->core()->refresh();
    ASSERT_EQ(session->startBwSession(7, 1), S_OK);
    BSTR className = bstrFromUtf8("Customer");
    IVxDataObject* found = nullptr;
    ASSERT_EQ(session->getObjectByDataArray(className, Value::array({"C1"}).get(), Value::array({"custno"}).get(),
                                            &found),
              S_OK);
    SysFreeString(className);
    ASSERT_NE(found, nullptr);
    const Ref<IVxDataObject> customer(found);
    ASSERT_EQ(customer->setMaster(), S_OK);
    VxDataDescriptor& descriptor = descriptorOf(*session, "Customer");
    // The call itself is expected to succeed each time; whether the lock was taken is in the
    // result. It starts as 7, which is neither 0 nor notPerformed, so an unwritten result shows.
    const auto lock = [&] {
        BSTR details = bstrFromUtf8("editing");
        std::int32_t result = 7;
        EXPECT_EQ(customer->lockObject(details, &result), S_OK);
        SysFreeString(details);
        return result;
    };
    constexpr std::int32_t notPerformed = static_cast<std::int32_t>(0x80000000u);
    EXPECT_EQ(lock(), notPerformed);
    // The values lie below and above the accepted range of 0 to 2. They must leave the mode as it
    // was, which is still VxNotLockable because nothing has set it yet.
    for (std::int32_t ignored : {3, -1, 7}) {
        descriptor.setLockKind(ignored);
        EXPECT_EQ(descriptor.classDescriptor()->getLockMode(), VxNotLockable) << ignored;
    }
    // The customer was fetched before the switch and locks all the same now. The mode is thus
    // looked up when the lock is asked for, not fixed when the object is made.
    descriptor.setLockKind(VxLockBySelf);
    EXPECT_EQ(lock(), 0);
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwlock"), "1");
    std::int32_t unlocked = 7;
    // The lock is given back before the next mode is tried, so the refusal that follows comes from
    // the mode and not from a lock still held.
    EXPECT_EQ(customer->unlockObject(&unlocked), S_OK);
    EXPECT_EQ(unlocked, 0);
    descriptor.setLockKind(VxLockByParent);
    EXPECT_EQ(descriptor.classDescriptor()->getLockMode(), VxLockByParent);
    EXPECT_EQ(lock(), notPerformed);
    // This covers the third kind and also returns the class to the mode the test found it in.
    descriptor.setLockKind(VxNotLockable);
    EXPECT_EQ(descriptor.classDescriptor()->getLockMode(), VxNotLockable);
}

TEST_P(StaticDataDescriptorTest, SelectionsAndOrderBysAreNewAndEmpty)
{
    VxDataDescriptor& customer = descriptorOf(*session, "Customer");
    // Both rounds are kept until the end, so all objects compared below are alive at once and
    // different addresses mean different objects.
    std::vector<Ref<VxSelection>> selections;
    std::vector<Ref<VxOrderBy>> orderBys;
    for (int i = 0; i < 2; ++i) {
        IVxSelection* selection = nullptr;
        IVxOrderBy* orderBy = nullptr;
        ASSERT_EQ(customer.getSelection(&selection), S_OK);
        ASSERT_EQ(customer.getOrderBy(&orderBy), S_OK);
        // The reference from getSelection is held here for this round; the one from ownObject is
        // separate and goes into the list, where it outlasts the round.
        const Ref<IVxSelection> heldSelection(selection);
        const Ref<IVxOrderBy> heldOrderBy(orderBy);
        selections.emplace_back(ownObject<VxSelection>(selection));
        orderBys.emplace_back(ownObject<VxOrderBy>(orderBy));
        ASSERT_TRUE(selections.back() && orderBys.back());
        EXPECT_EQ(selections.back()->selection()->getSelectionType(), VxSelectAll);
        EXPECT_EQ(selections.back()->selection()->getRestrictionCount(), 0);
        EXPECT_EQ(orderBys.back()->orderBy()->getCount(), 0);
    }
    EXPECT_NE(selections[0].get(), selections[1].get());
    // The wrappers being different is not enough: two of them could still share one selection
    // inside, and a restriction added through one would then appear in the other. The inner
    // objects are therefore compared as well, here and for the order-bys.
    EXPECT_NE(selections[0]->selection().get(), selections[1]->selection().get());
    EXPECT_NE(orderBys[0].get(), orderBys[1].get());
    EXPECT_NE(orderBys[0]->orderBy().get(), orderBys[1]->orderBy().get());
}

}  // namespace
}  // namespace clienttest
