#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database_session.h"
#include "foundation/message_ids.h"
#include "metadata/key.h"
#include "metadata/sel_info.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"
#include "objects/container.h"
#include "objects/object_pool.h"
#include "objects/view.h"

namespace objtest {
namespace {

using odbctest::TestDatabase;

// A connected session core (subsidiary 001, master 1) on a fresh database
// with the framework tables and those of the order-entry classes: customer
// C1, article 5, order 1 of C1 with line 1 (article 5, quantity 3).
class ViewTest : public DatabaseSessionTest {
protected:
    ViewTest() : DatabaseSessionTest("order_entry") {}

    void SetUp() override
    {
        DatabaseSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The tables of the classes appended for the views.
        database->exec("CREATE TABLE deposit (accno INTEGER NOT NULL PRIMARY KEY, holder VARCHAR(40))");
        database->exec("CREATE TABLE branch (branchno INTEGER NOT NULL, subsidiarygroupid VARCHAR(3) NOT NULL, "
                       "subsidiaryid VARCHAR(3) NOT NULL, PRIMARY KEY (branchno, subsidiarygroupid, subsidiaryid))");
        database->exec("INSERT INTO customer (custno, name, city) VALUES ('C1', 'Smith', 'Leeds')");
        database->exec("INSERT INTO article (artno, label) VALUES (5, 'Bolt')");
        database->exec("INSERT INTO orders (orderno, custno) VALUES (1, 'C1')");
        database->exec("INSERT INTO orderline (orderno, lineno, artno, qty) VALUES (1, 1, 5, 3)");
        core->setSubsidiaryId("001");
        core->refresh();
    }

