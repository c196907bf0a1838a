/*
 * Checks how handles to dictionary elements behave before, during and after their body is made. An
 * element made with a source offset stays without a body until an accessor needs it; the resolve
 * hook is then asked for that offset and is expected to call makeBody and fill the same handle.
 * Elements made with offset -1 can be filled at once. The later tests cover the slots that wait on
 * a placeholder and the release of references that form cycles.
 */
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/element_factory.h"
#include "dictionary/parse_input.h"

namespace {

// Stands in for the dictionary manager: resolving an offset runs what the
// test registered for it (normally: give the declared handle its body and
// fill it, as the parser does).
class ResolverDouble : public NDdResolveHook {
public:
    // The offset is noted before the lookup, so a request with no action registered is counted
    // too. Such a request returns without making a body, which is how the tests produce a failed
    // resolution.
    void resolveAt(std::int32_t offset) override
    {
        calls.push_back(offset);
        auto it = actions.find(offset);
        if (it != actions.end()) it->second();
    }
    // The actions capture locals of the test body by reference and so must not run once that body
    // has ended.
    std::map<std::int32_t, std::function<void()>> actions;
    std::vector<std::int32_t> calls;
};

class HandleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both setters are global and take pointers to members of this fixture, so they must be
        // reset before the fixture is destroyed.
        NDdDict::setResolveHook(&resolver);
        NDdParseInput::setMessageText(&messages);
    }
    void TearDown() override
    {
        NDdDict::setResolveHook(nullptr);
        NDdParseInput::setMessageText(nullptr);
    }
    ResolverDouble resolver;
    std::string messages;
};

TEST_F(HandleTest, DeclaredHandleResolvesOnItsFirstUse)
{
    NDdQyxRef cls = NDdQyx::make("C", 1200);
    resolver.actions[1200] = [&] {
        cls->makeBody("");
        cls->setTable("orders");
        cls->addChild(NDdAttr::make("id", -1), 0);
    };
    EXPECT_FALSE(cls->hasBody());
    EXPECT_EQ(cls->getName(), "C");
    EXPECT_EQ(cls->getKind(), DD_KIND_QYX);
    EXPECT_EQ(cls->getState(), DD_STATE_NO_BODY);
    EXPECT_EQ(cls->getFixupList(), nullptr);
    // Even these writes must not trigger a resolution. The placeholder state set here does not
    // outlast it: once the body is made the state reads DD_STATE_DEFINED.
    cls->setState(DD_STATE_PLACEHOLDER);
    cls->setFixupList(nullptr);
    cls->releaseRefs();
    EXPECT_TRUE(resolver.calls.empty());  // none of these resolves

    EXPECT_EQ(cls->getTable(), "orders");
    EXPECT_EQ(resolver.calls, (std::vector<std::int32_t>{1200}));
    EXPECT_EQ(cls->getState(), DD_STATE_DEFINED);
    EXPECT_EQ(cls->getAttrs().getCount(), 1);
    EXPECT_TRUE(cls->isPersistent());
    EXPECT_EQ(resolver.calls.size(), 1u);  // never twice
    EXPECT_EQ(messages, "");
}

TEST_F(HandleTest, UnresolvedElementAnswersAsEmptyAndSaysSo)
{
    NDdQyxRef cls = NDdQyx::make("Lost", 900);
    EXPECT_EQ(cls->getTable(), "");
    EXPECT_EQ(cls->getAttrs().getCount(), 0);
    EXPECT_TRUE(cls->hasClassId());
    EXPECT_FALSE(cls->isPersistent());
    EXPECT_TRUE(cls->getProperty("len").isEmpty());
    EXPECT_TRUE(cls->findChild("x", DD_KIND_ATTR, 1).isEmpty());
    // Writes go nowhere, and the shared empty answer stays empty.
    cls->setTable("t");
    EXPECT_EQ(cls->addChild(NDdAttr::make("a", -1), 0), 0);
    cls->setFixupList(new NDdFixupList);
    EXPECT_EQ(cls->getTable(), "");
    // A second unresolved element would show the attribute added through 'Lost' if that write had
    // reached the common empty answer.
    EXPECT_EQ(NDdQyx::make("Other", 901)->getAttrs().getCount(), 0);
    EXPECT_FALSE(cls->hasBody());
    // Asked for once, reported once, however often it is used.
    EXPECT_EQ(resolver.calls, (std::vector<std::int32_t>{900, 901}));
    EXPECT_EQ(messages,
              "Error: QYX 'Lost' could not be resolved at offset 900\r\n"
              "Error: QYX 'Other' could not be resolved at offset 901\r\n");

    NDdDict::setResolveHook(nullptr);
    messages.clear();
    NDdDomRef dom = NDdDom::make("D", 77);
    EXPECT_FALSE(dom->isPrimitive());
    EXPECT_EQ(messages, "Error: DOMAIN 'D' could not be resolved at offset 77\r\n");
}

