// A data object as a query and as the start of its references, on SQLite
// and PostgreSQL, early- and late-bound: queries by example and by key,
// locked ones against another session, the objects and containers its
// references lead to, the WithCheck members that keep one object or
// container per reference for a client, whether a reference leads to
// anything, and the arguments that are not this server's own objects. The
// contents of the containers are walked in the static library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/attr_ref_elements.h"
#include "metadata/ref_desc.h"
#include "objects/container.h"
#include "objects/container_pool.h"
#include "objects/session.h"
#include "server/data_container.h"
#include "server/data_object.h"
#include "server/order_entry_client.h"
#include "server/reference_descriptor.h"
#include "server/selection_object.h"

namespace clienttest {
namespace {

// The numbers match the "FW:" statuses compared further down, but answer and first status can
// differ. A refused lock answers 10032, while the first status recorded is the reason, such as
// FW:10046, so the tests check the two separately.
constexpr HRESULT derefFailed = answerOf(10029);
constexpr HRESULT getObjectFailed = answerOf(10032);
constexpr HRESULT improperRefName = answerOf(10044);
constexpr HRESULT badReferenceIndex = answerOf(10063);
constexpr HRESULT badObject = answerOf(10088);
constexpr HRESULT refMustFailed = answerOf(10094);
constexpr HRESULT differentSessions = answerOf(10133);
constexpr HRESULT nonPersistentAttr = answerOf(10135);
constexpr HRESULT badCardinality = answerOf(10141);

// A selection made by ProgID with one restriction.
Ref<IDispatch> selectionWhere(const char* attribute, const char* oper, const Value& value)
{
    void* made = nullptr;
    EXPECT_EQ(CoCreateInstance("VxSelection", nullptr, IID_IVxSelection, &made), S_OK);
    // The void pointer really is an IVxSelection pointer, because that interface was asked for, so
    // the plain cast is right. The Ref takes over the reference that came with it.
    Ref<IVxSelection> selection(static_cast<IVxSelection*>(made));
    // A failed EXPECT does not leave the function, so a failed creation is caught here and
    // answered with an empty Ref instead of being called through.
    if (!selection) return Ref<IDispatch>();
    BSTR name = bstrFromUtf8(attribute);
    BSTR op = bstrFromUtf8(oper);
    EXPECT_EQ(selection->addRestriction(name, op, value.get()), S_OK);
    SysFreeString(op);
    SysFreeString(name);
    // A Ref built from a raw pointer takes over a reference and adds none. The one returned
    // therefore needs a reference of its own, since the local Ref gives its own back on return.
    // Without this line the caller would hold a destroyed selection.
    selection->AddRef();
    return Ref<IDispatch>(selection.get());
}

// An in/out object place of the test: it holds one reference of the test's
// on what is in it.
class Place {
public:
    Place() = default;
    // The place adds its own reference, so the caller keeps the one it had and the two are
    // released independently. Nothing is allowed and leaves the place empty.
    explicit Place(IDispatch* object) : object_(object)
    {
        if (object_ != nullptr) object_->AddRef();
    }
    // A copied place would share the pointer without a reference of its own, and both destructors
    // would release it.
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place()
    {
        if (object_ != nullptr) object_->Release();
    }
    // The argument carries the address of the member, so what the server stores arrives directly
    // in the place. The server has to release the pointer it replaces and leave one reference on
    // the new one, because the destructor releases whatever is there at the end. The argument must
    // not outlive the place.
    Value argument() { return Value::byReference(&object_); }
    // The pointer is borrowed. A test that still needs the object after a call that may replace it
    // has to add a reference first.
    IDispatch* get() const { return object_; }

private:
    IDispatch* object_ = nullptr;
};

// A VARIANT holding the VARIANT by reference, as a late-bound caller
// passes its variable (the referenced one must outlive the value).
Value variantByReference(VARIANT* referenced)
{
    Value v;
    v.get().vt = VT_BYREF | VT_VARIANT;
    v.get().pvarVal = referenced;
    return v;
}

// The references a client holds on the object besides this one.
ULONG otherReferences(IDispatch* object)
{
    // Release answers the count that is left, from which the caller's own reference is taken. With
    // a single holder the count goes 1, 2, 1 and the result is 0. The caller must hold a
    // reference, or the Release would destroy the object.
    object->AddRef();
    return object->Release() - 1;
}

// Each test has the order entry data of the base class and a deposit table with two rows. The lock
// tests use deposits because the Customer class refuses to be locked.
class DataObjectQueriesTest : public OrderEntryClientTest {
protected:
    void SetUp() override
    {
        OrderEntryClientTest::SetUp();
        // A skip or fatal failure in the base set-up returns from that function alone, so it is
        // asked for here. Going on would use a database that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        database->exec("CREATE TABLE deposit (accno INTEGER NOT NULL PRIMARY KEY, holder VARCHAR(40))");
        database->exec("INSERT INTO deposit (accno, holder) VALUES (1, 'Stone')");
        database->exec("INSERT INTO deposit (accno, holder) VALUES (2, 'Field')");
    }

