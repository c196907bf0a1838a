#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metadata/class_data.h"
#include "metadata/data.h"
#include "query_support.h"

namespace {

// Customer and Address each defining their own attributes, so that logical
// texts name the class a query is over.
const char* const writerDictionary = R"(
DOMAIN WName { PARENT PDomChar; len = 40; }
QYX Customer {
    TABLE customer;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR name { DOMAIN WName; }
    ATTR city { DOMAIN WName; }
    ATTR birth { DOMAIN PDomDate; }
    ATTR homeId { DOMAIN PDomInt32; COLUMN home_id; }
    REF home { QYX Address; SIMPLE; FROM homeId TO id; }
}
QYX Address {
    TABLE address;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR city { DOMAIN WName; }
}
)";

// Gives each test a class pool filled from the small dictionary above, plus helpers that build
// nodes the way the tests need them. The static data of the metadata classes outlives a single
// test, so it is released at the end of each.
class QueryWriterTest : public mdtest::MetadataTest {
protected:
    void SetUp() override
    {
        MetadataTest::SetUp();
        const auto resource = qyx::platform::findResource("DICTIONARIES", 134);
        ASSERT_TRUE(resource.has_value());
        NDdManager::instance().clearMessages();
        // The dictionary resource is parsed first because the test dictionary uses domains such as
        // PDomChar that it does not define. A failed assertion in SetUp keeps the test body from
        // running.
        ASSERT_EQ(NDdManager::instance().parseBuffer(resource->data(), resource->size()), 1);
        parseDictionary(writerDictionary);
    }
    void TearDown() override
    {
        // The metadata statics and the pool's descriptors are released before the base class is
        // torn down, the reverse of the order in which SetUp built them.
        NBwClassData::releaseStatics();
        NBwClDesc::releaseStatics();
        core.pool.descriptors.clear();
        MetadataTest::TearDown();
    }

    SPtr<NBwClDesc> desc(const std::string& className) { return core.pool.getClassDescriptor(className); }
    // Selection type all, columns mode 1 and no-distinct flag 0.
    SPtr<NBaSelInfo> query() { return SPtr<NBaSelInfo>(new NBaSelInfo(desc("Customer"), VxSelectAll, 1, 0)); }

    // attribute op value over the element.
    static std::unique_ptr<NBaSelCompare> compare(NBaSelFromElt* element, const std::string& name,
                                                  std::int32_t op, const std::string& value)
    {
        NBwClDesc& cls = *element->getClassDesc();
        const SPtr<NBwAttrInfo> attribute = cls.getAttrInfo(cls.getAttrIndex(name, 1));
        // The node is fetched from the element, which is how the column gets that element's alias
        // when written. The constant is given the same attribute because its type decides the
        // literal: 'Berlin' for city, but a bare 17 for id.
        return std::make_unique<NBaSelCompare>(op, std::make_unique<NBaSelAttrExpr>(element->getAttrNode(attribute, -1)),
                                               std::make_unique<NBaSelConst>(value, attribute), 0);
    }
    // Unlike a comparison, it takes the attribute node directly, and the pattern carries no
    // attribute. An empty escape means that no escape clause is written.
    static std::unique_ptr<NBaSelLike> like(NBaSelFromElt* element, const std::string& name,
                                            const std::string& pattern, const std::string& escape = "")
    {
        NBwClDesc& cls = *element->getClassDesc();
        const SPtr<NBwAttrInfo> attribute = cls.getAttrInfo(cls.getAttrIndex(name, 1));
        return std::make_unique<NBaSelLike>(element->getAttrNode(attribute, -1), pattern, escape);
    }
    // AND(LIKE name 'A%', Address.city = 'Berlin') with B for Customer, C for Address.
    SPtr<NBaSelInfo> likeAndCity()
    {
        SPtr<NBaSelInfo> q = query();
        // Asking for the main alias before Address is added fixes the letters, so the expected
        // texts can rely on B and C.
        q->getMainFromElt()->getAlias(*q, *desc("Customer"));
        NBaSelFromElt* address = q->addFromElt(desc("Address"), NBaSelFromElt::kindQuery);
        q->addCondition(selKindAnd, like(q->getMainFromElt(), "name", "A%"));
        q->addCondition(selKindAnd, compare(address, "city", selOpEqual, "Berlin"));
        return q;
    }
    // Writes only the where part. Mode 0 is SQL and begins with " WHERE "; mode 1 is the logical
    // text without that word.
    static std::string where(NBaSelInfo& q, std::int32_t mode)
    {
        std::string text;
        q.writeWhere(text, 0, mode);
        return text;
    }
    // An object with name and id set. The other attributes are left alone, so a test that needs a
    // null city has to set it.
    SPtr<NBwClassData> customer(const std::string& name, const std::string& id)
    {
        SPtr<NBwClassData> data(new NBwClassData(desc("Customer"), "", ""));
        data->setText(desc("Customer")->getAttrIndex("name", 1), name);
        data->setText(desc("Customer")->getAttrIndex("id", 1), id);
        return data;
    }

