// BLOB attributes of data objects on SQLite and PostgreSQL, early- and
// late-bound: chunks read and written through open transfers, the checks
// of every member, and whole BLOBs moved from and to files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "server/members_support.h"

namespace clienttest {
namespace {

// Exercises one stored dossier through the client of the chosen binding and judges each step by
// the call's answer, often also by the session's error, the open-transfer flag and the bytes in
// the row. The fixture opens a session, fetches dossier 1 and files it under the session's master
// before a test body runs. A session has one BLOB transfer at a time, so a test that begins one
// must read it to its last chunk, confirm it or cancel it before the next. Writes go size first,
// then chunks, then confirm. The file members do the whole sequence in one call and must leave no
// transfer open, whether they succeed or fail.
constexpr HRESULT blobInProgress = answerOf(10101);
constexpr HRESULT blobNotFromDb = answerOf(10103);
constexpr HRESULT blobInvalidType = answerOf(10104);
constexpr HRESULT fileError = answerOf(10105);
constexpr HRESULT blobSizeNotSet = answerOf(10134);
constexpr HRESULT illegalAttribute = answerOf(10060);
constexpr HRESULT modifyKey = answerOf(10095);
constexpr HRESULT updateFailed = answerOf(10033);

// The ten bytes the fixture stores in dossier 1's scan.
const std::string tenBytes("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10);
// The same bytes in lower-case hex, the form in which stored columns are compared.
const std::string tenBytesHex = "00010203040506070809";

// Gives two digits per byte, high half first, so "AB" becomes "4142". The result is compared with
// the text that storedScan returns.
std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The bytes are taken as unsigned because a negative char would index outside the digits. 0xE9
    // gives the indexes 14 and 9, so "e9".
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps the bytes as given and trunc drops longer old contents. The stream closes
    // on return, so the file is complete before a member opens it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readBytes(const std::string& path) { return qyx::test::readFile(path); }

// Each test gets its own folder, session and dossier. The helpers below turn one member call, or
// one look at the row or the folder, into a value that a test can compare.
class DataObjectBlobs : public MemberTest {
protected:
    void SetUp() override
    {
        MemberTest::SetUp();
        // A skip or a fatal failure in the base only leaves the base's own SetUp, so it has to be
        // asked for here before the server is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // Tracing is switched on before the session opens, because some tests search the trace for
        // what a call did when its answer alone does not tell.
        server.setTrace(4);
        folder = qyx::test::freshDirectory("blobs");
        session = openSession();
        ASSERT_TRUE(session);
        dossier = byKey(session.get(), "Dossier", 1, "dossierno");
        ASSERT_TRUE(dossier);
        // A fatal failure here keeps the test body from running, so the tests can take a filed
        // dossier for granted.
        ASSERT_EQ(client.call(dossier.get(), "setMaster"), S_OK);
    }
    void TearDown() override
    {
        // The references are given up before the base takes down what they depend on, the dossier
        // ahead of the session it came from.
        dossier.reset();
        session.reset();
        std::error_code ignored;
        // The folder name is still empty when SetUp returned early. The error code overload keeps
        // a failed removal from throwing out of the tear-down.
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
        MemberTest::TearDown();
    }

    // The next chunk; `all` keeps 7 when the member leaves it alone.
    HRESULT chunk(const char* attribute, Value& bytes, std::int32_t& all)
    {
        // The reads tested here answer 0 or -1, so a 7 left over proves that the member did not
        // write the argument.
        all = 7;
        Value out;
        // The argument carries the address of the caller's variable, so the member writes straight
        // into it and no value has to be copied back after the call.
        out.get().vt = VT_BYREF | VT_I4;
        out.get().plVal = &all;
        return client.call(dossier.get(), "getBlobAttribute", {attribute, out}, &bytes);
    }
    // Asks the database for dossier 1's column instead of the data object, so it shows what is
    // really stored. A null column comes back as the text "NULL".
    std::string storedScan(const char* column = "scan") { return storedHex("dossier", column, "dossierno = 1"); }
    // The whole BLOB read in chunks through the data object.
    std::string readWhole(const char* attribute)
    {
        std::string bytes;
        // The limit keeps a read that never reports its end from hanging the test. Ten bytes in
        // chunks of 4 need three calls.
        for (int calls = 0; calls < 100; ++calls) {
            Value piece;
            std::int32_t all = 0;
            // A refused call or a NULL BLOB ends the loop with the bytes gathered so far, so a
            // broken read shows up as a string that is too short.
            if (chunk(attribute, piece, all) != S_OK || piece.type() == VT_NULL) break;
            bytes += bytesOf(piece);
            // -1 marks the last chunk, which still carries bytes, so they are added before the
            // loop ends.
            if (all == -1) break;
        }
        return bytes;
    }
    std::string path(const std::string& name) const { return folder + "/" + name; }
    // The names of the folder's entries.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
        // The directory iterator gives no fixed order, so the names are sorted to compare equal to
        // a written list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Stays empty until the base has been set up, and TearDown relies on that.
    std::string folder;
    Ref<IDispatch> session;
    Ref<IDispatch> dossier;
};

// Two bindings times two databases make four runs of every test in this suite.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DataObjectBlobs,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(DataObjectBlobs, ABlobIsReadInChunksOfTheAttributesChunkSize)
{
    struct Expected {
        std::string bytes;
        std::int32_t all;
    };
    // The chunk size of scan is 4, so ten bytes arrive as 4, 4 and 2. The first two chunks answer
    // 0 for more to come, and the third answers -1.
    const Expected chunks[] = {{tenBytes.substr(0, 4), 0}, {tenBytes.substr(4, 4), 0}, {tenBytes.substr(8, 2), -1}};
    for (const Expected& expected : chunks) {
        Value bytes;
        std::int32_t all = 0;
        ASSERT_EQ(chunk("scan", bytes, all), S_OK) << server.trace();
        ASSERT_EQ(bytes.type(), VT_ARRAY | VT_UI1);
        EXPECT_EQ(bytesOf(bytes), expected.bytes);
        EXPECT_EQ(all, expected.all);
        // Both bounds start at -1, which no expected bound equals, so a bound call that writes
        // nothing cannot pass. The last chunk of 2 bytes must give the bounds 0 and 1.
        std::int32_t lower = -1;
        std::int32_t upper = -1;
        SafeArrayGetLBound(bytes.get().parray, 1, &lower);
        SafeArrayGetUBound(bytes.get().parray, 1, &upper);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(upper, static_cast<std::int32_t>(expected.bytes.size()) - 1);
    }
    // Handing out the last chunk closes the read by itself, without a cancel.
    EXPECT_FALSE(transferOpen(session.get()));

    // A NULL BLOB gives VT_NULL and leaves `all` alone.
    Value bytes;
    std::int32_t all = 0;
    ASSERT_EQ(chunk("sketch", bytes, all), S_OK);
    EXPECT_EQ(bytes.type(), VT_NULL);
    EXPECT_EQ(all, 7);
    EXPECT_FALSE(transferOpen(session.get()));
}

TEST_P(DataObjectBlobs, AnOpenReadRefusesOtherTransfersUntilItIsCancelled)
{
    Value bytes;
    std::int32_t all = 0;
    ASSERT_EQ(chunk("scan", bytes, all), S_OK);
    // Six bytes are still to come, so the read stays open for the refusals below.
    ASSERT_EQ(all, 0);

    Value other;
    EXPECT_EQ(chunk("sketch", other, all), blobInProgress);
    // A failed late-bound call hands out no result.
    EXPECT_EQ(other.type(), client.binding() == Binding::early ? VT_NULL : VT_EMPTY);
    EXPECT_EQ(all, 7);
    // Even the attribute being read may not begin a write while its own read is open.
    EXPECT_EQ(client.call(dossier.get(), "setBlobAttributeSize", {"scan", 10}), blobInProgress);
    EXPECT_TRUE(transferOpen(session.get()));

    // Cancelling any attribute closes the read; the next read starts anew.
    ASSERT_EQ(client.call(dossier.get(), "cancelBlobAttribute", {"sketch"}), S_OK);
    EXPECT_FALSE(transferOpen(session.get()));
    // The bytes are the first four again and not bytes 4 to 7, so the cancelled read left no
    // position behind.
    ASSERT_EQ(chunk("scan", bytes, all), S_OK);
    EXPECT_EQ(bytesOf(bytes), tenBytes.substr(0, 4));
    // One chunk has opened the read again, so it is closed before the test ends.
    ASSERT_EQ(client.call(dossier.get(), "cancelBlobAttribute", {"scan"}), S_OK);
}

TEST_P(DataObjectBlobs, AnnouncedChunksAreStoredByTheConfirmAndDroppedByTheCancel)
{
    // A BSTR counts two bytes per character.
    ASSERT_EQ(client.call(dossier.get(), "setBlobAttributeSize", {"sketch", 6}), S_OK);
    ASSERT_EQ(client.call(dossier.get(), "setBlobAttribute", {"sketch", "abc"}), S_OK);
    ASSERT_EQ(client.call(dossier.get(), "confirmBlobAttribute", {"sketch"}), S_OK);
    // Each character is stored as a 16-bit unit with its low byte first: 'a' becomes 61 00, and
    // "abc" fills the 6 bytes announced.
    EXPECT_EQ(storedScan("sketch"), "610062006300");

    const std::string bytes = "ABCDEFGHIJ";
    ASSERT_EQ(client.call(dossier.get(), "setBlobAttributeSize", {"scan", 10}), S_OK);
    // The writer picks its own chunk lengths: two pieces of 5 make up the announced 10, although
    // reads of scan go by 4.
    ASSERT_EQ(client.call(dossier.get(), "setBlobAttribute", {"scan", byteArray(bytes.substr(0, 5))}), S_OK);
    ASSERT_EQ(client.call(dossier.get(), "setBlobAttribute", {"scan", byteArray(bytes.substr(5))}), S_OK);
    // Until the confirm the old BLOB stays stored.
    EXPECT_EQ(storedScan(), tenBytesHex);
    ASSERT_EQ(client.call(dossier.get(), "confirmBlobAttribute", {"scan"}), S_OK) << server.trace();
    EXPECT_EQ(storedScan(), hexOf(bytes));
    // The object counts as modified although the BLOB is already in the row. The flag uses -1 for
    // true.
    EXPECT_EQ(client.value(dossier.get(), "isModified").number(), -1);

    ASSERT_EQ(client.call(dossier.get(), "setBlobAttributeSize", {"scan", 10}), S_OK);
    // Only 5 of the 10 announced bytes are sent, so the cancel meets a transfer that is half done.
    ASSERT_EQ(client.call(dossier.get(), "setBlobAttribute", {"scan", byteArray("01234")}), S_OK);
    ASSERT_EQ(client.call(dossier.get(), "cancelBlobAttribute", {"scan"}), S_OK);
    EXPECT_FALSE(transferOpen(session.get()));
    EXPECT_EQ(storedScan(), hexOf(bytes));

    // Nothing open: the confirm succeeds and changes nothing.
    EXPECT_EQ(client.call(dossier.get(), "confirmBlobAttribute", {"scan"}), S_OK);
    // The answer is the same as that of a confirm that stored something, so the trace has to show
    // that there was nothing to do.
    EXPECT_NE(server.trace().find("NBwClass::confirmBlobAttr(): No Blob set in progress."), std::string::npos);
    EXPECT_EQ(storedScan(), hexOf(bytes));

    // NULL sets the column at once, without a transfer.
    ASSERT_EQ(client.call(dossier.get(), "setBlobAttribute", {"scan", Value::null()}), S_OK);
    EXPECT_FALSE(transferOpen(session.get()));
    EXPECT_EQ(storedScan(), "NULL");
    EXPECT_EQ(client.value(dossier.get(), "isAttributeNull", {"scan"}).number(), -1);
}

TEST_P(DataObjectBlobs, AChunkNeedsAnAnnouncedSizeAndBytesOrText)
{
    // No size came first, so the chunk is refused although its bytes are of a valid type.
    EXPECT_EQ(client.call(dossier.get(), "setBlobAttribute", {"scan", byteArray("abcd")}), blobSizeNotSet);
    EXPECT_EQ(errorOf(session.get()).id, "FW:10134");

    ASSERT_EQ(client.call(dossier.get(), "setBlobAttributeSize", {"scan", 4}), S_OK);
    // A number is neither bytes nor text. The error names the refused value as text, here "3".
    EXPECT_EQ(client.call(dossier.get(), "setBlobAttribute", {"scan", 3}), blobInvalidType);
    EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10104", {"3"}}));
    // Ends what the accepted size began. The row must still hold the fixture's bytes afterwards.
    ASSERT_EQ(client.call(dossier.get(), "cancelBlobAttribute", {"scan"}), S_OK);
    EXPECT_EQ(storedScan(), tenBytesHex);
}

TEST_P(DataObjectBlobs, TheLockOfAnotherSessionRefusesTheSizeAndOpensNothing)
{
    // A second session fetches the same dossier, files it under its own master and locks it, so
    // the first session meets a lock it does not hold.
    Ref<IDispatch> other = openSession(8);
    ASSERT_TRUE(other);
    Ref<IDispatch> theirs = byKey(other.get(), "Dossier", 1, "dossierno");
    ASSERT_TRUE(theirs);
    ASSERT_EQ(client.call(theirs.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.value(theirs.get(), "lockObject", {"editing"}).number(), 0);

    // The refusal comes with the size, before a single byte of the BLOB is sent.
    EXPECT_EQ(client.call(dossier.get(), "setBlobAttributeSize", {"scan", 4}), updateFailed);
    EXPECT_FALSE(transferOpen(session.get()));
    // The chunk is answered as if no size had ever been given, which proves that the refused size
    // left nothing behind.
    EXPECT_EQ(client.call(dossier.get(), "setBlobAttribute", {"scan", byteArray("abcd")}), blobSizeNotSet);
    ASSERT_EQ(client.value(theirs.get(), "unlockObject").number(), 0);
}

TEST_P(DataObjectBlobs, EveryMemberChecksObjectAttributeKeyAndDomainInOrder)
{
    // This dossier was made by its class name and not read by key, so it has no stored row that
    // could hold a BLOB.
    Ref<IDispatch> fresh = objectOf(client.value(session.get(), "getObject", {"Dossier"}));
    ASSERT_TRUE(fresh);
    const std::string file = path("any.bin");
    struct Case {
        const char* what;
        IDispatch* object;
        const char* member;
        std::vector<Value> arguments;
        HRESULT answer;
        ErrorSeen error;
    };
    // The chunk cases share this variable by address, so it has to outlive the loop. Its value is
    // not checked.
    std::int32_t place = 0;
    Value all;
    all.get().vt = VT_BYREF | VT_I4;
    all.get().plVal = &place;
    // Each row names the call, its answer and the exact error with its parameters. The two key
    // rows must give the key's error and not the one for a wrong domain, which shows that the key
    // is checked first.
    const Case cases[] = {
        {"a new object's chunk", fresh.get(), "getBlobAttribute", {"scan", all}, blobNotFromDb,
         {"FW:10103", {"scan", "Dossier"}}},
        {"a new object's size", fresh.get(), "setBlobAttributeSize", {"scan", 4}, blobNotFromDb,
         {"FW:10103", {"scan", "Dossier"}}},
        {"a new object's chunk write", fresh.get(), "setBlobAttribute", {"scan", "ab"}, blobNotFromDb,
         {"FW:10103", {"scan", "Dossier"}}},
        {"a new object's file read", fresh.get(), "setBlobAttributeFromFile", {"scan", file}, blobNotFromDb,
         {"FW:10103", {"scan", "Dossier"}}},
        {"a new object's file write", fresh.get(), "getBlobAttributeToFile", {"scan", file}, blobNotFromDb,
         {"FW:10103", {"scan", "Dossier"}}},
        {"an unknown attribute", dossier.get(), "getBlobAttribute", {"nosuch", all}, answerOf(10039),
         {"FW:10039", {"nosuch"}}},
        {"a text attribute", dossier.get(), "getBlobAttribute", {"title", all}, illegalAttribute,
         {"FW:10060", {"getBlobAttribute", "Dossier", "title"}}},
        {"a text attribute's size", dossier.get(), "setBlobAttributeSize", {"title", 4}, illegalAttribute,
         {"FW:10060", {"setBlobAttributeSize", "Dossier", "title"}}},
        {"a text attribute's confirm", dossier.get(), "confirmBlobAttribute", {"title"}, illegalAttribute,
         {"FW:10060", {"confirmBlobAttribute", "Dossier", "title"}}},
        {"a key's confirm", dossier.get(), "confirmBlobAttribute", {"dossierno"}, modifyKey,
         {"FW:10095", {"dossierno", "Dossier"}}},
        {"a key's cancel", dossier.get(), "cancelBlobAttribute", {"dossierno"}, modifyKey,
         {"FW:10095", {"dossierno", "Dossier"}}},
        // A chunk of 0 bytes would never end a read.
        {"chunk size 0", dossier.get(), "getBlobAttribute", {"attachment", all}, illegalAttribute,
         {"FW:10060", {"getBlobAttribute", "Dossier", "attachment"}}},
        {"chunk size 0 from a file", dossier.get(), "setBlobAttributeFromFile", {"attachment", file}, illegalAttribute,
         {"FW:10060", {"setBlobAttributeFromFile", "Dossier", "attachment"}}},
        {"chunk size 0 to a file", dossier.get(), "getBlobAttributeToFile", {"attachment", file}, illegalAttribute,
         {"FW:10060", {"getBlobAttributeToFile", "Dossier", "attachment"}}},
    };
    // The file exists before the calls, so no refusal can come from a missing file, and its
    // unchanged contents show later that no refused write touched it.
    writeFile(file, "abcd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value result;
        HRESULT hr = S_OK;
        // The arguments are passed as a braced list whose length is fixed in the source, so the
        // stored one or two values are spelled out by count.
        switch (c.arguments.size()) {
        case 1: hr = client.call(c.object, c.member, {c.arguments[0]}, &result); break;
        default: hr = client.call(c.object, c.member, {c.arguments[0], c.arguments[1]}, &result); break;
        }
        EXPECT_EQ(hr, c.answer);
        EXPECT_EQ(errorOf(session.get()), c.error);
        EXPECT_FALSE(transferOpen(session.get()));
    }
    EXPECT_EQ(readBytes(file), "abcd");
    EXPECT_EQ(storedScan(), tenBytesHex);
}

TEST_P(DataObjectBlobs, AFileIsStoredInChunksAndWrittenBackWhole)
{
    const std::string source = path("eight.bin");
    writeFile(source, "ABCDEFGH");
    // The trace grows over the whole test. Cutting off what was there before leaves the lines of
    // this one call to be searched and counted.
    const std::string before = server.trace();
    ASSERT_EQ(client.call(dossier.get(), "setBlobAttributeFromFile", {"scan", source}), S_OK) << server.trace();
    EXPECT_EQ(storedScan(), hexOf("ABCDEFGH"));
    EXPECT_FALSE(transferOpen(session.get()));
    const std::string trace = server.trace().substr(before.size());
    EXPECT_NE(trace.find("Blob size set to #8#"), std::string::npos);
    std::size_t puts = 0;
    // Each search starts one place after the last match, so every put is counted once. Eight bytes
    // in chunks of 4 must give two.
    for (std::size_t at = trace.find("Attempting to put #4# bytes"); at != std::string::npos;
         at = trace.find("Attempting to put #4# bytes", at + 1))
        ++puts;
    EXPECT_EQ(puts, 2u);

    const std::string copy = path("copy.bin");
    ASSERT_EQ(client.call(dossier.get(), "getBlobAttributeToFile", {"scan", copy}), S_OK) << server.trace();
    EXPECT_EQ(readBytes(copy), "ABCDEFGH");
    EXPECT_FALSE(transferOpen(session.get()));
    // A new file takes the permissions a new file of the process gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(std::filesystem::status(copy).permissions(),
              static_cast<std::filesystem::perms>(0666 & ~mask));

    // An existing file keeps its permissions; a link leads to the file.
    const std::string kept = path("kept.bin");
    writeFile(kept, "old contents");
    ::chmod(kept.c_str(), 0640);
    const std::string link = path("link.bin");
    // The target is relative and is resolved from the link's own folder, so it means the kept file
    // beside it.
    std::filesystem::create_symlink("kept.bin", link);
    ASSERT_EQ(client.call(dossier.get(), "getBlobAttributeToFile", {"scan", link}), S_OK);
    // Replacing the path itself would have turned the link into a plain file, so both the link and
    // the file behind it are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readBytes(kept), "ABCDEFGH");
    EXPECT_EQ(std::filesystem::status(kept).permissions(), static_cast<std::filesystem::perms>(0640));

    // A pipe is written in place; the test holds both of its ends.
    const std::string pipe = path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Holding both ends lets the member open the pipe without waiting for a reader. O_NONBLOCK
    // makes the read below fail instead of hanging when nothing was written.
    const int ends = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(ends, 0);
    ASSERT_EQ(client.call(dossier.get(), "getBlobAttributeToFile", {"scan", pipe}), S_OK);
    char received[16] = {};
    EXPECT_EQ(::read(ends, received, sizeof received), 8);
    ::close(ends);
    EXPECT_EQ(std::string(received, 8), "ABCDEFGH");
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    // The complete list shows that no temporary file stayed behind from any of the three writes.
    EXPECT_EQ(entries(), (std::vector<std::string>{"copy.bin", "eight.bin", "kept.bin", "link.bin", "pipe"}));
}

// After each refused path the stored BLOB is as before, no transfer is
// open, and no file is left half written.
TEST_P(DataObjectBlobs, RefusedFilesLeaveTheBlobAndTheFilesAsTheyWere)
{
    writeFile(path("data.bin"), "twelve bytes");
    std::filesystem::create_directory(path("folder"));
    ::mkfifo(path("pipe").c_str(), 0600);
    // The sizes sit at the limits of 32 bits: 2^31 is one more than a signed number can hold, and
    // 4294967295 is the largest unsigned one, which would turn into -1 when taken as signed.
    for (const auto& [name, size] : {std::pair{"big.bin", std::int64_t{1} << 31}, {"huge.bin", 4294967295LL}}) {
        const int made = ::open(path(name).c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(made, 0);
        // Only the length is set and no data is written, so the huge files are made quickly.
        ASSERT_EQ(::ftruncate(made, size), 0);
        ::close(made);
    }
    struct Case {
        const char* what;
        const char* member;
        std::string file;
        ErrorSeen error;
    };
    // The numbers after "BLOB" match the system's error numbers on Linux: 2 for no such file, 20
    // for not a directory and 21 for is a directory. The other texts tell of a source whose length
    // does not fit or does not hold.
    const Case cases[] = {
        {"to a file in a missing folder", "getBlobAttributeToFile", path("missing/out.bin"),
         {"FW:10105", {"BLOB 2", path("missing/out.bin")}}},
        {"to a file below a file", "getBlobAttributeToFile", path("data.bin/x"),
         {"FW:10105", {"BLOB 20", path("data.bin/x")}}},
        {"from a missing file", "setBlobAttributeFromFile", path("nosuch.bin"),
         {"FW:10105", {"BLOB 2", path("nosuch.bin")}}},
        {"from a folder", "setBlobAttributeFromFile", path("folder"), {"FW:10105", {"BLOB 21", path("folder")}}},
        {"from a pipe that delivers 10 bytes", "setBlobAttributeFromFile", path("pipe"),
         {"FW:10105", {"BLOB input file changed", path("pipe")}}},
        {"from a file of 2^31 bytes", "setBlobAttributeFromFile", path("big.bin"),
         {"FW:10105", {"BLOB input file too large", path("big.bin")}}},
        {"from a file of 4294967295 bytes", "setBlobAttributeFromFile", path("huge.bin"),
         {"FW:10105", {"BLOB input file too large", path("huge.bin")}}},
    };
    // A broken pipe shows as a failed write, not a signal.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    // The setting holds for the whole process, writer thread included, so the old one is kept and
    // put back after the loop.
    sigaction(SIGPIPE, &ignore, &previous);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::thread writer;
        if (c.file == path("pipe")) {
            // Opening a pipe for writing waits until a reader comes, so it happens on a thread of
            // its own while the member reads. The path is copied into the thread.
            writer = std::thread([fifo = c.file] {
                const int end = ::open(fifo.c_str(), O_WRONLY);
                if (end < 0) return;
                (void)!::write(end, "0123456789", 10);
                ::close(end);
            });
        }
        EXPECT_EQ(client.call(dossier.get(), c.member, {"scan", c.file}), fileError) << server.trace();
        if (writer.joinable()) {
            // A writer still waiting for a reader is let go.
            const int unblock = ::open(c.file.c_str(), O_RDONLY | O_NONBLOCK);
            // The extra reading end stays open until the thread has ended, because a writer still
            // waiting in its open would otherwise block the join for good.
            writer.join();
            if (unblock >= 0) ::close(unblock);
        }
        EXPECT_EQ(errorOf(session.get()), c.error);
        EXPECT_FALSE(transferOpen(session.get()));
        // Reading through the data object proves that the session still works after the refusal,
        // and reading to the last chunk leaves no transfer open for the next case.
        EXPECT_EQ(readWhole("scan"), tenBytes);
    }
    sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(readBytes(path("data.bin")), "twelve bytes");
    // The missing folder must not have been created on the way to the refusal.
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
    EXPECT_EQ(entries(), (std::vector<std::string>{"big.bin", "data.bin", "folder", "huge.bin", "pipe"}));
}

}  // namespace
}  // namespace clienttest
