// Images, differences, mandatory failures and languages of data objects on
// SQLite and PostgreSQL, early- and late-bound: what another session
// stored when a confirm failed its optimistic check, the attributes that
// must still be given, and the text of the session's language of a
// multilingual attribute.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/data_object.h"
#include "server/members_support.h"

namespace clienttest {
namespace {

// Each constant is the HRESULT a refused call returns; the same number follows "FW:" in the error
// the session records, so a test can check both for one failure.
constexpr HRESULT imageNotAvailable = answerOf(10109);
constexpr HRESULT updateFailed = answerOf(10033);
constexpr HRESULT invalidValue = answerOf(10070);
constexpr HRESULT noMltf = answerOf(10006);
constexpr HRESULT noMaster = answerOf(10113);
constexpr HRESULT dependsOnOther = answerOf(10042);

// The text of a VxBcd, read by name.
std::string decimalText(const Value& value)
{
    // The bracketed answers stand in for a decimal that can't be read, so a wrong type shows up in
    // the failed comparison instead of ending in a call through a null pointer.
    if (value.type() != VT_DISPATCH || value.object() == nullptr) return "(no decimal)";
    Value text;
    if (FAILED(qyx::automation::callByName(value.object(), "toString", DISPATCH_METHOD, {}, &text.get())))
        return "(no text)";
    return text.text();
}

// Gives each test a freshly filled database and one open session. The tests reach objects through
// the session's client and look behind it with direct SQL on the database.
class DataObjectImages : public MemberTest {
protected:
    void SetUp() override
    {
        MemberTest::SetUp();
        // A skip or fatal failure in the base class only returns from its own SetUp, so without
        // this check the inserts would run on a database that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        database->exec("INSERT INTO tariff (tariffno, name, rate, fee, zone, optimisticcount) "
                       "VALUES (1, 'Basic', 0.5, '12.3456', 'EU', 0)");
        // Brochure 1 with both texts in English, 2 without texts; article 1
        // with its one text.
        database->exec("INSERT INTO brochure (brochureno) VALUES (1)");
        // Without a row in brochuremltf this brochure has no language entry, which gives the empty
        // language text its case.
        database->exec("INSERT INTO brochure (brochureno) VALUES (2)");
        database->exec("INSERT INTO brochuremltf (brochureno, lang_id, title, teaser) VALUES (1, 'en', 'Tours', 'Go')");
        database->exec("INSERT INTO article (artno, label) VALUES (1, 'lamp')");
        database->exec("INSERT INTO articlemltf (artno, lang_id, descr) VALUES (1, 'en', 'Desk lamp')");
        // The session opens after all rows are in, so what it reads first already includes them.
        session = openSession();
        ASSERT_TRUE(session);
    }
    void TearDown() override
    {
        // The session goes before the base class takes down what it was opened on.
        session.reset();
        MemberTest::TearDown();
    }
    // Reads tariff 1 in the given session and puts it under that session's master. EXPECT is used
    // because ASSERT can't stand in a function that returns a value.
    Ref<IDispatch> tariff(IDispatch* owner)
    {
        Ref<IDispatch> found = byKey(owner, "Tariff", 1, "tariffno");
        EXPECT_EQ(client.call(found.get(), "setMaster"), S_OK);
        return found;
    }
    // Hands back the HRESULT unchecked, as one test needs the confirm to fail; the call's result
    // value is dropped.
    HRESULT confirm(IDispatch* owner, std::int32_t master)
    {
        Value changed;
        return client.call(owner, "confirm", {master}, &changed);
    }
    // Reaches the server object behind the interface, which works only because client and server
    // share one process here. The local reference ends at the return, so the result is usable only
    // while the caller still holds the object.
    NBwClass& business(IDispatch* object)
    {
        const Ref<IVxDataObject> typed = interfaceOf<IVxDataObject>(object);
        return *static_cast<VxDataObject*>(typed.get())->businessObject();
    }