    // The session's replaceable surroundings: the class pool and the connection, whose quote,
    // database kind and answers the tests change. matchTexts collects the where texts sent to it.
    mdtest::QuerySession core;
};

TEST_F(QueryWriterTest, WhereTreesWriteAliasedColumnsInSqlAndClassNamesInLogicalMode)
{
    for (const char quote : {'\0', '"'}) {
        core.connection.quote = quote;
        SPtr<NBaSelInfo> q = likeAndCity();
        const std::string expected = quote == '"' ? " WHERE ((B.\"name\" LIKE 'A%') AND (C.\"city\"='Berlin'))"
                                                  : " WHERE ((B.name LIKE 'A%') AND (C.city='Berlin'))";
        EXPECT_EQ(where(*q, 0), expected);
        // The same for both quotes: identifier quotes never enter the logical text, since the
        // parser would refuse them.
        EXPECT_EQ(where(*q, 1), "((Customer.name LIKE 'A%') AND (Address.city='Berlin'))");
        std::string appended = "x";
        // With the second argument set, a where part is taken to exist already, and the text
        // continues with AND in place of WHERE.
        q->writeWhere(appended, 1, 0);
        EXPECT_EQ(appended.substr(0, 6), "x AND ");
        // The logical text reads back.
        // The logical texts read back as a stored query is rebuilt.
        std::string from;
        q->writeFromJoins(from);
        SPtr<NBaSelInfo> back = query();
        // The list begins with the main class, as in ",Customer,Address". The new query already
        // has its main element, so only the part from ",Address" on is added.
        back->addFromClassList(from.substr(from.find(",Address")));
        EXPECT_EQ(back->addWhereText(*desc("Customer"), where(*q, 1)), 0);
    }
    SPtr<NBaSelInfo> all = query();
    // A pattern of only % is written as 1 = 1, and the escape character given with it is dropped.
    all->addCondition(selKindAnd, like(all->getMainFromElt(), "name", "%", "\\"));
    EXPECT_EQ(where(*all, 0), " WHERE (1 = 1)");
    EXPECT_EQ(where(*all, 1), "(1 = 1)");
}