TEST_F(HandleTest, ResolutionDoesNotNest)
{
    NDdQyxRef outer = NDdQyx::make("Outer", 10);
    NDdQyxRef inner = NDdQyx::make("Inner", 20);
    resolver.actions[10] = [&] {
        outer->makeBody("");
        // Both reads fall inside the resolution of Outer, so they get empty answers. They yield
        // one message between them and no request for offset 20.
        const bool empty = inner->getTable().empty() && inner->getAttrs().getCount() == 0;
        outer->setTable(empty ? "inner unresolved" : "inner resolved");
    };
    resolver.actions[20] = [&] {
        inner->makeBody("");
        inner->setTable("i");
    };
    EXPECT_EQ(outer->getTable(), "inner unresolved");
    EXPECT_EQ(resolver.calls, (std::vector<std::int32_t>{10}));
    EXPECT_EQ(messages, "Error: QYX 'Inner' could not be resolved: another element is being resolved\r\n");
    // The refusal was not remembered as a failure: Inner keeps its offset, and its first use
    // outside a resolution succeeds.
    EXPECT_EQ(inner->getTable(), "i");  // resolved on its own later
}

TEST_F(HandleTest, UnloadDropsTheBodyOfADeclaredElement)
{
    NDdAttrRef attr = NDdAttr::make("a", 300);
    int made = 0;
    resolver.actions[300] = [&] {
        attr->makeBody("");
        // The counter makes each run visible: col1 comes from the first resolution, col2 from the
        // one after unload.
        attr->setColumn("col" + std::to_string(++made));
    };
    EXPECT_EQ(attr->getColumn(), "col1");
    attr->unload();
    EXPECT_FALSE(attr->hasBody());
    EXPECT_EQ(attr->getColumn(), "col2");

    NDdAttrRef full = NDdAttr::make("b", -1);
    full->setColumn("kept");
    full->unload();  // no source: nothing happens
    EXPECT_EQ(full->getColumn(), "kept");

    attr->makeBody("");  // a body that is there stays
    EXPECT_EQ(attr->getColumn(), "col2");
}

TEST_F(HandleTest, CommonAccessors)
{
    NDdAttrRef attr = NDdAttr::make("a", -1);
    attr->getBody()->setFlagsWord(0xABCD0000u);
    // setFlags replaces the low 16 bits only: 0xABCD0000 with 0x1234 gives 0xABCD1234, so whatever
    // is stored in the high half survives.
    attr->setFlags(0x1234);
    EXPECT_EQ(attr->getFlags(), 0x1234);
    EXPECT_EQ(attr->getBody()->getFlagsWord(), 0xABCD1234u);
    attr->setState(DD_STATE_FORWARD);
    EXPECT_EQ(attr->getState(), DD_STATE_FORWARD);

    NDdElemIter props;
    NDdPropRef p = NDdProp::make("len", -1);
    p->setValue("3");
    props.add(p, 0);
    attr->setProperties(props);
    EXPECT_EQ(attr->getPropertyValue(6), "3");
    // Property names are unique within an element: a second 'len' is refused with 0, while 'scale'
    // is added. The count seen through props then goes from 1 to 2.
    EXPECT_EQ(attr->addProperty(NDdProp::make("len", -1)), 0);
    EXPECT_EQ(attr->addProperty(NDdProp::make("scale", -1)), 1);
    EXPECT_EQ(props.getCount(), 2);  // the list is shared
}

