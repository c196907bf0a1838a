/*
 * Checks the elements of the dictionary tree by setting their clauses and reading them back. The
 * root holds classes, domains and clusters, and a class holds attributes and references. Children
 * can be added and found with typed calls such as addAttr, or with addChild, findChild and
 * getChildList, which pick the list by kind. Adding returns 1 when the child was stored and 0 when
 * it was refused. Links between elements, such as subclasses or a referenced class, are set
 * separately and cut again by releaseRefs.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/element_factory.h"

namespace {

// The kinds a walk over an element's child lists visits, from 28 to 28.
std::vector<int> walk(const NDdDictRef& element)
{
    std::vector<int> kinds;
    NDdElemIter list;
    int next = DD_KIND_WALK;
    // Asking for the walk kind puts the first real kind into next. Each further call fills list
    // for the kind asked for and puts the following kind into next, until the walk kind comes
    // back. The guard stops a chain that never returns to it.
    element->getChildList(DD_KIND_WALK, list, next);
    for (int guard = 0; next != DD_KIND_WALK && guard < 10; ++guard) {
        kinds.push_back(next);
        // getChildList overwrites next, so the kind just asked for is kept for the failure
        // message.
        const int kind = next;
        EXPECT_EQ(element->getChildList(kind, list, next), 1) << kind;
    }
    return kinds;
}

// FROM a TO b [NONULLIFY]: the two string elements the parser makes.
void addPair(const NDdRefRef& ref, const std::string& from, const std::string& to, bool noNullify)
{
    // Each side is named after its own attribute and carries the partner as text: for FROM a TO b,
    // the from element is "a" with text "b" and the to element is "b" with text "a". Both carry
    // the same flag.
    NDdStringRef a = NDdString::make(from, -1);
    a->setText(to);
    a->setFlags(noNullify ? 1 : 0);
    NDdStringRef b = NDdString::make(to, -1);
    b->setText(from);
    b->setFlags(noNullify ? 1 : 0);
    ref->addFrom(a);
    ref->addTo(b);
}

TEST(ClassElementTest, PersistenceTruthTable)
{
    // The rows amount to: persistent when there is a table or the class is pure embedded, unless
    // it is marked non-persistent. So {false, true, true} gives false although the class is pure
    // embedded.
    const struct {
        bool table;
        bool nonPersistent;
        bool pureEmbedded;
        bool persistent;
    } cases[] = {
        {true, false, false, true},  {true, true, false, false}, {false, false, true, true},
        {false, false, false, false}, {false, true, true, false}, {true, false, true, true},
    };
    for (const auto& c : cases) {
        NDdQyxRef cls = NDdQyx::make("C", -1);
        if (c.table) cls->setTable("t");
        if (c.nonPersistent) cls->setNonPersistent();
        if (c.pureEmbedded) cls->setPureEmbedded();
        EXPECT_EQ(cls->isPersistent(), c.persistent)
            << "table " << c.table << " nonpersistent " << c.nonPersistent << " pure " << c.pureEmbedded;
        EXPECT_EQ(cls->isPureEmbedded(), c.pureEmbedded);
    }
}

TEST(ClassElementTest, ViewHasNoClassId)
{
    NDdQyxRef plain = NDdQyx::make("C", -1);
    EXPECT_TRUE(plain->hasClassId());
    EXPECT_FALSE(plain->isView());

    NDdQyxRef view = NDdQyx::make("V", -1);
    view->setView();
    // Called separately from setView; the class "N" below shows that lacking a class id does not
    // by itself make a class a view.
    view->setNoClassId();
    EXPECT_TRUE(view->isView());
    EXPECT_FALSE(view->hasClassId());
    EXPECT_EQ(view->getLogMode(), 0);
    // 0x18 is 0x08 + 0x10, which is all that the two calls leave in the flags.
    EXPECT_EQ(view->getClassFlags(), 0x18u);

    NDdQyxRef noId = NDdQyx::make("N", -1);
    noId->setNoClassId();
    EXPECT_FALSE(noId->hasClassId());
    EXPECT_FALSE(noId->isView());
}

TEST(ClassElementTest, ClausesAndTheirFields)
{
    NDdQyxRef cls = NDdQyx::make("C", -1);
    // A text clause that was never set reads as an empty string.
    EXPECT_EQ(cls->getLogClass(), "");
    cls->setExtendedLogging();
    cls->setLogClass("a");
    cls->setLogTable("b");
    cls->setLogMode(2);
    cls->setTableOwner();
    cls->setOptimisticCount();
    // A negative size is stored and returned unchanged.
    cls->setChunkSize(-1);
    cls->setLockPolicy(2);
    cls->setSubsidiarySupport(4);
    cls->setDefaultTo(1);
    cls->setTable("orders");
    EXPECT_TRUE(cls->isExtendedLogging());
    EXPECT_EQ(cls->getLogClass(), "a");
    EXPECT_EQ(cls->getLogTable(), "b");
    EXPECT_EQ(cls->getLogMode(), 2);
    EXPECT_TRUE(cls->isTableOwner());
    EXPECT_TRUE(cls->hasOptimisticCount());
    EXPECT_EQ(cls->getChunkSize(), -1);
    EXPECT_EQ(cls->getLockPolicy(), 2);
    EXPECT_EQ(cls->getSubsidiarySupport(), 4);
    EXPECT_EQ(cls->getDefaultTo(), 1);
    EXPECT_EQ(cls->getTable(), "orders");
    // 0x64 is 0x04 + 0x20 + 0x40: three bits, matching the three calls above that take no value,
    // namely extended logging, table owner and optimistic count.
    EXPECT_EQ(cls->getClassFlags(), 0x64u);

    // Naming a log class and a log table neither turns on extended logging nor changes the log
    // mode from 0.
    NDdQyxRef plainLogging = NDdQyx::make("L", -1);
    plainLogging->setLogClass("a");
    plainLogging->setLogTable("b");
    EXPECT_FALSE(plainLogging->isExtendedLogging());
    EXPECT_EQ(plainLogging->getLogMode(), 0);
}

TEST(ClassElementTest, AttributesComeBackInDefinitionOrder)
{
    NDdQyxRef cls = NDdQyx::make("C", -1);
    // The names are out of alphabetical order on purpose for the check below, which would
    // otherwise not tell sorting from definition order.
    const std::vector<std::string> names = {"zeta", "alpha", "mid", "beta", "omega"};
    for (const std::string& n : names) {
        NDdAttrRef a = NDdAttr::make(n, -1);
        EXPECT_EQ(cls->addChild(a, 0), 1);
    }
    // A second "mid" is refused, whether it comes through addAttr or addChild, so the count stays
    // at 5.
    EXPECT_EQ(cls->addAttr(NDdAttr::make("mid", -1)), 0);
    NDdAttrIter attrs = cls->getAttrs();
    ASSERT_EQ(attrs.getCount(), 5);
    for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(attrs.getAt(i)->getName(), names[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(cls->findAttr("mid"));
    EXPECT_TRUE(cls->findChild("mid", DD_KIND_ATTR, 0).isDefinedHere());
    EXPECT_TRUE(cls->findAttr("Mid").isEmpty());
}

TEST(ClassElementTest, ChildProtocolByKind)
{
    NDdQyxRef cls = NDdQyx::make("C", -1);
    NDdRefRef ref = NDdRef::make("r", -1);
    // The 1 marks the reference as not defined in this class itself. findRef still finds it, but
    // findChild does so only when its last argument is 1.
    EXPECT_EQ(cls->addChild(ref, 1), 1);
    EXPECT_TRUE(cls->findRef("r"));
    EXPECT_TRUE(cls->findChild("r", DD_KIND_REF, 0).isEmpty());  // not defined here
    EXPECT_FALSE(cls->findChild("r", DD_KIND_REF, 1).isEmpty());
    EXPECT_EQ(cls->addChild(NDdDom::make("D", -1), 0), 0);  // a class holds no domains
    // The walk names the kinds an element can hold, not those it has: no attribute was added here,
    // yet the attribute kind is listed.
    EXPECT_EQ(walk(cls), (std::vector<int>{DD_KIND_PROP, DD_KIND_ATTR, DD_KIND_REF}));
    NDdElemIter list;
    int next = 0;
    // A kind that a class cannot hold gives 0 and leaves the list empty.
    EXPECT_EQ(cls->getChildList(DD_KIND_DOM, list, next), 0);
    EXPECT_EQ(list.getCount(), 0);

    EXPECT_EQ(walk(NDdAttr::make("a", -1)), (std::vector<int>{DD_KIND_PROP}));
    EXPECT_EQ(walk(NDdCluster::make("K", -1)), (std::vector<int>{DD_KIND_PROP, DD_KIND_CLUSTER_MEMBER}));
    // The reference made from the raw pointer for this call is the root's only holder, so the root
    // is freed once the statement ends.
    EXPECT_EQ(walk(new NDdRoot("")), (std::vector<int>{DD_KIND_PROP, DD_KIND_QYX, DD_KIND_DOM, DD_KIND_CLUSTER}));
}

TEST(ClassElementTest, SubClassesAndParent)
{
    NDdQyxRef parent = NDdQyx::make("P", -1);
    NDdQyxRef child = NDdQyx::make("C", -1);
    child->setParent(parent);
    // The two directions are set one by one: setParent links the child upwards, and addSubClass
    // enters it in the parent's list. Adding the same child again is refused.
    EXPECT_EQ(parent->addSubClass(child), 1);
    EXPECT_EQ(parent->addSubClass(child), 0);
    EXPECT_EQ(child->getParent().get(), parent.get());
    EXPECT_EQ(parent->findSubClass("C").get(), child.get());
    EXPECT_EQ(parent->getSubClasses().getCount(), 1);
    NDdClusterRef cluster = NDdCluster::make("KMX", -1);
    child->setCluster(cluster);
    EXPECT_EQ(child->getCluster().get(), cluster.get());
    // Each element drops only its own links. The parent's call empties its list of subclasses, and
    // the child needs its own call to let go of its parent and cluster.
    parent->releaseRefs();
    EXPECT_EQ(parent->getSubClasses().getCount(), 0);
    child->releaseRefs();
    EXPECT_TRUE(child->getParent().isEmpty());
    EXPECT_TRUE(child->getCluster().isEmpty());
}

TEST(AttributeElementTest, ColumnAndFlags)
{
    NDdAttrRef attr = NDdAttr::make("custNo", -1);
    // Until a column is set, the attribute's own name serves as the column name.
    EXPECT_EQ(attr->getColumn(), "custNo");
    attr->setColumn("cust_no");
    EXPECT_EQ(attr->getColumn(), "cust_no");
    EXPECT_TRUE(attr->isPersistent());

    attr->setNonPersistent();
    EXPECT_FALSE(attr->isPersistent());
    attr->setKey();
    attr->setNoCopy();
    attr->setUnique();
    attr->setSurrogate();
    attr->setReadOnly();
    // 0x3F is six bits, one for each of the six calls above, setNonPersistent included.
    EXPECT_EQ(attr->getAttrFlags(), 0x3Fu);
    EXPECT_TRUE(attr->isKey() && attr->isNoCopy() && attr->isUnique() && attr->isSurrogate() && attr->isReadOnly());

    attr->setAlias("al");
    attr->setMltf("fwstatusinfomltf");
    attr->setRefPath("a.b");
    attr->setLogMode(3);
    EXPECT_EQ(attr->getAlias(), "al");
    EXPECT_EQ(attr->getMltf(), "fwstatusinfomltf");
    EXPECT_EQ(attr->getRefPath(), "a.b");
    EXPECT_EQ(attr->getLogMode(), 3);
}

TEST(ReferenceElementTest, AttributePairsInClauseOrder)
{
    NDdRefRef ref = NDdRef::make("customer", -1);
    addPair(ref, "a", "b", true);
    addPair(ref, "c", "d", false);
    NDdStringIter from = ref->getFromAttrs();
    ASSERT_EQ(from.getCount(), 2);
    EXPECT_EQ(from.getAt(0)->getName(), "a");
    EXPECT_EQ(from.getAt(0)->getText(), "b");
    EXPECT_EQ(from.getAt(0)->getFlags(), 1);
    EXPECT_EQ(from.getAt(1)->getName(), "c");
    EXPECT_EQ(from.getAt(1)->getText(), "d");
    EXPECT_EQ(from.getAt(1)->getFlags(), 0);
    // The to side is searched by its own names, so "d" is found and leads back to "c". For the
    // same reason "b" is unknown to findFrom below.
    NDdStringRef to = ref->findTo("d");
    ASSERT_TRUE(to);
    EXPECT_EQ(to->getText(), "c");
    EXPECT_EQ(ref->findFrom("a")->getText(), "b");
    EXPECT_TRUE(ref->findFrom("b").isEmpty());
}

TEST(ReferenceElementTest, RepeatedPartnerKeepsTheFirstPair)
{
    NDdRefRef ref = NDdRef::make("r", -1);
    addPair(ref, "a", "x", false);
    // The from side accepts "c", but "x" is already on the to side and is refused there. The sides
    // then hold 2 and 1 elements, and "x" still points back to "a", so the lists cannot be matched
    // by position.
    addPair(ref, "c", "x", false);
    EXPECT_EQ(ref->getFromAttrs().getCount(), 2);
    ASSERT_EQ(ref->getToAttrs().getCount(), 1);
    EXPECT_EQ(ref->getToAttrs().getAt(0)->getText(), "a");
}

TEST(ReferenceElementTest, FlagsRulesAndReferencedClass)
{
    NDdRefRef ref = NDdRef::make("r", -1);
    EXPECT_EQ(ref->getRefCheck(), 0);
    EXPECT_EQ(ref->getDeleteRule(), 0);
    const struct {
        // Each row pairs a setter with its getter and the bit it must set, through pointers to
        // members.
        void (NDdRef::*set)();
        bool (NDdRef::*is)();
        std::uint32_t bit;
    } flags[] = {
        {&NDdRef::setSimple, &NDdRef::isSimple, 0x01},     {&NDdRef::setContainer, &NDdRef::isContainer, 0x02},
        {&NDdRef::setLocal, &NDdRef::isLocal, 0x04},       {&NDdRef::setEmbedded, &NDdRef::isEmbedded, 0x08},
        {&NDdRef::setExternal, &NDdRef::isExternal, 0x10}, {&NDdRef::setNoCopy, &NDdRef::isNoCopy, 0x20},
    };
    for (const auto& f : flags) {
        // A new reference for each row, so that getRefFlags shows the bit of this row alone.
        NDdRefRef one = NDdRef::make("one", -1);
        // A call binds tighter than the member pointer operator, so the outer parentheses are
        // needed.
        EXPECT_FALSE(((*one.get()).*f.is)());
        ((*one.get()).*f.set)();
        EXPECT_TRUE(((*one.get()).*f.is)());
        EXPECT_EQ(one->getRefFlags(), f.bit);
    }
    ref->setRefCheck(2);
    ref->setDeleteRule(3);
    EXPECT_EQ(ref->getRefCheck(), 2);
    EXPECT_EQ(ref->getDeleteRule(), 3);

    NDdQyxRef target = NDdQyx::make("Customer", -1);
    ref->setRefClass(target);
    EXPECT_EQ(ref->getRefClass().get(), target.get());
    addPair(ref, "a", "b", false);
    ref->releaseRefs();
    EXPECT_TRUE(ref->getRefClass().isEmpty());
    EXPECT_EQ(ref->getFromAttrs().getCount(), 1);  // the pairs stay
}

TEST(DomainElementTest, ParentSubDomainsAndMarks)
{
    NDdDomRef parent = NDdDom::make("PDomInt", -1);
    EXPECT_FALSE(parent->isPrimitive());
    EXPECT_TRUE(parent->getParent().isEmpty());
    parent->setPrimitive();
    EXPECT_TRUE(parent->isPrimitive());
    // Marking a domain primitive must leave this other mark unset.
    EXPECT_FALSE(parent->isFlag2());
    parent->setFlag4();
    EXPECT_TRUE(parent->isFlag4());

    // "Second" is added first, so that getAt shows insertion order and not alphabetical order.
    for (const char* name : {"Second", "First"}) {
        NDdDomRef d = NDdDom::make(name, -1);
        d->setParent(parent);
        EXPECT_EQ(parent->addSubDomain(d), 1);
        EXPECT_EQ(d->getParent().get(), parent.get());
        // setParent alone is enough for both getters: for a domain, getDomain gives the same
        // element as getParent.
        EXPECT_EQ(d->getDomain().get(), parent.get());
    }
    NDdDomIter subs = parent->getSubDomains();
    ASSERT_EQ(subs.getCount(), 2);
    EXPECT_EQ(subs.getAt(0)->getName(), "Second");
    EXPECT_EQ(subs.getAt(1)->getName(), "First");
    EXPECT_TRUE(parent->findSubDomain("First"));

    NDdClusterRef kmx = NDdCluster::make("KMX", -1);
    parent->setCluster(kmx);
    // This empties the list of subdomains, each of which also refers back to this parent.
    parent->releaseRefs();
    EXPECT_EQ(parent->getSubDomains().getCount(), 0);
    EXPECT_EQ(parent->getCluster().get(), kmx.get());  // the cluster stays
}

TEST(DomainElementTest, PropertyAndStringElements)
{
    NDdPropRef p = NDdProp::make("validation", -1);
    p->setValue("v");
    p->setConcatenating();
    EXPECT_TRUE(p->isConcatenating());
    EXPECT_FALSE(p->isMerged());
    EXPECT_EQ(p->getValue(), "v");
    EXPECT_EQ(p->getOwnValue(), "v");
    // In a merged value the byte 0x01 separates the parts. getValue would give all of it, while
    // getOwnValue stops before the separator and returns "v".
    p->setValue(std::string("v") + '\x01' + "w");
    p->setMerged();
    EXPECT_EQ(p->getOwnValue(), "v");

    NDdPropRef unknown = NDdProp::make("foo", -1);
    // A name that is not a known property gets the number 0, and the element still keeps its
    // value.
    unknown->setId(NDdDict::getPropertyId("foo"));
    unknown->setValue("1");
    EXPECT_EQ(unknown->getId(), 0);
    EXPECT_EQ(unknown->getValue(), "1");

    NDdStringRef s = NDdString::make("a", -1);
    s->setText("b");
    EXPECT_EQ(s->getName(), "a");
    EXPECT_EQ(s->getText(), "b");
    EXPECT_EQ(s->getKind(), DD_KIND_STRING);
}

TEST(RootElementTest, ListsAndChildProtocol)
{
    NDdRootRef root = new NDdRoot("");
    EXPECT_EQ(root->getName(), "");
    EXPECT_TRUE(root->findClass("Nothing").isEmpty());
    // Attributes and references belong in classes, so the root refuses both and its class list
    // stays empty.
    EXPECT_EQ(root->addChild(NDdAttr::make("a", -1), 0), 0);
    EXPECT_EQ(root->addChild(NDdRef::make("r", -1), 0), 0);
    EXPECT_EQ(root->getClasses().getCount(), 0);

    NDdDomRef first = NDdDom::make("D", -1);
    EXPECT_EQ(root->addDomain(first), 1);
    // Names are unique among the domains: the second "D" is refused and the first stays in place.
    EXPECT_EQ(root->addDomain(NDdDom::make("D", -1)), 0);
    EXPECT_EQ(root->findDomain("D").get(), first.get());

    const std::vector<std::string> classes = {"Order", "Customer", "Article", "Line"};
    for (const std::string& n : classes) EXPECT_EQ(root->addChild(NDdQyx::make(n, -1), 0), 1);
    NDdQyxIter all = root->getClasses();
    ASSERT_EQ(all.getCount(), 4);
    for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(all.getAt(i)->getName(), classes[static_cast<std::size_t>(i)]);
    // Added with 0, so the class counts as defined here and is found without asking for others.
    EXPECT_TRUE(root->findChild("Order", DD_KIND_QYX, 0).isDefinedHere());

    // Added with 1, so findCluster sees it but findChild with 0 as its last argument does not.
    EXPECT_EQ(root->addChild(NDdCluster::make("KMX", -1), 1), 1);
    EXPECT_TRUE(root->findCluster("KMX"));
    EXPECT_TRUE(root->findChild("KMX", DD_KIND_CLUSTER, 0).isEmpty());
    EXPECT_EQ(root->addChild(NDdProp::make("desc", -1), 0), 1);
    EXPECT_TRUE(root->findChild("desc", DD_KIND_PROP, 0));
    // addClass and addChild fill the same list, so the "Order" added above blocks this one.
    EXPECT_EQ(root->addClass(NDdQyx::make("Order", -1)), 0);

    NDdClusterRef cluster = root->findCluster("KMX");
    EXPECT_EQ(cluster->getMembers().getCount(), 0);
    // A cluster does not take a class through addChild; its walk lists only properties and cluster
    // members.
    EXPECT_EQ(cluster->addChild(NDdQyx::make("x", -1), 0), 0);
    root->releaseRefs();
}

}  // namespace