TEST_F(QueryWriterTest, TheEscapeClauseOfLikeIsTheFormTheConnectionTakes)
{
    struct Case {
        std::int32_t kind;
        std::int32_t form;  // what a connection of kind 0 answers
        std::string expected;
    };
    // The database kind wins over the form: Oracle and Informix write ESCAPE although the
    // connection is set to the ODBC form. Only kind 0 leaves the choice to the connection, as its
    // two entries show.
    const std::vector<Case> cases = {
        {VxSQLServer, NBwConnectionLink::LikeEscapeOdbc, "(B.name LIKE 'a\\_%' {escape '\\'} )"},
        {VxOracle, NBwConnectionLink::LikeEscapeOdbc, "(B.name LIKE 'a\\_%' ESCAPE '\\' )"},
        {VxInformix, NBwConnectionLink::LikeEscapeOdbc, "(B.name LIKE 'a\\_%' ESCAPE '\\' )"},
        {0, NBwConnectionLink::LikeEscapeOdbc, "(B.name LIKE 'a\\_%' {escape '\\'} )"},
        {0, NBwConnectionLink::LikeEscapeSql, "(B.name LIKE 'a\\_%' ESCAPE '\\' )"},
    };
    for (const auto& [kind, form, expected] : cases) {
        core.connection.database = kind;
        core.connection.likeEscapeForm = form;
        SPtr<NBaSelInfo> q = query();
        q->addCondition(selKindAnd, like(q->getMainFromElt(), "name", "a\\_%", "\\"));
        EXPECT_EQ(where(*q, 0), " WHERE " + expected) << kind;
    }

}

TEST_F(QueryWriterTest, ValuesAreQuotedWithDoubledQuotesAndBadNumbersAreRefused)
{
    // The second value tries to close the literal. With its quotes doubled it becomes 'x'' OR
    // ''1''=''1', which is still a single literal.
    for (const std::string value : {"O'Brien", "x' OR '1'='1"}) {
        SPtr<NBaSelInfo> q = query();
        q->addCondition(selKindAnd, compare(q->getMainFromElt(), "name", selOpEqual, value));
        std::string doubled;
        for (char c : value) doubled += c == '\'' ? std::string("''") : std::string(1, c);
        EXPECT_EQ(where(*q, 0), " WHERE (B.name='" + doubled + "')");
        EXPECT_EQ(where(*q, 1), "(Customer.name='" + doubled + "')");
    }
    SPtr<NBaSelInfo> q = query();
    // Building the node accepts the value; it is checked against the integer attribute only when
    // the text is written, which is where the exception comes from.
    q->addCondition(selKindAnd, compare(q->getMainFromElt(), "id", selOpEqual, "1; DROP TABLE t"));
    std::string text = "SELECT";
    const mdtest::Raised e = raised([&] { q->writeWhere(text, 0, 0); });
    EXPECT_EQ(e.id, VxMsgQueryNotUnderstood);
    EXPECT_EQ(e.parameters, std::vector<std::string>{"1; DROP TABLE t"});
    EXPECT_EQ(text, "SELECT");  // nothing of the refused where part

    // A NUL would end the statement at the driver, in a value or a pattern.
    const std::string nul("a\0b", 3);
    SPtr<NBaSelInfo> value = query();
    value->addCondition(selKindAnd, compare(value->getMainFromElt(), "name", selOpEqual, nul));
    SPtr<NBaSelInfo> pattern = query();
    pattern->addCondition(selKindAnd, like(pattern->getMainFromElt(), "name", nul + "%"));
    for (NBaSelInfo* refused : {value.get(), pattern.get()}) {
        // Logical texts are refused as well, so a NUL cannot get through by way of a stored text.
        for (const std::int32_t mode : {0, 1}) {
            std::string written = "SELECT";
            EXPECT_EQ(raised([&] { refused->writeWhere(written, 0, mode); }).id, VxMsgQueryNotUnderstood);
            EXPECT_EQ(written, "SELECT");
        }
    }
}

TEST_F(QueryWriterTest, ALiteralWithoutAQuoteTakesTheStandardQuote)
{
    // A connection reports no quote until it is connected.
    const std::pair<std::string, std::string> cases[] = {{"abc", "'abc'"}, {"O'Brien", "'O''Brien'"}, {"", "''"}};
    for (const auto& [value, expected] : cases) {
        std::string text;
        // The empty last argument is the quote of a connection that is not yet connected. Used as
        // it is, it would leave O'Brien bare in the statement, so the single quote takes its
        // place.
        NBaSelInfo::writeLiteral(text, value, 1, "");
        EXPECT_EQ(text, expected) << value;
    }
}

