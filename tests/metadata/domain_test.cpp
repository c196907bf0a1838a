/*
 * Checks how domains get their type, value class and properties, and how the shared domain map
 * fills up. The fixture registers thirteen primitive domains built in code; any other domain is
 * derived from the dictionary on first request, parents first, and then kept in the map. A derived
 * domain starts from its parent's property list and replaces only kinds already in it. Failed
 * requests have to leave the map as it was, which is why many tests look at its count. The last
 * tests cover a missing dictionary, a cleared map and a repeated registration.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metadata_support.h"
#include "support/trace_capture.h"

using mdtest::MetadataTest;

namespace {

// The text the property of the kind was made from.
std::string propertyText(const NBwDomain& domain, std::int32_t id)
{
    // A missing property gives "(none)", which cannot be confused with a property whose text is
    // empty.
    SPtr<NBaProperty> property = domain.properties.find(id);
    return property ? property->getText() : "(none)";
}

// Evaluates the property instead of reading its source text. When there is no result it gives
// -999, a value that no test expects.
std::int32_t propertyNumber(const NBwDomain& domain, std::int32_t id)
{
    SPtr<NBaPropRes> result;
    domain.properties.getResult(id, result);
    return result ? result->getInt32() : -999;
}

// Keeps the order of the domain's list, so a comparison covers the order of the kinds as well as
// their presence.
std::vector<std::int32_t> propertyIds(const NBwDomain& domain)
{
    std::vector<std::int32_t> ids;
    for (int i = 0; i < domain.properties.getSize(); ++i) ids.push_back(domain.properties.getAt(i)->getId());
    return ids;
}

}  // namespace

// One row of expectations for a primitive domain.
struct PrimitiveCase {
    const char* name;
    const char* className;
    std::int32_t type;
    std::int32_t subtype;
    bool isAbstract;
    std::vector<std::int32_t> ids;  // the built-in property kinds, in order
};

TEST_F(MetadataTest, PrimitiveDomainsHaveTheirKindTypeAndBuiltInPropertiesInOrder)
{
    // The three integer domains share this list. The date and time domains have the same one with
    // 53, their database format, at the end. Boolean is written out in its row because 10 comes
    // later there.
    const std::vector<std::int32_t> integer{11, 10, 12, 23, 15, 16, 28};
    const std::vector<std::int32_t> dateTime{11, 10, 12, 23, 15, 16, 28, 53};
    const std::vector<PrimitiveCase> cases{
        {"PDomChar", "NBwDomChar", 2, 1, true, {11, 10, 12, 23, 15, 16, 28, 6, 54}},
        {"PDomInt16", "NBwDomInt16", 3, 3, false, integer},
        {"PDomUInt16", "NBwDomUInt16", 3, 3, false, integer},
        {"PDomInt32", "NBwDomInt32", 3, 3, false, integer},
        {"PDomBCD", "NBwDomBCD", 4, 2, true, {11, 10, 12, 23, 15, 16, 28, 7, 8}},
        {"PDomDate", "NBwDomDate", 5, 1, false, dateTime},
        {"PDomTime", "NBwDomTime", 6, 1, false, dateTime},
        {"PDomTimestamp", "NBwDomTimestamp", 7, 1, false, dateTime},
        {"PDomBoolean", "NBwDomBoolean", 9, 1, false, {11, 12, 23, 15, 16, 10, 28, 51, 52, 6}},
        {"PDomAction", "NBwDomAction", 0, 0, false, {23}},
        {"PDomDouble", "NBwDomDouble", 4, 4, true, {11, 10, 12, 23, 15, 16, 28, 7}},
        {"PDomCurrency", "NBwDomCurrency", 10, 2, false, {11, 10, 12, 23, 15, 16, 28, 7, 8}},
        {"PDomBlob", "NBwDomBlob", 8, 8, false, {11, 10, 23, 16, 50}},
    };
    // Thirteen is also the number of cases below. Counted before any request, it shows that
    // dictionary domains are not in the map until someone asks for them.
    EXPECT_EQ(NBwDomain::domainMap().getCount(), 13);
    for (const PrimitiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        SPtr<NBwDomain> domain = NBwDomain::getDomain(c.name);
        ASSERT_TRUE(domain);
        EXPECT_EQ(domain->name, c.name);
        // The runtime class has to be checked too: the three integer domains have the same type
        // and subtype, 3 and 3.
        EXPECT_STREQ(domain->GetRuntimeClass()->className, c.className);
        EXPECT_STREQ(domain->GetRuntimeClass()->base->className, "NBwDomain");
        EXPECT_EQ(domain->type, c.type);
        EXPECT_EQ(domain->subtype, c.subtype);
        EXPECT_EQ(domain->isAbstract(), c.isAbstract);
        EXPECT_EQ(propertyIds(*domain), c.ids);
        // A primitive domain ends the chain of parents, so it gives its own name.
        EXPECT_EQ(domain->getPrimitiveName(), c.name);
    }
}

TEST_F(MetadataTest, PrimitiveDomainPropertyTextsComeFromTheCodeNotTheDictionary)
{
    SPtr<NBwDomain> text = NBwDomain::getDomain("PDomChar");
    EXPECT_EQ(propertyText(*text, propIdNil), "N_GET_ALLOWED#");
    EXPECT_EQ(propertyText(*text, propIdValidation), "N_LENGTH");
    // The length is 0 until a derived domain sets one, which goes with PDomChar being abstract.
    EXPECT_EQ(propertyNumber(*text, propIdLen), 0);

    SPtr<NBwDomain> currency = NBwDomain::getDomain("PDomCurrency");
    // Currency brings a fixed precision and scale, so it can be used without deriving, unlike
    // PDomBCD.
    EXPECT_EQ(propertyNumber(*currency, propIdPrecision), 19);
    EXPECT_EQ(propertyNumber(*currency, propIdScale), 4);
    EXPECT_FALSE(NBwDomain::getDomain("PDomDouble")->properties.has(propIdScale));

    SPtr<NBwDomain> boolean = NBwDomain::getDomain("PDomBoolean");
    EXPECT_EQ(propertyText(*boolean, propIdTrueMap), "1");
    EXPECT_EQ(propertyText(*boolean, propIdFalseMap), "0");
    EXPECT_EQ(propertyNumber(*boolean, propIdLen), 1);
    // The default points to the property that holds the true value, and does not repeat the text
    // "1".
    EXPECT_EQ(propertyText(*boolean, propIdDefault), "N_TRUE_MAP");

    SPtr<NBwDomain> blob = NBwDomain::getDomain("PDomBlob");
    EXPECT_EQ(propertyNumber(*blob, propIdChunkSize), 2048);
    EXPECT_FALSE(blob->properties.has(propIdValidation));
    // Differs from the text domain's setting by the 0 after the separator.
    EXPECT_EQ(propertyText(*blob, propIdNil), "N_GET_ALLOWED#0");

    EXPECT_EQ(propertyText(*NBwDomain::getDomain("PDomDate"), propIdDbFormat), "%Y-%m-%d");
    EXPECT_EQ(propertyText(*NBwDomain::getDomain("PDomTime"), propIdDbFormat), "%H:%M:%S");
    EXPECT_EQ(propertyText(*NBwDomain::getDomain("PDomTimestamp"), propIdDbFormat), "%Y-%m-%d %H:%M:%S");
    EXPECT_EQ(propertyText(*NBwDomain::getDomain("PDomTime"), propIdDefault), "N_SYSTEM_TIME");
}

TEST_F(MetadataTest, BuiltInDictionaryDeclaresThePrimitivesAndTheFrameworkTextDomains)
{
    NDdRoot* root = NDdManager::instance().getRoot().get();
    // Asserted, not just expected, because the loop below goes through this pointer.
    ASSERT_NE(root, nullptr);
    for (const char* name : {"PDomChar", "PDomInt16", "PDomUInt16", "PDomInt32", "PDomBCD", "PDomDate", "PDomTime",
                             "PDomTimestamp", "PDomBoolean", "PDomAction", "PDomDouble", "PDomCurrency",
                             "PDomBlob"}) {
        NDdDomRef element = root->findDomain(name);
        ASSERT_TRUE(element.get()) << name;
        EXPECT_TRUE(element->isPrimitive()) << name;
    }

    struct Derived {
        const char* name;
        std::int32_t len;
    };
    for (const Derived& d : {Derived{"PDomQueryId", 5}, Derived{"PDomClass", 20}, Derived{"PDomUser", 20},
                             Derived{"PDomObjectId", 24}}) {
        SCOPED_TRACE(d.name);
        SPtr<NBwDomain> domain = NBwDomain::getDomain(d.name);
        EXPECT_STREQ(domain->GetRuntimeClass()->className, "NBwDomChar");
        EXPECT_EQ(domain->type, 2);
        EXPECT_EQ(domain->subtype, 1);
        EXPECT_EQ(propertyNumber(*domain, propIdLen), d.len);
        EXPECT_FALSE(domain->isAbstract());
        EXPECT_EQ(domain->getPrimitiveName(), "PDomChar");
        // The second request gives the same object, so the first one put the derived domain into
        // the map.
        EXPECT_EQ(NBwDomain::getDomain(d.name).get(), domain.get());
    }
}

TEST_F(MetadataTest, DerivedDomainReplacesTheParentsPropertyAndSharesTheOthers)
{
    parseDictionary("DOMAIN PDomName { PARENT PDomChar; len = 20; }");
    SPtr<NBwDomain> parent = NBwDomain::getDomain("PDomChar");
    SPtr<NBwDomain> domain = NBwDomain::getDomain("PDomName");
    EXPECT_EQ(domain->type, 2);
    EXPECT_EQ(domain->subtype, 1);
    EXPECT_FALSE(domain->isAbstract());
    EXPECT_TRUE(parent->isAbstract());
    EXPECT_EQ(propertyNumber(*domain, propIdLen), 20);
    // Replacing len keeps its place in the list; appending the new one instead would change the
    // order.
    EXPECT_EQ(propertyIds(*domain), propertyIds(*parent));
    // The kinds it does not set are the parent's own property objects.
    EXPECT_EQ(domain->properties.find(propIdNil).get(), parent->properties.find(propIdNil).get());
    EXPECT_NE(domain->properties.find(propIdLen).get(), parent->properties.find(propIdLen).get());
    // Registered: the next request gives the same object.
    EXPECT_EQ(NBwDomain::getDomain("PDomName").get(), domain.get());
    // The thirteen primitives plus PDomName.
    EXPECT_EQ(NBwDomain::domainMap().getCount(), 14);
}

TEST_F(MetadataTest, DomainOfADictionaryDomainDerivesItsParentsFirst)
{
    parseDictionary("DOMAIN PDomBool { PARENT PDomInt16; validation = \"N_INT_RANGE#0;1\"; }\n"
                    "DOMAIN PDomFlag { PARENT PDomBool; default = \"N_CONST_DEFAULT#0\"; }\n");
    SPtr<NBwDomain> flag = NBwDomain::getDomain("PDomFlag");
    SPtr<NBwDomain> boolean;
    // Looks into the map without deriving. Only PDomFlag was requested, so finding PDomBool shows
    // that the parent was derived and registered on the way.
    ASSERT_TRUE(NBwDomain::domainMap().lookup("PDomBool", boolean));
    for (const SPtr<NBwDomain>& d : {flag, boolean}) {
        EXPECT_STREQ(d->GetRuntimeClass()->className, "NBwDomInt16");
        EXPECT_EQ(d->type, 3);
        EXPECT_EQ(d->subtype, 3);
        EXPECT_EQ(d->getPrimitiveName(), "PDomInt16");
    }
    EXPECT_EQ(propertyText(*boolean, propIdValidation), "N_INT_RANGE#0;1");
    // PDomFlag does not set a validation, so it gets PDomBool's and not the one of PDomInt16.
    EXPECT_EQ(propertyText(*flag, propIdValidation), "N_INT_RANGE#0;1");
    EXPECT_EQ(propertyText(*flag, propIdDefault), "N_CONST_DEFAULT#0");
    // The default set in PDomFlag must not reach its parent, which keeps the primitive's.
    EXPECT_EQ(propertyText(*boolean, propIdDefault), "N_NIL_DEFAULT");
}

TEST_F(MetadataTest, DerivedDomainDropsPropertyKindsItsPrimitiveLacksAndUnknownNames)
{
    // Two reasons to drop a setting: precision is a known kind that PDomChar does not have, while
    // colour is no property name at all. Neither raises, and len in the same declaration still
    // takes effect.
    parseDictionary("DOMAIN PDomCode { PARENT PDomChar; precision = 5; colour = \"red\"; len = 4; }\n"
                    "DOMAIN PDomCount { PARENT PDomInt32; len = 9; chunksize = 10; }\n");
    SPtr<NBwDomain> code = NBwDomain::getDomain("PDomCode");
    EXPECT_FALSE(code->properties.has(propIdPrecision));
    EXPECT_EQ(propertyIds(*code), propertyIds(*NBwDomain::getDomain("PDomChar")));
    EXPECT_EQ(propertyNumber(*code, propIdLen), 4);
    SPtr<NBwDomain> count = NBwDomain::getDomain("PDomCount");
    EXPECT_FALSE(count->properties.has(propIdLen));
    EXPECT_FALSE(count->properties.has(propIdChunkSize));
}

TEST_F(MetadataTest, BlobDomainCanSetItsChunkSizeAndDecimalBecomesUsableWithPrecision)
{
    parseDictionary("DOMAIN PDomPicture { PARENT PDomBlob; chunksize = 512; validation = \"N_LENGTH\"; }\n"
                    "DOMAIN PDomAmount { PARENT PDomBCD; precision = 12; scale = 2; }\n"
                    "DOMAIN PDomRate { PARENT PDomDouble; precision = 8; }\n");
    SPtr<NBwDomain> picture = NBwDomain::getDomain("PDomPicture");
    EXPECT_EQ(propertyNumber(*picture, propIdChunkSize), 512);
    // PDomBlob has no validation property, so the one in the dictionary has nothing to replace and
    // is dropped.
    EXPECT_FALSE(picture->properties.has(propIdValidation));
    SPtr<NBwDomain> amount = NBwDomain::getDomain("PDomAmount");
    // PDomBCD is abstract, and the domain derived from it with a precision is not. The same holds
    // for PDomRate below, which has no scale to set.
    EXPECT_FALSE(amount->isAbstract());
    EXPECT_EQ(propertyNumber(*amount, propIdScale), 2);
    SPtr<NBwDomain> rate = NBwDomain::getDomain("PDomRate");
    EXPECT_STREQ(rate->GetRuntimeClass()->className, "NBwDomDouble");
    EXPECT_FALSE(rate->isAbstract());
}

TEST_F(MetadataTest, DerivingTracesTheReplacementAtLevelTwo)
{
    parseDictionary("DOMAIN PDomName { PARENT PDomChar; len = 20; }");
    qyx::test::TraceCapture trace(2);
    // The message is written while the domain is being derived, so the capture has to be in place
    // before this first request. A later one would find the domain in the map.
    NBwDomain::getDomain("PDomName");
    EXPECT_TRUE(trace.contains("Replacing properties for: PDomName")) << trace.text();
}

TEST_F(MetadataTest, UnknownDomainNamesRaiseImproperDomainWithTheMissingName)
{
    const mdtest::Raised unknown = raised([] { NBwDomain::getDomain("PDomNowhere"); });
    EXPECT_EQ(unknown.id, VxMsgImproperDomain);
    // The message number 10130 with the top bit set.
    EXPECT_EQ(unknown.statusCode, 0x80000000u | 10130u);
    EXPECT_EQ(unknown.parameters, std::vector<std::string>{"PDomNowhere"});

    // A missing parent is named; nothing below it is registered.
    parseDictionary("DOMAIN PDomA { PARENT PDomB; len = 3; }\nDOMAIN PDomTop { PARENT PDomA; }\n");
    // The request goes from PDomTop to PDomA and on to PDomB, which is not declared. The error
    // names PDomB, where the chain breaks, and not the domain that was asked for.
    const mdtest::Raised parent = raised([] { NBwDomain::getDomain("PDomTop"); });
    EXPECT_EQ(parent.id, VxMsgImproperDomain);
    EXPECT_EQ(parent.parameters, std::vector<std::string>{"PDomB"});
    SPtr<NBwDomain> none;
    // A domain enters the map only after its parent has been found, so a failure further up leaves
    // none of the chain behind.
    EXPECT_FALSE(NBwDomain::domainMap().lookup("PDomA", none));
    EXPECT_FALSE(NBwDomain::domainMap().lookup("PDomTop", none));
    EXPECT_EQ(NBwDomain::domainMap().getCount(), 13);
}

TEST_F(MetadataTest, DomainWithoutParentOrInALoopOfParentsIsImproper)
{
    parseDictionary("DOMAIN PDomOrphan { len = 3; }\n"
                    "DOMAIN PDomLoopA { PARENT PDomLoopB; }\n"
                    "DOMAIN PDomLoopB { PARENT PDomLoopA; }\n");
    // A domain that is declared without a parent, and is not a primitive, is itself the one named
    // in the error.
    const mdtest::Raised orphan = raised([] { NBwDomain::getDomain("PDomOrphan"); });
    EXPECT_EQ(orphan.id, VxMsgImproperDomain);
    EXPECT_EQ(orphan.parameters, std::vector<std::string>{"PDomOrphan"});

    // Following the parents leads from PDomLoopA to PDomLoopB and back. The request has to notice
    // this and raise, or it would never end.
    const mdtest::Raised loop = raised([] { NBwDomain::getDomain("PDomLoopA"); });
    EXPECT_EQ(loop.id, VxMsgImproperDomain);
    EXPECT_EQ(loop.parameters, std::vector<std::string>{"PDomLoopA"});
    EXPECT_EQ(NBwDomain::domainMap().getCount(), 13);
}

TEST_F(MetadataTest, PrimitiveNameFollowsTheDictionaryChainAndIsEmptyWithoutAPrimitive)
{
    parseDictionary("DOMAIN PDomBool { PARENT PDomInt16; }\n"
                    "DOMAIN PDomFlag { PARENT PDomBool; }\n"
                    "DOMAIN PDomLoopA { PARENT PDomLoopB; }\n"
                    "DOMAIN PDomLoopB { PARENT PDomLoopA; }\n"
                    "DOMAIN PDomOrphan { len = 3; }\n");
    // Two steps up: PDomFlag, PDomBool, PDomInt16.
    EXPECT_EQ(NBwDomain::getDomain("PDomFlag")->getPrimitiveName(), "PDomInt16");

    // Domains the map holds but whose dictionary chain reaches no primitive.
    struct Stray : NBwDomChar {
        // Gives a text domain any name at all, so it can stand for a dictionary entry that
        // getDomain would refuse to derive.
        explicit Stray(const std::string& n) : NBwDomChar(n) {}
    };
    for (const char* name : {"PDomLoopA", "PDomOrphan", "NotInTheDictionary"}) {
        SPtr<NBwDomain> stray(new Stray(name));
        // Each of these is an NBwDomChar by class, yet the result is empty: the name is found
        // through the dictionary and not from the object's type. The looping pair also shows that
        // the search ends.
        EXPECT_EQ(stray->getPrimitiveName(), "") << name;
    }
}

TEST_F(MetadataTest, PrimitiveDomainsComeFromTheMapWithoutTheDictionary)
{
    // After this call the manager has no dictionary root, as the next line makes sure.
    ddLibMain(0);
    ASSERT_FALSE(NDdManager::instance().getRoot().get());
    SPtr<NBwDomain> text = NBwDomain::getDomain("PDomChar");
    EXPECT_EQ(text->type, 2);
    EXPECT_TRUE(text->isAbstract());
    // Even a primitive domain has no primitive name now, because that lookup goes through the
    // dictionary.
    EXPECT_EQ(text->getPrimitiveName(), "");
    // PDomUser is declared in the dictionary and not built in code, so it cannot be derived.
    EXPECT_EQ(raised([] { NBwDomain::getDomain("PDomUser"); }).id, VxMsgImproperDomain);
}

TEST_F(MetadataTest, ClearingTheMapReleasesDomainsThatNobodyElseHolds)
{
    parseDictionary("DOMAIN PDomName { PARENT PDomChar; len = 20; }");
    SPtr<NBwDomain> held = NBwDomain::getDomain("PDomName");
    // One reference is the map's and the other is held here.
    EXPECT_EQ(held->refCount(), 2);
    NBwDomain::clearDomainMap();
    EXPECT_EQ(NBwDomain::domainMap().getCount(), 0);
    EXPECT_EQ(held->refCount(), 1);
    // The domain still works after the map has let it go: it holds its own properties, and its
    // primitive name comes from the dictionary, which is still loaded.
    EXPECT_EQ(propertyNumber(*held, propIdLen), 20);
    EXPECT_EQ(held->getPrimitiveName(), "PDomChar");
    // A primitive domain must be created again before dictionary domains derive.
    EXPECT_EQ(raised([] { NBwDomain::getDomain("PDomUser"); }).parameters, std::vector<std::string>{"PDomChar"});
    // Fills the map again, after which the same request succeeds.
    NBwDomain::createPrimitiveDomains();
    EXPECT_EQ(NBwDomain::getDomain("PDomUser")->type, 2);
}

TEST_F(MetadataTest, RegisteringADomainOfTheSameNameReplacesTheEarlierOne)
{
    SPtr<NBwDomain> first = NBwDomain::getDomain("PDomInt32");
    // Registers a fresh set of domains under names that the map already has.
    NBwDomain::createPrimitiveDomains();
    SPtr<NBwDomain> second = NBwDomain::getDomain("PDomInt32");
    EXPECT_NE(first.get(), second.get());
    // Only the local pointer is left, so the map released the earlier object when the new one took
    // its name. The count below stays at thirteen for the same reason.
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(NBwDomain::domainMap().getCount(), 13);
}