    Ref<IDispatch> session;
};

// Two bindings times two databases: each test below runs four times.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DataObjectImages,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(DataObjectImages, WithoutAFailedOptimisticCheckThereIsNoImage)
{
    Ref<IDispatch> mine = tariff(session.get());
    ASSERT_EQ(client.call(mine.get(), "setAttribute", {"name", "Plus"}), S_OK);
    // This confirm succeeds, so no stored state of another session is kept and both image calls
    // below must refuse.
    ASSERT_EQ(confirm(session.get(), 7), S_OK) << server.trace();
    Value result;
    EXPECT_EQ(client.call(mine.get(), "getImageAttrDiffs", {}, &result), imageNotAvailable);
    EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10109", {"", "Tariff"}}));
    EXPECT_EQ(client.call(mine.get(), "getAttributeImageOnLastConfirm", {"name"}, &result), imageNotAvailable);
    EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10109", {"name", "Tariff"}}));
    // An unknown name is answered as such even though there is no image either, so the name is
    // checked first.
    EXPECT_EQ(client.call(mine.get(), "getAttributeImageOnLastConfirm", {"nosuch"}, &result), answerOf(10039));
}

TEST_P(DataObjectImages, AFailedOptimisticCheckShowsWhatTheOtherSessionStored)
{
    // This session must read the tariff before the other one confirms; it then holds the old
    // optimistic count 0, and its own confirm finds the row changed.
    Ref<IDispatch> mine = tariff(session.get());
    ASSERT_EQ(client.call(mine.get(), "setAttribute", {"zone", "US"}), S_OK);
    Ref<IDispatch> other = openSession(8);
    Ref<IDispatch> theirs = tariff(other.get());
    ASSERT_EQ(client.call(theirs.get(), "setAttribute", {"name", "Premium"}), S_OK);
    ASSERT_EQ(confirm(other.get(), 8), S_OK) << server.trace();

    // Empties the list of earlier errors, so that the ones read after the confirm are its own.
    drainErrors(session.get());
    // The entry's failure comes after the failed check.
    EXPECT_EQ(confirm(session.get(), 7), updateFailed) << server.trace();
    const std::vector<std::string> errors = drainErrors(session.get());
    // Must stop the test: with fewer than two entries the unsigned size() - 2 would wrap round and
    // index outside the vector.
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[errors.size() - 2], "FW:10108");
    EXPECT_EQ(errors.back(), "FW:10033");
    // This session's own change to the zone is no difference; the other
    // session's confirm counted the row's optimistic count up.
    Value differing;
    ASSERT_EQ(client.call(mine.get(), "getImageAttrDiffs", {}, &differing), S_OK) << server.trace();
    EXPECT_EQ(textsOf(differing), (std::vector<std::string>{"name", "optimisticCount"}));
    EXPECT_EQ(differing.get().parray->rgsabound[0].lLbound, 0);

    Value name;
    ASSERT_EQ(client.call(mine.get(), "getAttributeImageOnLastConfirm", {"name"}, &name), S_OK);
    EXPECT_EQ(name.text(), "Premium");
    Value zone;
    ASSERT_EQ(client.call(mine.get(), "getAttributeImageOnLastConfirm", {"zone"}, &zone), S_OK);
    // The image holds the stored "EU", not the "US" set in this session.
    EXPECT_EQ(zone.text(), "EU");
    // A double decimal is a decimal object here; a currency is VT_CY.
    Value rate;
    ASSERT_EQ(client.call(mine.get(), "getAttributeImageOnLastConfirm", {"rate"}, &rate), S_OK);
    EXPECT_EQ(decimalText(rate), "0.5");
    Value fee;
    ASSERT_EQ(client.call(mine.get(), "getAttributeImageOnLastConfirm", {"fee"}, &fee), S_OK);
    ASSERT_EQ(fee.type(), VT_CY);
    // A CY counts ten-thousandths: 12.3456 * 10000 = 123456.
    EXPECT_EQ(fee.get().cyVal.int64, 123456);
    // A BLOB leaves the caller's VARIANT as it was (the dispatch layer
    // passes an empty one).
    if (client.binding() == Binding::early) {
        // 42 is a marker: if the call wrote anything to the VARIANT, even VT_EMPTY, the number
        // would no longer be there.
        Value untouched(42);
        BSTR attribute = bstrFromUtf8("leaflet");
        // EXPECT rather than ASSERT, so that a failure still reaches the SysFreeString for the
        // caller's BSTR.
        EXPECT_EQ(interfaceOf<IVxDataObject>(mine.get())->getAttributeImageOnLastConfirm(attribute, &untouched.get()),
                  S_OK);
        SysFreeString(attribute);
        EXPECT_EQ(untouched.number(), 42);
    } else {
        Value leaflet;
        EXPECT_EQ(client.call(mine.get(), "getAttributeImageOnLastConfirm", {"leaflet"}, &leaflet), S_OK);
        EXPECT_EQ(leaflet.type(), VT_EMPTY);
    }
}