TEST_F(QueryWriterTest, DateLiteralsFollowTheColumnsBindingAndTheirExactEscapeForm)
{
    SPtr<NBaSelInfo> q = query();
    q->addCondition(selKindAnd, compare(q->getMainFromElt(), "birth", selOpEqual, "{d '1999-01-31'}"));
    EXPECT_EQ(where(*q, 0), " WHERE (B.birth={d '1999-01-31'})");
    SPtr<NBaSelInfo> plain = query();
    plain->addCondition(selKindAnd, compare(plain->getMainFromElt(), "birth", selOpEqual, "1999-01-31"));
    EXPECT_EQ(where(*plain, 0), " WHERE (B.birth='1999-01-31')");
    // A date attribute on a timestamp column gets a timestamp literal.
    core.connection.dynBindings["birth"] = 11;
    // This is the tree that wrote a plain date just before. The binding is looked up at each
    // writing, so the same tree gives another literal once the column is bound differently, here
    // with midnight as the time.
    EXPECT_EQ(where(*plain, 0), " WHERE (B.birth={ts '1999-01-31 00:00:00'})");
    // The value begins and ends like a date escape but has no date inside. Checking only the frame
    // would let the OR into the statement.
    SPtr<NBaSelInfo> forged = query();
    forged->addCondition(selKindAnd, compare(forged->getMainFromElt(), "birth", selOpEqual, "{d '1' OR 1=1}"));
    EXPECT_EQ(raised([&] { where(*forged, 0); }).id, VxMsgQueryNotUnderstood);
}

TEST_F(QueryWriterTest, PagingBeyondAnObjectFollowsTheOrderAndNeedsOne)
{
    for (const char quote : {'\0', '"'}) {
        core.connection.quote = quote;
        SPtr<NBaSelInfo> q = query();
        SPtr<NBaOrderBy> order(new NBaOrderBy(VxOrderByAttributes));
        q->addOrderElt(q->getMainFromElt(), *desc("Customer"),
                       desc("Customer")->getAttrInfo(desc("Customer")->getAttrIndex("name", 1)), 1);
        q->addOrderElt(q->getMainFromElt(), *desc("Customer"),
                       desc("Customer")->getAttrInfo(desc("Customer")->getAttrIndex("id", 1)), 0);
        SPtr<NBwClassData> mayer = customer("Mayer", "17");
        // The second argument picks the side: 1 selects the objects after the given one in the
        // query's order, 0 those before it.
        q->addBeyondObjectCondition(*mayer, 1);
        const std::string n = quote == '"' ? "B.\"name\"" : "B.name";
        const std::string i = quote == '"' ? "B.\"id\"" : "B.id";
        // The second key counts only where the first is equal, and its operator follows its own
        // direction. As id is sorted descending, Mayer with id 16 comes after Mayer with id 17 and
        // matches id<17, while Mayer with id 18 comes before and does not.
        EXPECT_EQ(where(*q, 0), " WHERE ((" + n + ">'Mayer') OR ((" + n + "='Mayer') AND (" + i + "<17)))");
        std::string order_text;
        q->writeOrderBy(order_text, 1, 0);
        EXPECT_EQ(order_text, " ORDER BY " + n + " ASC," + i + " DESC");
        // The logical form of the paging condition has to be readable by the parser too.
        SPtr<NBaSelInfo> back = query();
        EXPECT_EQ(back->addWhereText(*desc("Customer"), where(*q, 1)), 0) << where(*q, 1);
    }
    core.connection.quote = '\0';
    SPtr<NBaSelInfo> before = query();
    before->addOrderElt(before->getMainFromElt(), *desc("Customer"),
                        desc("Customer")->getAttrInfo(desc("Customer")->getAttrIndex("name", 1)), 1);
    // For the objects before the given one the comparison turns round: name ascending gives < in
    // place of >.
    before->addBeyondObjectCondition(*customer("Mayer", "17"), 0);
    // This limit applies to the order attribute and includes the value itself, hence <= and not <.
    before->addUpToValueCondition("Z");
    EXPECT_EQ(where(*before, 0), " WHERE ((B.name<'Mayer') AND (B.name<='Z'))");
    before->reverseOrderBy();
    EXPECT_EQ(before->getOrderEltCount(), 1);

    SPtr<NBaSelInfo> unordered = query();
    // Without an order there is no "after" an object, so the call raises instead of choosing an
    // order. The same goes for the upper limit and for reversing.
    const mdtest::Raised e = raised([&] { unordered->addBeyondObjectCondition(*customer("Mayer", "17"), 1); });
    EXPECT_EQ(e.id, VxMsgOrderByRequired);
    EXPECT_EQ(e.parameters, std::vector<std::string>{"getIndexOf"});
    EXPECT_EQ(raised([&] { unordered->addUpToValueCondition("x"); }).parameters,
              std::vector<std::string>{"getIndexOf"});
    EXPECT_EQ(raised([&] { unordered->reverseOrderBy(); }).parameters, std::vector<std::string>{"reverseOrderBy"});
    // The calls that raised must not leave a partial condition behind.
    EXPECT_EQ(unordered->getWhere(), nullptr);
}