    // A new scratch object of the class with the attributes set.
    Ref<IDispatch> example(IDispatch* session, const char* className,
                           std::initializer_list<std::pair<const char*, Value>> values)
    {
        // The object is a query by example: the attributes set on it are the filled ones, and
        // those left out stay open. Which ones are filled decides whether a later getObject reads
        // by key or runs a query.
        Ref<IDispatch> made = objectOf(client.value(session, "getObject", {className}));
        for (const auto& [name, value] : values)
            EXPECT_EQ(client.call(made.get(), "setAttribute", {name, value}), S_OK) << name << server.trace();
        return made;
    }
    Ref<IDispatch> order(IDispatch* session, std::int32_t number) { return stored(session, "Order", "orderno", number); }
    Ref<IDispatch> line(IDispatch* session, std::int32_t number, std::int32_t lineNo)
    {
        // The key of a line has two parts, given as parallel lists: the first name goes with the
        // first value.
        return stored(session, "OrderLine", {"orderno", "lineno"}, {number, lineNo});
    }
    // Boolean members come back as VARIANT_BOOL, which reads as -1 for true and 0 for false. That
    // is why the tests compare isNew, isLocked and the "changed" results with -1.
    std::int32_t number(IDispatch* object, const char* member) { return client.value(object, member).number(); }
    // The reference index of the name in the object's class.
    std::int32_t indexOf(IDispatch* session, const char* className, const char* name)
    {
        // References are numbered per class, counting from 0, so an index found for one class
        // means nothing in another.
        Ref<IDispatch> descriptor = objectOf(client.value(session, "getDescriptor", {className}));
        return client.value(descriptor.get(), "getReferenceIdFromName", {name}).number();
    }
    static NBwClass* business(IDispatch* object)
    {
        // Two wrappers of one object differ as interface pointers, so identity is compared on the
        // business object underneath. The downcast holds for the server's own wrappers and no
        // other implementation. The pointer is borrowed: the caller must keep the wrapper alive.
        return static_cast<VxDataObject*>(interfaceOf<IVxDataObject>(object).get())->businessObject().get();
    }
    // The containers in the session core's pool.
    static std::int32_t pooledContainers(IDispatch* session)
    {
        // The count is taken from the session's core, below the client interface. A test compares
        // it before and after a call, since earlier calls may already have left containers in the
        // pool.
        return static_cast<VxSession*>(interfaceOf<IVxSession>(session).get())
            ->core()
            ->getContainerPool()
            .getContainerCount();
    }
    static NBwCont* container(IDispatch* object)
    {
        // This gives the container under the wrapper, borrowed as in business(). Comparing these
        // pointers tells a new container from a mere new wrapper of the old one.
        return static_cast<VxDataContainer*>(interfaceOf<IVxDataContainer>(object).get())->container().get();
    }
    // The trace written while the body runs.
    template <class Body>
    std::string traced(Body&& body)
    {
        // The size is noted first so that the result holds just the text added by the body; a
        // message from an earlier call cannot satisfy a search in it. An ASSERT inside the body
        // ends the body and not the test, so the test goes on to its next check.
        const std::size_t before = server.trace().size();
        body();
        return server.trace().substr(before);
    }
};

// Two bindings with two databases make four runs of each test of this fixture.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DataObjectQueriesTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// The filled attributes select the stored object; the key alone, or the
// key with a query that finds nothing, reads by key.
TEST_P(DataObjectQueriesTest, ExampleSelectsTheStoredObjectOfItsFilledAttributes)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    struct Case {
        const char* what;
        const char* className;
        std::vector<std::pair<const char*, Value>> values;
        const char* member;
        const char* keyName;
        const char* found;  // the key found, null for Nothing
        bool byKeyOnly;     // read by key without a query
    };
    // The third case shows the fallback: no stored customer is both C1 and Carter, so the query
    // finds nothing and the key alone then gives C1. It still counts as a query, as the container
    // it made stays in the pool. A complete key with nothing else filled goes straight to the read
    // by key, while lineno without orderno is half a key and has to be queried.
    const Case cases[] = {
        {"the key alone", "Customer", {{"custno", "C2"}}, "getObject", "custno", "C2", true},
        {"a key that is not stored", "Customer", {{"custno", "C9"}}, "getObject", "custno", nullptr, true},
        {"the key with a name that differs", "Customer", {{"custno", "C1"}, {"name", "Carter"}}, "getObject",
         "custno", "C1", false},
        {"nothing filled: the first in key order", "Customer", {}, "getObject", "custno", "C1", false},
        {"a city", "Customer", {{"city", "Bruges"}}, "getObject", "custno", "C2", false},
        {"a name nobody has", "Customer", {{"name", "Nobody"}}, "getObject", "custno", nullptr, false},
        {"two attributes", "Customer", {{"city", "Ghent"}, {"name", "Brown"}}, "getObject", "custno", "C3", false},
        {"a note that is not stored", "Prospect", {{"note", "met at a fair"}}, "getObject", "custno", "P1", false},
        {"both attributes of a line's key", "OrderLine", {{"orderno", 10}, {"lineno", 2}}, "getObject", "lineno",
         "2", true},
        {"half a line's key", "OrderLine", {{"lineno", 1}}, "getObject", "orderno", "10", false},
        {"the key alone, with a lock", "Deposit", {{"accno", 2}}, "getObjectWithLock", "holder", "Field", true},
        {"a key that is not stored, with a lock", "Deposit", {{"accno", 9}}, "getObjectWithLock", "holder", nullptr,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<IDispatch> query = objectOf(client.value(s.get(), "getObject", {c.className}));
        ASSERT_TRUE(query);
        for (const auto& [name, value] : c.values)
            ASSERT_EQ(client.call(query.get(), "setAttribute", {name, value}), S_OK) << name;
        Value found;
        // Each case that queries leaves a container behind, so the count grows over the loop. It
        // has to be taken anew right before the call.
        const std::int32_t containers = pooledContainers(s.get());
        const bool locking = std::string(c.member) == "getObjectWithLock";
        // The locking member takes a reason as its argument and the plain one takes none, so the
        // two calls are written out separately.
        ASSERT_EQ(locking ? client.call(query.get(), c.member, {"why"}, &found)
                          : client.call(query.get(), c.member, {}, &found),
                  S_OK)
            << server.trace();
        // A query leaves its container in the pool; a read by key none.
        EXPECT_EQ(pooledContainers(s.get()) == containers, c.byKeyOnly);
        if (c.found == nullptr) {
            // Nothing is a VT_DISPATCH with a null pointer, not an empty VARIANT. The type is
            // checked as well, because a null object() alone would not tell the two apart.
            EXPECT_EQ(found.type(), VT_DISPATCH);
            EXPECT_EQ(found.object(), nullptr);
            continue;
        }
        ASSERT_NE(found.object(), nullptr);
        // The attribute is read as text, so that one column of the table can hold the string key
        // "C2" and the line number "2".
        EXPECT_EQ(client.value(found.object(), "getAttributeByString", {c.keyName}).text(), c.found);
        EXPECT_EQ(number(found.object(), "isNew"), 0);
        EXPECT_EQ(number(found.object(), "isLocked"), locking ? -1 : 0);
    }
}

TEST_P(DataObjectQueriesTest, ObjectByKeyIsTheStoredObjectOfTheKeyOrNothing)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    const struct {
        const char* custno;
        const char* name;  // null: Nothing
    } cases[] = {{"C1", "Baker"}, {"C4", "Adams"}, {"C9", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.custno);
        // The other attributes of the example play no part.
        Ref<IDispatch> query = example(s.get(), "Customer", {{"custno", c.custno}, {"name", "Other"}});
        // The value starts as a string, so the VT_DISPATCH expected for C9 can come from nothing
        // but the call.
        Value found("unchanged");
        ASSERT_EQ(client.call(query.get(), "getObjectByKey", {}, &found), S_OK) << server.trace();
        if (c.name == nullptr) {
            EXPECT_EQ(found.type(), VT_DISPATCH);
            EXPECT_EQ(found.object(), nullptr);
            continue;
        }
        ASSERT_NE(found.object(), nullptr);
        EXPECT_EQ(text(found.object(), "name"), c.name);
        // The stored object is a different one from the example, whose own attributes must survive
        // the read. For C1 the result says Baker while the example still says Other.
        EXPECT_EQ(text(query.get(), "name"), "Other");
    }
    // A read that fails is reported, not answered as "no object": the
    // ledger's table lacks a column.
    Ref<IDispatch> ledger = example(s.get(), "Ledger", {{"ledgerno", 1}});
    Value found;
    // The answer differs from that for C9 above, where a read that worked and found no row gives
    // S_OK with Nothing. A caller can thus tell a missing object from a broken read.
    EXPECT_EQ(client.call(ledger.get(), "getObjectByKey", {}, &found), getObjectFailed);
    EXPECT_EQ(found.object(), nullptr);
}

TEST_P(DataObjectQueriesTest, ContainerRefusesAFilledAttributeThatIsNotStored)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> query = example(s.get(), "Prospect", {{"note", "met at a fair"}});
    Value result;
    // A container is selected by the database, which has no column for the note. The call is
    // refused, and the status names the attribute at fault.
    EXPECT_EQ(client.call(query.get(), "getContainer", {}, &result), nonPersistentAttr);
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10135", {"note"}}));
    EXPECT_EQ(result.object(), nullptr);
    // The same example is accepted by getObject, which finds P1. The refusal before it must
    // therefore leave the query usable.
    ASSERT_EQ(client.call(query.get(), "getObject", {}, &result), S_OK);
    ASSERT_NE(result.object(), nullptr);
    EXPECT_EQ(text(result.object(), "custno"), "P1");

