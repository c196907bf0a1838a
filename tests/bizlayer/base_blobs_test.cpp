// BLOB attributes through a business-object base: the example's article
// data sheet (chunks of 1000 bytes) read in chunks, rewound, copied to and
// from files of a fresh folder, written in chunks under a master, and the
// refusals of each member.
#include <filesystem>
#include <fstream>

#include "orders_layer.h"

namespace {

using namespace qyx::test;

// Fixture whose tests start with stored article 1 attached to the base of `article`. The helpers
// below all work on its `datasheet` attribute, and `files` gives the folder for the files that are
// read and written.
class BaseBlobs : public OrdersObjectsLayer {
protected:
    void SetUp() override
    {
        OrdersObjectsLayer::SetUp();
        // A skip or fatal failure inside the base set-up only leaves that function, so it has to
        // be checked here before its results are used.
        if (IsSkipped() || HasFatalFailure()) return;
        article = topNode<orders::Article>();
        const ObjectRef<IDispatch> object = stored("Article", {{"id", 1}});
        // The object server writes a BLOB only of an object under one of
        // its masters; the base itself is in no transaction.
        ASSERT_EQ(sessionCall("startBwSession", {VariantValue::number(7).release(), VariantValue::number(1).release()}),
                  S_OK);
        ASSERT_EQ(lateBound(object.get(), "setMaster", DISPATCH_METHOD, {}), S_OK);
        // Attached last, so the base receives an object that already has its master.
        ASSERT_EQ(attach(*article->base(), object.get()), S_OK);
    }
    void TearDown() override
    {
        // Members are destroyed only after TearDown has run. Without this reset the article would
        // still be held while the layer under it is taken down.
        article.reset();
        OrdersObjectsLayer::TearDown();
    }
    std::filesystem::path writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::filesystem::path path = files.path() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when the path is returned. Binary mode keeps bytes equal to a line
        // feed from being expanded on Windows.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Answers the HRESULT unchecked, so a test can expect a failure as well as a success.
    HRESULT fromFile(const std::filesystem::path& path)
    {
        Bstr attribute("datasheet");
        Bstr file(path.string());
        return article->base()->setBlobAttributeFromFile(attribute.address(), file.address());
    }
    // The chunks getBlobAttribute answers until `all`, at most `limit`.
    std::vector<std::pair<std::size_t, bool>> readChunks(std::vector<std::uint8_t>& bytes, int limit = 10)
    {
        // Each pair holds the size of a chunk and its `all` flag. The data is appended to `bytes`,
        // which is not cleared here. `limit` ends the loop if `all` never comes, and a limit of 1
        // leaves a read half done on purpose.
        std::vector<std::pair<std::size_t, bool>> chunks;
        Bstr attribute("datasheet");
        for (int i = 0; i < limit; ++i) {
            VARIANT_BOOL all = VARIANT_FALSE;
            VariantValue chunk;
            // EXPECT rather than ASSERT, because a fatal assertion returns without a value and
            // cannot be used in a function that answers one.
            EXPECT_EQ(article->base()->getBlobAttribute(attribute.address(), &all, chunk.out()), S_OK);
            const std::vector<std::uint8_t> part = bytesOf(chunk.get());
            bytes.insert(bytes.end(), part.begin(), part.end());
            chunks.emplace_back(part.size(), truth(all));
            // Checked after the pair is recorded, so the closing chunk is part of the result.
            if (truth(all)) break;
        }
        return chunks;
    }