TEST_F(QueryWriterTest, FromColumnAndSubsidiaryPiecesReadBackAsWritten)
{
    SPtr<NBaSelInfo> q = likeAndCity();
    std::string from;
    // This setting makes the connection write explicit joins, and the main class is among them.
    core.connection.outerJoin = 4;
    q->writeFromJoins(from);
    EXPECT_EQ(from, " INNER JOIN Customer INNER JOIN Address");
    // The join form cannot be read as a class list, which is why stored queries use
    // writeFromClassList below.
    EXPECT_EQ(raised([&] { query()->addFromClassList(from); }).id, VxMsgQueryNotUnderstood);
    // The stored list names the further classes with commas whatever the
    // join syntax.
    std::string stored;
    q->writeFromClassList(stored);
    // The main class is left out, so the stored list can be added to a new query without naming
    // that class twice.
    EXPECT_EQ(stored, ",Address");
    core.connection.outerJoin = 0;
    // The write functions append to the text they are given, so it has to be emptied between two
    // uses.
    from.clear();
    q->writeFromJoins(from);
    EXPECT_EQ(from, ",Customer,Address");
    SPtr<NBaSelInfo> back = query();
    back->addFromClassList(",Address");
    ASSERT_EQ(back->getFromEltCount(), 2);
    EXPECT_EQ(back->getFromElt(1)->getClassDesc()->getName(), "Address");
    // Each comma must be followed by a class, so a trailing one is refused.
    EXPECT_EQ(raised([&] { query()->addFromClassList(",Address,"); }).id, VxMsgQueryNotUnderstood);

    // A column text outside ",Class.attribute" entries adds nothing.
    for (const char* text : {"Address.city", ",Address.city FROM fwlock", ",Address;city", ",Address.city,",
                             ",Address.city.id", ",Address.\"city\""}) {
        SPtr<NBaSelInfo> columns = query();
        // Address is present, so a refusal can only come from the form of the text and not from a
        // missing FROM element.
        columns->addFromClassList(",Address");
        EXPECT_EQ(raised([&] { columns->addColumnText(text); }).id, VxMsgQueryNotUnderstood) << text;
        EXPECT_EQ(columns->getColumnCount(), 0) << text;
    }
    back->addColumnText(",Address.city,Address.id");
    std::string columns;
    std::int32_t written = 0;
    // Taking the main alias first makes Customer B and leaves C for Address.
    back->getMainFromElt()->getAlias(*back, *desc("Customer"));
    back->writeColumnList(columns, written, 0);
    EXPECT_EQ(columns, "C.city,C.id");
    // The flag tells later writers that the list has a column already and the next one needs a
    // comma.
    EXPECT_EQ(written, 1);
    std::string logical;
    std::int32_t none = 0;
    back->writeColumnList(logical, none, 1);
    EXPECT_EQ(logical, "Address.city,Address.id");

    std::string subsidiary;
    // As written is 1 from the column list, this part starts with a comma. The empty alias stands
    // for that of the main element, B.
    back->appendSubsidiaryColumns(1, subsidiary, written, "");
    EXPECT_EQ(subsidiary, ",B.subsidiarygroupid,B.subsidiaryid");
    subsidiary.clear();
    std::int32_t fresh = 0;
    // The first argument decides which columns appear: 1 gave group id and id, 2 gives the group
    // id alone. Since fresh is 0 no comma is written, and X is used as the alias.
    back->appendSubsidiaryColumns(2, subsidiary, fresh, "X");
    EXPECT_EQ(subsidiary, "X.subsidiarygroupid");
}