    Ref<IDispatch> byCity = example(s.get(), "Customer", {{"city", "Ghent"}});
    ASSERT_EQ(client.call(byCity.get(), "getContainer", {}, &result), S_OK) << server.trace();
    ASSERT_NE(result.object(), nullptr);
    // This checks that there is a container behind the wrapper. That Ghent gives C1 and C3 is
    // checked in ContainerByExampleHoldsTheMatchingObjectsInKeyOrder.
    EXPECT_NE(container(result.object()), nullptr);
}

// A locked query puts the object under the session's master; another
// session's locked query is refused with the lock's reason first.
TEST_P(DataObjectQueriesTest, LockedQueriesLockTheStoredObjectAndRefuseASecondSession)
{
    Ref<IDispatch> first = session();
    ASSERT_TRUE(first);
    struct Way {
        const char* what;
        const char* attribute;
        Value value;
        std::int32_t accno;
        // The read by key locks in a transaction of its own, and leaves an
        // object that was not pooled without a master.
        bool underMaster;
    };
    // A filled accno is the complete key and takes the read by key; a filled holder has to be
    // queried. The two ways reach different deposits, so the lock of one cannot pass for that of
    // the other.
    const Way ways[] = {{"by key", "accno", 1, 1, false}, {"by query", "holder", "Field", 2, true}};
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        Ref<IDispatch> query = example(first.get(), "Deposit", {{w.attribute, w.value}});
        Value locked;
        ASSERT_EQ(client.call(query.get(), "getObjectWithLock", {"first"}, &locked), S_OK) << server.trace();
        ASSERT_NE(locked.object(), nullptr);
        EXPECT_EQ(client.value(locked.object(), "getAttribute", {"accno"}).number(), w.accno);
        EXPECT_EQ(number(locked.object(), "isLocked"), -1);
        if (w.underMaster) {
            // The first session's master is expected to be 7, and the second session below starts
            // with 8, so the number tells whose master an object is under.
            EXPECT_EQ(number(locked.object(), "getMaster"), 7);
        }
        // The lock is checked in its table, not just by what the object says about itself. The key
        // is the class name and the object's key, so the first way must leave one row for
        // Deposit/1 and the second one for Deposit/2.
        EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwlock WHERE objectkey = 'Deposit/" +
                                      std::to_string(w.accno) + "'"),
                  "1");
    }

    Ref<IDispatch> second = connectedSession();
    ASSERT_TRUE(second);
    // The second session starts with a number other than the first one's, so the two are distinct
    // owners of locks.
    ASSERT_EQ(client.call(second.get(), "startBwSession", {8, 2}), S_OK);
    Ref<IDispatch> query = example(second.get(), "Deposit", {{"accno", 1}});
    Value refused;
    // The loop's objects have gone out of scope by now, yet the first session's lock on deposit 1
    // still stands and refuses this one.
    EXPECT_EQ(client.call(query.get(), "getObjectWithLock", {"second"}, &refused), getObjectFailed);
    EXPECT_EQ(refused.object(), nullptr);
    // The refusal after its reason: another session holds the lock.
    const auto refusedAfterItsReason = [&] {
        // The statuses are counted from the end, so messages recorded earlier do not disturb the
        // check. The size is asserted first because size() - 2 would wrap around with fewer than
        // two entries.
        const std::vector<ErrorStatus> reasons = statuses(second.get());
        ASSERT_GE(reasons.size(), 2u);
        EXPECT_EQ(reasons[reasons.size() - 2], (ErrorStatus{"FW:10048", {"Deposit", "Deposit/1"}}));
        EXPECT_EQ(reasons.back(), (ErrorStatus{"FW:10032", {}}));
    };
    refusedAfterItsReason();

    // The path to the object itself locks it just the same.
    Ref<IDispatch> unlocked = stored(second.get(), "Deposit", "accno", 1);
    // Reading without a lock works although another session holds one; just the locking call that
    // follows is refused.
    ASSERT_TRUE(unlocked);
    // The empty path stays at the object it starts from. The second argument is the reason for the
    // lock.
    EXPECT_EQ(client.call(unlocked.get(), "getObjectByReferencePathWithLock", {"", "second"}, &refused),
              getObjectFailed);
    refusedAfterItsReason();
    // It was put under the master before the lock was refused.
    EXPECT_EQ(number(unlocked.get(), "getMaster"), 8);
    EXPECT_EQ(number(unlocked.get(), "isLockedByOther"), -1);
}

// A new object waiting to be stored is found when no stored one matches,
// and it is not locked.
TEST_P(DataObjectQueriesTest, InsertedObjectIsFoundWithoutALockWhenTheKeyIsLeftOpen)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> fresh = example(s.get(), "Deposit", {{"accno", 3}, {"holder", "Fresh"}});
    ASSERT_EQ(client.call(fresh.get(), "insert"), S_OK) << server.trace();
    // The holder alone is filled, so this goes by query. With accno filled as well, a query
    // without a result would be followed by a read by key, as the third case of the first test
    // shows.
    Ref<IDispatch> query = example(s.get(), "Deposit", {{"holder", "Fresh"}});
    Value found;
    ASSERT_EQ(client.call(query.get(), "getObjectWithLock", {"first"}, &found), S_OK) << server.trace();
    ASSERT_NE(found.object(), nullptr);
    // Found and inserted object are two wrappers of one business object, not a copy, so a change
    // through either is seen by both.
    EXPECT_EQ(business(found.object()), business(fresh.get()));
    EXPECT_EQ(number(found.object(), "isNew"), -1);
    EXPECT_EQ(number(found.object(), "isLocked"), 0);
    // The locking member succeeds without locking here: S_OK does not mean that a lock was taken.
    // The object says it is not locked, and the table agrees.
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwlock"), "0");
}