    odbctest::TempDir files;
    ObjectRef<orders::Article> article;
};

// Follows one sheet from file to database, back in chunks, out to a second file, and through its
// replacement by a longer one.
TEST_P(BaseBlobs, AFileIsStoredAtOnceAndReadBackInChunksRewoundByCancel)
{
    const std::vector<std::uint8_t> sheet = patternBytes(2500, 3);
    ASSERT_EQ(fromFile(writeFile("sheet.bin", sheet)), S_OK) << server->trace();
    // In the database at once, without confirmBlobAttribute.
    EXPECT_EQ(datasheetLength(1), "2500");
    EXPECT_EQ(datasheetHex(1), hexOf(sheet));

    std::vector<std::uint8_t> read;
    // 2500 bytes in chunks of 1000 come as 1000, 1000 and 500. `all` is already true with the last
    // 500 bytes, so no empty chunk follows.
    EXPECT_EQ(readChunks(read), (std::vector<std::pair<std::size_t, bool>>{{1000, false}, {1000, false}, {500, true}}));
    EXPECT_EQ(read, sheet);

    // One chunk, then cancel: the next read starts from the first byte.
    std::vector<std::uint8_t> first;
    readChunks(first, 1);
    Bstr attribute("datasheet");
    ASSERT_EQ(article->base()->cancelBlobAttribute(attribute.address()), S_OK);
    std::vector<std::uint8_t> again;
    // Three chunks prove the rewind: a read going on from byte 1000 would have given only two, of
    // 1000 and 500 bytes.
    EXPECT_EQ(readChunks(again).size(), 3u);
    EXPECT_EQ(again, sheet);

    // The whole BLOB into a file, late-bound.
    const std::filesystem::path out = files.path() / "copy.bin";
    ASSERT_EQ(lateBound(article->base(), "getBlobAttributeToFile", DISPATCH_METHOD,
                        {textArg("datasheet").get(), textArg(out.string()).get()}),
              S_OK);
    const std::string copied = fileText(out);
    // The file text consists of char, so it is turned into bytes before the comparison.
    EXPECT_EQ(std::vector<std::uint8_t>(copied.begin(), copied.end()), sheet);

    // A larger file replaces it at once.
    const std::vector<std::uint8_t> larger = patternBytes(3000, 11);
    ASSERT_EQ(fromFile(writeFile("larger.bin", larger)), S_OK);
    EXPECT_EQ(datasheetLength(1), "3000");
    // The length alone would not reveal old bytes left among the new ones; the hex text does.
    EXPECT_EQ(datasheetHex(1), hexOf(larger));
    // An empty stack also rules out errors that were recorded although the call answered S_OK.
    EXPECT_TRUE(stack().empty());
}

TEST_P(BaseBlobs, AMissingFileRaises10105AndLeavesTheStoredBlob)
{
    const std::vector<std::uint8_t> sheet = patternBytes(2500, 5);
    // A sheet is stored first, so that there is something the failing call could damage.
    ASSERT_EQ(fromFile(writeFile("sheet.bin", sheet)), S_OK);
    const HRESULT hr = fromFile(files.path() / "missing.bin");
    EXPECT_EQ(numberOf(hr), 10105);
    // Fatal, because back() on an empty vector is undefined. Only the last entry is compared;
    // others may lie below it.
    ASSERT_FALSE(stack().empty());
    EXPECT_EQ(stack().back().errorId, "FW:10105");
    EXPECT_EQ(datasheetHex(1), hexOf(sheet));
}

TEST_P(BaseBlobs, ABlobMemberOnATextAttributeGets10060FromTheObjectServer)
{
    Bstr name("name");
    VARIANT_BOOL all = VARIANT_FALSE;
    VariantValue chunk;
    EXPECT_EQ(numberOf(article->base()->getBlobAttribute(name.address(), &all, chunk.out())), 10060);
    // Taken before the second refused call, so the single entry belongs to getBlobAttribute alone.
    const auto entries = stack();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].errorId, "FW:10060");
    EXPECT_EQ(entries[0].source, "BM");
    // The stack is not cleared before this call, so only the number it answers is compared.
    EXPECT_EQ(numberOf(lateBound(article->base(), "confirmBlobAttribute", DISPATCH_METHOD, {textArg("name").get()})),
              10060);
}

TEST_P(BaseBlobs, WithoutACurrentObjectTheCheckedMembersRaise11004AndTheOthers91)
{
    // A new top node with nothing attached; the fixture's own article has an object and would not
    // do.
    ObjectRef<orders::Article> empty = topNode<orders::Article>();
    BmBase& base = *empty->base();
    // The assertion texts of the two checking members end with this id, so it is read from the
    // base and not written out.
    const std::string objectId = readText([&](BSTR* t) { return base.get_objectId(t); });
    Bstr attribute("datasheet");
    Bstr file((files.path() / "any.bin").string());
    // One row per member: the call, the error number and the text of the assertion box. The
    // lambdas capture by reference, so the table must stay in the scope of `base`, `attribute` and
    // `file`.
    const struct {
        const char* member;
        std::function<HRESULT()> call;
        std::int32_t number;
        std::string assertion;
    } cases[] = {
        {"getBlobAttribute",
         [&] {
             VARIANT_BOOL all = VARIANT_FALSE;
             VariantValue v;
             return base.getBlobAttribute(attribute.address(), &all, v.out());
         },
         11004, "Assertion failed: BmBase::getBlobAttribute needs a current object " + objectId},
        {"setBlobAttribute", [&] { return base.setBlobAttribute(attribute.address(), byteArray({1, 2}).get()); },
         11004, "Assertion failed: BmBase::setBlobAttribute needs a current object " + objectId},
        // The four that do not check fail as a call on Nothing does, and
        // the error stack asserts every run-time error.
        {"confirmBlobAttribute", [&] { return base.confirmBlobAttribute(attribute.address()); }, 91,
         "Assertion failed: ErrorStack::addError: Got a VB error: 91"},
        {"cancelBlobAttribute", [&] { return base.cancelBlobAttribute(attribute.address()); }, 91,
         "Assertion failed: ErrorStack::addError: Got a VB error: 91"},
        {"getBlobAttributeToFile", [&] { return base.getBlobAttributeToFile(attribute.address(), file.address()); },
         91, "Assertion failed: ErrorStack::addError: Got a VB error: 91"},
        {"setBlobAttributeFromFile", [&] { return base.setBlobAttributeFromFile(attribute.address(), file.address()); },
         91, "Assertion failed: ErrorStack::addError: Got a VB error: 91"},
    };
    // Switched on for the whole table, because the 11004 rows expect a box too.
    layerState().asserting = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        // Boxes and error stack are both emptied for each row, so exactly one entry and one box
        // can be demanded of each call.
        boxes->shown.clear();
        ASSERT_EQ(app->errorStack()->clearAllErrors(), S_OK);
        EXPECT_EQ(numberOf(c.call()), c.number);
        const auto entries = stack();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].number, c.number);
        if (c.number == 91) {
            EXPECT_EQ(entries[0].text, "Error: 91 : Object variable not set");
        }
        EXPECT_EQ(boxes->texts(), std::vector<std::string>{c.assertion});
    }
    // The run-time error is asserted whatever asserting says.
    layerState().asserting = false;
    boxes->shown.clear();
    EXPECT_EQ(numberOf(base.confirmBlobAttribute(attribute.address())), 91);
    EXPECT_EQ(boxes->texts(), std::vector<std::string>{"Assertion failed: ErrorStack::addError: Got a VB error: 91"});
    // The export row was given this path; its failure must not leave even an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(files.path() / "any.bin"));
}

