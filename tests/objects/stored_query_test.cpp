/*
 * Checks that the query behind a container can be stored in the framework tables, retrieved as a
 * container again and deleted. A test selects a container, has its query stored and confirms; the
 * rows exist only after that confirm, and are then read with plain SQL or through the retrieval of
 * a new session. Long where texts lie in parts numbered from 0, each of at most 254 characters,
 * and reading stops at the first missing number. Other tests write the rows directly with SQL, to
 * see how deletion treats a gap in the numbers and how retrieval treats texts it can't accept.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/message_ids.h"
#include "foundation/utf8_chars.h"
#include "metadata/class_data.h"
#include "readings_support.h"

namespace objtest {
namespace {

class StoredQueryTest : public ReadingsTest {
protected:
    // The logical where and order texts of the selection.
    static std::string whereOf(NBaSelInfo& selection)
    {
        std::string text;
        selection.writeWhere(text, 0, 1);
        return text;
    }
    static std::string orderOf(NBaSelInfo& selection)
    {
        std::string text;
        selection.writeOrderBy(text, 0, 1);
        return text;
    }
    // label = '<x...>' with the literal that gives the logical where text
    // the length in characters.
    std::string labelWhere(std::size_t length)
    {
        // The frame is all of the logical text except the literal's characters, measured with an
        // empty literal because the parser may write the condition differently from the input. If
        // the frame had 16 characters, a length of 300 would give 284 x. The length must not be
        // below the frame, since the unsigned subtraction would wrap round.
        const std::size_t frame = whereOf(*query("Reading", "label = ''", "")).size();
        return "label = '" + std::string(length - frame, 'x') + "'";
    }
    // The logical where text that the where-text parser makes of the text.
    std::string reread(const std::string& text) { return whereOf(*query("Reading", text, "")); }
    // Stores the container's query (with content ids when asked) under the
    // id and confirms it.
    void store(NBwCont& container, const std::string& id, std::int32_t withContentIds = 0)
    {
        use(*core);
        // A failed ASSERT leaves only this helper, and the calling test goes on. The confirm
        // covers the master of core, so the container has to come from that session.
        ASSERT_EQ(container.storeQuery(id, withContentIds), 0);
        ASSERT_EQ(confirm(*core, core->getMasterId()), 0u);
    }
    // The container of the stored query, retrieved by another session.
    SPtr<NBwCont> retrieve(const std::string& id, std::int32_t byContentIds = 0)
    {
        // A new session has none of the storing session's objects in its pool, so the container is
        // built from the rows in the tables.
        NBaSession& other = *newCore();
        SPtr<NBwCont> container;
        NBwCont::retrieveByQuery(other, id, container, byContentIds);
        return container;
    }
    // The part texts of the id in the table, in part order.
    std::vector<std::string> parts(const std::string& table, const std::string& column, const std::string& id)
    {
        std::vector<std::string> out;
        // The loop ends at the first number that doesn't have exactly one row. Parts after a gap
        // are therefore not returned, and an unknown id gives an empty list.
        for (int number = 0;; ++number) {
            const std::string where = " FROM " + table + " WHERE queryid = '" + id +
                                      "' AND partno = " + std::to_string(number);
            if (sql("SELECT COUNT(*)" + where) != "1") return out;
            out.push_back(sql("SELECT " + column + where));
        }
    }
    std::string count(const std::string& table) { return sql("SELECT COUNT(*) FROM " + table); }
};

// Each test runs once on each database, so the SQL written in the tests has to be valid for both.
INSTANTIATE_TEST_SUITE_P(Databases, StoredQueryTest,
                         ::testing::Values(odbctest::TestDatabase::SQLite, odbctest::TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(StoredQueryTest, AQueryIsStoredInPartsWithTheCallersNextConfirm)
{
    // 300 characters need two parts, 254 and 46. The cut falls among the x of the literal, so no
    // part ends with a blank and the parts joined give the text unchanged.
    SPtr<NBaSelInfo> selection = query("Reading", labelWhere(300), "Reading.id ASC");
    ASSERT_EQ(qyx::utf8::length(whereOf(*selection)), 300u);
    SPtr<NBwCont> container = select(selection);
    ASSERT_EQ(container->storeQuery("q1", 0), 0);
    // storeQuery has succeeded, yet no row is written before the confirm.
    EXPECT_EQ(count("fwquery"), "0");
    ASSERT_EQ(confirm(*core, core->getMasterId()), 0u);

    EXPECT_EQ(sql("SELECT classname FROM fwquery WHERE queryid = 'q1'"), "Reading");
    EXPECT_EQ(sql("SELECT derivetype FROM fwquery WHERE queryid = 'q1'"), "1");
    EXPECT_NE(sql("SELECT COUNT(*) FROM fwquery WHERE queryid = 'q1' AND datestored IS NOT NULL"), "0");
    const std::vector<std::string> where = parts("fwselection", "selectionpart", "q1");
    ASSERT_EQ(where.size(), 2u);
    EXPECT_EQ(where[0].size(), 254u);
    EXPECT_EQ(where[1].size(), 46u);
    EXPECT_EQ(where[0] + where[1], whereOf(*selection));
    EXPECT_EQ(parts("fworderby", "orderbypart", "q1"), (std::vector<std::string>{"Reading.id ASC"}));

    // Without order no order record, and its retrieval has no order.
    store(*select(query("Reading", "tally = 7", "")), "q2");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM fworderby WHERE queryid = 'q2'"), "0");
    EXPECT_EQ(retrieve("q2")->getSelection()->getOrderEltCount(), 0);
}

TEST_P(StoredQueryTest, ABlankAtTheEndOfAPartAndTheCharactersOfAPartSurviveTheStore)
{
    // The characters of the where text before the literal.
    const std::size_t before = whereOf(*query("Reading", "label = ''", "")).find('\'') + 1;
    // Text and x together fill positions 0 to 252, so a blank after them is at 253, the last
    // position of part 0. If before were 15, x would have 238 characters. In b2 another 253 x fill
    // 254 to 506, and the second blank at 507 ends part 1.
    const std::string x(253 - before, 'x');
    struct Case {
        const char* id;
        std::string literal;
        std::vector<std::size_t> blanks;  // character positions that end a part
    };
    // "\xC3\xA9" is one character of two bytes.
    std::string accents;
    // 300 characters are 600 bytes here. Cutting by bytes would give more parts than the count
    // below allows.
    for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";
    const std::vector<Case> cases = {
        {"b1", x + " yz", {253}},
        {"b2", x + " " + std::string(253, 'x') + " yz", {253, 507}},
        {"b3", accents, {}},
    };
    for (const Case& c : cases) {
        SPtr<NBaSelInfo> selection = query("Reading", "label = '" + c.literal + "'", "");
        const std::string text = whereOf(*selection);
        // Indexing by byte matches the character position because the texts with blanks are plain
        // ASCII.
        for (std::size_t blank : c.blanks) ASSERT_EQ(text[blank], ' ') << c.id;
        store(*select(selection), c.id);
        const std::vector<std::string> stored = parts("fwselection", "selectionpart", c.id);
        // Rounds up to whole parts: the 511 characters of b2 give (511 + 253) / 254 = 3.
        ASSERT_EQ(stored.size(), (qyx::utf8::length(text) + 253) / 254) << c.id;
        for (std::size_t k = 0; k + 1 < stored.size(); ++k) {
            // Counted by the database: the test's reader cuts long texts.
            EXPECT_EQ(sql("SELECT length(selectionpart) FROM fwselection WHERE queryid = '" + std::string(c.id) +
                          "' AND partno = " + std::to_string(k)),
                      "254")
                << c.id << " " << k;
            // A blank at the end of a part is stored as \x01. The blanks of a case end parts 0, 1
            // and so on without a gap, so part k has the mark just when there are more than k
            // blanks.
            EXPECT_EQ(stored[k].back() == '\x01', c.blanks.size() > k) << c.id << " " << k;
        }
        // The retrieved text has been through the where-text parser, so the expected text is
        // passed through it once too.
        EXPECT_EQ(whereOf(*retrieve(c.id)->getSelection()), reread(text)) << c.id;
    }
}

TEST_P(StoredQueryTest, RetrievalByQueryGivesTheContainerOfTheSameQuery)
{
    SPtr<NBaSelInfo> selection = query("Reading", "tally = 7 OR label = 'b'", "Reading.label DESC");
    // Class list and column text are stored as given, with the leading comma.
    selection->addFromClassList(",Unrelated");
    selection->addColumnText(",Unrelated.note");
    SPtr<NBwCont> container = select(selection);
    store(*container, "r1");
    EXPECT_EQ(sql("SELECT fromclause FROM fwquery WHERE queryid = 'r1'"), ",Unrelated");
    EXPECT_EQ(sql("SELECT extraattr FROM fwquery WHERE queryid = 'r1'"), ",Unrelated.note");

    SPtr<NBwCont> back = retrieve("r1");
    ASSERT_TRUE(back);
    NBaSelInfo& read = *back->getSelection();
    EXPECT_EQ(back->getClassDesc()->getName(), "Reading");
    EXPECT_EQ(whereOf(read), reread(whereOf(*selection)));
    EXPECT_EQ(orderOf(read), "Reading.label DESC");
    // Reading itself and the added Unrelated.
    EXPECT_EQ(read.getFromEltCount(), 2);
    EXPECT_EQ(read.getColumnCount(), 1);
    EXPECT_EQ(ids(*back), (std::vector<std::int32_t>{1, 5, 3}));
}

TEST_P(StoredQueryTest, RetrievalByContentIdsKeepsTheStoredOrderInTheInsertSet)
{
    SPtr<NBwCont> container = select(query("Reading", "", "Reading.label DESC"));
    ASSERT_EQ(ids(*container), (std::vector<std::int32_t>{2, 4, 1, 5, 3}));
    store(*container, "c1", 1);
    // Index 1 is the second object, id 4, so the index counts from 0. The content id is the class
    // name, \x01 and the key. The 4 is a separate literal because a hex escape would take it in as
    // a further digit.
    EXPECT_EQ(sql("SELECT contentid FROM fwcontentid WHERE queryid = 'c1' AND indexincontainer = 1"),
              std::string("Reading\x01") + "4");

    SPtr<NBwCont> back = retrieve("c1", 1);
    ASSERT_TRUE(back);
    std::vector<std::int32_t> inserted;
    for (const SPtr<NBwClass>& object : back->getInsertSet()) inserted.push_back(idOf(object));
    EXPECT_EQ(inserted, (std::vector<std::int32_t>{2, 4, 1, 5, 3}));
    EXPECT_EQ(ids(*back), inserted);

    // An object whose row has gone: its 10032 is queued, the walk goes on,
    // and the retrieval raises 10032.
    database->exec("DELETE FROM readings WHERE id = 4");
    NBaSession& other = *newCore();
    SPtr<NBwCont> none;
    EXPECT_EQ(raisedBy([&] { NBwCont::retrieveByQuery(other, "c1", none, 1); }), VxMsgGetObjectFailed);
    EXPECT_FALSE(none);
}

TEST_P(StoredQueryTest, DeleteQueryDeletesTheRecordAndItsPartsUpToTheFirstMissingNumber)
{
    database->exec("INSERT INTO fwquery (queryid, classname, derivetype) VALUES ('d1', 'Reading', 1)");
    // Number 3 is left out, so that part 4 lies behind a gap.
    for (const char* number : {"0", "1", "2", "4"})
        database->exec(std::string("INSERT INTO fworderby (queryid, partno, orderbypart) VALUES ('d1', ") + number +
                       ", 'Reading.id ASC')");
    database->exec("INSERT INTO fwselection (queryid, partno, selectionpart) VALUES ('d1', 0, 'Reading.id=1')");

    // Unknown and too long ids.
    for (const char* id : {"none", "toolong"}) {
        EXPECT_EQ(raisedBy([&] { NBwCont::deleteQuery(*core, id); }), VxMsgGetObjectFailed) << id;
        SPtr<NBwCont> container;
        EXPECT_EQ(raisedBy([&] { NBwCont::retrieveByQuery(*core, id, container, 0); }), VxMsgGetObjectFailed) << id;
    }

    // Without a current master nothing is marked.
    NBaSession& unmastered = *newCore();
    // Stopping the session's work leaves it without a current master, which deleteQuery needs.
    unmastered.stopBwSession();
    EXPECT_EQ(raisedBy([&] { NBwCont::deleteQuery(unmastered, "d1"); }), VxMsgBadSessionValues);

    // A session that sees the rows.
    core = newCore();
    EXPECT_EQ(NBwCont::deleteQuery(*core, "d1"), 0);
    // Read and marked up to the first missing number, 3; 4 is not read.
    struct Case {
        const char* number;
        bool deleted;
    };
    for (const Case& c : {Case{"0", true}, Case{"2", true}, Case{"4", false}}) {
        SPtr<NBwClass> part;
        // hasObject returns 0 when the pool holds the object. The key literal is split after \x01,
        // since the d and 1 that follow are hex digits and would join the escape.
        const std::int32_t found = core->getObjectPool().hasObject(
            desc("NFwOrderBy"), part, std::string("NFwOrderBy\x01" "d1\x01") + c.number);
        // part is looked at only after a find, because for number 4 it may be null.
        EXPECT_EQ(found == 0 && part->isDeleted() != 0, c.deleted) << c.number;
    }
    // The deletion is only marked so far; the row goes with the confirm.
    EXPECT_EQ(count("fwquery"), "1");

    ASSERT_EQ(confirm(*core, core->getMasterId()), 0u);
    EXPECT_EQ(count("fwquery"), "0");
    EXPECT_EQ(count("fwselection"), "0");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM fworderby WHERE partno <= 2"), "0");
}

TEST_P(StoredQueryTest, AStoredTextOutsideTheQueryLanguageMakesNoContainer)
{
    database->exec("INSERT INTO fwquery (queryid, classname, derivetype) VALUES ('t1', 'Reading', 1)");
    database->exec("INSERT INTO fwselection (queryid, partno, selectionpart) VALUES ('t1', 0, 'Reading.tally=7')");
    // A row that the stored texts try to delete. Its count stays 1 as long as none of them reaches
    // the database as a statement.
    database->exec("INSERT INTO fwlock (objectkey, sessionid, locktype) VALUES ('Reading/1', 99, 1)");
    // The query can be retrieved before any change, so a refusal below comes from the change of
    // its case.
    ASSERT_TRUE(retrieve("t1"));

    // change alters one stored value, raised is the status the retrieval then gives, and undo
    // restores the value so that the cases don't affect each other.
    struct Case {
        const char* change;
        const char* undo;
        std::int32_t raised;
    };
    const std::vector<Case> cases = {
        {"UPDATE fwselection SET selectionpart = 'label = ''x''; DELETE FROM fwlock'",
         "UPDATE fwselection SET selectionpart = 'Reading.tally=7'", VxMsgQueryNotUnderstood},
        {"UPDATE fwselection SET selectionpart = '\"password\" = ''x'''",
         "UPDATE fwselection SET selectionpart = 'Reading.tally=7'", VxMsgQueryNotUnderstood},
        {"UPDATE fwquery SET fromclause = ',Unrelated; DELETE FROM fwlock'", "UPDATE fwquery SET fromclause = NULL",
         VxMsgQueryNotUnderstood},
        {"UPDATE fwquery SET extraattr = ',Reading.label FROM fwlock'", "UPDATE fwquery SET extraattr = NULL",
         VxMsgQueryNotUnderstood},
        {"INSERT INTO fworderby (queryid, partno, orderbypart) VALUES ('t1', 0, 'Reading.id; DELETE FROM fwlock')",
         "DELETE FROM fworderby", VxMsgQueryNotUnderstood},
        {"UPDATE fwquery SET derivetype = 9", "UPDATE fwquery SET derivetype = 1", VxMsgQueryNotUnderstood},
        {"UPDATE fwquery SET classname = 'NoSuchClass'", "UPDATE fwquery SET classname = 'Reading'",
         VxMsgBadClassName},
    };
    for (const Case& c : cases) {
        database->exec(c.change);
        // A new session for each case, so that records pooled by an earlier retrieval can't hide
        // the changed row.
        NBaSession& other = *newCore();
        SPtr<NBwCont> container;
        EXPECT_EQ(raisedBy([&] { NBwCont::retrieveByQuery(other, "t1", container, 0); }), c.raised) << c.change;
        EXPECT_FALSE(container) << c.change;
        EXPECT_EQ(count("fwlock"), "1") << c.change;
        database->exec(c.undo);
    }
    // Shows that the undo steps have restored the query completely.
    ASSERT_TRUE(retrieve("t1"));
}

}  // namespace
}  // namespace objtest