TEST_F(QueryWriterTest, SelectionsAndOrderBysCarryTheLogicalTexts)
{
    SPtr<NBaSelInfo> all = query();
    EXPECT_EQ(all->getSelection()->getSelectionType(), VxSelectAll);
    EXPECT_EQ(all->getOrderBy()->getOrderByType(), VxUnOrdered);
    SPtr<NBaSelInfo> q = likeAndCity();
    SPtr<NBaSelection> s = q->getSelection();
    EXPECT_EQ(s->getSelectionType(), VxNonStandardSelect);
    // The selection stores the logical text without WHERE, so it does not depend on aliases or on
    // the connection.
    EXPECT_EQ(s->getWhereText(), "((Customer.name LIKE 'A%') AND (Address.city='Berlin'))");
    q->addOrderElt(q->getMainFromElt(), *desc("Customer"),
                   desc("Customer")->getAttrInfo(desc("Customer")->getAttrIndex("name", 1)), 0);
    SPtr<NBaOrderBy> o = q->getOrderBy();
    EXPECT_EQ(o->getOrderByType(), VxNonStandardOrderBy);
    EXPECT_EQ(o->getOrderText(), "Customer.name DESC");
    SPtr<NBaSelInfo> none(new NBaSelInfo(desc("Customer"), VxSelectNone, 1, 0));
    EXPECT_EQ(none->getSelection()->getSelectionType(), VxSelectNone);
}