TEST_P(BaseBlobs, WithoutAMasterSetBlobAttributeRaises11002AndWritesNothing)
{
    {
        // The group is not used further; its reference is let go at the closing brace, before the
        // first BLOB call.
        ObjectRef<IDispatch> group;
        ASSERT_EQ(article->base()->startTransactionGroup(group.out()), S_OK);
    }
    const std::vector<std::uint8_t> sheet = patternBytes(2500, 9);
    // Storing from a file still succeeds here, although the chunk below is refused. It also
    // supplies the content that must survive the refusal.
    ASSERT_EQ(fromFile(writeFile("sheet.bin", sheet)), S_OK);
    Bstr attribute("datasheet");
    EXPECT_EQ(numberOf(article->base()->setBlobAttribute(attribute.address(), byteArray(patternBytes(1000, 1)).get())),
              11002);
    ASSERT_FALSE(stack().empty());
    EXPECT_EQ(stack().back().number, 11002);
    EXPECT_EQ(datasheetHex(1), hexOf(sheet));
}

TEST_P(BaseBlobs, ChunksWrittenUnderAMasterAreStoredByConfirmWithOneNotificationEach)
{
    // The article leaves the bare master of the set-up for the base's own.
    ASSERT_EQ(article->base()->clearMaster(), S_OK);
    ASSERT_EQ(article->base()->pushTransaction(), S_OK);
    // Declared before the form that writes into it, so it is destroyed after the form.
    std::vector<std::string> log;
    auto form = ObjectRef<TestForm>::adopt(new TestForm("form", log));
    // A borrowed copy, needed because registerNotify takes the address of a pointer; `form` keeps
    // the reference.
    IDispatch* registered = form.get();
    ASSERT_EQ(article->base()->registerNotify(&registered), S_OK);
    const std::vector<std::uint8_t> sheet = patternBytes(2500, 17);
    Bstr attribute("datasheet");
    // The object server takes chunks once the total size is announced.
    {
        ObjectRef<IDispatch> object;
        ASSERT_EQ(article->base()->get_myBdDataObject(object.out()), S_OK);
        ASSERT_EQ(lateBound(object.get(), "setBlobAttributeSize", DISPATCH_METHOD,
                            {textArg("datasheet").get(), VariantValue::number(2500).get()}),
                  S_OK);
    }
    for (std::size_t at = 0; at < sheet.size(); at += 1000) {
        // The end is capped at the sheet's size: for `at` 2000 it is min(2500, 3000), which leaves
        // a last part of 500 bytes.
        const std::vector<std::uint8_t> part(sheet.begin() + at, sheet.begin() + std::min(sheet.size(), at + 1000));
        ASSERT_EQ(article->base()->setBlobAttribute(attribute.address(), byteArray(part).get()), S_OK)
            << server->trace();
        // The idle tick delivers what the chunk notified.
        std::int16_t next = 0;
        app->tasks()->onIdle(&next);
    }
    ASSERT_EQ(article->base()->confirmBlobAttribute(attribute.address()), S_OK);
    EXPECT_EQ(datasheetLength(1), "2500");
    EXPECT_EQ(datasheetHex(1), hexOf(sheet));
    // An entry reads form, notification type and attribute. The offsets 0, 1000 and 2000 make
    // three chunks and so three entries.
    EXPECT_EQ(std::count(log.begin(), log.end(), "form:4:datasheet"), 3) << ::testing::PrintToString(log);

    // setBlobAttributeFromFile sends none.
    log.clear();
    ASSERT_EQ(fromFile(writeFile("larger.bin", patternBytes(3000, 2))), S_OK);
    std::int16_t next = 0;
    // Without this tick the log would stay empty even if a notification were waiting, and the
    // count of 0 would prove nothing.
    app->tasks()->onIdle(&next);
    EXPECT_EQ(std::count(log.begin(), log.end(), "form:4:datasheet"), 0) << ::testing::PrintToString(log);
    EXPECT_EQ(datasheetLength(1), "3000");
}

// Each test runs once per database, with databaseName supplying the suffix of its name.
INSTANTIATE_TEST_SUITE_P(Databases, BaseBlobs, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