// Each step of a path is an object reference; a step that leads nowhere
// ends with Nothing unless its reference must lead somewhere. With a lock,
// the object reached is locked; customers are not lockable.
TEST_P(DataObjectQueriesTest, ReferencesLeadToTheObjectAtTheEndOfThePath)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    struct Case {
        const char* what;
        std::int32_t orderNo;
        std::int32_t lineNo;  // 0: start at the order
        const char* path;     // null: by the index below
        std::int32_t index;
        bool locked;
        HRESULT answer;
        const char* name;  // the customer's name reached; null: Nothing
        ErrorStatus status;
    };
    // The indexes are looked up by name, so the cases by index and those by path speak of the same
    // reference.
    const std::int32_t lineOrder = indexOf(s.get(), "OrderLine", "order");
    const std::int32_t orderCustomer = indexOf(s.get(), "Order", "customer");
    const Case cases[] = {
        {"a line's order's customer", 10, 1, "order.customer", 0, false, S_OK, "Baker", {}},
        {"an order's customer by index", 11, 0, nullptr, orderCustomer, false, S_OK, "Baker", {}},
        {"a customer that must exist and does not", 13, 0, "customer", 0, false, refMustFailed, nullptr,
         {"FW:10094", {"customer", "Order"}}},
        {"the same, a step further on", 13, 0, "customer.agent", 0, false, refMustFailed, nullptr,
         {"FW:10094", {"customer", "Order"}}},
        {"the same by index", 13, 0, nullptr, orderCustomer, false, refMustFailed, nullptr,
         {"FW:10094", {"customer", "Order"}}},
        {"a NULL key", 14, 0, "customer", 0, false, S_OK, nullptr, {}},
        {"a NULL key, with a lock", 14, 0, "customer", 0, true, S_OK, nullptr, {}},
        {"an article that is not stored nor checked", 10, 1, "article", 0, false, S_OK, nullptr, {}},
        {"a container reference as the step", 10, 0, "lines", 0, false, badCardinality, nullptr,
         {"FW:10141", {"lines"}}},
        {"a container reference after a step", 10, 1, "order.lines", 0, false, badCardinality, nullptr,
         {"FW:10141", {"lines"}}},
        {"an unknown name", 10, 0, "buyer", 0, false, improperRefName, nullptr, {"FW:10044", {"buyer"}}},
        {"the index of the reference count", 10, 0, nullptr, 3, false, badReferenceIndex, nullptr,
         {"FW:10063", {"getRefDesc", "3", "Order"}}},
        {"a negative index", 10, 0, nullptr, -1, true, badReferenceIndex, nullptr,
         {"FW:10063", {"getRefDesc", "-1", "Order"}}},
        {"a lock the class refuses", 10, 0, "customer", 0, true, getObjectFailed, nullptr,
         {"FW:10046", {"Customer", "Customer/C1"}}},
        {"the same by index", 11, 0, nullptr, orderCustomer, true, getObjectFailed, nullptr,
         {"FW:10046", {"Customer", "Customer/C1"}}},
    };
    ASSERT_EQ(lineOrder, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Line numbers start at 1 in this data, which leaves 0 free to mean the order itself. The
        // start is read anew for each case.
        Ref<IDispatch> start = c.lineNo != 0 ? line(s.get(), c.orderNo, c.lineNo) : order(s.get(), c.orderNo);
        ASSERT_TRUE(start);
        Value reached;
        HRESULT hr = S_OK;
        if (c.path != nullptr) {
            hr = c.locked ? client.call(start.get(), "getObjectByReferencePathWithLock", {c.path, "why"}, &reached)
                          : client.call(start.get(), "getObjectByReferencePath", {c.path}, &reached);
        } else {
            hr = c.locked ? client.call(start.get(), "getObjectByReferenceWithLock", {c.index, "why"}, &reached)
                          : client.call(start.get(), "getObjectByReference", {c.index}, &reached);
        }
        ASSERT_EQ(hr, c.answer) << server.trace();
        if (c.answer != S_OK) {
            // The first status is the cause. The answer checked above may be a more general one,
            // as with the lock that the class refuses.
            EXPECT_EQ(firstStatus(s.get()), c.status);
            EXPECT_EQ(reached.object(), nullptr);
            continue;
        }
        // Success with nothing reached must still be an object type, so that a client can ask
        // whether it is Nothing.
        EXPECT_EQ(reached.type(), VT_DISPATCH);
        if (c.name == nullptr) {
            EXPECT_EQ(reached.object(), nullptr);
            continue;
        }
        ASSERT_NE(reached.object(), nullptr);
        EXPECT_EQ(text(reached.object(), "name"), c.name);
    }
}

TEST_P(DataObjectQueriesTest, EmptyPathIsASecondWrapperOfTheSameObject)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> start = order(s.get(), 10);
    ASSERT_TRUE(start);
    // The count belongs to the shared business object, not to the wrapper. One wrapper gives 1;
    // after the second is made, both report 2.
    EXPECT_EQ(number(start.get(), "extRefCount"), 1);
    Value same;
    ASSERT_EQ(client.call(start.get(), "getObjectByReferencePath", {""}, &same), S_OK);
    ASSERT_NE(same.object(), nullptr);
    // The interface pointers differ although the object is the same, so a client must not compare
    // pointers to learn whether it holds the same object twice.
    EXPECT_NE(same.object(), start.get());
    EXPECT_EQ(business(same.object()), business(start.get()));
    EXPECT_EQ(number(same.object(), "extRefCount"), 2);
    EXPECT_EQ(number(start.get(), "extRefCount"), 2);
}