TEST_F(QueryWriterTest, ObjectsFitFromMemoryWhileTheTreeAllowsIt)
{
    SPtr<NBaSelInfo> q = query();
    SPtr<NBwClassData> meyer = customer("Meyer", "1");
    EXPECT_EQ(q->doesFitOptim(*meyer), 1);  // no tree
    q->addCondition(selKindAnd, compare(q->getMainFromElt(), "name", selOpEqual, "Mayer"));
    SPtr<NBwClassData> mayer = customer("Mayer", "1");
    // Compares the new state, given first, with the old one: 1 when the object has come to fit, -1
    // when it no longer does.
    EXPECT_EQ(q->fitChange(*mayer, meyer.get()), 1);
    EXPECT_EQ(q->fitChange(*meyer, mayer.get()), -1);
    // Without an old state the result is 0, although mayer does fit: no change is reported.
    EXPECT_EQ(q->fitChange(*mayer, nullptr), 0);
    EXPECT_EQ(q->getInMemory(), 1);
    EXPECT_TRUE(core.connection.matchTexts.empty());

    // AND(name = 'Mayer', city IS NULL) is answered from the values.
    SPtr<NBaSelInfo> both = query();
    both->addCondition(selKindAnd, compare(both->getMainFromElt(), "name", selOpEqual, "Mayer"));
    both->addCondition(selKindAnd, std::make_unique<NBaSelIsNull>(both->getMainFromElt()->getAttrNode(
                                       desc("Customer")->getAttrInfo(desc("Customer")->getAttrIndex("city", 1)), -1)));
    mayer->getValue(desc("Customer")->getAttrIndex("city", 1))->setNull();
    EXPECT_EQ(both->doesFitOptim(*mayer), 1);
    // The name already fails, which decides the AND.
    EXPECT_EQ(both->doesFitOptim(*meyer), 0);
    EXPECT_EQ(both->getInMemory(), 1);
    EXPECT_TRUE(core.connection.matchTexts.empty());

    // A LIKE goes to the database, and the query does not try memory again.
    SPtr<NBaSelInfo> pattern = query();
    pattern->addCondition(selKindAnd, compare(pattern->getMainFromElt(), "id", selOpGreater, "0"));
    pattern->addCondition(selKindAnd, like(pattern->getMainFromElt(), "name", "M%"));
    core.connection.matchAnswer = 1;
    EXPECT_EQ(pattern->doesFitOptim(*mayer), 1);
    // The flag stays at 0 after the first failed attempt, so later calls go straight to the
    // database.
    EXPECT_EQ(pattern->getInMemory(), 0);
    ASSERT_EQ(core.connection.matchTexts.size(), 1u);
    // The object's values replace the columns: id gives 1 and name 'Mayer'. No alias is left, so
    // the text needs no table.
    EXPECT_EQ(core.connection.matchTexts[0], "((1>0) AND ('Mayer' LIKE 'M%'))");

    // 12.5 does not convert to an integer: not evaluable in memory, the
    // node remembers it, and the text cannot be written for the database.
    SPtr<NBaSelInfo> greater = query();
    greater->addCondition(selKindAnd, compare(greater->getMainFromElt(), "id", selOpGreater, "12.5"));
    std::int32_t result = 0;
    // A return value of 0 means "could not be decided", not "does not fit"; only the third
    // argument would carry the answer.
    EXPECT_EQ(greater->evalInMemory(greater->getWhere(), *mayer, result), 0);
    // With a single condition the comparison itself is the root of the tree, so left is one of its
    // operands and the cast is valid. In a tree with an AND on top it would not be.
    EXPECT_EQ(static_cast<NBaSelExpr*>(greater->getWhere()->left)->literalKind, 0);
    // Memory gives up, the database path takes over, and writing 12.5 for an integer attribute
    // raises there. The switch away from memory has been made by then, as the next check shows.
    EXPECT_EQ(raised([&] { greater->doesFitOptim(*mayer); }).id, VxMsgQueryNotUnderstood);
    EXPECT_EQ(greater->getInMemory(), 0);

    // Ordering comparisons of texts are left to the database.
    SPtr<NBaSelInfo> text = query();
    text->addCondition(selKindAnd, compare(text->getMainFromElt(), "name", selOpGreater, "A"));
    EXPECT_EQ(text->evalInMemory(text->getWhere(), *mayer, result), 0);
}

TEST_F(QueryWriterTest, AConditionOnAnotherClassIsNotDecidedForOneObject)
{
    // (name LIKE 'A%') AND (C.city = 'Berlin'): the one-row statement has no
    // table C, so the answer is "no fit" without a statement.
    SPtr<NBaSelInfo> q = likeAndCity();
    SPtr<NBwClassData> data = customer("Abel", "1");
    // Set to "fits" on purpose: if the connection were asked by mistake, the result would be 1 and
    // the check below would fail.
    core.connection.matchAnswer = 1;
    const std::int32_t statuses = session.statusQueue().getCount();
    EXPECT_EQ(q->doesFitOptim(*data), 0);
    EXPECT_EQ(q->getInMemory(), 0);
    EXPECT_TRUE(core.connection.matchTexts.empty());
    // "No fit" is an ordinary answer here, so no status may be queued for it.
    EXPECT_EQ(session.statusQueue().getCount(), statuses);

    // A join along a reference names the other class too.
    SPtr<NBaSelInfo> joined = query();
    SPtr<NBwAttrInfo> reached;
    NBaSelFromElt* home = joined->joinPath(reached, joined->getMainFromElt(), "home.city");
    joined->addCondition(selKindAnd, compare(home, "city", selOpEqual, "Berlin"));
    // Leaves out the attempt in memory, so that the database path itself has to notice the second
    // class.
    joined->setInMemory(0);
    EXPECT_EQ(joined->doesFitOptim(*data), 0);
    EXPECT_TRUE(core.connection.matchTexts.empty());
}

