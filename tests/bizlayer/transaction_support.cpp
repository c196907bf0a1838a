/*
 * Builds the state the transaction tests start from and reads it back as plain values. Objects
 * made for a test are kept in one list, which the teardown walks to break their reference cycles
 * before the session layer goes down. A master has to be made before its members, since a member
 * enters the list the master already holds, and only a base with a data object can be filed under
 * a master in the object server. The reading helpers turn collections and the error stack into
 * strings, so that a test can compare a whole sequence at once.
 */
#include "transaction_support.h"

#include "bizlayer/collection.h"
#include "bizlayer/object_dictionary.h"

namespace qyx::test {

std::string objectIdOf(BmBaseClass& base)
{
    return readText([&](BSTR* t) { return base.get_objectId(t); });
}

void OrdersTransactions::SetUp()
{
    SessionLayer::SetUp();
    // A skip or a fatal failure in the base only returns from that function, so it has to be asked
    // for here before the example is loaded.
    if (IsSkipped() || HasFatalFailure()) return;
    boxes.emplace();
    loadExample();
    if (HasFatalFailure()) return;
}

void OrdersTransactions::TearDown()
{
    // Masters hold themselves in their lists, bases their business objects
    // and the business objects their bases: let go of both here.
    for (const ObjectRef<RecordingBusiness>& m : made) {
        m->base()->putref_myTransactionList(nullptr);
        breakCycles(m->base()->self());
    }
    // The loop above still needed these references to reach the bases, so they are dropped only
    // now.
    made.clear();
    if (layerState().allBmObjects) layerState().allBmObjects->clear();
    // This runs even when SetUp stopped early, so app may not be there yet.
    if (app) app->putref_myChildren(nullptr);
    SessionLayer::TearDown();
    boxes.reset();
}

ObjectRef<RecordingBusiness> OrdersTransactions::object(const std::string& className)
{
    auto made_ = ObjectRef<RecordingBusiness>::adopt(new RecordingBusiness(*app, className));
    IDispatch* self = made_->self();
    IDispatch* parent = static_cast<BmApp*>(app.get());
    VARIANT_BOOL done = VARIANT_FALSE;
    EXPECT_EQ(made_->base()->init(&self, &parent, VariantValue::missing().get(), &done), S_OK);
    // The member list holds the object until TearDown, so its cycles are broken even if the test
    // returns early.
    made.push_back(made_);
    return made_;
}

ObjectRef<IDispatch> OrdersTransactions::customer(const std::string& number)
{
    return storedObject("Customer", {{"number", VariantValue::text(number)}});
}

HRESULT OrdersTransactions::attach(BmBaseClass& base, IDispatch* object) { return attachObject(base, object); }

void OrdersTransactions::makeMaster(BmBaseClass& master)
{
    ASSERT_EQ(master.putref_myMasterId(master.self()), S_OK);
    ObjectRef<Collection> list = newCollection();
    // The master is the first entry of its own list, keyed by its objectId; members follow in the
    // order they are made.
    ASSERT_EQ(list->Add(VariantValue::object(master.self()).get(), VariantValue::text(objectIdOf(master)).get()), S_OK);
    ASSERT_EQ(master.putref_myTransactionList(list.get()), S_OK);
    ASSERT_EQ(app->addTransaction(master.self()), S_OK);
    std::int16_t changed = 0x40;
    ASSERT_EQ(master.notifyLazy(&changed), S_OK);
}

void OrdersTransactions::makeMember(BmBaseClass& member, BmBaseClass& master)
{
    ASSERT_EQ(member.putref_myMasterId(master.self()), S_OK);
    ObjectRef<Collection> list;
    // The list is the master's own and not a copy made here, so makeMaster must have run on the
    // master first; without it there is no list to add to.
    ASSERT_EQ(master.get_myTransactionList(list.out()), S_OK);
    ASSERT_EQ(list->Add(VariantValue::object(member.self()).get(), VariantValue::text(objectIdOf(member)).get()), S_OK);
    std::int16_t changed = 0x40;
    ASSERT_EQ(member.notifyLazy(&changed), S_OK);
}

void OrdersTransactions::fileUnder(BmBaseClass& base, BmBaseClass& master)
{
    std::int32_t number = 0;
    ASSERT_EQ(master.get_myObjectNr(&number), S_OK);
    // The data object's setMaster below gets no argument, so the master has to come from the
    // session opened here with the master's number.
    ASSERT_EQ(sessionCall("startBwSession", {VariantValue::number(number).release(), VariantValue::number(77).release()}),
              S_OK);
    ObjectRef<IDispatch> object;
    ASSERT_EQ(base.get_myBdDataObject(object.out()), S_OK);
    ASSERT_EQ(lateBound(object.get(), "setMaster", DISPATCH_METHOD, {}), S_OK) << server->trace();
    std::int16_t recompute = 0;
    ASSERT_EQ(base.notifyLazy(&recompute), S_OK);
}

std::vector<std::string> OrdersTransactions::idsOf(Collection* list)
{
    std::vector<std::string> ids;
    if (list == nullptr) return ids;
    std::int32_t count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    // Items count from 1. One that is no BmBase still adds an entry, so positions in the result
    // match those in the list.
    for (std::int32_t i = 1; i <= count; ++i) {
        VariantValue item;
        EXPECT_EQ(list->Item(VariantValue::number(i).get(), item.out()), S_OK);
        const ObjectRef<BmBase> base =
            item.type() == VT_DISPATCH ? queryObject<BmBase>(item.get().pdispVal) : ObjectRef<BmBase>();
        BSTR text = nullptr;
        if (base) base->get_objectId(&text);
        ids.push_back(taken(text));
    }
    return ids;
}

std::vector<std::string> OrdersTransactions::openMasters()
{
    ObjectRef<Collection> list;
    EXPECT_EQ(app->get_myTransactionList(list.out()), S_OK);
    return idsOf(list.get());
}

ObjectRef<IDispatch> OrdersTransactions::masterOf(BmBaseClass& base)
{
    ObjectRef<IDispatch> master;
    EXPECT_EQ(base.get_myMasterId(master.out()), S_OK);
    return master;
}

std::int32_t OrdersTransactions::mode(BmBaseClass& base)
{
    std::int32_t m = 0;
    EXPECT_EQ(base.getmode(&m), S_OK);
    return m;
}

StackEntry OrdersTransactions::lastEntry()
{
    const std::vector<StackEntry> entries = stackEntries(*app->errorStack());
    return entries.empty() ? StackEntry{} : entries.back();
}

std::vector<std::string> OrdersTransactions::lastParameters()
{
    std::int16_t count = 0;
    EXPECT_EQ(app->errorStack()->get_count(&count), S_OK);
    if (count == 0) return {};
    // Entries count from 0: with 3 on the stack the newest is number 2.
    return entryParameters(*app->errorStack(), static_cast<std::int16_t>(count - 1));
}

}  // namespace qyx::test