TEST_P(DataObjectQueriesTest, ContainerReferencesLeadToTheirContainerAndAnswerTheirFailures)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    const std::int32_t lines = indexOf(s.get(), "Order", "lines");
    const std::int32_t customer = indexOf(s.get(), "Order", "customer");
    struct Case {
        const char* what;
        const char* className;
        const char* keyName;
        Value key;
        const char* path;  // null: by the index below
        std::int32_t index;
        HRESULT answer;
        ErrorStatus status;
    };
    // An order without lines has an empty container, not Nothing, while the same emptiness is a
    // failure for P1, whose orders must exist. A step that reaches no object is a failure too:
    // order 14 has a NULL customer, for which getObjectByReferencePath answers Nothing with S_OK,
    // but there is no object here to take the orders from.
    const Case cases[] = {
        {"an order's lines by index", "Order", "orderno", 10, nullptr, lines, S_OK, {}},
        {"an order's customer's orders", "Order", "orderno", 10, "customer.orders", 0, S_OK, {}},
        {"an order without lines", "Order", "orderno", 12, "lines", 0, S_OK, {}},
        {"an object reference at the end", "Order", "orderno", 10, nullptr, customer, badCardinality,
         {"FW:10141", {"customer"}}},
        {"a step without an object", "Order", "orderno", 14, "customer.orders", 0, derefFailed,
         {"FW:10029", {"customer", "Order"}}},
        {"orders that must exist and do not", "Prospect", "custno", "P1", "orders", 0, refMustFailed,
         {"FW:10094", {"orders", "Prospect"}}},
        {"a bad index", "Order", "orderno", 10, nullptr, 3, badReferenceIndex,
         {"FW:10063", {"getRefDesc", "3", "Order"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<IDispatch> start = stored(s.get(), c.className, c.keyName, c.key);
        ASSERT_TRUE(start);
        Value found;
        const HRESULT hr = c.path != nullptr
                               ? client.call(start.get(), "getContainerByReferencePath", {c.path}, &found)
                               : client.call(start.get(), "getContainerByReference", {c.index}, &found);
        // The assertion stops the test at the first wrong answer, since the checks below depend on
        // which of the two outcomes it was.
        ASSERT_EQ(hr, c.answer) << server.trace();
        if (c.answer != S_OK) {
            EXPECT_EQ(firstStatus(s.get()), c.status);
            EXPECT_EQ(found.object(), nullptr);
            continue;
        }
        ASSERT_NE(found.object(), nullptr);
        EXPECT_NE(container(found.object()), nullptr);
    }
}

TEST_P(DataObjectQueriesTest, RefObjectWithCheckTellsWhenTheReferenceLeadsElsewhere)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> start = order(s.get(), 10);
    Ref<IDispatch> ref = reference(s.get(), "Order", "customer");
    ASSERT_TRUE(start && ref);
    Place kept;
    Value changed;
    // The place is empty at first, so whatever is found counts as changed, and its wrapper is
    // stored in the place.
    ASSERT_EQ(client.call(start.get(), "getRefObjectWithCheck", {Value(ref.get()), kept.argument()}, &changed), S_OK)
        << server.trace();
    EXPECT_EQ(changed.number(), -1);
    ASSERT_NE(kept.get(), nullptr);
    // This pointer is borrowed from the place and serves to show that the second call leaves the
    // very same wrapper there.
    IDispatch* first = kept.get();
    EXPECT_EQ(text(first, "name"), "Baker");

    const std::string trace = traced([&] {
        ASSERT_EQ(client.call(start.get(), "getRefObjectWithCheck", {Value(ref.get()), kept.argument()}, &changed),
                  S_OK);
    });
    EXPECT_EQ(changed.number(), 0);
    EXPECT_EQ(kept.get(), first);
    EXPECT_NE(trace.find("getRefObjectWithCheck: found the same object"), std::string::npos) << trace;

    // The reference cleared: Nothing, and the wrapper kept before is let go.
    ASSERT_EQ(client.call(start.get(), "setMaster"), S_OK);
    // Clearing custno gives this order the NULL key that order 14 has in the test of paths: the
    // reference leads nowhere, without a failure.
    ASSERT_EQ(client.call(start.get(), "setAttribute", {"custno", Value::null()}), S_OK) << server.trace();
    // The extra reference keeps the wrapper alive once the place lets it go. The Release below
    // then has to answer 0, which proves that the call released the place's reference and that
    // nobody else holds one. After that the pointer is dead.
    first->AddRef();
    ASSERT_EQ(client.call(start.get(), "getRefObjectWithCheck", {Value(ref.get()), kept.argument()}, &changed), S_OK);
    EXPECT_EQ(changed.number(), -1);
    EXPECT_EQ(kept.get(), nullptr);
    EXPECT_EQ(first->Release(), 0u);

    // Again with Nothing: still "changed".
    ASSERT_EQ(client.call(start.get(), "getRefObjectWithCheck", {Value(ref.get()), kept.argument()}, &changed), S_OK);
    // Nothing before and Nothing after is not "the same object", so a client that keeps Nothing is
    // told of a change on each call.
    EXPECT_EQ(changed.number(), -1);
    EXPECT_EQ(kept.get(), nullptr);
    // Another object of the reference replaces the one kept.
    ASSERT_EQ(client.call(start.get(), "setAttribute", {"custno", "C2"}), S_OK);
    ASSERT_EQ(client.call(start.get(), "getRefObjectWithCheck", {Value(ref.get()), kept.argument()}, &changed), S_OK);
    EXPECT_EQ(changed.number(), -1);
    ASSERT_NE(kept.get(), nullptr);
    EXPECT_EQ(text(kept.get(), "name"), "Carter");
}

// A late-bound client holds its container in a VARIANT and passes that
// VARIANT by reference: the container it holds is the one compared.
TEST_P(DataObjectQueriesTest, RefContainerWithCheckFindsTheContainerHeldInAVariantPassedByReference)
{
    if (client.binding() == Binding::early) GTEST_SKIP() << "a VARIANT by reference reaches the member through Invoke";
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> start = order(s.get(), 10);
    Ref<IDispatch> ref = reference(s.get(), "Order", "lines");
    ASSERT_TRUE(start && ref);
    // This is Nothing passed as the selection, which leaves the container unrestricted.
    const Value none(static_cast<IDispatch*>(nullptr));
    // The client's variable holds no object yet. The server has to turn this VARIANT itself into
    // an object, reached through the one that refers to it.
    Value held;
    Value changed;
    ASSERT_EQ(client.call(start.get(), "getRefContainerWithCheck", {Value(ref.get()), none, variantByReference(&held.get())},
                          &changed),
              S_OK)
        << server.trace();
    EXPECT_EQ(changed.number(), -1);
    ASSERT_EQ(held.get().vt, VT_DISPATCH);
    // The pointer is borrowed from the VARIANT, which holds the one reference; it is kept to
    // compare after the second call.
    IDispatch* first = held.get().pdispVal;
    ASSERT_NE(first, nullptr);

    // To find the container already held, the server must look through the outer VARIANT into the
    // one it refers to. Taking the place as empty would give "changed" and a new wrapper.
    const std::string trace = traced([&] {
        ASSERT_EQ(client.call(start.get(), "getRefContainerWithCheck",
                              {Value(ref.get()), none, variantByReference(&held.get())}, &changed),
                  S_OK);
    });
    EXPECT_EQ(changed.number(), 0);
    ASSERT_EQ(held.get().vt, VT_DISPATCH);
    EXPECT_EQ(held.get().pdispVal, first);
    EXPECT_NE(trace.find("getRefContainerWithCheck: found the same container"), std::string::npos) << trace;
    // Two calls went through the conversion of the arguments. A reference left behind by either
    // would show up here as 1 or more.
    EXPECT_EQ(otherReferences(first), 0u) << "the VARIANT holds the container once";

    // The same for an object reference.
    Ref<IDispatch> customerRef = reference(s.get(), "Order", "customer");
    ASSERT_TRUE(customerRef);
    Value object;
    // An object reference has no selection, so the place is the second argument here and the third
    // for containers.
    ASSERT_EQ(client.call(start.get(), "getRefObjectWithCheck", {Value(customerRef.get()), variantByReference(&object.get())},
                          &changed),
              S_OK)
        << server.trace();
    EXPECT_EQ(changed.number(), -1);
    ASSERT_EQ(object.get().vt, VT_DISPATCH);
    IDispatch* customer = object.get().pdispVal;
    ASSERT_NE(customer, nullptr);
    ASSERT_EQ(client.call(start.get(), "getRefObjectWithCheck", {Value(customerRef.get()), variantByReference(&object.get())},
                          &changed),
              S_OK);
    EXPECT_EQ(changed.number(), 0);
    EXPECT_EQ(object.get().pdispVal, customer);
    EXPECT_EQ(otherReferences(customer), 0u);
}

TEST_P(DataObjectQueriesTest, RefContainerWithCheckKeepsTheContainerUntilTheSelectionChangesIt)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> start = order(s.get(), 10);
    Ref<IDispatch> ref = reference(s.get(), "Order", "lines");
    ASSERT_TRUE(start && ref);
    const Value none(static_cast<IDispatch*>(nullptr));
    Place kept;
    Value changed;
    // An empty place counts as changed, as it does for objects. With Nothing as the selection the
    // container holds all lines of the order.
    ASSERT_EQ(client.call(start.get(), "getRefContainerWithCheck", {Value(ref.get()), none, kept.argument()},
                          &changed),
              S_OK)
        << server.trace();
    EXPECT_EQ(changed.number(), -1);
    ASSERT_NE(kept.get(), nullptr);
    IDispatch* whole = kept.get();

    const std::string trace = traced([&] {
        ASSERT_EQ(client.call(start.get(), "getRefContainerWithCheck", {Value(ref.get()), none, kept.argument()},
                              &changed),
                  S_OK);
    });
    EXPECT_EQ(changed.number(), 0);
    EXPECT_EQ(kept.get(), whole);
    EXPECT_NE(trace.find("getRefContainerWithCheck: found the same container"), std::string::npos) << trace;

    // A selection leads to another container; the one kept is let go.
    Ref<IDispatch> second = selectionWhere("lineno", "==", 2);
    // The reference keeps the old wrapper alive past the call, so that its container can still be
    // compared below. Its Release must then answer 0, as the place has let it go.
    whole->AddRef();
    ASSERT_EQ(client.call(start.get(), "getRefContainerWithCheck",
                          {Value(ref.get()), Value(second.get()), kept.argument()}, &changed),
              S_OK)
        << server.trace();
    EXPECT_EQ(changed.number(), -1);
    ASSERT_NE(kept.get(), nullptr);
    // The containers underneath are compared, since two wrappers differ even when they share one
    // container.
    EXPECT_NE(container(kept.get()), container(whole));
    EXPECT_EQ(whole->Release(), 0u);
    IDispatch* narrowed = kept.get();
    // Asking again with the same selection must find the narrowed container. It is thus compared
    // with what the reference and the selection lead to together, and not with the whole container
    // of the reference.
    ASSERT_EQ(client.call(start.get(), "getRefContainerWithCheck",
                          {Value(ref.get()), Value(second.get()), kept.argument()}, &changed),
              S_OK);
    EXPECT_EQ(changed.number(), 0);
    EXPECT_EQ(kept.get(), narrowed);
}