    SPtr<NBwClDesc> descriptor(const std::string& className) { return core->getPool().getClassDescriptor(className); }
    static std::string text(NBwClass& object, std::int32_t attribute)
    {
        return object.getClassData()->getText(attribute);
    }
    SPtr<NBwKey> key(const std::string& className, const std::vector<std::string>& values)
    {
        SPtr<NBwKey> made;
        descriptor(className)->newKey(made);
        for (std::size_t i = 0; i < values.size(); ++i) made->getValue(static_cast<std::int32_t>(i))->setText(values[i]);
        return made;
    }
    // The object of the key, as a lookup finds it (from the pool or read).
    SPtr<NBwClass> byKey(const std::string& className, const std::vector<std::string>& values)
    {
        SPtr<NBwClass> found;
        EXPECT_EQ(NBwClass::getByKey(*core, key(className, values), 0, found), 1) << className;
        return found;
    }
    // A view made from the row of the key, as a cursor makes one.
    SPtr<NBwClass> viewOfRow(const std::string& className, const std::vector<std::string>& values)
    {
        SPtr<NBwClassData> row;
        EXPECT_EQ(NBwClass::readRowByKey(*core, key(className, values), 0, row), 1);
        SPtr<NBwClass> view;
        if (row) descriptor(className)->createInstance(view, row);
        return view;
    }
    static SPtr<NBwClass> mainOf(NBwClass& view) { return dynamic_cast<NBwView&>(view).getMainObject(); }
};

INSTANTIATE_TEST_SUITE_P(Databases, ViewTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(ViewTest, ViewsOfOneMainObjectShareItsValueObjects)
{
    const std::string viewClass = "OrderLine|LineView";
    const std::int32_t qty = index("OrderLine", "qty");
    const SPtr<NBwClass> first = byKey(viewClass, {"1", "1"});
    const SPtr<NBwClass> second = viewOfRow(viewClass, {"1", "1"});
    ASSERT_TRUE(first && second);
    const SPtr<NBwClass> main = byKey("OrderLine", {"1", "1"});
    ASSERT_TRUE(main);
    EXPECT_TRUE(mainOf(*first) == main && mainOf(*second) == main);
    EXPECT_EQ(main->getDependentObjects().size(), 2u);

    first->setMaster();
    ASSERT_EQ(first->setAttribute(qty, "9"), 0);
    EXPECT_EQ(text(*second, qty), "9");
    EXPECT_EQ(text(*main, qty), "9");
    // The state is the main object's: the change marks it, seen by both views.
    EXPECT_EQ(main->isModified(), 1);
    EXPECT_EQ(second->isModified(), 1);
    EXPECT_EQ(second->getMaster(), core->getMasterId());
    ASSERT_EQ(main->setAttribute(qty, "4"), 0);
    EXPECT_EQ(text(*first, qty), "4");

    // The before image of the view changed shows the main object's before
    // values.
    EXPECT_EQ(first->getBeforeImageData()->getText(qty), "3");

    // A new view gives its new main object the values it holds.
    SPtr<NBwClass> scratch;
    ASSERT_EQ(NBwClass::create(*core, "LineView", scratch, 0), 0);
    ASSERT_EQ(scratch->setAttribute(index(viewClass, "orderno"), "2"), 0);
    EXPECT_EQ(text(*mainOf(*scratch), index("OrderLine", "orderno")), "2");
    // Its clone has a main object of its own.
    const SPtr<NBwClass> clone = scratch->cloneObject();
    ASSERT_EQ(clone->setAttribute(index(viewClass, "orderno"), "3"), 0);
    EXPECT_EQ(text(*mainOf(*clone), index("OrderLine", "orderno")), "3");
    EXPECT_EQ(text(*mainOf(*scratch), index("OrderLine", "orderno")), "2");
}

TEST_P(ViewTest, AViewReadOverAPooledMainObjectShowsItsValuesWhileItIsLoaded)
{
    struct Case {
        const char* name;
        bool mainLoaded;
        const char* shown;
    };
    const std::int32_t qty = index("OrderLine", "qty");
    for (const Case& c : {Case{"loaded main object", true, "3"}, Case{"main object to be read again", false, "7"}}) {
        SCOPED_TRACE(c.name);
        database->exec("UPDATE orderline SET qty = 3");
        core->refresh();
        const SPtr<NBwClass> main = byKey("OrderLine", {"1", "1"});
        ASSERT_TRUE(main);
        ASSERT_EQ(main->ensureLoaded(-2), 1);
        ASSERT_EQ(text(*main, qty), "3");
        // The row changes behind the pooled object.
        database->exec("UPDATE orderline SET qty = 7");
        core->refresh();
        if (c.mainLoaded) main->markLoaded();
        const SPtr<NBwClass> view = viewOfRow("OrderLine|LineView", {"1", "1"});
        ASSERT_TRUE(view);
        EXPECT_TRUE(mainOf(*view) == main);
        EXPECT_EQ(text(*view, qty), c.shown);
        EXPECT_EQ(text(*main, qty), c.shown);
        EXPECT_TRUE(main->isDataLoaded());
        EXPECT_EQ(view->isPersistent(), 1);
        // A view read again reads its main object again first.
        database->exec("UPDATE orderline SET qty = 5");
        core->refresh();
        view->markNotLoaded();
        EXPECT_EQ(view->ensureLoaded(-2), 1);
        EXPECT_EQ(text(*view, qty), "5");
        EXPECT_EQ(text(*main, qty), "5");
        EXPECT_EQ(main->getDependentObjects().size(), 1u);
    }
}

TEST_P(ViewTest, AReferencePathTakesThePathOfTheMatchingClassOrTheTrailingOne)
{
    // LinePaths: over OrderLine; "Customer" does not match it, "OrderLine"
    // does; a text of an odd number of items ends with the trailing path.
    const std::string viewClass = "OrderLine|LinePaths";
    struct Case {
        const char* attribute;
        const char* shown;  // null: the value is null
    };
    const SPtr<NBwClass> view = byKey(viewClass, {"1", "1"});
    ASSERT_TRUE(view);
    view->refillRefPathAttributes(0);
    for (const Case& c : {Case{"trailing", "1"}, Case{"matching", "3"}, Case{"unmatched", nullptr},
                          Case{"matchFirst", "3"}}) {
        SCOPED_TRACE(c.attribute);
        const SPtr<NBwData> value = view->getClassData()->getValue(index(viewClass, c.attribute));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->isNull(), c.shown == nullptr);
        if (c.shown != nullptr) {
            EXPECT_EQ(value->getText(1), c.shown);
        }
    }
    // The attributes reached along a path are disabled in the view's data.
    EXPECT_FALSE(view->getClassData()->isEnabled(index(viewClass, "trailing")));
}

TEST_P(ViewTest, AReferencePathIsFollowedAlongTheReferencesOfTheMainObject)
{
    database->exec("INSERT INTO orderline (orderno, lineno, artno, qty) VALUES (1, 2, 6, 1)");
    core->refresh();
    const std::string viewClass = "OrderLine|LineView";
    struct Case {
        std::string lineno;
        std::string attribute;
        const char* shown;  // null: the value is null
    };
    // Line 2's article does not exist: its label is null.
    const std::vector<Case> cases = {{"1", "custname", "Smith"}, {"1", "city", "Leeds"}, {"1", "label", "Bolt"},
                                     {"2", "custname", "Smith"}, {"2", "label", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + c.lineno + " " + c.attribute);
        const SPtr<NBwClass> view = byKey(viewClass, {"1", c.lineno});
        ASSERT_TRUE(view);
        const SPtr<NBwData> value = view->getClassData()->getValue(index(viewClass, c.attribute));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->isNull(), c.shown == nullptr);
        if (c.shown != nullptr) {
            EXPECT_EQ(value->getText(1), c.shown);
        }
    }
}

TEST_P(ViewTest, ARefillFollowsThePathsOnlyTheFirstTimeUnlessForced)
{
    const std::string viewClass = "OrderLine|LinePaths";
    const std::int32_t matching = index(viewClass, "matching");
    const SPtr<NBwClass> view = byKey(viewClass, {"1", "1"});
    ASSERT_TRUE(view);
    view->refillRefPathAttributes(0);
    ASSERT_EQ(text(*view, matching), "3");
    view->setMaster();
    ASSERT_EQ(view->setAttribute(index(viewClass, "qty"), "8"), 0);
    view->refillRefPathAttributes(0);
    EXPECT_EQ(text(*view, matching), "3");
    view->refillRefPathAttributes(1);
    EXPECT_EQ(text(*view, matching), "8");
}

TEST_P(ViewTest, AViewLocksThroughTheMainObjectsKey)
{
    database->exec("INSERT INTO deposit (accno, holder) VALUES (7, 'Ann')");
    core->refresh();
    const SPtr<NBwClass> view = byKey("Deposit|DepositView", {"7"});
    ASSERT_TRUE(view);
    view->setMaster();
    EXPECT_EQ(view->lock(1, "view"), 0u);
    EXPECT_EQ(database->queryText("SELECT objectkey FROM fwlock"), "Deposit/7");
    const SPtr<NBwClass> main = byKey("Deposit", {"7"});
    EXPECT_EQ(main->isLocked(), 1);
    EXPECT_EQ(static_cast<std::int32_t>(main->lock(1, "") & 0x7FFFFFFFu), VxMsgGotLockMyself);
    EXPECT_EQ(view->unlock(), 0u);
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwlock"), "0");
    EXPECT_EQ(main->isLocked(), 0);

    // Deleting through the view deletes the main object; the confirmed
    // delete takes the view out of the pool too.
    view->deleteObject();
    EXPECT_EQ(main->isDeleted(), 1);
    EXPECT_EQ(confirm(*core, core->getMasterId()), 0u);
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM deposit"), "0");
    EXPECT_EQ(view->isPooled(), 0);
    EXPECT_EQ(view->isPersistent(), 0);
}

TEST_P(ViewTest, AViewKeepsTheBeforeValuesOfItsOwnAttributesItself)
{
    database->exec("INSERT INTO deposit (accno, holder) VALUES (7, 'Ann')");
    core->refresh();
    const std::string viewClass = "Deposit|DepositView";
    const std::int32_t holder = index(viewClass, "holder");
    const std::int32_t remark = index(viewClass, "remark");
    const SPtr<NBwClass> view = byKey(viewClass, {"7"});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->getKeyString(), "DepositView/Deposit/7");
    const SPtr<NBwClass> main = mainOf(*view);
    view->setMaster();
    ASSERT_EQ(view->setAttribute(remark, "called"), 0);
    ASSERT_EQ(view->setAttribute(holder, "Bob"), 0);
    const SPtr<NBwClassData> before = view->getBeforeImageData();
    EXPECT_TRUE(before->getValue(remark)->isNull());
    EXPECT_EQ(before->getText(holder), "Ann");
    EXPECT_EQ(main->getBeforeImageData()->getText(main->getClassDesc()->getAttrIndex("holder")), "Ann");
    EXPECT_EQ(text(*view, remark), "called");

