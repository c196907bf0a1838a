/*
 * Checks how names are entered in scopes by define, declare, use and closeScope, and what becomes
 * of a placeholder that stands for a name until its definition arrives. The tests call the symbol
 * table directly on the root of a prepared compile, with no text being parsed. Errors go to the
 * shared parse input, and reported() brings them into a string, which a test without errors
 * expects to be empty.
 */
#include <string>

#include <gtest/gtest.h>

#include "compiler_test_support.h"
#include "dictionary/symtab.h"

namespace {

class SymTabTest : public ddtest::CompilerTest {
protected:
    void SetUp() override
    {
        CompilerTest::SetUp();
        // Scanner and parse input are static, so an error count or a position left by an earlier
        // test would spoil the counts here.
        NDdScanner::reset();
        NDdParseInput::reset();
        NDdParseInput::setMessageText(&listed);
        // No text is scanned in these tests, so the position that messages refer to has to be set
        // by hand.
        NDdParseInput::setTokenStartToLineStart();
    }
    void TearDown() override
    {
        NDdParseInput::reset();
        // The message target is a member of this fixture and must not stay set once the fixture is
        // gone.
        NDdParseInput::setMessageText(nullptr);
        CompilerTest::TearDown();
    }

    // The messages reported so far, listed.
    std::string reported()
    {
        NDdParseInput::flush();
        return listed;
    }

    // A class in the root, defined as the parser does it.
    NDdDictRef defineClass(const std::string& name) { return NDdSymTab::define(root(), name, DD_KIND_QYX); }

    std::string listed;
};

// The root accepts classes but no attributes or references. define still returns a usable element,
// so a caller can go on after the error; declare returns nothing with flag 1 and a loose
// placeholder with flag 0.
TEST_F(SymTabTest, ScopeWithoutTheKindRefusesDefinitionsAndDeclarations)
{
    // Starts as true so that the false below can only have been written by define.
    bool entered = true;
    const NDdDictRef detached = NDdSymTab::define(root(), "a", DD_KIND_ATTR, &entered);
    EXPECT_FALSE(entered);
    ASSERT_TRUE(detached);
    EXPECT_EQ(detached->getKind(), DD_KIND_ATTR);
    EXPECT_EQ(detached->getOwner().get(), root().get());
    EXPECT_TRUE(root()->findChild("a", DD_KIND_ATTR, 1).isEmpty());
    // The element has the root as owner although the root does not list it, so it is released by
    // hand.
    detached->releaseRefs();

    EXPECT_TRUE(NDdSymTab::declare(root(), "b", DD_KIND_REF, 1, -1).isEmpty());

    const NDdDictRef declared = NDdSymTab::declare(root(), "c", DD_KIND_ATTR, 0, -1);
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->getState(), DD_STATE_PLACEHOLDER);
    ASSERT_NE(declared->getFixupList(), nullptr);
    // The list exists but is empty, as no scope holds this placeholder and there is no slot to
    // correct later.
    EXPECT_EQ(declared->getFixupList()->size(), 0u);
    EXPECT_TRUE(declared->getOwner().isEmpty());  // entered nowhere

    // A use from a scope chain without the root finds no scope either.
    const NDdDictRef lone = NDdAttr::make("lone", -1);
    EXPECT_EQ(NDdSymTab::use(lone, "D", DD_KIND_DOM)->getState(), DD_STATE_PLACEHOLDER);

    const std::string text = reported();
    EXPECT_NE(text.find("Error: ATTR 'a' can not be defined in ROOT ''\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Error: 'b' can not be forward defined in ROOT ''\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Error: ATTR 'c' can not be declared\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Error: DOMAIN 'D' can not be declared\r\n"), std::string::npos) << text;
    // One error each for a, b, c and D.
    EXPECT_EQ(NDdParseInput::getErrorCount(), 4);
}

// The marks for defined here and hoisted belong to the entry in the scope's list, not to the
// element. Returned handles come without them, so the tests fetch the entry again to see its
// marks.
TEST_F(SymTabTest, ReturnedReferencesAreNotMarkedDefinedHere)
{
    const NDdDictRef c = defineClass("C");
    EXPECT_FALSE(c.isDefinedHere());
    EXPECT_TRUE(root()->getClasses().find("C").isDefinedHere());
    // P is unknown, so its use inside C places a placeholder in the root, the scope that can hold
    // a class.
    const NDdDictRef used = NDdSymTab::use(c, "P", DD_KIND_QYX);
    EXPECT_FALSE(used.isDefinedHere());
    const NDdDictRef entry = root()->getClasses().find("P");
    EXPECT_TRUE(entry.isDefinedHere());
    EXPECT_TRUE(entry.isHoisted());  // placed in an outer scope by a use
    EXPECT_EQ(used->getOwner().get(), root().get());
    // A later definition clears the mark and keeps the handle.
    const NDdDictRef p = defineClass("P");
    EXPECT_EQ(p.get(), used.get());
    EXPECT_FALSE(root()->getClasses().find("P").isHoisted());
    EXPECT_EQ(reported(), "");
}

TEST_F(SymTabTest, PlaceholderMergesIntoAnOuterPlaceholderAndWaitsWithIt)
{
    const NDdDictRef c = defineClass("C");
    const NDdDictRef outer = NDdSymTab::declare(c, "format", DD_KIND_PROP, 0, -1);
    const NDdDictRef a = NDdSymTab::define(c, "a", DD_KIND_ATTR);
    const NDdDictRef inner = NDdSymTab::declare(a, "format", DD_KIND_PROP, 0, -1);
    NDdAttrRef(a)->setDomain(inner);  // any slot holding the placeholder follows it
    ASSERT_NE(inner.get(), outer.get());

    // Closing the attribute finds its open "format" again in the class around it. Every slot that
    // held the inner placeholder is turned to the outer one, the domain slot included.
    NDdSymTab::closeScope(a);
    EXPECT_EQ(a->getProperties().find("format").get(), outer.get());
    EXPECT_EQ(a->getDomain().get(), outer.get());
    ASSERT_NE(outer->getFixupList(), nullptr);
    EXPECT_EQ(outer->getFixupList()->size(), 3u);  // the class's and the attribute's entries, the domain
    EXPECT_TRUE(inner->getOwner().isEmpty());      // released after the merge

    const NDdDictRef defined = NDdSymTab::define(c, "format", DD_KIND_PROP);
    // The definition fills the placeholder itself instead of replacing it, so the three waiting
    // slots are right without being touched, and the fixup list can go.
    EXPECT_EQ(defined.get(), outer.get());
    EXPECT_EQ(defined->getState(), DD_STATE_DEFINED);
    EXPECT_EQ(defined->getFixupList(), nullptr);
    EXPECT_EQ(reported(), "");
    // A property was put in the domain slot only for this test, so the slot is emptied again.
    a->setDomain(NDdDictRef());
}

}  // namespace