// The object or container kept must be of this session; what is refused
// leaves the place as it was.
TEST_P(DataObjectQueriesTest, WithCheckRefusesWhatAnotherSessionKeeps)
{
    Ref<IDispatch> s = session();
    Ref<IDispatch> other = session();
    ASSERT_TRUE(s && other);
    Ref<IDispatch> start = order(s.get(), 10);
    Ref<IDispatch> customer = reference(s.get(), "Order", "customer");
    Ref<IDispatch> lines = reference(s.get(), "Order", "lines");
    // Order 10 leads to this same customer C1, so the key would match. The refusal can come from
    // the session alone.
    Ref<IDispatch> othersObject = stored(other.get(), "Customer", "custno", "C1");
    Ref<IDispatch> othersContainer = objectOf(client.value(other.get(), "getContainer", {"OrderLine"}));
    ASSERT_TRUE(start && customer && lines && othersObject && othersContainer);

    Place keptObject(othersObject.get());
    Value changed("unchanged");
    EXPECT_EQ(client.call(start.get(), "getRefObjectWithCheck", {Value(customer.get()), keptObject.argument()},
                          &changed),
              differentSessions);
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10133", {"VxDataObject::getRefObjectWithCheck"}}));
    EXPECT_EQ(keptObject.get(), othersObject.get());
    // The test and the place hold one reference each, which makes 1 besides the test's own. A
    // count of 0 would mean that the refused call released the object in the place, and 2 that it
    // left a reference behind.
    EXPECT_EQ(otherReferences(othersObject.get()), 1u);

    Place keptContainer(othersContainer.get());
    const Value none(static_cast<IDispatch*>(nullptr));
    EXPECT_EQ(client.call(start.get(), "getRefContainerWithCheck",
                          {Value(lines.get()), none, keptContainer.argument()}, &changed),
              differentSessions);
    // The status carries the name of the member that refused, so the two members can be told apart
    // in the error list.
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10133", {"VxDataObject::getRefContainerWithCheck"}}));
    EXPECT_EQ(keptContainer.get(), othersContainer.get());
    EXPECT_EQ(otherReferences(othersContainer.get()), 1u);
}