TEST_F(HandleTest, FixupSlotsFollowThePlaceholder)
{
    NDdDomRef placeholder = NDdDom::make("D", -1);
    placeholder->setState(DD_STATE_PLACEHOLDER);
    placeholder->setFixupList(new NDdFixupList);
    NDdFixupList* slots = placeholder->getFixupList();

    NDdAttrRef attr = NDdAttr::make("a", -1);
    attr->setDomain(placeholder);
    EXPECT_EQ(slots->size(), 1u);
    NDdElemIter list;
    list.add(placeholder, 0);
    EXPECT_EQ(slots->size(), 2u);
    NDdQyxRef cls = NDdQyx::make("C", -1);
    cls->setParent(NDdQyx::make("P", -1));  // a defined element: no registration
    NDdRefRef ref = NDdRef::make("r", -1);
    // Reading by index here builds the cache before the redirect. Without it the later getAt would
    // not show whether an already built cache follows a changed slot.
    EXPECT_EQ(list.getAt(0).get(), placeholder.get());  // the list's index cache is built

    // What a merge into the defined element does: every waiting slot is
    // redirected; the list's index answers the new element at once.
    NDdDomRef defined = NDdDom::make("D", -1);
    // The slots are copied first because assigning to one takes it off the placeholder's list,
    // which would change the list while it is being walked.
    std::vector<NDdDictRef*> waiting(slots->begin(), slots->end());
    for (NDdDictRef* slot : waiting) *slot = defined;
    placeholder->setFixupList(nullptr);
    EXPECT_EQ(attr->getDomain().get(), defined.get());
    EXPECT_EQ(list.getAt(0).get(), defined.get());
    EXPECT_EQ(list.find("D").get(), defined.get());

    // Slots leave the list when they are overwritten, removed or destroyed.
    NDdDomRef other = NDdDom::make("O", -1);
    other->setState(DD_STATE_PLACEHOLDER);
    NDdAttrRef a1 = NDdAttr::make("a1", -1);
    a1->setDomain(other);
    // The test gave this placeholder no list, yet one has to exist once a slot holds the element.
    // The assertion stops the test before the pointer is used.
    ASSERT_NE(other->getFixupList(), nullptr);
    EXPECT_EQ(other->getFixupList()->size(), 1u);
    a1->setDomain(defined);
    EXPECT_EQ(other->getFixupList()->size(), 0u);
    {
        NDdAttrRef a2 = NDdAttr::make("a2", -1);
        a2->setDomain(other);
        ref->setRefClass(NDdQyx::make("X", -1));
        NDdElemIter temp;
        temp.add(other, 0);
        // One slot is a2's domain, the other is the entry in temp. The class set on ref is a
        // defined element and adds nothing.
        EXPECT_EQ(other->getFixupList()->size(), 2u);
        temp.remove("O");
        EXPECT_EQ(other->getFixupList()->size(), 1u);
    }
    EXPECT_EQ(other->getFixupList()->size(), 0u);  // a2's body is gone
}

