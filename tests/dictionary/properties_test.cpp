/*
 * Checks how properties are found by name and by number, how their values are inherited and merged
 * along a chain of domains, and which elements the factory makes for each kind. Elements are put
 * together by hand instead of parsed: makeProperty prepares a property, define enters it in an
 * element, and the lookup is then made on the element that should inherit it. A merge changes the
 * property itself, so in those tests the order of lookups and state changes matters. Tests that
 * link elements in a ring end with releaseRefs.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/element_factory.h"
#include "dictionary/prop_name_table.h"

namespace {

// The offset -1 gives the property a body at once, so a value can be set without a parse. The id
// comes from the table without regard to case, while the element keeps the spelling passed in:
// "Validation" and "validation" both get id 12 but stay different names in an element's list.
NDdPropRef makeProperty(const std::string& name, const std::string& value, bool concatenating = false)
{
    NDdPropRef p = NDdProp::make(name, -1);
    p->setValue(value);
    p->setId(NDdDict::getPropertyId(name));
    if (concatenating) p->setConcatenating();
    return p;
}

// Flag 0 enters the property as defined in this element. addChild answers 0 when the name is
// already there, so a property defined twice by a test fails here and not in a later lookup.
void define(const NDdDictRef& element, const NDdPropRef& property)
{
    EXPECT_EQ(element->addChild(property, 0), 1);
}

// The whole name has to match. "len " with its trailing blank and the empty string give 0, which
// is the answer for a name the table does not have, so 0 can not be used as a real id.
TEST(PropertyNameTableTest, NamesMatchWithoutRegardToCase)
{
    const struct {
        const char* name;
        int id;
    } cases[] = {
        {"printDataType", 9}, {"PRINTDATATYPE", 9}, {"printdatatype", 9}, {"trueMap", 51}, {"LEN", 6},
        {"len", 6},           {"modeempty", 1},     {"trim", 54},         {"foo", 0},     {"", 0},
        {"len ", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(NDdDict::getPropertyId(c.name), c.id) << c.name;
}

TEST(PropertyNameTableTest, EveryIdHasOneNameAndBack)
{
    std::vector<std::string> seen;
    // Ids run from 1 to entryCount without a gap. The list of names seen so far catches two ids
    // sharing one name, which the way back from name to id would report only for one of them.
    for (int id = 1; id <= NBaPropNameTable::entryCount; ++id) {
        const std::string name = NDdDict::getPropertyName(id);
        ASSERT_FALSE(name.empty()) << id;
        EXPECT_EQ(NDdDict::getPropertyId(name), id) << name;
        EXPECT_EQ(std::find(seen.begin(), seen.end(), name), seen.end()) << name;
        seen.push_back(name);
    }
    EXPECT_EQ(NDdDict::getPropertyName(0), "");
    EXPECT_EQ(NDdDict::getPropertyName(55), "");
    EXPECT_EQ(NDdDict::getPropertyName(-1), "");
}

// A lookup in upper case must leave the table's own spelling alone. The id is asked for again at
// the end to show that fetching the name did not disturb the lookup either.
TEST(PropertyNameTableTest, NameOfAnIdIsTheTablesSpellingWhateverWasAskedBefore)
{
    EXPECT_EQ(NDdDict::getPropertyId("PRINTDATATYPE"), 9);
    EXPECT_EQ(NDdDict::getPropertyName(9), "printdatatype");
    EXPECT_EQ(NDdDict::getPropertyId("PRINTDATATYPE"), 9);
}

TEST(PropertyLookupTest, ElementsInheritAlongTheDomainChain)
{
    NDdDomRef parent = NDdDom::make("PDom", -1);
    define(parent, makeProperty("len", "10"));
    define(parent, makeProperty("scale", "2"));
    NDdDomRef domain = NDdDom::make("Dom", -1);
    domain->setParent(parent);
    NDdAttrRef attr = NDdAttr::make("a", -1);
    attr->setDomain(domain);

    // The domain has no "len" yet, so the value comes from two steps up, from PDom.
    EXPECT_EQ(attr->getPropertyValue("len"), "10");
    // Defined after a lookup has already answered "10". The next lookup has to see "20", so an
    // answer may not be kept beyond a change in the chain.
    define(domain, makeProperty("len", "20"));
    EXPECT_EQ(attr->getPropertyValue("len"), "20");
    EXPECT_EQ(attr->getPropertyValue(8), "2");  // by id
    EXPECT_TRUE(attr->hasProperty("scale"));
    EXPECT_FALSE(attr->hasProperty("Scale"));  // element lists compare exactly
    // 12 is the id of "validation", which nothing in this chain defines. The value of such a
    // property is the empty string, so only hasProperty tells a missing property from an empty
    // one.
    EXPECT_FALSE(attr->hasProperty(12));
    EXPECT_EQ(attr->getPropertyValue("validation"), "");

    NDdElemIter collected;
    attr->collectProperties(collected);
    // Three definitions lie on the chain, but the two of "len" share one entry, which leaves 2.
    ASSERT_EQ(collected.getCount(), 2);
    EXPECT_EQ(NDdPropRef(collected.find("len"))->getValue(), "20");  // the nearest definition wins
    EXPECT_EQ(NDdPropRef(collected.find("scale"))->getValue(), "2");
    // Collecting fills only the caller's list; the attribute does not take over what it inherits.
    EXPECT_EQ(attr->getProperties().getCount(), 0);
}

// A concatenating property gets the inherited value appended behind a \x01 separator. The handle
// to the own property is kept so that its merged mark and its unmerged value can be read beside
// the result.
TEST(PropertyLookupTest, ConcatenatingPropertyMergesOnceWithTheDefinedParent)
{
    NDdDomRef parent = NDdDom::make("PDom", -1);
    define(parent, makeProperty("validation", "A"));
    NDdDomRef domain = NDdDom::make("Dom", -1);
    domain->setParent(parent);
    NDdPropRef own = makeProperty("validation", "v", true);
    define(domain, own);

    // While the parent is only a placeholder the own value stays.
    parent->setState(DD_STATE_PLACEHOLDER);
    EXPECT_EQ(domain->getPropertyValue("validation"), "v");
    EXPECT_FALSE(own->isMerged());
    parent->setState(DD_STATE_DEFINED);

    // Joined from separate pieces because in a single literal "\x01A" the A would be read as a
    // further hex digit, giving the one character 0x1A.
    const std::string merged = std::string("v") + '\x01' + "A";
    EXPECT_EQ(domain->getPropertyValue("validation"), merged);
    // A second lookup, now by id, has to return the same text: the merged mark keeps "A" from
    // being appended again.
    EXPECT_EQ(domain->getPropertyValue(12), merged);
    EXPECT_TRUE(own->isMerged());
    EXPECT_EQ(own->getOwnValue(), "v");
    // getProperties applies the same step; nothing is appended twice.
    EXPECT_EQ(NDdPropRef(domain->getProperties().find("validation"))->getValue(), merged);

    // A property spelt differently from the table is merged through its id.
    NDdDomRef other = NDdDom::make("Other", -1);
    // The parent spells the name "validation", so a search by exact name would find nothing there
    // to merge; both spellings carry id 12.
    other->setParent(parent);
    define(other, makeProperty("Validation", "w", true));
    EXPECT_EQ(other->getPropertyValue("Validation"), std::string("w") + '\x01' + "A");

    // A parent indexed in declaration mode (state 1) counts as defined.
    NDdDomRef indexed = NDdDom::make("Indexed", -1);
    define(indexed, makeProperty("validation", "B"));
    indexed->setState(DD_STATE_INDEXED);
    NDdDomRef child = NDdDom::make("Child", -1);
    child->setParent(indexed);
    define(child, makeProperty("validation", "c", true));
    EXPECT_EQ(child->getPropertyValue("validation"), std::string("c") + '\x01' + "B");
}

// A and B are each other's parent. A search for a name neither defines has no natural end on such
// a ring, so "len" shows that the walk stops by itself.
TEST(PropertyLookupTest, DomainChainThatLoopsEnds)
{
    NDdDomRef a = NDdDom::make("A", -1);
    NDdDomRef b = NDdDom::make("B", -1);
    a->setParent(b);
    b->setParent(a);
    define(a, makeProperty("validation", "x", true));
    EXPECT_FALSE(a->hasProperty("len"));
    NDdElemIter collected;
    a->collectProperties(collected);
    EXPECT_EQ(collected.getCount(), 1);
    // Only the first character is compared, because the walk around the ring may lead back to this
    // very property; what follows the own value is left open.
    EXPECT_EQ(a->getPropertyValue("validation").substr(0, 1), "x");
    // Each domain refers to the other, so their reference counts would not fall to zero without
    // this.
    a->releaseRefs();
    b->releaseRefs();
}

// With flag 0 findChild accepts only entries defined in the element, with flag 1 also entries
// merely placed there. The mark sits on the reference kept in the list, which is why it is read
// from the returned handle and not from the property.
TEST(PropertyLookupTest, FindChildWithFlagZeroNeedsDefinedHere)
{
    NDdQyxRef cls = NDdQyx::make("C", -1);
    NDdPropRef hoisted = makeProperty("format", "");
    EXPECT_EQ(cls->addChild(hoisted, 1), 1);  // placed here, not defined here
    EXPECT_TRUE(cls->findChild("format", DD_KIND_PROP, 0).isEmpty());
    EXPECT_FALSE(cls->findChild("format", DD_KIND_PROP, 1).isEmpty());
    EXPECT_EQ(cls->addChild(makeProperty("format", ""), 0), 0);  // the name is there already

    NDdPropRef own = makeProperty("label", "L");
    EXPECT_EQ(cls->addChild(own, 0), 1);
    const NDdDictRef found = cls->findChild("label", DD_KIND_PROP, 0);
    EXPECT_EQ(found.get(), own.get());
    EXPECT_TRUE(found.isDefinedHere());
    EXPECT_TRUE(cls->findChild("label", DD_KIND_ATTR, 0).isEmpty());
    EXPECT_TRUE(cls->findInScopes("label", DD_KIND_PROP));
}

// The search climbs by owner, from attribute to class to root, and looks into the children of each
// scope. That takes two links for every level, setOwner for the way up and addChild for the way
// down.
TEST(PropertyLookupTest, FindInScopesSearchesTheOwners)
{
    NDdRootRef root = new NDdRoot("");
    NDdQyxRef cls = NDdQyx::make("C", -1);
    cls->setOwner(root);
    root->addChild(cls, 0);
    NDdAttrRef attr = NDdAttr::make("a", -1);
    attr->setOwner(cls);
    cls->addChild(attr, 0);
    define(cls, makeProperty("format", "F"));
    define(root, makeProperty("desc", "D"));
    EXPECT_EQ(NDdPropRef(attr->findInScopes("format", DD_KIND_PROP))->getValue(), "F");
    EXPECT_EQ(NDdPropRef(attr->findInScopes("desc", DD_KIND_PROP))->getValue(), "D");
    EXPECT_EQ(attr->findInScopes("C", DD_KIND_QYX).get(), cls.get());
    EXPECT_TRUE(attr->findInScopes("nothing", DD_KIND_PROP).isEmpty());
    // The root lists the class and the class refers back to the root as its owner, a ring that has
    // to be broken by hand.
    root->releaseRefs();
}

// The offset decides between two forms: -1 gives an element with a body, any position such as 40
// gives a declared one that has only the offset. Kinds the factory does not make come back as an
// empty reference.
TEST(ElementFactoryTest, MakeElementByKind)
{
    for (int kind : {DD_KIND_QYX, DD_KIND_ATTR, DD_KIND_REF, DD_KIND_DOM, DD_KIND_CLUSTER, DD_KIND_PROP}) {
        const NDdDictRef full = makeElement("e", kind, -1);
        ASSERT_TRUE(full) << kind;
        EXPECT_EQ(full->getKind(), kind);
        EXPECT_TRUE(full->hasBody());
        EXPECT_EQ(full->getBody()->getKind(), kind);
        EXPECT_EQ(full.getFlags(), 0);
        EXPECT_EQ(full->getOffset(), -1);
        const NDdDictRef declared = makeElement("e", kind, 40);
        EXPECT_FALSE(declared->hasBody());
        EXPECT_EQ(declared->getOffset(), 40);
    }
    EXPECT_TRUE(makeElement("e", DD_KIND_STRING, -1).isEmpty());
    EXPECT_TRUE(makeElement("e", DD_KIND_ROOT, -1).isEmpty());
    EXPECT_TRUE(makeElement("e", DD_KIND_WALK, -1).isEmpty());
}

TEST(ElementFactoryTest, BodiesMadeInDeclarationModeAreIndexed)
{
    ddDeclarationMode = true;
    const NDdDictRef indexed = makeElement("e", DD_KIND_QYX, -1);
    // The mode is global and is read when the body is made. It is switched off before the first
    // check so that neither the next element nor a later test runs in declaration mode.
    ddDeclarationMode = false;
    EXPECT_EQ(indexed->getState(), DD_STATE_INDEXED);
    EXPECT_EQ(makeElement("e", DD_KIND_QYX, -1)->getState(), DD_STATE_DEFINED);
}

TEST(ElementFactoryTest, RunTimeClassNames)
{
    const struct {
        NDdDictRef ref;
        const char* handle;
        const char* body;
    } cases[] = {
        {NDdQyx::make("x", -1), "NDdQyx", "NDdQyxI"},     {NDdAttr::make("x", -1), "NDdAttr", "NDdAttrI"},
        {NDdRef::make("x", -1), "NDdRef", "NDdRefI"},     {NDdDom::make("x", -1), "NDdDom", "NDdDomI"},
        {NDdProp::make("x", -1), "NDdProp", "NDdPropI"},  {NDdString::make("x", -1), "NDdString", "NDdStringI"},
        {NDdCluster::make("x", -1), "NDdCluster", "NDdClusterI"}, {new NDdRoot(""), "NDdRoot", "NDdRootI"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.ref->GetRuntimeClass()->className, c.handle);
        // Handles and bodies form two parallel families: each handle class derives directly from
        // NDdDict, and each body class is some kind of NDdDictI.
        EXPECT_STREQ(c.ref->GetRuntimeClass()->base->className, "NDdDict");
        EXPECT_STREQ(c.ref->getBody()->GetRuntimeClass()->className, c.body);
        EXPECT_TRUE(c.ref->getBody()->IsKindOf(QYX_RUNTIME_CLASS(NDdDictI)));
    }
    NDdElemList list;
    EXPECT_STREQ(list.GetRuntimeClass()->className, "NBaRefCount");
}

}  // namespace