    // The confirm writes the main object's change and drops both images.
    EXPECT_EQ(confirm(*core, core->getMasterId()), 0u);
    EXPECT_EQ(database->queryText("SELECT holder FROM deposit WHERE accno = 7"), "Bob");
    EXPECT_EQ(view->isModified(), 0);
    EXPECT_FALSE(view->hasBeforeImage());
    EXPECT_FALSE(main->hasBeforeImage());

    // Dropping the view's before image drops the main object's too.
    EXPECT_EQ(view->getMaster(), -1);
    view->setMaster();
    ASSERT_EQ(view->setAttribute(holder, "Cleo"), 0);
    EXPECT_EQ(view->getBeforeImageData()->getText(holder), "Bob");
    view->dropBeforeImage();
    EXPECT_FALSE(view->hasBeforeImage());
    EXPECT_FALSE(main->hasBeforeImage());
}

TEST_P(ViewTest, AContainerOfViewsLosesTheViewWhoseMainObjectWasDeleted)
{
    database->exec("INSERT INTO deposit (accno, holder) VALUES (7, 'Ann'), (9, 'Eve')");
    core->refresh();
    const std::string viewClass = "Deposit|DepositView";
    SPtr<NBaSelInfo> selection(new NBaSelInfo(descriptor(viewClass), VxSelectAll, 1, 0));
    selection->addOrderByText("Deposit.accno ASC");
    SPtr<NBwCont> container;
    NBwCont::select(selection, container, 0, "", "", 0, 10);
    ASSERT_TRUE(container);
    const auto accounts = [&] {
        std::vector<std::string> out;
        SPtr<NBwClass> object;
        for (std::int32_t step = container->firstObject(object); step == 0; step = container->nextObject(object))
            out.push_back(text(*object, 0));
        return out;
    };
    ASSERT_EQ(accounts(), (std::vector<std::string>{"7", "9"}));
    // The container's rows are views of the view class, the container is
    // pooled under the combination.
    SPtr<NBwClass> first;
    ASSERT_EQ(container->firstObject(first), 0);
    first->setMaster();
    first->deleteObject();
    EXPECT_EQ(confirm(*core, core->getMasterId()), 0u);
    EXPECT_EQ(accounts(), (std::vector<std::string>{"9"}));
}