TEST_P(DataObjectQueriesTest, DoesReferenceExistAsksTheReferenceOfThisObjectsClass)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    // The references of Prospect and Lead share the name orders, so the cases can tell whether the
    // name alone is enough.
    Ref<IDispatch> lines = reference(s.get(), "Order", "lines");
    Ref<IDispatch> prospectOrders = reference(s.get(), "Prospect", "orders");
    Ref<IDispatch> leadOrders = reference(s.get(), "Lead", "orders");
    Ref<IDispatch> staff = reference(s.get(), "Boss", "staff");
    ASSERT_TRUE(lines && prospectOrders && leadOrders && staff);
    const Value none(static_cast<IDispatch*>(nullptr));
    struct Case {
        const char* what;
        const char* className;
        const char* keyName;
        Value key;
        IDispatch* ref;
        Value selection;
        HRESULT answer;
        std::int32_t exists;
        ErrorStatus status;
    };
    // A name is not enough: the orders of Prospect are refused for a Customer, although they are
    // found by the same name. P1 has no orders, which getContainerByReferencePath reports as a
    // failure; here the answer is simply 0. Order 10 has a line with the quantity 2 and none above
    // it, so the selection decides between -1 and 0. A missing reference is reported as argument
    // 1.
    const Case cases[] = {
        {"an order with lines", "Order", "orderno", 10, lines.get(), none, S_OK, -1, {}},
        {"an order without lines", "Order", "orderno", 12, lines.get(), none, S_OK, 0, {}},
        {"a line of the quantity", "Order", "orderno", 10, lines.get(), Value(selectionWhere("qty", "==", 2).get()),
         S_OK, -1, {}},
        {"no line of the quantity", "Order", "orderno", 10, lines.get(),
         Value(selectionWhere("qty", ">", 2).get()), S_OK, 0, {}},
        {"the inherited reference through the derived class", "Prospect", "custno", "P1", leadOrders.get(), none,
         S_OK, 0, {}},
        {"a reference of the same name in another class", "Customer", "custno", "C1", prospectOrders.get(), none,
         improperRefName, 0, {"FW:10044", {"orders"}}},
        {"a reference the class does not have", "Customer", "custno", "C1", staff.get(), none, improperRefName, 0,
         {"FW:10044", {"staff"}}},
        {"no reference", "Order", "orderno", 10, nullptr, none, badObject, 0, {"FW:10088", {"1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<IDispatch> start = stored(s.get(), c.className, c.keyName, c.key);
        ASSERT_TRUE(start);
        Value exists;
        ASSERT_EQ(client.call(start.get(), "doesReferenceExist", {Value(c.ref), c.selection}, &exists), c.answer)
            << server.trace();
        // After a failure there is no result to compare; the 0 in those cases just fills the
        // column.
        if (c.answer != S_OK) {
            EXPECT_EQ(firstStatus(s.get()), c.status);
            continue;
        }
        EXPECT_EQ(exists.number(), c.exists);
    }
}

// Arguments must be the server's own objects: a reference descriptor or
// selection of another implementation (here the static library's classes,
// which this server copy does not know as its own), or any other object in
// a place, counts as a bad argument; Nothing as the reference too.
TEST_P(DataObjectQueriesTest, ArgumentsThatAreNotTheServersOwnObjectsAreRefused)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> start = order(s.get(), 10);
    Ref<IDispatch> customer = reference(s.get(), "Order", "customer");
    Ref<IDispatch> lines = reference(s.get(), "Order", "lines");
    ASSERT_TRUE(start && customer && lines);

    // The foreign descriptor needs a session to be built on. The test gives up its own reference
    // as soon as the descriptor is made and does not use the session again.
    auto* staticSession = new qyx::server::VxSession;
    // The description is left empty. The calls are expected to refuse the descriptor for what it
    // is, so nothing in it has to fit the Order class.
    const SPtr<NBwRefDesc> bare(new NBwRefDesc(nullptr, NDdRefRef(), nullptr, true));
    const Ref<IDispatch> foreignRef(
        static_cast<IVxReferenceDescriptor*>(new qyx::server::VxReferenceDescriptor(*staticSession, bare)));
    staticSession->Release();
    const Ref<IDispatch> foreignSelection(static_cast<IVxSelection*>(new qyx::server::VxSelection()));
    // This object stands for any other automation object. It records the calls made to it, which
    // the last line of the test checks.
    Ref<Callee> callee(new Callee({}));
    const Value none(static_cast<IDispatch*>(nullptr));

    struct Case {
        const char* what;
        const char* member;
        std::vector<Value> arguments;  // the place goes last for the WithCheck members
        bool withPlace;
        IDispatch* inPlace;
        // The position is the argument's number as the status gives it, counted from 1.
        const char* position;
    };
    // The place is argument 2 for objects but 3 for containers, where the selection comes between.
    // In each case one argument is wrong and the others are good, so the position in the status
    // shows which one was refused.
    const Case cases[] = {
        {"Nothing as the reference", "getRefObjectWithCheck", {none}, true, nullptr, "1"},
        {"another reference descriptor", "getRefObjectWithCheck", {Value(foreignRef.get())}, true, nullptr, "1"},
        {"another object in the place", "getRefObjectWithCheck", {Value(customer.get())}, true, callee.get(), "2"},
        {"Nothing as the reference", "getRefContainerWithCheck", {none, none}, true, nullptr, "1"},
        {"another reference descriptor", "getRefContainerWithCheck", {Value(foreignRef.get()), none}, true, nullptr,
         "1"},
        {"another selection", "getRefContainerWithCheck", {Value(lines.get()), Value(foreignSelection.get())}, true,
         nullptr, "2"},
        {"another object in the place", "getRefContainerWithCheck", {Value(lines.get()), none}, true, callee.get(),
         "3"},
        {"another reference descriptor", "doesReferenceExist", {Value(foreignRef.get()), none}, false, nullptr, "1"},
        {"another selection", "doesReferenceExist", {Value(lines.get()), Value(foreignSelection.get())}, false,
         nullptr, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + ": " + c.what);
        // A new place for each case adds its own reference to the callee, so no case can disturb
        // the next.
        Place kept(c.inPlace);
        Value result("unchanged");
        HRESULT hr = S_OK;
        // Each number of arguments has its own written-out list. One argument and the place make
        // 2, two arguments and the place make 3, and doesReferenceExist has 2 without a place,
        // which is why the first branch still asks for withPlace.
        switch (c.arguments.size() + (c.withPlace ? 1 : 0)) {
        case 2:
            hr = c.withPlace ? client.call(start.get(), c.member, {c.arguments[0], kept.argument()}, &result)
                             : client.call(start.get(), c.member, {c.arguments[0], c.arguments[1]}, &result);
            break;
        case 3:
            hr = client.call(start.get(), c.member, {c.arguments[0], c.arguments[1], kept.argument()}, &result);
            break;
        default:
            FAIL() << "no call of " << c.arguments.size() << " arguments";
        }
        EXPECT_EQ(hr, badObject);
        EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10088", {c.position}}));
        // A refused call leaves the place alone: the callee stays in it, and an empty place stays
        // empty.
        EXPECT_EQ(kept.get(), c.inPlace);
    }
    // The server has to recognise a foreign object without calling any of its members.
    EXPECT_TRUE(callee->calls.empty());
}

// --- Container contents, in the static library --------------------------------

class StaticQueriesTest : public StaticSessionTest {
protected:
    StaticQueriesTest() : StaticSessionTest("order_entry") {}

    void SetUp() override
    {
        StaticSessionTest::SetUp();
        // As in the fixture above, a skip or failure of the base set-up has to be noticed before
        // the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* row : orderEntryRows()) database->exec(row);
        // A session connected after the rows were written.
        reader = newSession();
        connect(*reader);
    }

    Ref<IVxDataObject> stored(const char* className, const Value& keys, const Value& names)
    {
        // The keys and names are parallel arrays. When the read fails, the EXPECT records it and
        // the Ref stays empty, so the caller has to assert it before use.
        BSTR name = bstrFromUtf8(className);
        IVxDataObject* found = nullptr;
        EXPECT_EQ(reader->getObjectByDataArray(name, keys.get(), names.get(), &found), S_OK);
        SysFreeString(name);
        return Ref<IVxDataObject>(found);
    }
    IVxReferenceDescriptor* reference(const char* className, const char* refName)
    {
        BSTR name = bstrFromUtf8(className);
        IVxDataDescriptor* descriptor = nullptr;
        EXPECT_EQ(reader->getDescriptor(name, &descriptor), S_OK);
        SysFreeString(name);
        // The class descriptor is released when the function returns, while the reference
        // descriptor is handed over with the reference it came with. The caller must put it in a
        // Ref or release it.
        const Ref<IVxDataDescriptor> held(descriptor);
        BSTR text = bstrFromUtf8(refName);
        std::int32_t index = -1;
        EXPECT_EQ(descriptor->getReferenceIdFromName(text, &index), S_OK);
        SysFreeString(text);
        IVxReferenceDescriptor* ref = nullptr;
        EXPECT_EQ(descriptor->getReferenceDescriptor(index, &ref), S_OK);
        return ref;
    }
    // The keys of the container's objects in its order.
    static std::vector<std::string> keysOf(IVxDataContainer* found)
    {
        std::vector<std::string> keys;
        // No container gives an empty list, so a missing one shows up as a difference in the keys
        // instead of a crash.
        if (found == nullptr) return keys;
        SPtr<NBwClass> object;
        // The position goes up until getValidAt answers something other than 0, which is the end
        // of the walk. A key string is the class name and the parts of the key joined by slashes,
        // as in OrderLine/10/1.
        for (std::int32_t at = 0;
             static_cast<VxDataContainer*>(found)->container()->getValidAt(at, object) == 0; ++at)
            keys.push_back(object->getKeyString());
        return keys;
    }

    // The session is set at the end of a set-up that went through, and stays null when the set-up
    // was skipped or failed.
    VxSession* reader = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Databases, StaticQueriesTest, testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return odbctest::kindName(info.param); });

