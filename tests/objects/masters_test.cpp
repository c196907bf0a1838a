/*
 * Checks the lists in which a session core keeps the objects of its open transactions, one node
 * per master id in ascending order. An object is filed under the current master by setMaster or
 * claimMaster and leaves through clearMaster or when the lists are dropped. The tests compare the
 * object's own master id with the contents of the lists, since the two have to agree. From a
 * master's list the core also derives the new objects and the confirm list, whose actions follow
 * from the state flags that the fixture sets by hand.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/message_ids.h"
#include "metadata/metadata_support.h"
#include "objects/bw_class.h"
#include "objects/masters.h"
#include "objects/session.h"
#include "support/trace_capture.h"

namespace objtest {
namespace {

// A session core without connection, its class pool on the built-in
// dictionaries; objects of the message class live in it.
class MastersTest : public mdtest::MetadataTest {
protected:
    void SetUp() override
    {
        MetadataTest::SetUp();
        loadBuiltInDefinitions();
        // A class without table: its objects are not persistent.
        parseDictionary("QYX Scratch { NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } }");
        // The descriptor is fetched once here and used by make for its objects, so it must be set
        // before the first make. TearDown drops it before the core and the static descriptors go.
        desc = core->getPool().getClassDescriptor("NFwStatusInfo");
    }
    void TearDown() override
    {
        desc = nullptr;
        core.reset();
        NBwClDesc::releaseStatics();
        MetadataTest::TearDown();
    }

    // An object of the message class with the key and flags.
    SPtr<NBwClass> make(const std::string& id, std::uint32_t flags = NComClass::flagPersistent)
    {
        SPtr<NBwClass> object;
        desc->createInstance(object);
        object->getClassData()->setText(desc->getAttrIndex("msgid"), id);
        object->addStateFlags(flags);
        return object;
    }
    // Changes the current master alone. Objects filed earlier keep theirs, which is how one test
    // can fill several nodes by switching back and forth.
    void setCurrentMaster(std::int32_t master) { core->startBwSession(master, 1); }
    // The master ids of the nodes, head first.
    std::vector<std::int32_t> nodes() const
    {
        std::vector<std::int32_t> ids;
        // Walks the chain through raw pointers without taking ownership, so nothing may enter or
        // leave the lists during the walk.
        for (const NBaMasterNode* node = core->getMasterList().get(); node != nullptr; node = node->next.get())
            ids.push_back(node->masterId);
        return ids;
    }
    static std::vector<NBwClass*> pointers(const NBwClassSPtrArray& objects)
    {
        std::vector<NBwClass*> out;
        for (int i = 0; i < objects.getSize(); ++i) out.push_back(objects.getAt(i).get());
        return out;
    }
    // The array holding references ends with this method, so the returned pointers do not keep the
    // objects alive. They serve for comparing identity while the test or the list still holds the
    // objects.
    std::vector<NBwClass*> masterObjects(std::int32_t master) const
    {
        NBwClassSPtrArray objects;
        getMasterObjects(*core, master, objects);
        return pointers(objects);
    }

    std::unique_ptr<NBaSession> core = std::make_unique<NBaSession>();
    SPtr<NBwClDesc> desc;
};

TEST_F(MastersTest, NodesFollowAscendingMasterIdsAndHoldEachObjectOnce)
{
    const SPtr<NBwClass> a = make("a"), b = make("b"), c = make("c"), d = make("d");
    // The masters are used in the order 7, 3, 5, so the expected 3, 5, 7 can come only from
    // sorting on insertion. Within node 5 the objects keep the order in which they were filed.
    setCurrentMaster(7);
    a->setMaster();
    setCurrentMaster(3);
    b->setMaster();
    setCurrentMaster(5);
    c->setMaster();
    d->setMaster();
    EXPECT_EQ(nodes(), (std::vector<std::int32_t>{3, 5, 7}));

    // Filed again, by the object and by the list itself.
    c->setMaster();
    // Goes past the object and calls the list directly, which must refuse the duplicate by itself.
    // After two repeated filings c still counts once and keeps its place before d.
    enterMasterList(*core, c, 5);
    EXPECT_EQ(countMasterObjects(*core, 5), 2);
    EXPECT_EQ(masterObjects(5), (std::vector<NBwClass*>{c.get(), d.get()}));
    EXPECT_EQ(c->getMaster(), 5);
    EXPECT_EQ(a->getMaster(), 7);
    EXPECT_EQ(countMasterObjects(*core, 4), 0);
    // A master without a node is no error: the count is 0 and the list is empty.
    EXPECT_TRUE(masterObjects(4).empty());
}

TEST_F(MastersTest, TheLastObjectLeavingTakesItsNodeAway)
{
    SPtr<NBwClass> a = make("a");
    const SPtr<NBwClass> b = make("b"), c = make("c");
    setCurrentMaster(3);
    a->setMaster();
    setCurrentMaster(5);
    b->setMaster();
    c->setMaster();

    // The order of the others stays.
    leaveMasterList(*core, *b, 5);
    EXPECT_EQ(masterObjects(5), (std::vector<NBwClass*>{c.get()}));
    // This unforced clear passes because c is unchanged and 5 is still the current master. It
    // takes the last object from node 5, so the node goes too, while node 3 is untouched.
    c->clearMaster(0);
    EXPECT_EQ(c->getMaster(), -1);
    EXPECT_EQ(countMasterObjects(*core, 5), 0);
    EXPECT_EQ(nodes(), (std::vector<std::int32_t>{3}));

    // The list may hold the last reference of the object that leaves.
    NBwClass* last = a.get();
    a = nullptr;
    setCurrentMaster(3);
    // The object may be destroyed inside this call, so last is not used afterwards and the check
    // looks at the nodes instead. Master 3 is made current first because an unforced clear refuses
    // an object of another master.
    last->clearMaster(0);
    EXPECT_TRUE(nodes().empty());
}

TEST_F(MastersTest, NewObjectsOfEveryMasterComeInAscendingMasterOrder)
{
    const SPtr<NBwClass> new7 = make("n7", NComClass::flagInserted), old7 = make("o7");
    const SPtr<NBwClass> new3 = make("n3", NComClass::flagInserted), old3 = make("o3");
    setCurrentMaster(7);
    new7->setMaster();
    old7->setMaster();
    setCurrentMaster(3);
    old3->setMaster();
    new3->setMaster();

    NBwClassSPtrArray all;
    // The value -1 asks for the new objects of all masters, while a master id limits the answer to
    // one node. Master 7 was filled first, yet n3 comes before n7, and o3 is left out although it
    // was filed before n3.
    getNewObjects(*core, -1, all);
    EXPECT_EQ(pointers(all), (std::vector<NBwClass*>{new3.get(), new7.get()}));
    NBwClassSPtrArray ofSeven;
    getNewObjects(*core, 7, ofSeven);
    EXPECT_EQ(pointers(ofSeven), (std::vector<NBwClass*>{new7.get()}));
}

TEST_F(MastersTest, TheConfirmListTakesTheActionOfEachObjectsState)
{
    // Several objects carry two flags to show which one decides: deleted wins over modified,
    // inserted over modified, and modified over dependent.
    const SPtr<NBwClass> deleted = make("d", NComClass::flagPersistent | NComClass::flagDeleted |
                                                  NComClass::flagModified);
    const SPtr<NBwClass> inserted = make("i", NComClass::flagInserted | NComClass::flagModified);
    const SPtr<NBwClass> modified = make("m", NComClass::flagPersistent | NComClass::flagModified |
                                                   NComClass::flagDependent);
    const SPtr<NBwClass> dependent = make("c", NComClass::flagPersistent | NComClass::flagDependent);
    const SPtr<NBwClass> unchanged = make("u");
    SPtr<NBwClass> scratch;
    core->getPool().getClassDescriptor("Scratch")->createInstance(scratch);
    scratch->addStateFlags(NComClass::flagInserted);
    setCurrentMaster(4);
    for (const SPtr<NBwClass>& object : {deleted, inserted, scratch, modified, dependent, unchanged}) object->setMaster();
    EXPECT_EQ(countMasterObjects(*core, 4), 6);

    NBwConfirmList list;
    buildConfirmList(*core, 4, list);
    // Six objects are filed but five are listed, in filing order. The scratch object is marked
    // inserted, but its class has no table, so there is nothing to write for it.
    ASSERT_EQ(list.getSize(), 5);
    const std::pair<NBwClass*, std::int32_t> expected[] = {
        {deleted.get(), 2}, {inserted.get(), 0}, {modified.get(), 1}, {dependent.get(), 4}, {unchanged.get(), 5}};
    for (std::int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list.getAt(i).object.get(), expected[i].first);
        EXPECT_EQ(list.getAt(i).action, expected[i].second);
    }
    NBwConfirmList none;
    buildConfirmList(*core, 6, none);
    EXPECT_EQ(none.getSize(), 0);
}

TEST_F(MastersTest, AddMergesTheActionsOfOneObject)
{
    // Rows: the action in the list; columns: the action added (0, 1, 2, 4, 5).
    enum Outcome { append, keep, replace };
    const std::int32_t actions[] = {0, 1, 2, 4, 5};
    // The first line holds the rows for 0 and 1, the second those for 2 and 4, the last the row
    // for 5. Adding 2 onto 0 replaces, so the entry becomes (A, 2), while adding 0 onto 1 keeps
    // (A, 1). The same action twice is appended and not merged, and so is an added 4 whatever
    // stands in the list.
    const Outcome table[5][5] = {
        {append, keep, replace, append, keep},        {keep, append, replace, append, keep},
        {append, keep, append, append, keep},         {replace, replace, replace, append, replace},
        {keep, keep, replace, append, append},
    };
    const SPtr<NBwClass> a = make("a"), other = make("b");
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column) {
            const std::int32_t existing = actions[row], added = actions[column];
            SCOPED_TRACE("(A, " + std::to_string(added) + ") onto (A, " + std::to_string(existing) + ")");
            // Another object's entry of the added action comes first and
            // takes no part.
            NBwConfirmList list;
            // The foreign entry has the same action as the one added later, so a merge that
            // compared actions without comparing objects would show up in the final list.
            EXPECT_EQ(list.add(other, added), 0);
            EXPECT_EQ(list.add(a, existing), 0);
            // The result is 0 when an entry was appended and 1 when the addition was kept out or
            // replaced the old entry. The last two share a result, so the entries have to be
            // compared as well.
            const std::int32_t result = list.add(a, added);

            std::vector<std::pair<NBwClass*, std::int32_t>> entries;
            for (std::int32_t i = 0; i < list.getSize(); ++i)
                entries.emplace_back(list.getAt(i).object.get(), list.getAt(i).action);
            std::vector<std::pair<NBwClass*, std::int32_t>> expected{{other.get(), added}, {a.get(), existing}};
            switch (table[row][column]) {
            case append:
                EXPECT_EQ(result, 0);
                expected.emplace_back(a.get(), added);
                break;
            case keep:
                EXPECT_EQ(result, 1);
                break;
            case replace:
                EXPECT_EQ(result, 1);
                // Index 1 is the entry of a, since the other object's entry went in first. The
                // replacement happens in place and the length stays 2.
                expected[1].second = added;
                break;
            }
            EXPECT_EQ(entries, expected);
        }
    }
}

TEST_F(MastersTest, SetMasterNeedsACurrentMasterAndRefusesAnotherOne)
{
    const SPtr<NBwClass> object = make("a");
    EXPECT_EQ(raised([&] { object->setMaster(); }).id, VxMsgBadSessionValues);
    EXPECT_EQ(object->getMaster(), -1);

    setCurrentMaster(3);
    object->setMaster();
    setCurrentMaster(5);
    const mdtest::Raised other = raised([&] { object->setMaster(); });
    EXPECT_EQ(other.id, VxMsgObjectDependsOnOther);
    // The parameter is the master that holds the object, not the one that asked. The refusal
    // changes nothing: the object stays under 3 and no empty node for 5 is left behind.
    EXPECT_EQ(other.parameters, (std::vector<std::string>{"3"}));
    EXPECT_EQ(object->getMaster(), 3);
    EXPECT_EQ(countMasterObjects(*core, 5), 0);
    EXPECT_EQ(nodes(), (std::vector<std::int32_t>{3}));

    // A filed object that is not pooled enters the pool.
    EXPECT_EQ(object->isPooled(), 1);
    EXPECT_EQ(core->getObjectPool().getObjectCount(), 1);

    // A scratch object is left alone.
    const SPtr<NBwClass> scratch = make("s", 0);
    // An object with neither the persistent nor the inserted flag is passed over without an error,
    // even though master 5 is current, and it does not enter the pool either.
    scratch->setMaster();
    EXPECT_EQ(scratch->getMaster(), -1);
    EXPECT_EQ(scratch->isPooled(), 0);
    EXPECT_EQ(countMasterObjects(*core, 5), 0);
}

TEST_F(MastersTest, ClearMasterRefusesChangedObjectsUnlessForced)
{
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::int32_t refused;
    };
    const Case cases[] = {
        {"unchanged", NComClass::flagPersistent, 0},
        {"modified", NComClass::flagPersistent | NComClass::flagModified, VxMsgClearWhileModified},
        {"deleted", NComClass::flagPersistent | NComClass::flagDeleted, VxMsgClearWhileModified},
        {"dependent", NComClass::flagPersistent | NComClass::flagDependent, VxMsgClearWhileModified},
        {"inserted", NComClass::flagInserted, VxMsgClearWhileModified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SPtr<NBwClass> object = make(c.name, c.flags);
        setCurrentMaster(5);
        object->setMaster();
        // An id of 0 stands for no exception, so one comparison covers both the row that passes
        // and the rows that are refused.
        EXPECT_EQ(raised([&] { object->clearMaster(0); }).id, c.refused);
        if (c.refused != 0) {
            EXPECT_EQ(object->getMaster(), 5);
            EXPECT_EQ(countMasterObjects(*core, 5), 1);
            // The refusal left the object filed, so it is cleared by force. This also empties node
            // 5 again, which the count of 1 in the next round depends on.
            object->clearMaster(1);
        }
        EXPECT_EQ(object->getMaster(), -1);
        EXPECT_EQ(countMasterObjects(*core, 5), 0);
    }

    // Under another master: refused unforced, done forced.
    const SPtr<NBwClass> object = make("m", NComClass::flagPersistent | NComClass::flagModified);
    setCurrentMaster(5);
    object->setMaster();
    setCurrentMaster(6);
    // The object is both modified and under another master. The error reported is the one about
    // the master, so that check comes before the one for changes. The forced clear further down
    // ignores both.
    const mdtest::Raised other = raised([&] { object->clearMaster(0); });
    EXPECT_EQ(other.id, VxMsgObjectDependsOnOther);
    EXPECT_EQ(other.parameters, (std::vector<std::string>{"5"}));
    EXPECT_EQ(object->getMaster(), 5);
    object->clearMaster(1);
    EXPECT_EQ(object->getMaster(), -1);
    EXPECT_TRUE(nodes().empty());
}

TEST_F(MastersTest, CheckMasterWantsPersistentAndInsertedObjectsUnderTheCurrentMaster)
{
    const SPtr<NBwClass> persistent = make("p"), inserted = make("i", NComClass::flagInserted);
    const SPtr<NBwClass> scratch = make("s", 0);
    setCurrentMaster(3);
    EXPECT_EQ(raised([&] { persistent->checkMaster(); }).id, VxMsgObjectHasNoMaster);
    EXPECT_EQ(raised([&] { inserted->checkMaster(); }).id, VxMsgObjectHasNoMaster);
    // A scratch object needs no master and passes, whereas persistent and inserted objects without
    // one are refused.
    EXPECT_EQ(raised([&] { scratch->checkMaster(); }).id, 0);

    persistent->setMaster();
    EXPECT_EQ(raised([&] { persistent->checkMaster(); }).id, 0);
    setCurrentMaster(4);
    const mdtest::Raised other = raised([&] { persistent->checkMaster(); });
    EXPECT_EQ(other.id, VxMsgObjectDependsOnOther);
    EXPECT_EQ(other.parameters, (std::vector<std::string>{"3"}));
}

TEST_F(MastersTest, ClaimMasterQueuesItsRefusalAndTakesTheCurrentMasterOtherwise)
{
    const SPtr<NBwClass> object = make("a");
    // Without a current master there is nothing to take.
    EXPECT_EQ(object->claimMaster(), 0u);
    EXPECT_EQ(object->getMaster(), -1);

    setCurrentMaster(3);
    EXPECT_EQ(object->claimMaster(), 0u);
    EXPECT_EQ(object->getMaster(), 3);
    EXPECT_EQ(masterObjects(3), (std::vector<NBwClass*>{object.get()}));

    // Already under the current master: queued, not raised, nothing changes.
    const std::int32_t queued = session.statusQueue().getCount();
    std::uint32_t code = 0;
    // A second claim under the same master is refused, while a second setMaster is accepted. The
    // caller learns of it through the returned code and the queue, not through an exception.
    EXPECT_EQ(raised([&] { code = object->claimMaster(); }).id, 0);
    EXPECT_EQ(session.statusQueue().getCount(), queued + 1);
    EXPECT_EQ(code, session.statusQueue().newestCode());
    // The returned code is the message number with the top bit set, the same value that the queue
    // gives as its newest code. A caller can therefore test it against 0.
    EXPECT_EQ(code, 0x80000000u | static_cast<std::uint32_t>(VxMsgObjectDependsOnOther));
    const SPtr<NBaStatus> status = session.statusQueue().getStatuses().getHead();
    EXPECT_EQ(status->getParameters(), (std::vector<std::string>{"3"}));
    EXPECT_EQ(object->getMaster(), 3);
    EXPECT_EQ(masterObjects(3), (std::vector<NBwClass*>{object.get()}));
}

TEST_F(MastersTest, DroppingAllMasterListsTracesWhatWasLeftOpen)
{
    {
        // The block ends this capture before the second one begins. Dropping when nothing is filed
        // must leave no message, so the text found later comes from the two open masters.
        qyx::test::TraceCapture trace(2);
        dropAllMasterLists(*core);
        EXPECT_FALSE(trace.contains("There were open transactions left!!!"));
    }
    const SPtr<NBwClass> a = make("a"), b = make("b");
    setCurrentMaster(3);
    a->setMaster();
    setCurrentMaster(8);
    b->setMaster();
    qyx::test::TraceCapture trace(2);
    dropAllMasterLists(*core);
    EXPECT_TRUE(trace.contains("There were open transactions left!!!"));
    EXPECT_TRUE(nodes().empty());
    EXPECT_EQ(countMasterObjects(*core, 3), 0);

    // An object still held is without master, so that it is filed again.
    EXPECT_EQ(a->getMaster(), -1);
    setCurrentMaster(3);
    a->setMaster();
    EXPECT_EQ(masterObjects(3), (std::vector<NBwClass*>{a.get()}));
}

}  // namespace
}  // namespace objtest