TEST_P(DataObjectImages, MandatoryFailuresListTheNullKeysAndMandatoryAttributes)
{
    Ref<IDispatch> fresh = objectOf(client.value(session.get(), "getObject", {"Tariff"}));
    ASSERT_TRUE(fresh);
    Value failing;
    ASSERT_EQ(client.call(fresh.get(), "getMandatoryFailures", {}, &failing), S_OK) << server.trace();
    EXPECT_EQ(textsOf(failing), (std::vector<std::string>{"tariffno", "zone"}));

    // Only the first element names its type; the others are plain braces that become the same pair
    // of name and Value.
    for (const auto& [name, value] : {std::pair{"tariffno", Value(2)}, {"name", Value("Flat")}, {"rate", Value("1.5")},
                                      {"fee", Value("3")}, {"zone", Value("EU")}})
        ASSERT_EQ(client.call(fresh.get(), "setAttribute", {name, value}), S_OK) << name;
    ASSERT_EQ(client.call(fresh.get(), "getMandatoryFailures", {}, &failing), S_OK);
    // With nothing missing the answer is VT_EMPTY, not an array without elements.
    EXPECT_EQ(failing.type(), VT_EMPTY);

    NBwClass& object = business(fresh.get());
    // All values are given by now, so only the invalid rate can cause the refusal. It is marked
    // directly on the server object, and the call then fails as a whole instead of listing the
    // attribute.
    object.getClassData()->getValue(object.getClassDesc()->getAttrIndex("rate"))->setValid(false);
    EXPECT_EQ(client.call(fresh.get(), "getMandatoryFailures", {}, &failing), invalidValue);
}

TEST_P(DataObjectImages, TheLanguageOfTheCurrentTextIsThatOfItsEntry)
{
    Ref<IDispatch> texts = byKey(session.get(), "Brochure", 1, "brochureno");
    Ref<IDispatch> none = byKey(session.get(), "Brochure", 2, "brochureno");
    Ref<IDispatch> article = byKey(session.get(), "Article", 1, "artno");
    ASSERT_TRUE(texts) << server.trace();
    ASSERT_TRUE(none);
    ASSERT_TRUE(article);
    EXPECT_EQ(client.value(texts.get(), "getCurrentLangId", {"title"}).text(), "en");
    Value empty;
    ASSERT_EQ(client.call(none.get(), "getCurrentLangId", {"title"}, &empty), S_OK);
    // No text in any language gives an empty BSTR, not VT_NULL or VT_EMPTY.
    EXPECT_EQ(empty.type(), VT_BSTR);
    EXPECT_EQ(empty.text(), "");
    Value refused;
    // The label is a column of article itself, while descr lies in articlemltf; only the latter
    // has a language.
    EXPECT_EQ(client.call(article.get(), "getCurrentLangId", {"label"}, &refused), noMltf);
    EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10006", {"label"}}));
    EXPECT_EQ(client.call(article.get(), "deleteCurrentMltf", {"label"}), noMltf);
}

TEST_P(DataObjectImages, DeletingTheCurrentTextReachesTheTextTableAtTheConfirm)
{
    Ref<IDispatch> brochure = byKey(session.get(), "Brochure", 1, "brochureno");
    Ref<IDispatch> article = byKey(session.get(), "Article", 1, "artno");
    ASSERT_TRUE(brochure && article);
    // The owner must be under the current master.
    EXPECT_EQ(client.call(brochure.get(), "deleteCurrentMltf", {"title"}), noMaster);
    ASSERT_EQ(client.call(brochure.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.call(article.get(), "setMaster"), S_OK);
    // Makes 9 the current master while both objects stay under the one set before, so the delete
    // is refused as depending on another; going back to 7 lets it through.
    ASSERT_EQ(client.call(session.get(), "startBwSession", {9, 1}), S_OK);
    EXPECT_EQ(client.call(brochure.get(), "deleteCurrentMltf", {"title"}), dependsOnOther);
    ASSERT_EQ(client.call(session.get(), "startBwSession", {7, 1}), S_OK);

    // Two texts share the entry: only the named one goes.
    ASSERT_EQ(client.call(brochure.get(), "deleteCurrentMltf", {"title"}), S_OK) << server.trace();
    // One text in the entry: the entry goes.
    ASSERT_EQ(client.call(article.get(), "deleteCurrentMltf", {"descr"}), S_OK) << server.trace();
    // The row is still there: the delete is held in the object until the confirm writes it.
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM articlemltf"), "1");
    ASSERT_EQ(confirm(session.get(), 7), S_OK) << server.trace();
    // In SQL, NULL joined with a text is NULL, so COALESCE keeps the teaser readable. "NULL Go"
    // shows that the row survived with only its title cleared.
    EXPECT_EQ(database->queryText("SELECT COALESCE(title, 'NULL') || ' ' || teaser FROM brochuremltf"), "NULL Go");
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM articlemltf"), "0");
    // The object in the session must agree with the table after the confirm: title null, teaser
    // kept.
    EXPECT_EQ(client.value(brochure.get(), "getAttribute", {"title"}).type(), VT_NULL);
    EXPECT_EQ(client.value(brochure.get(), "getAttribute", {"teaser"}).text(), "Go");
}

}  // namespace
}  // namespace clienttest