TEST_P(StaticQueriesTest, ReferenceContainersHoldTheObjectsTheyLeadTo)
{
    const Ref<IVxDataObject> order = stored("Order", Value::array({10}), Value::array({"orderno"}));
    ASSERT_TRUE(order);
    IVxDataContainer* found = nullptr;
    // The index 1 is the reference lines of Order, counted from 0. It is written as a number here,
    // so a new order of the references in the test's metadata would break this call.
    ASSERT_EQ(order->getContainerByReference(1, &found), S_OK);
    const Ref<IVxDataContainer> lines(found);
    EXPECT_EQ(keysOf(found), (std::vector<std::string>{"OrderLine/10/1", "OrderLine/10/2"}));

    BSTR path = bstrFromUtf8("customer.orders");
    ASSERT_EQ(order->getContainerByReferencePath(path, &found), S_OK);
    SysFreeString(path);
    // The pointer variable is used a second time, which loses nothing because the first container
    // is already held by its own Ref.
    const Ref<IVxDataContainer> orders(found);
    // Order 10 belongs to C1, and so does order 11, so the way through the customer leads back to
    // the starting order as well.
    EXPECT_EQ(keysOf(found), (std::vector<std::string>{"Order/10", "Order/11"}));
}

TEST_P(StaticQueriesTest, RefContainerWithCheckNarrowsTheContainerByTheSelection)
{
    const Ref<IVxDataObject> order = stored("Order", Value::array({10}), Value::array({"orderno"}));
    const Ref<IVxReferenceDescriptor> lines(reference("Order", "lines"));
    ASSERT_TRUE(order && lines);
    auto* selection = new qyx::server::VxSelection();
    // The Ref takes over the first reference of the selection and releases it at the end; the raw
    // pointer beside it is borrowed for the calls.
    const Ref<IVxSelection> held(selection);
    BSTR name = bstrFromUtf8("lineno");
    BSTR op = bstrFromUtf8("==");
    const Value two(2);
    ASSERT_EQ(selection->addRestriction(name, op, two.get()), S_OK);
    SysFreeString(op);
    SysFreeString(name);
    // This is an in/out pointer that owns what it points to. It must start as null, because the
    // call treats anything in it as a container kept from before.
    IVxDataContainer* kept = nullptr;
    VARIANT_BOOL changed = 0;
    ASSERT_EQ(order->getRefContainerWithCheck(lines.get(), nullptr, &kept, &changed), S_OK);
    EXPECT_EQ(changed, VARIANT_TRUE);
    EXPECT_EQ(keysOf(kept), (std::vector<std::string>{"OrderLine/10/1", "OrderLine/10/2"}));
    ASSERT_EQ(order->getRefContainerWithCheck(lines.get(), selection, &kept, &changed), S_OK);
    EXPECT_EQ(changed, VARIANT_TRUE);
    EXPECT_EQ(keysOf(kept), (std::vector<std::string>{"OrderLine/10/2"}));
    // One container is left to release, the one from the second call; the first was let go when it
    // was replaced.
    kept->Release();
}

TEST_P(StaticQueriesTest, ContainerByExampleHoldsTheMatchingObjectsInKeyOrder)
{
    BSTR className = bstrFromUtf8("Customer");
    IVxDataObject* made = nullptr;
    ASSERT_EQ(reader->getObject(className, &made), S_OK);
    SysFreeString(className);
    const Ref<IVxDataObject> query(made);
    BSTR city = bstrFromUtf8("city");
    const Value ghent("Ghent");
    // The member needs somewhere to write whether the attribute changed; the test has no use for
    // the answer.
    VARIANT_BOOL changed = 0;
    ASSERT_EQ(query->setAttribute(city, ghent.get(), &changed), S_OK);
    SysFreeString(city);
    IVxDataContainer* found = nullptr;
    ASSERT_EQ(query->getContainer(&found), S_OK);
    const Ref<IVxDataContainer> held(found);
    // C2 is in Bruges and is left out. The expected list is in key order, so the test fails on a
    // wrong order as well as on wrong members.
    EXPECT_EQ(keysOf(found), (std::vector<std::string>{"Customer/C1", "Customer/C3"}));
}

}  // namespace
}  // namespace clienttest