TEST_F(HandleTest, ManySlotsWaitOnOnePlaceholder)
{
    NDdDomRef placeholder = NDdDom::make("D", -1);
    placeholder->setState(DD_STATE_PLACEHOLDER);
    const NDdDomRef elsewhere = NDdDom::make("E", -1);
    std::vector<NDdAttrRef> attrs;
    for (int i = 0; i < 2000; ++i) {
        attrs.push_back(NDdAttr::make("a" + std::to_string(i), -1));
        attrs.back()->setDomain(placeholder);
        attrs.back()->setDomain(placeholder);  // held once
    }
    ASSERT_NE(placeholder->getFixupList(), nullptr);
    EXPECT_EQ(placeholder->getFixupList()->size(), 2000u);
    // Every third slot is overwritten, every fifth destroyed with its body.
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        if (i % 3 == 0) attrs[i]->setDomain(elsewhere);
    }
    // The vector holds the sole reference to each attribute, so overwriting the entry destroys the
    // body and its slot with it.
    for (std::size_t i = 0; i < attrs.size(); i += 5) attrs[i] = NDdAttrRef();
    std::size_t waiting = 0;
    // Of 2000 indices 667 are divisible by 3, 400 by 5 and 134 by both, so 2000 - 667 - 400 + 134
    // = 1067 slots remain.
    for (std::size_t i = 0; i < attrs.size(); ++i) waiting += i % 3 != 0 && i % 5 != 0;
    EXPECT_EQ(placeholder->getFixupList()->size(), waiting);

    // The merge reaches exactly the slots still waiting.
    const NDdDomRef defined = NDdDom::make("D", -1);
    const std::vector<NDdDictRef*> slots(placeholder->getFixupList()->begin(), placeholder->getFixupList()->end());
    for (NDdDictRef* slot : slots) *slot = defined;
    placeholder->setFixupList(nullptr);
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        // These entries are empty handles by now. Of the rest, index 3 must keep elsewhere, while
        // index 1 must have followed the merge.
        if (i % 5 == 0) continue;
        EXPECT_EQ(attrs[i]->getDomain().get(), i % 3 == 0 ? elsewhere.get() : defined.get()) << i;
    }
}

TEST_F(HandleTest, ReleaseRefsBreaksTheCyclesOfADictionary)
{
    NDdRootRef root = new NDdRoot("");
    NDdQyxRef cls = NDdQyx::make("Order", -1);
    NDdQyxRef parent = NDdQyx::make("Base", -1);
    NDdAttrRef attr = NDdAttr::make("id", -1);
    NDdDomRef dom = NDdDom::make("PDomInt", -1);
    NDdDomRef sub = NDdDom::make("PDomId", -1);
    NDdClusterRef cluster = NDdCluster::make("KMX", -1);
    {
        // The temporary handles in this list count as references until the loop ends; the
        // surrounding block likewise ends the lives of len, ref and desc before any count is
        // taken.
        for (const NDdDictRef& e : {NDdDictRef(cls), NDdDictRef(parent), NDdDictRef(dom), NDdDictRef(sub),
                                    NDdDictRef(cluster)}) {
            e->setOwner(root);
            root->addChild(e, 0);
        }
        attr->setOwner(cls);
        cls->addChild(attr, 0);
        attr->setDomain(sub);
        NDdPropRef len = NDdProp::make("len", -1);
        len->setOwner(attr);
        attr->addChild(len, 0);
        NDdRefRef ref = NDdRef::make("self", -1);
        ref->setOwner(cls);
        ref->setRefClass(cls);
        cls->addChild(ref, 0);
        cls->setParent(parent);
        parent->addSubClass(cls);
        cls->setCluster(cluster);
        sub->setParent(dom);
        dom->addSubDomain(sub);
        dom->setCluster(cluster);
        NDdPropRef desc = NDdProp::make("desc", -1);
        desc->setOwner(root);
        root->addChild(desc, 0);
    }
    // Each element is also held by the others: the counts show the cycles.
    EXPECT_GT(cls->refCount(), 2);

    // releaseRefs has to run before the root is let go, since elements that hold each other would
    // keep their counts above zero for good.
    root->releaseRefs();
    root.release();
    // Only the test's own references are left on the elements that the root
    // listed, and the attribute is held by its class's list.
    EXPECT_EQ(cls->refCount(), 1);
    EXPECT_EQ(parent->refCount(), 1);
    EXPECT_EQ(dom->refCount(), 1);
    EXPECT_EQ(sub->refCount(), 1);
    // One reference is the test's, the other sits in the attribute list of cls, which is kept.
    EXPECT_EQ(attr->refCount(), 2);
    EXPECT_TRUE(attr->getOwner().isEmpty());
    EXPECT_TRUE(attr->getDomain().isEmpty());
    EXPECT_EQ(attr->getProperties().getCount(), 0);
    EXPECT_EQ(cluster->refCount(), 2);  // the domain keeps its cluster
    EXPECT_TRUE(cls->getParent().isEmpty());
    EXPECT_EQ(cls->getAttrs().getCount(), 1);  // the lists stay
}

}  // namespace
