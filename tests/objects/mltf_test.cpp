/*
 * Checks how an article shows a description that is stored per language in rows of another table.
 * The owner object does not copy the text: refreshMltf links it to one entry object and both then
 * hold the same value. Loading the attribute through ensureLoaded does that linking, guided by the
 * session's language list. The tests prepare rows by SQL or build objects, then look at the shown
 * text, the linked entry, the trace and, after a confirm, the table itself. Each test runs on
 * SQLite and on PostgreSQL.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/message_ids.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"
#include "objects/session.h"
#include "database_session.h"

namespace objtest {
namespace {

using odbctest::TestDatabase;

const std::string textClass = "Article+articlemltf";

// Articles whose description lives in entries of the text class, one per
// language.
class MltfTest : public DatabaseSessionTest {
protected:
    MltfTest() : DatabaseSessionTest("order_entry") {}

    struct Entry {
        std::string language;
        std::optional<std::string> text;  // none: NULL
    };
    // The article row goes in before its entries, which follow in the order given. An empty list
    // leaves an article that has no text in any language.
    void storeArticle(std::int32_t number, const std::vector<Entry>& entries)
    {
        const std::string key = std::to_string(number);
        database->exec("INSERT INTO article (artno, label) VALUES (" + key + ", 'part')");
        for (const Entry& entry : entries) {
            database->exec("INSERT INTO articlemltf (artno, lang_id, descr) VALUES (" + key + ", '" +
                           entry.language + "', " + (entry.text ? "'" + *entry.text + "'" : "NULL") + ")");
        }
    }
    // The attribute has the same name in both classes but is looked up in each, so an index must
    // be used only on objects of its own class.
    std::int32_t descr() { return index("Article", "descr"); }
    std::int32_t entryDescr() { return index(textClass, "descr"); }
    std::string textOf(const SPtr<NBwData>& value) { return value->isNull() ? "<null>" : value->textValue(); }
    // The load has to come first: it links the value again if the language list has changed, and
    // getValue is read only afterwards.
    std::string shownText(NBwClass& owner)
    {
        owner.ensureLoaded(descr());
        return textOf(owner.getClassData()->getValue(descr()));
    }
    // Counts over the whole trace so far, so a test that wants the effect of one step compares
    // with a count taken before it.
    std::size_t traceCount(const std::string& line)
    {
        const std::string trace = settings.trace();
        std::size_t count = 0;
        for (std::size_t at = trace.find(line); at != std::string::npos; at = trace.find(line, at + 1)) ++count;
        return count;
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, MltfTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(MltfTest, TheOwnerSharesTheValueOfTheBestEntryOfTheLanguageList)
{
    struct Case {
        std::vector<Entry> entries;
        std::vector<std::string> languages;
        std::string shown;
        std::optional<std::string> linked;  // the language of the entry linked; none: no entry
    };
    // The first language in the list with a text wins, whatever the order of the rows. If none has
    // one, the entry of the first language is linked even though it is NULL. With the list de, en:
    // a NULL de and "bee" in en give "bee"; a NULL de alone is linked and shows null; a NULL en
    // alone is not linked at all.
    const std::vector<Case> cases = {
        {{{"en", "bee"}, {"de", std::nullopt}}, {"de", "en"}, "bee", "en"},
        {{{"de", std::nullopt}}, {"de", "en"}, "<null>", "de"},
        {{{"en", "bee"}, {"de", "dee"}}, {"de", "en"}, "dee", "de"},
        {{{"de", "dee"}, {"en", "bee"}}, {"en", "de"}, "bee", "en"},
        {{{"en", std::nullopt}}, {"de", "en"}, "<null>", std::nullopt},
        {{{"fr", "eff"}}, {"de", "en"}, "<null>", std::nullopt},
    };
    std::int32_t number = 0;
    for (const Case& c : cases) {
        // The number is raised only after this message is built, so "case 0" is the article stored
        // under key 1.
        SCOPED_TRACE(::testing::PrintToString(c.languages) + " case " + std::to_string(number));
        storeArticle(++number, c.entries);
        core->setLanguages(c.languages);
        SPtr<NBwClass> article = read("Article", std::to_string(number));
        EXPECT_EQ(shownText(*article), c.shown);

        SPtr<NBwClass> entry;
        // With 0 as the last argument an existing entry is only looked up; with 1, as in later
        // tests, a missing one is made.
        article->refreshMltf(descr(), &entry, 0);
        if (!c.linked) {
            EXPECT_FALSE(entry);
            continue;
        }
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->getClassData()->getText(index(textClass, "lang_id")), *c.linked);
        // Compares the pointers, not the texts: owner and entry must hold one value object.
        EXPECT_EQ(entry->getClassData()->getValue(entryDescr()).get(), article->getClassData()->getValue(descr()).get());
        // The mark records the language generation the value was linked under; a later generation
        // makes the link stale.
        EXPECT_EQ(article->getClassData()->getValue(descr())->languageMark, core->getLanguageGeneration());
    }
    EXPECT_GT(traceCount("Mltf refresh for attribute : descr"), 0u);
    EXPECT_GT(traceCount("Mltf refresh: found nothing"), 0u);
}

TEST_P(MltfTest, AValueIsLinkedAgainOnlyWhenTheLanguageListChanges)
{
    storeArticle(1, {{"en", "bee"}, {"de", "dee"}});
    core->setLanguages({"en"});
    SPtr<NBwClass> article = read("Article", "1");
    EXPECT_EQ(shownText(*article), "bee");
    const std::size_t links = traceCount("Mltf refresh for attribute : descr");
    EXPECT_EQ(shownText(*article), "bee");
    EXPECT_EQ(traceCount("Mltf refresh for attribute : descr"), links);

    // The new list moves the generation on, so the next load links exactly once more and picks
    // "dee".
    core->setLanguages({"de", "en"});
    EXPECT_EQ(shownText(*article), "dee");
    EXPECT_EQ(traceCount("Mltf refresh for attribute : descr"), links + 1);

    // Without any language no entry can be chosen, so the load raises an error instead of showing
    // null.
    core->setLanguages({});
    EXPECT_EQ(raisedBy([&] { article->ensureLoaded(descr()); }), VxMsgBadMultiLangOper);
    EXPECT_EQ(newestParameters(), std::vector<std::string>{""});
}

TEST_P(MltfTest, TheLanguageGenerationNeverTakesTheMarkOfAValueNeverLinked)
{
    storeArticle(1, {{"en", "bee"}});
    while (core->getLanguageGeneration() != -2) core->setLanguages({"en"});
    // One call after -2 gives 0, so -1 is passed over. Were the generation ever equal to the mark
    // of an unlinked value, that value would pass for linked and its text would not be fetched.
    core->setLanguages({"en"});
    EXPECT_EQ(core->getLanguageGeneration(), 0);
    SPtr<NBwClass> article = read("Article", "1");
    EXPECT_EQ(shownText(*article), "bee");
}

TEST_P(MltfTest, ANewEntryOfAStoredOwnerIsInsertedAtTheConfirm)
{
    storeArticle(1, {});
    core->setLanguages({"de", "en"});
    SPtr<NBwClass> article = read("Article", "1");
    article->setMaster();
    SPtr<NBwClass> entry;
    // No entry is stored, so one is made for the first language of the list, de, with the
    // article's key filled in.
    article->refreshMltf(descr(), &entry, 1);
    ASSERT_TRUE(entry);
    EXPECT_EQ(traceCount("Mltf refresh: made new entry"), 1u);
    EXPECT_EQ(entry->isInserted(), 1);
    EXPECT_EQ(entry->getMaster(), 1);
    EXPECT_EQ(entry->getClassData()->getText(index(textClass, "artno")), "1");
    EXPECT_EQ(entry->getClassData()->getText(index(textClass, "lang_id")), "de");

    // The owner's value is the entry's.
    ASSERT_EQ(article->setAttribute(descr(), "Schraube"), 0);
    // Only the owner was set; the entry shows the text because the value is shared.
    EXPECT_EQ(entry->getClassData()->getText(entryDescr()), "Schraube");
    ASSERT_EQ(confirm(*core, 1), 0u);
    EXPECT_EQ(database->queryText("SELECT descr FROM articlemltf WHERE artno = 1 AND lang_id = 'de'"), "Schraube");
}

TEST_P(MltfTest, TheEntriesOfANewOwnerFollowItIntoAndOutOfThePool)
{
    core->setLanguages({"en"});
    SPtr<NBwClass> article = create("Article");
    ASSERT_EQ(article->setAttribute(index("Article", "artno"), "7"), 0);
    SPtr<NBwClass> entry;
    article->refreshMltf(descr(), &entry, 1);
    ASSERT_TRUE(entry);
    // A scratch owner's entry waits for its owner.
    EXPECT_EQ(entry->isPooled(), 0);
    ASSERT_EQ(article->setAttribute(descr(), "bolt"), 0);

    // The key follows the owner into the entries.
    EXPECT_EQ(article->propagateToRefContainers(index("Article", "artno"), "8", 0), 0);
    EXPECT_EQ(entry->getClassData()->getText(index(textClass, "artno")), "8");
    ASSERT_EQ(article->setAttribute(index("Article", "artno"), "8"), 0);

    // A clone takes copies of the entries.
    const SPtr<NBwClass> clone = article->cloneObject();
    SPtr<NBwClass> cloneEntry;
    clone->refreshMltf(descr(), &cloneEntry, 0);
    ASSERT_TRUE(cloneEntry);
    EXPECT_NE(cloneEntry.get(), entry.get());
    EXPECT_EQ(cloneEntry->getClassData()->getText(entryDescr()), "bolt");

    // A clone of an owner without entries makes its entries apart.
    SPtr<NBwClass> bare = create("Article");
    ASSERT_EQ(bare->setAttribute(index("Article", "artno"), "20"), 0);
    SPtr<NBwClass> none;
    // The owner looks for entries before it is cloned, so the clone starts from a search that
    // found nothing. The entry then made for the clone must not turn up in the original.
    bare->refreshMltf(descr(), &none, 0);
    EXPECT_FALSE(none);
    const SPtr<NBwClass> bareClone = bare->cloneObject();
    bareClone->refreshMltf(descr(), &cloneEntry, 1);
    ASSERT_TRUE(cloneEntry);
    bare->refreshMltf(descr(), &none, 0);
    EXPECT_FALSE(none);

    // Pooling the owner takes its waiting entry along, now marked as inserted and ready for the
    // confirm.
    NBwClass::insertInPool(*core, article, nullptr);
    EXPECT_EQ(entry->isInserted(), 1);
    EXPECT_EQ(entry->getMaster(), 1);

    // Deleting the never stored owner drops its entries too.
    article->deleteObject();
    EXPECT_EQ(entry->isPooled(), 0);
    EXPECT_EQ(entry->isInserted(), 0);
    EXPECT_EQ(entry->getMaster(), -1);
    ASSERT_EQ(confirm(*core, 1), 0u);
    // Counts the whole table, so it also shows that the entries of the clones, whose owners were
    // not pooled, stayed out of the database.
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM articlemltf"), "0");

    // Entered again, owner and entry are written.
    SPtr<NBwClass> second = create("Article");
    ASSERT_EQ(second->setAttribute(index("Article", "artno"), "9"), 0);
    // The entry is made before the text is set, so that the text lands in the value both share and
    // is written with the entry.
    second->refreshMltf(descr(), &entry, 1);
    ASSERT_EQ(second->setAttribute(descr(), "nut"), 0);
    NBwClass::insertInPool(*core, second, nullptr);
    ASSERT_EQ(confirm(*core, 1), 0u);
    EXPECT_EQ(database->queryText("SELECT descr FROM articlemltf WHERE artno = 9 AND lang_id = 'en'"), "nut");
}

}  // namespace
}  // namespace objtest
