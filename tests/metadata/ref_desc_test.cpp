/*
 * Checks how a reference descriptor takes shape from dictionary text, from a copy and from a
 * constructor call, and what resolving it against its target class adds. The fixture parses one
 * dictionary for each test and keeps the Line descriptor, from which references are fetched by
 * name. A freshly parsed reference knows its target by name alone; resolving it, using it as the
 * source of a copy or asking for its subsidiary mode gives it the target descriptor. Tests that
 * read target indexes or key marks therefore depend on that step having run first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cl_desc_support.h"

using namespace mdtest;

namespace {

// Article has one key attribute and leaf subsidiaries, so generated attributes sit between id
// (index 0) and name (index 3). A further reference FROM article or FROM label in Line changes the
// counts 6 and 3 asserted below. Plain, Grouped and Leafy differ in their subsidiary clause, which
// gives the mode tests three kinds of owner for the same target.
constexpr const char* referenceDictionary = R"(
DOMAIN Num { PARENT PDomInt32; }
DOMAIN Code { PARENT PDomChar; len = 10; }

QYX Article {
    TABLE article;
    NOCLASSID;
    LEAFONLYSUBSIDIARIES;
    ATTR id { KEY; DOMAIN Num; }
    ATTR name { DOMAIN Code; }
}

QYX Line {
    TABLE line;
    NOCLASSID;
    ATTR pos { KEY; DOMAIN Num; }
    ATTR article { DOMAIN Num; }
    ATTR label { DOMAIN Code; }
    REF cascade { QYX Article; SIMPLE; REFMUST; REFCASCADE; FROM article TO id NONULLIFY; }
    REF restrict { QYX Article; SIMPLE; REFMUSTORNIL; REFRESTRICT; FROM article TO id; }
    REF plain { QYX Article; FROM article TO id; }
    REF nullify { QYX Article; CONTAINER; EMBEDDED; NOCOPY; REFNOCHECK; REFNULLIFY; FROM article TO id; }
    REF twoPairs { QYX Article; SIMPLE; FROM article TO id; FROM label TO name; }
    REF byName { QYX Article; SIMPLE; FROM label TO name; }
    REF bySubsidiary { QYX Article; SIMPLE; FROM label TO subsidiaryid; }
    REF wrong { QYX Article; SIMPLE; FROM article TO nothing; }
}

QYX Plain { TABLE plain; NOCLASSID; ATTR id { KEY; DOMAIN Num; } REF art { QYX Article; FROM id TO id; } }
QYX Grouped {
    TABLE grouped; NOCLASSID; GROUPONLYSUBSIDIARIES;
    ATTR id { KEY; DOMAIN Num; }
    REF art { QYX Article; FROM id TO id; }
}
QYX Leafy {
    TABLE leafy; NOCLASSID; LEAFONLYSUBSIDIARIES;
    ATTR id { KEY; DOMAIN Num; }
    REF art { QYX Article; FROM id TO id; }
}
)";

class ReferenceTest : public ClassDescTest {
protected:
    void SetUp() override
    {
        // The order matters: the descriptor fetched last comes from the dictionary parsed just
        // before it.
        ClassDescTest::SetUp();
        parseDictionary(referenceDictionary);
        line = desc("Line");
    }

    // Repeated calls with one name give the same object, so a reference resolved through one call
    // stays resolved for the next, and tests can compare addresses.
    SPtr<NBwRefDesc> ref(const std::string& refName) { return line->getRefDesc(line->getRefIndex(refName)); }

    SPtr<NBwClDesc> line;
};

}  // namespace

TEST_F(ReferenceTest, DictionaryCodesBecomeTheTypeLibrarysNumbering)
{
    struct Expect {
        const char* name;
        std::int32_t kind;
        std::int32_t embedded;
        std::int32_t refCheck;
        std::int32_t deleteRule;
        bool mustCopy;
    };
    // The rows mix references with and without clauses, so that the defaults are checked beside
    // the explicit codes. NOCOPY, for example, turns mustCopy to false in the nullify row.
    const Expect cases[] = {
        // The dictionary's cascade (1) and restrict (2) swap.
        {"cascade", NBwRefDesc::kindSimple, NBwRefDesc::notEmbedded, VxMust, VxCascade, true},
        {"restrict", NBwRefDesc::kindSimple, NBwRefDesc::notEmbedded, VxMustOrNull, VxRestrict, true},
        // Without clauses: no check, ignore.
        {"plain", NBwRefDesc::kindSimple, NBwRefDesc::notEmbedded, VxNoCheck, VxIgnore, true},
        {"nullify", NBwRefDesc::kindContainer, NBwRefDesc::isEmbeddedRef, VxNoCheck, VxNullify, false},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.name);
        const SPtr<NBwRefDesc> r = ref(c.name);
        EXPECT_EQ(r->getName(), c.name);
        EXPECT_EQ(r->getTargetName(), "Article");
        EXPECT_EQ(*r->getOwnerName(), "Line");
        EXPECT_EQ(r->getKind(), c.kind);
        EXPECT_EQ(r->getEmbedded(), c.embedded);
        EXPECT_EQ(r->getRefCheck(), c.refCheck);
        EXPECT_EQ(r->getDeleteRule(), c.deleteRule);
        EXPECT_EQ(r->getMustCopy(), c.mustCopy);
        // Parsing stores the target's name but does not look the class up.
        EXPECT_EQ(r->getTarget(), nullptr);
        EXPECT_FALSE(r->getIgnoreNullKeys());
        EXPECT_FALSE(r->getIsMltfRef());
        // The assertion stops the test before the next line dereferences a null order. None of
        // these references states an order, so ascending by key is the default.
        ASSERT_TRUE(r->getOrderBy());
        EXPECT_EQ(r->getOrderBy()->getOrderByType(), VxOrderByKeyAscending);
    }
    // NONULLIFY on a pair is stored as 1; the same pair written without it, as in restrict, gives
    // 0.
    EXPECT_EQ(ref("cascade")->getAttrNullify(0), 1);
    EXPECT_EQ(ref("restrict")->getAttrNullify(0), 0);
    // The embedded reference recorded Line as an embedder of Article; every
    // target was made known to the pool.
    EXPECT_EQ(core.pool.getEmbedderNames("Article"), (std::vector<std::string>{"Line"}));
    EXPECT_EQ(core.pool.added.front(), "Article");
    // Each FROM attribute lists the references it takes part in.
    const SPtr<NBwAttrInfo> article = line->getAttrInfoByName("article");
    // The six are cascade, restrict, plain, nullify, twoPairs and wrong. The attribute pos stands
    // in no FROM clause and has none.
    ASSERT_EQ(article->getRefCount(), 6);
    EXPECT_EQ(line->getAttrInfoByName("pos")->getRefCount(), 0);
    // Compared by address: the attribute refers to the descriptor that Line itself holds, and
    // cascade, declared first, comes at index 0.
    EXPECT_EQ(article->getRef(0), ref("cascade").get());
    EXPECT_EQ(line->getAttrInfoByName("label")->getRefCount(), 3);
}

TEST_F(ReferenceTest, ResolvingFindsTargetIndexesAndTheKeyMarks)
{
    // The two marks are independent. bySubsidiary goes past the declared key, which sets
    // beyondKey, but its TO attribute still counts as a key attribute, so notKeyRef stays false.
    struct Expect {
        const char* name;
        bool notKeyRef;
        bool beyondKey;
    };
    const Expect cases[] = {
        {"cascade", false, false},
        {"twoPairs", true, true},  // two pairs to a target with one key attribute
        {"byName", true, true},    // a TO attribute that is no key attribute
        // The first attribute after the key, a key attribute by kind.
        {"bySubsidiary", false, true},
        {"nullify", false, false},
    };
    const SPtr<NBwClDesc> article = desc("Article");
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.name);
        const SPtr<NBwRefDesc> r = ref(c.name);
        // Line is passed in as the owner, whose attribute positions become the source indexes; the
        // destination indexes are positions in Article.
        r->resolveTarget(*line);
        EXPECT_EQ(r->getTarget(), article.get());
        EXPECT_EQ(r->getNotKeyRef(), c.notKeyRef);
        EXPECT_EQ(r->getBeyondKey(), c.beyondKey);
    }
    // This is the object resolved in the loop above; without that step its indexes would not be
    // filled in. In Line, article is at 1 and label at 2.
    const SPtr<NBwRefDesc> two = ref("twoPairs");
    EXPECT_EQ(two->getRefSrcAttrId(0), 1);
    EXPECT_EQ(two->getRefDstAttrId(0), 0);
    EXPECT_EQ(two->getRefSrcAttrId(1), 2);
    EXPECT_EQ(two->getRefDstAttrId(1), 3);  // after the subsidiary ids
    EXPECT_EQ(two->getRefSrcAttrName(1), "label");
    EXPECT_EQ(two->getRefDstAttrName(1), "name");

    // A TO name that the target lacks does not stop the dictionary from being parsed. It shows up
    // when the reference is resolved, with the missing name as the parameter.
    const Raised unknown = raised([&] { ref("wrong")->resolveTarget(*line); });
    EXPECT_EQ(unknown.id, VxMsgNoTranslationFound);
    EXPECT_EQ(unknown.parameters, (std::vector<std::string>{"nothing"}));
}

TEST_F(ReferenceTest, PairAccessorsCheckTheirIndex)
{
    const SPtr<NBwRefDesc> r = ref("cascade");
    const char* names[] = {"getRefSrcAttrName", "getRefDstAttrName", "getAttrNullify", "getRefSrcAttrId",
                           "getRefDstAttrId"};
    // Entry k must call the accessor named in names[k], because the error's first parameter is
    // compared with that name.
    const std::function<void(std::int32_t)> calls[] = {
        [&](std::int32_t i) { r->getRefSrcAttrName(i); }, [&](std::int32_t i) { r->getRefDstAttrName(i); },
        [&](std::int32_t i) { r->getAttrNullify(i); },    [&](std::int32_t i) { r->getRefSrcAttrId(i); },
        [&](std::int32_t i) { r->getRefDstAttrId(i); },
    };
    for (std::size_t k = 0; k < std::size(calls); ++k) {
        // cascade has one pair, so 0 is its sole valid index: 1 is the first past the end and -1
        // tests the lower bound.
        for (std::int32_t bad : {1, -1}) {
            SCOPED_TRACE(std::string(names[k]) + " " + std::to_string(bad));
            const Raised failure = raised([&] { calls[k](bad); });
            EXPECT_EQ(failure.id, VxMsgBadReferenceIndex);
            EXPECT_EQ(failure.parameters, (std::vector<std::string>{names[k], std::to_string(bad), "NBwRefDesc"}));
        }
    }
}

TEST_F(ReferenceTest, ACopySharesTheOrderByAndStartsUnresolved)
{
    const SPtr<NBwRefDesc> source = ref("twoPairs");
    source->setIgnoreNullKeys(true);
    const std::string otherOwner = "Derived";
    // The copy keeps the pointer to the owner's name and not the text, so otherOwner is declared
    // before it and outlives it.
    const SPtr<NBwRefDesc> copy(new NBwRefDesc(&core, *source, &otherOwner));
    // The source was resolved for the copy.
    EXPECT_NE(source->getTarget(), nullptr);
    EXPECT_EQ(copy->getTarget(), nullptr);
    // The key marks were worked out on the source and are carried over, although the copy has no
    // target yet.
    EXPECT_TRUE(copy->getNotKeyRef());
    EXPECT_TRUE(copy->getBeyondKey());
    EXPECT_TRUE(copy->getIgnoreNullKeys());
    EXPECT_EQ(copy->getName(), "twoPairs");
    EXPECT_EQ(copy->getOwnerName(), &otherOwner);
    ASSERT_EQ(copy->getPairCount(), 2);
    EXPECT_EQ(copy->getRefDstAttrName(1), "name");
    // Until the copy is resolved against its own owner, its source index is -1; the pair names are
    // already there.
    EXPECT_EQ(copy->getRefSrcAttrId(1), -1);
    EXPECT_EQ(copy->getOrderBy().get(), source->getOrderBy().get());
    // An attribute added through the source shows up in the copy's count, so a change to either
    // order affects both references.
    source->getOrderBy()->addOrderingAttr("name", false, false);
    EXPECT_EQ(copy->getOrderBy()->getCount(), 1);
}

TEST_F(ReferenceTest, CodeBuiltReferencesPairTheOwnersFirstAttributes)
{
    const SPtr<NBwClDesc> article = desc("Article");
    // The dictionary declares no Article+mltf, so the constructor has to work from the target's
    // name. The argument 2 is the number of pairs, filled from the owner's leading attributes id
    // and subsidiaryid, with the same names on both sides.
    const SPtr<NBwRefDesc> built(new NBwRefDesc("texts", *article, "Article+mltf", NBwRefDesc::kindContainer,
                                                NBwRefDesc::isEmbeddedRef, VxNoCheck, VxCascade, true, 2, true));
    EXPECT_EQ(built->getSession(), &core);
    EXPECT_EQ(built->getOwnerName(), &article->getName());
    ASSERT_EQ(built->getPairCount(), 2);
    EXPECT_EQ(built->getRefSrcAttrName(0), "id");
    EXPECT_EQ(built->getRefDstAttrName(0), "id");
    EXPECT_EQ(built->getRefSrcAttrName(1), "subsidiaryid");
    // Pairs made by this constructor carry the nullify value 1, as NONULLIFY gives in the
    // dictionary.
    EXPECT_EQ(built->getAttrNullify(1), 1);
    EXPECT_TRUE(built->getIsMltfRef());
    EXPECT_EQ(built->getDeleteRule(), VxCascade);
}

TEST_F(ReferenceTest, SubsidiaryModesAreCompatibleWhenTheTargetHasNoneOrTheSame)
{
    // Article supports leaf subsidiaries.
    EXPECT_FALSE(desc("Plain")->getRefDesc(0)->hasCompatibleSubsidiaryMode());
    // Both sides support subsidiaries here, but group on one side and leaf on the other do not
    // match. Plain fails above because its target has subsidiaries and it has none.
    EXPECT_FALSE(desc("Grouped")->getRefDesc(0)->hasCompatibleSubsidiaryMode());
    EXPECT_TRUE(desc("Leafy")->getRefDesc(0)->hasCompatibleSubsidiaryMode());
    // No test code called resolveTarget; asking for the mode resolved the reference, since the
    // target's own mode is needed for the answer.
    EXPECT_NE(desc("Leafy")->getRefDesc(0)->getTarget(), nullptr);
    // A target without subsidiaries suits every owner.
    const SPtr<NBwRefDesc> back(new NBwRefDesc("back", *desc("Article"), "Plain", NBwRefDesc::kindSimple,
                                               NBwRefDesc::notEmbedded, VxMust, VxIgnore, true, 1, false));
    // The check has a direction: Plain to Article fails above, while Article to Plain passes.
    EXPECT_TRUE(back->hasCompatibleSubsidiaryMode());
}

TEST(ReferenceSlot, ACopyHoldsTheSameCachedObject)
{
    NBwRef slot(NBwRefDesc::kindContainer);
    slot.cached = new NBaOrderBy(VxUnOrdered);
    const NBwRef copy(slot);
    EXPECT_EQ(copy.kind, NBwRefDesc::kindContainer);
    EXPECT_EQ(copy.cached.get(), slot.cached.get());
    // One count belongs to slot and one to copy, which shows that the copy took a share of the
    // object and did not clone it.
    EXPECT_EQ(slot.cached->refCount(), 2);
}