TEST_P(ViewTest, ANewViewEnteredForInsertionWritesItsMainObjectsRow)
{
    const std::string viewClass = "Deposit|DepositView";
    SPtr<NBwClass> view;
    ASSERT_EQ(NBwClass::create(*core, "DepositView", view, 0), 0);
    ASSERT_EQ(view->setAttribute(index(viewClass, "accno"), "8"), 0);
    ASSERT_EQ(view->setAttribute(index(viewClass, "holder"), "Dan"), 0);
    NBwClass::insertInPool(*core, view, nullptr);
    const SPtr<NBwClass> main = mainOf(*view);
    EXPECT_EQ(main->isPooled(), 1);
    EXPECT_EQ(main->isInserted(), 1);
    EXPECT_EQ(main->getMaster(), core->getMasterId());
    EXPECT_EQ(confirm(*core, core->getMasterId()), 0u);
    EXPECT_EQ(database->queryText("SELECT holder FROM deposit WHERE accno = 8"), "Dan");
    EXPECT_EQ(view->isPersistent(), 1);
    EXPECT_EQ(view->isInserted(), 0);
}

// A main object whose pool entry the pool refuses (the entry of its key
// holds an object of another class: here one of the class pool before a
// reset, which numbered its classes alike) raises 10037 with the pool key.
TEST_P(ViewTest, AViewWhoseMainObjectsPoolEntryIsRefusedRaisesWithThePoolKey)
{
    // Each reset's class pool numbers the classes in the order they are
    // asked for.
    core->reset();
    const std::int32_t oldClassId = descriptor("OrderLine")->getClassId();
    const SPtr<NBwClass> old = byKey("OrderLine", {"1", "1"});
    ASSERT_TRUE(old);
    core->reset();
    ASSERT_EQ(descriptor("OrderLine")->getClassId(), oldClassId);
    ASSERT_NE(descriptor("OrderLine").get(), old->getClassDesc().get());
    SPtr<NBwClassData> row;
    ASSERT_EQ(NBwClass::readRowByKey(*core, key("LineView", {"1", "1"}), 0, row), 1);
    SPtr<NBwClass> view;
    EXPECT_EQ(raisedBy([&] { descriptor("LineView")->createInstance(view, row); }), VxMsgObjectAlreadyInPool);
    const std::string poolKey = std::string("OrderLine") + keyPoolSeparator + "1" + keyPoolSeparator + "1";
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{poolKey}));
}

TEST_P(ViewTest, ANewViewAndItsMainObjectCarryTheSessionsSubsidiaryIds)
{
    database->exec("INSERT INTO fwclasssubsroot (classname, rootid) VALUES ('Branch', 'R1')");
    database->exec("INSERT INTO fwsubsrootgroup (rootid, subsidiaryid, groupid) VALUES ('R1', '001', 'G01')");
    core->refresh();
    SPtr<NBwClass> view;
    ASSERT_EQ(NBwClass::create(*core, "BranchView", view, 0), 0);
    const SPtr<NBwClass> main = mainOf(*view);
    ASSERT_TRUE(main);
    for (NBwClass* object : {view.get(), main.get()}) {
        SCOPED_TRACE(object->getClassDesc()->getName());
        EXPECT_EQ(text(*object, object->getClassDesc()->getAttrIndex("subsidiaryid")), "001");
        EXPECT_EQ(text(*object, object->getClassDesc()->getAttrIndex("subsidiarygroupid")), "G01");
    }
    ASSERT_EQ(view->setAttribute(index("Branch|BranchView", "branchno"), "4"), 0);
    EXPECT_EQ(main->getKeyString(), "Branch/4/G01/001");
}

}  // namespace
}  // namespace objtest
