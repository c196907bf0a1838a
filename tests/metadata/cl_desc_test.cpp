/*
 * Builds class descriptors from dictionary text and checks what they answer: attribute order,
 * inheritance, lookups, lock and log modes, instance and key creation, and merging. A test names a
 * class, desc() gets its descriptor from the test's class pool, and raised() captures the message
 * of a call that fails. Most tests share one sample dictionary, parsed before each of them, while
 * the last two parse their own text. Attributes and references are addressed by position, so
 * adding, moving or removing an ATTR or REF in the sample shifts the indexes expected in several
 * tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cl_desc_support.h"
#include "metadata/key.h"
#include "support/trace_capture.h"

using namespace mdtest;

namespace {

// Orders with lines, a sub class of orders, logged and language-text
// classes, and classes locked through their embedders.
constexpr const char* sampleDictionary = R"(
DOMAIN Code { PARENT PDomChar; len = 10; }
DOMAIN Num { PARENT PDomInt32; }
DOMAIN Money { PARENT PDomBCD; precision = 12; scale = 2; }

QYX Order {
    TABLE orders;
    LEAFONLYSUBSIDIARIES;
    DEFAULTTOCOMPANY;
    OPTIMISTICCOUNT;
    LOCKBYSELF;
    CHUNKSIZE 50;
    CLUSTER Sales;
    ATTR key1 { KEY; DOMAIN Code; }
    ATTR key2 { KEY; DOMAIN Num; len = 5; }
    ATTR note { DOMAIN Code; ALIAS remark; }
    ATTR total { DOMAIN Money; COLUMN total_sum; UNIQUE; }
    REF lines { QYX Line; CONTAINER; EMBEDDED; REFCASCADE; FROM key1 TO order1; FROM key2 TO order2; }
}

QYX BigOrder {
    PARENT Order;
    ATTR extra { DOMAIN Code; UNIQUE; }
    ATTR path { DOMAIN Code; REFPATH "lines.qty"; }
    REF firstLine { QYX Line; SIMPLE; FROM key1 TO order1; }
}

QYX Line {
    TABLE lines;
    NOCLASSID;
    LOCKBYPARENT;
    ATTR order1 { KEY; DOMAIN Code; }
    ATTR order2 { KEY; DOMAIN Num; }
    ATTR qty { DOMAIN Num; }
    REF order { QYX Order; SIMPLE; REFRESTRICT; FROM order1 TO key1; FROM order2 TO key2; }
}

QYX Lonely { TABLE lonely; NOCLASSID; LOCKBYPARENT; ATTR id { KEY; DOMAIN Num; } }

QYX Shared { TABLE shared; NOCLASSID; LOCKBYPARENT; ATTR id { KEY; DOMAIN Num; } }
QYX OwnerA { TABLE a; NOCLASSID; ATTR id { KEY; DOMAIN Num; } REF s { QYX Shared; EMBEDDED; FROM id TO id; } }
QYX OwnerB {
    TABLE b; NOCLASSID; LOCKBYSELF;
    ATTR id { KEY; DOMAIN Num; }
    REF s { QYX Shared; EMBEDDED; FROM id TO id; }
}

QYX Party {
    TABLE party;
    NOCLASSID;
    LOGGING PartyLog, partylog;
    ATTR id { KEY; DOMAIN Num; }
    ATTR name { DOMAIN Code; MLTF partymltf; }
    ATTR city { DOMAIN Code; MLTF partymltf; LOG NEVER; }
    ATTR memo { DOMAIN Code; NONPERSISTENT; MLTF memomltf; }
    ATTR shown { DOMAIN Code; NONPERSISTENT; LOG CHANGE; }
}

QYX Audited {
    TABLE audited;
    NOCLASSID;
    EXTENDED LOGGING AuditLog, auditlog CHANGE;
    ATTR id { KEY; DOMAIN Num; }
    ATTR amount { DOMAIN Money; }
    ATTR scratch { DOMAIN Code; NONPERSISTENT; }
    ATTR always { DOMAIN Code; LOG ALWAYS; }
}

QYX Unlogged {
    TABLE unlogged;
    NOCLASSID;
    ATTR id { KEY; DOMAIN Num; LOG ALWAYS; }
    ATTR name { DOMAIN Code; LOG CHANGE; }
}

QYX Base { TABLE base; NOCLASSID; GROUPONLYSUBSIDIARIES; ATTR id { KEY; DOMAIN Num; } }
VIEW BaseView { MAINOBJECT Base; ATTR id { KEY; DOMAIN Num; } }
QYX Grouped { TABLE grouped; SINGLELEVELSUBSIDIARIES; ATTR id { KEY; DOMAIN Num; } }
QYX Memo { NONPERSISTENT; NOCLASSID; ATTR id { KEY; DOMAIN Num; } }
)";

// Adds the sample dictionary to the base fixture. Tests that need other class definitions either
// parse more text on top of it or derive from ClassDescTest directly.
class ClassDescriptorTest : public ClassDescTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the sample is parsed into the state it prepares.
        ClassDescTest::SetUp();
        parseDictionary(sampleDictionary);
    }
};

}  // namespace

// The positions fixed here are reused by the other tests on Order: declared keys 0 and 1, class id
// 2, subsidiary attributes 3 and 4, note 5, total 6, optimistic count 7.
TEST_F(ClassDescriptorTest, ARootClassOrdersKeysClassIdSubsidiariesOwnAttributesAndOptimisticCount)
{
    const SPtr<NBwClDesc> order = desc("Order");
    EXPECT_EQ(attrNames(*order), (std::vector<std::string>{"key1", "key2", "classid", "subsidiaryid",
                                                           "subsidiarygroupid", "note", "total", "optimisticCount"}));
    // Five attributes have the key kind, but the key count covers just the two declared ones;
    // classid, subsidiaryid and subsidiarygroupid are left out. The own count of 8 includes the
    // attributes that the builder added.
    EXPECT_EQ(order->getKeyCount(), 2);
    EXPECT_EQ(order->getOwnAttrCount(), 8);
    EXPECT_EQ(order->getInheritedAttrCount(), 0);
    // Two keys, three framework attributes and two plain ones take 0 to 6, so the count that
    // OPTIMISTICCOUNT adds lands on 7.
    EXPECT_EQ(order->getOptimisticCountIndex(), 7);
    EXPECT_EQ(order->getName(), "Order");
    EXPECT_EQ(order->getTable(), "orders");
    EXPECT_EQ(order->getCluster(), "Sales");
    EXPECT_EQ(order->getChunkSize(), 50);
    EXPECT_TRUE(order->isPersistent());
    EXPECT_TRUE(order->getHasClassId());
    EXPECT_TRUE(order->getHasAliases());
    EXPECT_TRUE(order->getHasUniques());
    // REFPATH occurs in the sub class BigOrder, and flags do not travel up to the parent.
    EXPECT_FALSE(order->getHasRefPath());
    EXPECT_EQ(order->getSubsidiaryMode(), VxLeafOnlySubsidiaries);
    EXPECT_EQ(order->getDefaultTo(), NBwClDesc::defaultToCompany);
    EXPECT_EQ(order->getLockMode(), VxLockBySelf);
    EXPECT_EQ(order->getRoot(), order.get());
    EXPECT_EQ(order->getDescribedDesc(), order.get());
    EXPECT_EQ(order->getViewMainDesc(), nullptr);
    // The answer comes from the dictionary, where BigOrder names Order as its parent; this test
    // never asks for a BigOrder descriptor.
    EXPECT_EQ(order->getSubClassKind(), NBwClDesc::someClassSubClasses);
    // -1 means the connection has not been asked yet. Once asked, the state is 0 for a unique
    // index and 1 for none, as UniqueIndexAnswersAreAskedOnce shows.
    EXPECT_EQ(order->getKeyIndexedState(), -1);

    struct Expect {
        const char* name;
        std::int32_t kind;
        bool persistent;
        std::int32_t logMode;
        const char* column;
        const char* domain;
    };
    // Row i describes attribute i. Order has no logging clause, so its declared attributes are
    // never logged, yet the two subsidiary attributes keep a mode of always. The column is the
    // attribute name unless COLUMN gives another, as for total; the optimistic count's column is
    // all lower case.
    const Expect expected[] = {
        {"key1", attrKindKey, true, logNever, "key1", "Code"},
        {"key2", attrKindKey, true, logNever, "key2", "Num"},
        {"classid", attrKindKey, false, logNever, "classid", "PDomChar"},
        {"subsidiaryid", attrKindKey, false, logAlways, "subsidiaryid", "PDomChar"},
        {"subsidiarygroupid", attrKindKey, false, logAlways, "subsidiarygroupid", "PDomChar"},
        {"note", attrKindPlain, true, logNever, "note", "Code"},
        {"total", attrKindPlain, true, logNever, "total_sum", "Money"},
        {"optimisticCount", attrKindPlain, true, logNever, "optimisticcount", "PDomInt32"},
    };
    // The bound has to match the number of rows and the attribute count checked above.
    for (std::int32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(expected[i].name);
        const SPtr<NBwAttrInfo> attr = order->getAttrInfo(i);
        EXPECT_EQ(attr->getKind(), expected[i].kind);
        EXPECT_EQ(attr->isPersistent(), expected[i].persistent);
        EXPECT_EQ(attr->getLogMode(), expected[i].logMode);
        EXPECT_EQ(attr->getColumn(), expected[i].column);
        EXPECT_EQ(attr->getDomain()->name, expected[i].domain);
        EXPECT_EQ(attr->getOwnerDesc(), order.get());
        // Looking up the object gives back the position it was fetched from, so the two calls are
        // inverse to each other.
        EXPECT_EQ(order->getAttrIndexOf(attr.get()), i);
    }
    // The framework copies keep the template's properties and flags.
    EXPECT_EQ(order->getAttrInfo(2)->getDisplayLen(), 20);
    // Attribute 3 is subsidiaryid; its length differs from that of classid although both have the
    // domain PDomChar.
    EXPECT_EQ(order->getAttrInfo(3)->getDisplayLen(), 3);
    const SPtr<NBwAttrInfo> count = order->getAttrInfo(7);
    EXPECT_TRUE(count->isReadOnly());
    EXPECT_EQ(count->getProperties()->find(propIdOptimistic)->getText(), "N_NONE");
    EXPECT_EQ(count->getProperties()->find(propIdDefault)->getText(), "N_CONST_DEFAULT#0");
    // An attribute property whose kind the domain lacks is dropped.
    EXPECT_FALSE(order->getAttrInfo(1)->getProperties()->has(propIdLen));
    // key1 writes no len itself, so the one found here comes from its domain Code, which sets len
    // = 10.
    EXPECT_TRUE(order->getAttrInfo(0)->getProperties()->has(propIdLen));
}

// Inherited attributes come first, so a parent's index stays valid in the sub class: Order fills 0
// to 7, and BigOrder's extra and path follow at 8 and 9.
TEST_F(ClassDescriptorTest, ASubClassInheritsWhatItsParentDefines)
{
    const SPtr<NBwClDesc> order = desc("Order");
    const SPtr<NBwClDesc> big = desc("BigOrder");
    EXPECT_EQ(big->getParent().get(), order.get());
    EXPECT_EQ(big->getRoot(), order.get());
    EXPECT_EQ(big->getInheritedAttrCount(), 8);
    EXPECT_EQ(big->getOwnAttrCount(), 2);
    EXPECT_EQ(attrNames(*big).back(), "path");
    EXPECT_EQ(big->getAttrName(8), "extra");
    EXPECT_EQ(big->getKeyCount(), 2);
    // The optimistic count stays at the parent's position and is therefore no longer the last
    // attribute; code must use this index and not the attribute count.
    EXPECT_EQ(big->getOptimisticCountIndex(), 7);
    // BigOrder writes no ALIAS; the flag comes from Order's note, whose alias is remark.
    EXPECT_TRUE(big->getHasAliases());
    EXPECT_TRUE(big->getHasRefPath());
    // Not inherited: the uniques flag (its own extra is UNIQUE) and the chunk size.
    EXPECT_TRUE(big->getHasUniques());
    EXPECT_EQ(big->getChunkSize(), 0);
    // An empty table: the parent's table and persistence; the parent's
    // cluster, subsidiary mode and lock mode.
    EXPECT_EQ(big->getTable(), "orders");
    EXPECT_TRUE(big->isPersistent());
    EXPECT_EQ(big->getCluster(), "Sales");
    EXPECT_EQ(big->getSubsidiaryMode(), VxLeafOnlySubsidiaries);
    EXPECT_EQ(big->getLockMode(), VxLockBySelf);
    // References are numbered like attributes, the parent's first: lines keeps 0 and firstLine
    // gets 1. The reference descriptor at 0 is the parent's own object, not a copy.
    EXPECT_EQ(big->getInheritedRefCount(), 1);
    EXPECT_EQ(big->getRefIndex("firstLine"), 1);
    EXPECT_EQ(big->getRefIndex("lines"), 0);
    EXPECT_EQ(big->getRefDesc(0).get(), order->getRefDesc(0).get());
    EXPECT_TRUE(big->isKindOf(order->getClassId()));
    EXPECT_FALSE(order->isKindOf(big->getClassId()));

    // Inherited attributes are the parent's objects; their ids carry the
    // defining class's id.
    EXPECT_EQ(big->getAttrInfo(5).get(), order->getAttrInfo(5).get());
    EXPECT_EQ(big->getAttrOwner(5), order.get());
    EXPECT_EQ(big->getAttrOwner(9), big.get());
    // An attribute id holds the class id above bit 15 and the index below it. With a class id of
    // 3, index 5 gives 3 * 65536 + 5 = 196613. Index 9 keeps its position in the whole chain and
    // is not renumbered to 1 within BigOrder; just the class id changes to that of the defining
    // class.
    EXPECT_EQ(big->makeAttrId(0), order->getClassId() << 16);
    EXPECT_EQ(big->makeAttrId(5), (order->getClassId() << 16) | 5);
    EXPECT_EQ(big->makeAttrId(9), (big->getClassId() << 16) | 9);
    EXPECT_NE(order->getClassId(), big->getClassId());

    // Lookups walk up the chain and remember their last hit here.
    EXPECT_EQ(big->getAttrIndex("note"), 5);
    // The hit is stored in the descriptor that was asked, even though note is defined in the
    // parent.
    EXPECT_EQ(big->getLastLookupName(), "note");
    EXPECT_EQ(big->getAttrIndex("remark"), 5);  // the alias
    EXPECT_EQ(big->getAttrIndex("extra"), 8);
    // Column lookup compares column names. Attribute total is stored in total_sum, so total_sum
    // finds index 6 while total finds nothing, and the 0 turns that miss into -1 instead of a
    // message.
    EXPECT_EQ(big->getAttrIndexByColumn("total_sum"), 6);
    EXPECT_EQ(big->getAttrIndexByColumn("total", 0), -1);
}

TEST_F(ClassDescriptorTest, LookupsRaiseTheirMessages)
{
    const SPtr<NBwClDesc> order = desc("Order");
    // An empty name raises its message even with 0 as the second argument, unlike an unknown name,
    // which then gives -1. The message shows the empty name as two quotes so that the parameter
    // stays visible.
    const Raised empty = raised([&] { order->getAttrIndex("", 0); });
    EXPECT_EQ(empty.id, VxMsgNoTranslationFound);
    EXPECT_EQ(empty.parameters, (std::vector<std::string>{"''"}));

    EXPECT_EQ(order->getAttrIndex("nope", 0), -1);
    const Raised unknown = raised([&] { order->getAttrInfoByName("nope"); });
    EXPECT_EQ(unknown.id, VxMsgNoTranslationFound);
    EXPECT_EQ(unknown.parameters, (std::vector<std::string>{"nope"}));
    EXPECT_EQ(raised([&] { order->getAttrIndex("nope"); }).id, VxMsgNoTranslationFound);
    // The start value of 99 shows that a failed search overwrites the index with -1 and does not
    // leave it alone.
    std::int32_t index = 99;
    EXPECT_FALSE(order->findAttrInfo("nope", index, 0));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(raised([&] { order->findAttrInfo("nope", index, 1); }).id, VxMsgNoTranslationFound);
    // Searching by alias returns the attribute under its real name.
    EXPECT_EQ(order->findAttrInfo("remark", index, 0)->getName(), "note");
    EXPECT_EQ(index, 5);

    // Here an empty column does respect the 0 and gives -1, in contrast to getAttrIndex above.
    EXPECT_EQ(order->getAttrIndexByColumn("", 0), -1);
    EXPECT_EQ(raised([&] { order->getAttrIndexByColumn("", 1); }).parameters, (std::vector<std::string>{"''"}));
    EXPECT_EQ(raised([&] { order->getAttrIndexByColumn("nope", 1); }).parameters,
              (std::vector<std::string>{"nope"}));

    // Valid indexes run from 0 to 7, so 8 is the first one past the end.
    for (std::int32_t bad : {8, -1, 100}) {
        SCOPED_TRACE(bad);
        const Raised range = raised([&] { order->getAttrInfo(bad); });
        EXPECT_EQ(range.id, VxMsgImproperIndex);
        EXPECT_EQ(range.parameters, (std::vector<std::string>{"Order", std::to_string(bad)}));
    }
    const SPtr<NBwClDesc> big = desc("BigOrder");
    // The limit counts inherited attributes too: 8 + 2 = 10, and the message names the class
    // asked, not the parent.
    EXPECT_EQ(raised([&] { big->getAttrInfo(10); }).parameters, (std::vector<std::string>{"BigOrder", "10"}));

    const Raised refName = raised([&] { big->getRefIndex("nope"); });
    EXPECT_EQ(refName.id, VxMsgImproperRefName);
    EXPECT_EQ(refName.parameters, (std::vector<std::string>{"nope"}));
    // Order has one reference, lines at 0, so 1 is the first bad index. The message also carries
    // the name of the method that was called.
    const Raised refIndex = raised([&] { order->getRefDesc(1); });
    EXPECT_EQ(refIndex.id, VxMsgBadReferenceIndex);
    EXPECT_EQ(refIndex.parameters, (std::vector<std::string>{"getRefDesc", "1", "Order"}));
    std::string refText;
    big->getRefName(1, refText);
    EXPECT_EQ(refText, "firstLine");
}

TEST_F(ClassDescriptorTest, ARepeatedLookupIsAnsweredFromMemoryAndTraced)
{
    const SPtr<NBwClDesc> order = desc("Order");
    // The capture must exist before the lookups, since it is their trace lines that are searched
    // below.
    qyx::test::TraceCapture trace(3);
    EXPECT_EQ(order->getAttrIndex("total"), 6);
    EXPECT_EQ(order->getLastLookupIndex(), 6);
    EXPECT_EQ(order->getLastLookupName(), "total");
    EXPECT_EQ(order->getAttrIndex("total"), 6);
    EXPECT_EQ(order->getRefIndex("lines"), 0);
    EXPECT_TRUE(trace.contains("operating on attribute: total class: Order"));
    EXPECT_TRUE(trace.contains("operating on reference: lines class: Order"));
}

// A class with LOCKBYPARENT needs exactly one embedder to be lockable. The cases are one embedder
// (Line), none (Lonely) and two (Shared).
TEST_F(ClassDescriptorTest, LockModesFollowTheEmbeddersOfTheRoot)
{
    // Order embeds Line: Line is locked through its order.
    const SPtr<NBwClDesc> order = desc("Order");
    // BigOrder's firstLine also points to Line, but it is SIMPLE and not EMBEDDED, so it does not
    // count as a second embedder.
    EXPECT_EQ(core.pool.getEmbedderNames("Line"), (std::vector<std::string>{"Order"}));
    const SPtr<NBwClDesc> line = desc("Line");
    EXPECT_EQ(line->getLockMode(), VxLockByParent);
    SPtr<NBwClDesc> holder;
    line->getLockHolderDesc(holder);
    EXPECT_EQ(holder.get(), order.get());
    // A class locked by itself is its own lock holder.
    order->getLockHolderDesc(holder);
    EXPECT_EQ(holder.get(), order.get());

    qyx::test::TraceCapture trace(2);
    // No embedder: not lockable, with a trace line.
    const SPtr<NBwClDesc> lonely = desc("Lonely");
    EXPECT_EQ(lonely->getLockMode(), VxNotLockable);
    lonely->getLockHolderDesc(holder);
    // The holder still pointed to Order from the call before, so an empty result shows that the
    // output is reset when there is nothing to lock.
    EXPECT_FALSE(holder);
    EXPECT_TRUE(trace.contains("class is lock by parent, but has no embedder(s) Lonely set to not lockable!"));

    // Two embedders: not lockable, without a trace line.
    desc("OwnerA");
    desc("OwnerB");
    const SPtr<NBwClDesc> shared = desc("Shared");
    // OwnerB locks itself and could serve as a holder, but with OwnerA embedding Shared as well
    // there is no single parent to lock through.
    EXPECT_EQ(shared->getLockMode(), VxNotLockable);
    EXPECT_FALSE(trace.contains("Shared set to not lockable"));
}

TEST_F(ClassDescriptorTest, LogModesFollowTheLoggingClauses)
{
    TestExtensions extensions;
    // The recorder has to be installed before the loop, because the calls compared at the end are
    // collected while the loop fetches the descriptors.
    NBwClDesc::setExtensions(&extensions);
    struct Expect {
        const char* className;
        std::vector<std::int32_t> modes;
    };
    // Modes follow attribute order. In Party, memo and shown are both non-persistent, but shown
    // has a written LOG CHANGE, which wins over never. In Audited, scratch is non-persistent and
    // still takes the class default of change, while the key id stays at always and the attribute
    // named always keeps its own clause.
    const Expect cases[] = {
        // Without a logging class no attribute is logged, whatever its LOG says.
        {"Unlogged", {logNever, logNever}},
        // LOGGING: keys always, persistent attributes by the class (always),
        // LOG clauses as written, non-persistent ones never.
        {"Party", {logAlways, logAlways, logNever, logNever, logOnChange}},
        // EXTENDED LOGGING ... CHANGE: the class default for every attribute.
        {"Audited", {logAlways, logOnChange, logOnChange, logAlways}},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.className);
        const SPtr<NBwClDesc> d = desc(c.className);
        std::vector<std::int32_t> modes;
        for (std::int32_t i = 0; i < d->getAttrCount(); ++i) modes.push_back(d->getAttrInfo(i)->getLogMode());
        EXPECT_EQ(modes, c.modes);
    }
    // Each entry joins the logging class, its table and the logged class, in the order the
    // descriptors were built. Unlogged adds no entry.
    EXPECT_EQ(extensions.loggingCalls,
              (std::vector<std::string>{"PartyLog,partylog,Party", "AuditLog,auditlog,Audited"}));
    // Language-text attributes are handed over per MLTF name.
    EXPECT_EQ(extensions.mltfCalls,
              (std::map<std::string, std::string>{{"Party:partymltf", "name+city"}, {"Party:memomltf", "memo"}}));
}

// Covers the variations on Order's layout: no optimistic count, no class id, a view and a
// non-persistent class.
TEST_F(ClassDescriptorTest, SubsidiaryAttributesFollowTheClassIdAndViewsTakeTheirParents)
{
    const SPtr<NBwClDesc> grouped = desc("Grouped");
    EXPECT_EQ(attrNames(*grouped), (std::vector<std::string>{"id", "classid", "subsidiaryid", "subsidiarygroupid"}));
    // This is the default when the class has no DEFAULTTOCOMPANY clause.
    EXPECT_EQ(grouped->getDefaultTo(), NBwClDesc::defaultToSubsidiary);
    // -1 marks a class without OPTIMISTICCOUNT, so the index must be tested before it is used.
    EXPECT_EQ(grouped->getOptimisticCountIndex(), -1);

    const SPtr<NBwClDesc> base = desc("Base");
    // NOCLASSID drops the class id, and the subsidiary attributes move up to directly after the
    // key.
    EXPECT_EQ(attrNames(*base), (std::vector<std::string>{"id", "subsidiaryid", "subsidiarygroupid"}));
    EXPECT_EQ(base->getSubsidiaryMode(), VxGroupOnlySubsidiaries);
    // The one class built on Base is the view BaseView.
    EXPECT_EQ(base->getSubClassKind(), NBwClDesc::onlyViewSubClasses);

    const SPtr<NBwClDesc> view = desc("BaseView");
    // A view is its own main descriptor, where an ordinary class such as Order returns null.
    EXPECT_EQ(view->getViewMainDesc(), view.get());
    // A view reports this kind without having sub classes in the sample, whereas an ordinary class
    // without any, such as Memo, reports noSubClasses.
    EXPECT_EQ(view->getSubClassKind(), NBwClDesc::onlyViewSubClasses);
    EXPECT_FALSE(view->getHasClassId());
    EXPECT_EQ(view->getTable(), "base");
    EXPECT_EQ(view->getSubsidiaryMode(), VxGroupOnlySubsidiaries);
    // The view's own id does not replace Base's id: the three inherited attributes keep 0 to 2 and
    // the view's id follows at 3.
    EXPECT_EQ(view->getInheritedAttrCount(), 3);
    EXPECT_EQ(view->getAttrOwner(3), view.get());
    // A view hands attributes of its parent's range to the parent.
    EXPECT_EQ(view->getAttrOwner(2), base.get());

    const SPtr<NBwClDesc> memo = desc("Memo");
    EXPECT_FALSE(memo->isPersistent());
    // NONPERSISTENT on the class carries over to its attributes; id has no such clause itself.
    EXPECT_FALSE(memo->getAttrInfo(0)->isPersistent());
    EXPECT_EQ(memo->getSubClassKind(), NBwClDesc::noSubClasses);
}

TEST_F(ClassDescriptorTest, CreatedInstancesAreCountedInTheStatistics)
{
    const SPtr<NBwClDesc> order = desc("Order");
    const SPtr<NBwClDesc> view = desc("BaseView");
    SPtr<NBwClass> object;
    const SPtr<NBwClassData> data(new NBwClassData(order, "", ""));
    order->createInstance(object, data);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->madeBy, "pool");
    view->createInstance(object);
    // The second creation passes no data, which reaches the pool as a null pointer. The first
    // passes on the very object the caller supplied.
    EXPECT_EQ(core.pool.madeObjects, (std::vector<std::pair<std::int32_t, const NBwClassData*>>{
                                         {order->getClassId(), data.get()}, {view->getClassId(), nullptr}}));
    // A view instance counts twice, once in the total and once in the view counter, hence 2 and 1
    // for one ordinary object and one view object.
    EXPECT_EQ(core.statistics[VxTotalObjects], 2u);
    EXPECT_EQ(core.statistics[VxTotalViewObjects], 1u);
    EXPECT_EQ(core.statistics[VxTotalMltfObjects], 0u);
}

TEST_F(ClassDescriptorTest, ANewKeyIsAnEmptyKeyOfTheClass)
{
    const SPtr<NBwClDesc> order = desc("Order");
    SPtr<NBwKey> key;
    order->newKey(key);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->getDesc().get(), order.get());
    // The key covers the two declared key attributes, not the class id or the subsidiary
    // attributes.
    EXPECT_EQ(key->getKeyCount(), 2);
    EXPECT_TRUE(key->getOwnsValues());
}

TEST_F(ClassDescriptorTest, UniqueIndexAnswersAreAskedOnce)
{
    // The connection double answers yes for the tables listed here, so orders has a unique key
    // index and lines has none.
    core.connection.keyIndexed = {"orders"};
    const SPtr<NBwClDesc> order = desc("Order");
    const SPtr<NBwClDesc> big = desc("BigOrder");
    // Three calls on two descriptors lead to one question, which is put in the name of the parent
    // class.
    EXPECT_TRUE(big->isKeyUniquelyIndexed());
    EXPECT_TRUE(big->isKeyUniquelyIndexed());
    EXPECT_TRUE(order->isKeyUniquelyIndexed());
    // The sub class shares its parent's table: only the parent was asked.
    EXPECT_EQ(core.connection.keyQuestions, (std::vector<std::string>{"Order"}));
    // The sub class notes the answer in its own state as well; 0 stands for indexed.
    EXPECT_EQ(big->getKeyIndexedState(), 0);

    const SPtr<NBwClDesc> line = desc("Line");
    EXPECT_FALSE(line->isKeyUniquelyIndexed());
    EXPECT_EQ(line->getKeyIndexedState(), 1);

    // A negative answer is remembered like a positive one, so the second call asks nothing.
    EXPECT_FALSE(order->areUniquesIndexed());
    EXPECT_FALSE(order->areUniquesIndexed());
    EXPECT_EQ(core.connection.uniquesQuestions, (std::vector<std::string>{"Order"}));
    EXPECT_EQ(order->getUniquesIndexedState(), 1);
}

TEST_F(ClassDescriptorTest, AddedAndMergedAttributesAreCopies)
{
    const SPtr<NBwClDesc> order = desc("Order");
    const SPtr<NBwClDesc> memo = desc("Memo");
    const SPtr<NBwAttrInfo> key = order->getAttrInfo(0);
    // Memo held just id at 0, so the copy gets index 1. Ownership moves to Memo, while the link to
    // Order's reference is kept.
    const SPtr<NBwAttrInfo> added = memo->addAttrInfo(*key);
    EXPECT_NE(added.get(), key.get());
    EXPECT_EQ(memo->getOwnAttrCount(), 2);
    EXPECT_EQ(memo->getAttrIndexOf(added.get()), 1);
    EXPECT_EQ(added->getOwnerDesc(), memo.get());
    EXPECT_EQ(added->getKind(), attrKindKey);
    EXPECT_EQ(added->getRefCount(), 1);  // key1 is a FROM attribute of lines
    EXPECT_EQ(added->getRef(0), order->getRefDesc(0).get());
    // The copy has a property set of its own, not a pointer to the source's set.
    EXPECT_NE(added->getProperties(), key->getProperties());
    // The optional second argument sets another owner than the class that receives the copy.
    EXPECT_EQ(memo->addAttrInfo(*key, order.get())->getOwnerDesc(), order.get());

    // Merging keeps the target's name and takes over the rest checked here: id was a
    // non-persistent key of domain Num and becomes a persistent plain attribute of domain Money in
    // column total_sum.
    memo->mergeAttrInfo(0, *order->getAttrInfo(6));
    const SPtr<NBwAttrInfo> merged = memo->getAttrInfo(0);
    EXPECT_EQ(merged->getName(), "id");
    EXPECT_EQ(merged->getColumn(), "total_sum");
    EXPECT_EQ(merged->getDomain()->name, "Money");
    EXPECT_EQ(merged->getKind(), attrKindPlain);
    EXPECT_TRUE(merged->isPersistent());
    // Memo has id and the two added copies by now, at 0 to 2, so 3 is out of range.
    EXPECT_EQ(raised([&] { memo->mergeAttrInfo(3, *key); }).parameters, (std::vector<std::string>{"Memo", "3"}));

    // An inherited index is merged in the defining class.
    const SPtr<NBwClDesc> big = desc("BigOrder");
    // Index 5 in BigOrder is Order's note, and the source is Memo's copy of key1. The change
    // therefore shows up in Order itself, and with it in every class that shares the attribute
    // object.
    big->mergeAttrInfo(5, *memo->getAttrInfo(1));
    EXPECT_EQ(order->getAttrInfo(5)->getColumn(), "key1");
    EXPECT_EQ(order->getAttrInfo(5)->getName(), "note");
}

TEST_F(ClassDescriptorTest, TheBuilderFailsOnAnUnknownFromAttribute)
{
    // The text is added to the sample, so REF r can name Order; the one thing that does not
    // resolve is the FROM attribute nope.
    parseDictionary("QYX Broken { TABLE broken; NOCLASSID; ATTR id { KEY; DOMAIN Num; }\n"
                    "  REF r { QYX Order; FROM nope TO key1; } }");
    const Raised failure = raised([&] { desc("Broken"); });
    EXPECT_EQ(failure.id, VxMsgNoTranslationFound);
    EXPECT_EQ(failure.parameters, (std::vector<std::string>{"nope"}));
    // A descriptor whose building fails must not stay in the pool, or a later request would
    // receive a half-built one.
    EXPECT_EQ(core.pool.descriptors.count(core.pool.numberOf("Broken")), 0u);
    // A class missing from the dictionary raises a different message from a class that exists but
    // cannot be built.
    EXPECT_EQ(raised([&] { desc("Absent"); }).id, VxMsgBadClassName);
}

TEST_F(ClassDescriptorTest, ReleaseStaticsDropsTheCachedFrameworkDescriptors)
{
    // The accessors return references, so the test can fill both caches by assignment. Which
    // descriptors are put there does not matter; they just have to be non-empty before the
    // release.
    NBwClDesc::loggingTemplate() = desc("NFwClassIdAttr");
    NBwClDesc::mltfTemplate() = desc("NFwSubsidiaryAttrs");
    NBwClDesc::releaseStatics();
    EXPECT_FALSE(NBwClDesc::loggingTemplate());
    EXPECT_FALSE(NBwClDesc::mltfTemplate());
}

TEST_F(ClassDescTest, TheExampleApplicationsClassesAllBuild)
{
    // Old messages are cleared so that the text printed on a failure belongs to this parse.
    NDdManager::instance().clearMessages();
    ASSERT_EQ(NDdManager::instance().parseFile(std::string(QYX_FIXTURES_DIR) + "/../../examples/orders/orders.dd", 0),
              1)
        << NDdManager::instance().getMessages();
    for (const char* name : {"Customer", "Address", "Order", "Article", "OrderLine", "OrderSummary"}) {
        SCOPED_TRACE(name);
        // An id of 0 means that building the descriptor raised nothing.
        EXPECT_EQ(raised([&] { desc(name); }).id, 0);
    }
    // This Order comes from the example dictionary, not from the sample above: it has one key, a
    // class id and no subsidiary attributes.
    EXPECT_EQ(attrNames(*desc("Order")),
              (std::vector<std::string>{"id", "classid", "customer", "date", "state", "optimisticCount"}));
    EXPECT_EQ(desc("OrderLine")->getKeyCount(), 2);
    // The reference numbers are positions in orders.dd, so reordering its REF clauses changes
    // which delete rule is compared.
    EXPECT_EQ(desc("OrderLine")->getRefDesc(1)->getDeleteRule(), VxIgnore);
    EXPECT_EQ(desc("Article")->getRefDesc(0)->getDeleteRule(), VxNullify);
    EXPECT_EQ(desc("Customer")->getRefDesc(1)->getDeleteRule(), VxRestrict);
    EXPECT_EQ(desc("OrderSummary")->getViewMainDesc(), desc("OrderSummary").get());
}

namespace {

// A default or validation text that reads as a token but is none makes a
// plain property: the class still loads and its values pass unchecked, and
// the trace at level 1 names the class, the attribute and the text, for a
// text of the attribute's domain, of the attribute itself and for an item
// of a validation list. Known tokens and the texts read by the attributes
// and the client are not named.
TEST_F(ClassDescTest, ATokenThatIsNoneIsTracedWhenTheClassLoads)
{
    // The two integer ranges mark the border: count's range has one number and is reported, rate's
    // 1;9 has two and is accepted. The += adds count's text to the validation it inherits, which
    // makes it an item of a list.
    parseDictionary(R"(
DOMAIN Fee { PARENT PDomBCD; precision = 8; scale = 2; validation = "N_BCD_RANG#0;999999"; }
DOMAIN Count { PARENT PDomInt32; validation += "N_INT_RANGE#1"; }
QYX Invoice {
    TABLE invoice;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR fee { DOMAIN Fee; }
    ATTR count { DOMAIN Count; default = "N_NIL"; }
    ATTR note { DOMAIN PDomChar; len = 10; default = "N_VB#note"; }
    ATTR rate { DOMAIN PDomInt32; validation = "N_INT_RANGE#1;9"; default = "N_ATTR#count"; }
}
)");
    // The capture starts after the parse and before desc(), so the warnings found below come from
    // building the descriptor.
    qyx::test::TraceCapture trace(1);
    const SPtr<NBwClDesc> invoice = desc("Invoice");
    const std::string prefix = "NBwClDesc::NBwClDesc(): Warning: class Invoice, attribute ";
    EXPECT_TRUE(trace.contains(prefix + "fee: validation 'N_BCD_RANG#0;999999' names no known token; every value "
                                        "passes unchecked"))
        << trace.text();
    EXPECT_TRUE(trace.contains(prefix + "count: validation 'N_INT_RANGE#1' names no known token"));
    EXPECT_TRUE(trace.contains(prefix + "count: default 'N_NIL' names no known token; the default value is that text"));
    // The colon ends the attribute name, so each search matches a warning for exactly that
    // attribute.
    for (const char* silent : {"id:", "note:", "rate:"}) EXPECT_FALSE(trace.contains(prefix + silent)) << silent;

    SPtr<NBaPropRes> result;
    // -1 lies outside the written range of 0 to 999999, yet the result is 0, since a plain
    // property checks nothing.
    EXPECT_EQ(invoice->getAttrInfoByName("fee")->getProperty(propIdValidation, result, "-1"), 0);
}

}  // namespace