TEST_F(QueryWriterTest, LongRestrictionListsMakeDeepTreesThatAreWrittenCopiedFittedAndFreed)
{
    // r0 OR (r1 AND r2) OR (r3 AND r4) ... OR r99999: a chain of AND and OR
    // nodes as deep as the list is long.
    constexpr int count = 100000;
    SPtr<NBaSelection> s(new NBaSelection(VxNonStandardSelect));
    for (int i = 0; i < count; ++i) {
        // Odd positions carry the OR flag and the last index, 99999, is odd. The only restriction
        // with Mayer thus stands alone behind an OR and decides the whole tree, while the pairs
        // before it ask for two different names at once and never match.
        s->addRestriction("name", "=", i == count - 1 ? "Mayer" : "x" + std::to_string(i), i % 2, 0, 0);
    }
    SPtr<NBaSelInfo> q = query();
    q->addSelection(*desc("Customer"), s.get());
    const auto occurrences = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    const std::string sqlText = where(*q, 0);
    EXPECT_EQ(occurrences(sqlText, "(B.name='x"), static_cast<std::size_t>(count - 1));
    // The expected tail has 21 characters, and its last bracket closes the whole tree.
    EXPECT_EQ(sqlText.substr(sqlText.size() - 21), " OR (B.name='Mayer'))");
    EXPECT_EQ(occurrences(where(*q, 1), "(Customer.name='"), static_cast<std::size_t>(count));

    // Copying, fitting and freeing each walk the full depth, where one call per level could
    // exhaust the stack.
    SPtr<NBaSelInfo> copy(new NBaSelInfo(*q));
    EXPECT_EQ(where(*copy, 0), sqlText);
    EXPECT_EQ(copy->doesFitOptim(*customer("Mayer", "1")), 1);
    EXPECT_EQ(copy->doesFitOptim(*customer("Meyer", "1")), 0);
    // Equality of texts is decided in memory even at this depth, without asking the connection.
    EXPECT_TRUE(core.connection.matchTexts.empty());
    q.reset();
    copy.reset();
}

TEST_F(QueryWriterTest, TheDatabasePathPutsTheObjectsValuesIntoTheWhereText)
{
    for (const char quote : {'\0', '"'}) {
        core.connection.quote = quote;
        // Both rounds share the connection, so the texts of the first have to go before the second
        // counts its own.
        core.connection.matchTexts.clear();
        SPtr<NBaSelInfo> q = query();
        q->addCondition(selKindAnd, compare(q->getMainFromElt(), "name", selOpEqual, "Mayer"));
        q->addCondition(selKindAnd, std::make_unique<NBaSelIsNull>(q->getMainFromElt()->getAttrNode(
                                        desc("Customer")->getAttrInfo(desc("Customer")->getAttrIndex("city", 1)), -1)));
        // This tree could be answered from the values; clearing the flag forces the database path
        // that is to be tested.
        q->setInMemory(0);
        SPtr<NBwClassData> data = customer("O'Brien", "1");
        data->getValue(desc("Customer")->getAttrIndex("city", 1))->setNull();
        core.connection.matchAnswer = 1;
        EXPECT_EQ(q->doesFitOptim(*data), 1);
        ASSERT_EQ(core.connection.matchTexts.size(), 1u);
        // IS NULL is settled while writing: the city is null, so 1 = 1 takes its place. No column
        // name remains, and the identifier quote therefore makes no difference.
        EXPECT_EQ(core.connection.matchTexts[0], "(('O''Brien'='Mayer') AND (1 = 1))");

        SPtr<NBaSelInfo> c = query();
        c->addCondition(selKindAnd, compare(c->getMainFromElt(), "city", selOpEqual, "Berlin"));
        c->setInMemory(0);
        // The connection would still answer 1, so the 0 shows that it was not asked; the number of
        // recorded texts also stays at one.
        EXPECT_EQ(c->doesFitOptim(*data), 0);  // a null value in a comparison
        EXPECT_EQ(core.connection.matchTexts.size(), 1u);
    }
}

}  // namespace
