/*
 * Writes and reads blobs in pieces of 1000 bytes, on SQLite and on PostgreSQL, and checks what an
 * open transfer forbids. A write calls setBlobAttributeSize, then setBlobAttribute for each piece,
 * then confirmBlobAttr; a read repeats getBlobAttribute until done is set. The connection keeps
 * the open transfer, so it can stand in the way of other attributes and objects of the same
 * session until it is confirmed, cancelled, read to its end or has failed. Further tests cover a
 * lock held by another session, the cancel of a master during a read, and a failure of each driver
 * call of a write in turn.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/message_ids.h"
#include "objects/confirm.h"
#include "core_support.h"

namespace objtest {
namespace {

// A blob of 2500 bytes takes pieces of 1000, 1000 and 500: full ones and a short last one.
// getBlobAttribute is told no buffer size, so a buffer smaller than the pieces it delivers would
// be overrun.
constexpr std::int32_t chunk = 1000;

class BlobTest : public CoreTest {
protected:
    BlobTest() : CoreTest("blob") {}

    void SetUp() override
    {
        CoreTest::SetUp();
        // A skip or a fatal failure in the base SetUp does not leave this function by itself, and
        // there may then be no database to insert into.
        if (IsSkipped() || HasFatalFailure()) return;
        database->exec("INSERT INTO doc (id, title) VALUES (1, 'one')");
        database->exec("INSERT INTO doc (id, title) VALUES (2, 'two')");
    }

    static std::int32_t body(NBwClass& doc) { return index(doc, "body"); }
    static std::int32_t note(NBwClass& doc) { return index(doc, "note"); }
    std::string storedLength(const std::string& column, const std::string& id)
    {
        // The length of NULL is NULL and arrives as empty text, so an empty result means that no
        // value is stored, while an empty blob would give 0.
        return query("SELECT length(" + column + ") FROM doc WHERE id = " + id);
    }
    // The whole blob read in pieces; the length of each piece.
    static std::vector<std::int32_t> readPieces(NBwClass& doc, std::int32_t attr, std::string& bytes)
    {
        std::vector<std::int32_t> lengths;
        std::vector<char> buffer(chunk);
        for (std::int32_t done = 0; done == 0;) {
            std::int32_t length = 0;
            std::int32_t null = 0;
            if (doc.getBlobAttribute(attr, buffer.data(), done, length, null) != 0) break;
            lengths.push_back(length);
            bytes.append(buffer.data(), static_cast<std::size_t>(length));
        }
        return lengths;
    }
    // Writes the bytes as an announced size and pieces of the chunk size,
    // then confirms; the first non-zero result.
    static std::uint32_t write(NBwClass& doc, std::int32_t attr, const std::string& bytes)
    {
        // A failure ends the sequence without a cancel here: the failing call itself has to close
        // the transfer, and the callers check that it did.
        std::uint32_t code = doc.setBlobAttributeSize(attr, static_cast<std::int32_t>(bytes.size()));
        for (std::size_t at = 0; code == 0 && at < bytes.size(); at += chunk) {
            const std::size_t n = std::min<std::size_t>(chunk, bytes.size() - at);
            code = doc.setBlobAttribute(attr, bytes.data() + at, static_cast<std::int32_t>(n));
        }
        return code != 0 ? code : doc.confirmBlobAttr(attr);
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, BlobTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(BlobTest, AWriteInPiecesIsReadBackInPiecesAndRefusesOtherTransfers)
{
    NBaSession& writer = newCore();
    SPtr<NBwClass> doc = load(writer, "Doc", "1");
    SPtr<NBwClass> other = load(writer, "Doc", "2");
    NDbClass& connection = *writer.getDbConnection();
    std::string bytes(2500, '\0');
    // The pattern repeats every 251 bytes, which does not divide the piece size: the second piece
    // begins with 1000 % 251 = 247 and the third with 243, so swapped or repeated pieces would
    // show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);

    ASSERT_EQ(doc->setBlobAttributeSize(body(*doc), 2500), 0u);
    EXPECT_EQ(connection.getBlobAttrName(), "Doc/1/" + std::to_string(body(*doc)));
    ASSERT_EQ(doc->setBlobAttribute(body(*doc), bytes.data(), 1000), 0u);
    // While the write is open: another object's confirm, another attribute's
    // cancel and a second transfer are refused, and the write stays open.
    set(*other, "title", "changed");
    EXPECT_EQ(raisedBy([&] { confirmObject(*other); }), VxMsgBlobOperationInProgress);
    EXPECT_EQ(idOf(doc->cancelBlobAttr(note(*doc))), static_cast<std::uint32_t>(VxMsgBlobOperationInProgress));
    EXPECT_EQ(idOf(other->setBlobAttributeSize(body(*other), 10)),
              static_cast<std::uint32_t>(VxMsgBlobOperationInProgress));
    // The return value is the answer here, so the refusal is raised, while the blob operations
    // above return theirs as a code. The attribute being written may itself be asked.
    EXPECT_EQ(raisedBy([&] { doc->isBlobAttributeNull(note(*doc)); }), VxMsgBlobOperationInProgress);
    EXPECT_EQ(doc->isBlobAttributeNull(body(*doc)), 0);
    ASSERT_EQ(doc->setBlobAttribute(body(*doc), bytes.data() + 1000, 1000), 0u);
    ASSERT_EQ(doc->setBlobAttribute(body(*doc), bytes.data() + 2000, 500), 0u);
    EXPECT_EQ(doc->isModified(), 0);
    ASSERT_EQ(doc->confirmBlobAttr(body(*doc)), 0u) << ::testing::PrintToString(statusKeys(writer));
    EXPECT_FALSE(connection.isBlobTransferOpen());
    EXPECT_FALSE(connection.isInTransaction());
    EXPECT_EQ(doc->isModified(), 1);
    EXPECT_EQ(storedLength("body", "1"), "2500");

    // A second connection reads it in pieces; another attribute's read in
    // between is refused.
    NBaSession& reader = newCore();
    SPtr<NBwClass> copy = load(reader, "Doc", "1");
    std::vector<char> buffer(chunk);
    std::string read;
    std::vector<std::int32_t> lengths;
    for (std::int32_t done = 0, step = 0; done == 0; ++step) {
        std::int32_t length = 0;
        std::int32_t null = 0;
        ASSERT_EQ(copy->getBlobAttribute(body(*copy), buffer.data(), done, length, null), 0u);
        EXPECT_EQ(null, 0);
        lengths.push_back(length);
        read.append(buffer.data(), static_cast<std::size_t>(length));
        if (step == 0) {
            // A flag of its own, so that the refused read cannot end the loop. The attempt comes
            // after the first piece, while the read is open; after the last piece the transfer is
            // closed and would refuse nothing.
            std::int32_t otherDone = 0;
            EXPECT_EQ(idOf(copy->getBlobAttribute(note(*copy), buffer.data(), otherDone, length, null)),
                      static_cast<std::uint32_t>(VxMsgBlobOperationInProgress));
            EXPECT_EQ(idOf(copy->setBlobAttributeNull(note(*copy))),
                      static_cast<std::uint32_t>(VxMsgBlobOperationInProgress));
        }
        // Three steps are enough for 2500 bytes; the bound ends the loop if done is never set.
        ASSERT_LT(step, 4);
    }
    EXPECT_EQ(lengths, (std::vector<std::int32_t>{1000, 1000, 500}));
    EXPECT_TRUE(read == bytes);
    EXPECT_FALSE(reader.getDbConnection()->isBlobTransferOpen());

    // A read abandoned half way leaves nothing open.
    std::int32_t done = 0;
    std::int32_t length = 0;
    std::int32_t null = 0;
    ASSERT_EQ(copy->getBlobAttribute(body(*copy), buffer.data(), done, length, null), 0u);
    // The cancel names note although body is being read, and it still succeeds and closes the
    // read. With a write open, the same call was refused.
    EXPECT_EQ(copy->cancelBlobAttr(note(*copy)), 0u);
    EXPECT_FALSE(reader.getDbConnection()->isBlobTransferOpen());

    // NULL, then nothing open to confirm.
    use(writer);
    EXPECT_EQ(doc->isBlobAttributeNull(body(*doc)), 0);
    ASSERT_EQ(doc->setBlobAttributeNull(body(*doc)), 0u);
    EXPECT_NE(doc->isBlobAttributeNull(body(*doc)), 0);
    EXPECT_FALSE(connection.isInTransaction());
    // The search below starts at this length, so only text traced by the confirm counts. A confirm
    // with nothing open returns 0, which makes the trace the sign that it found no write.
    const std::string before = settings.trace();
    EXPECT_EQ(doc->confirmBlobAttr(body(*doc)), 0u);
    EXPECT_NE(settings.trace().find("NBwClass::confirmBlobAttr(): No Blob set in progress.", before.size()),
              std::string::npos);
    // Cancelling an open write leaves the stored value.
    ASSERT_EQ(doc->setBlobAttributeSize(note(*doc), 3), 0u);
    ASSERT_EQ(doc->setBlobAttribute(note(*doc), "abc", 3), 0u);
    EXPECT_EQ(doc->cancelBlobAttr(note(*doc)), 0u);
    EXPECT_FALSE(connection.isBlobTransferOpen());
    EXPECT_FALSE(connection.isInTransaction());
    EXPECT_EQ(storedLength("note", "1"), "");
}

TEST_P(BlobTest, AnObjectLockedByAnotherSessionIsNotWritten)
{
    NBaSession& holder = newCore();
    SPtr<NBwClass> locked = load(holder, "Doc", "1");
    ASSERT_EQ(locked->lock(1, "editing"), 0u) << ::testing::PrintToString(statusKeys(holder));

    NBaSession& core = newCore();
    SPtr<NBwClass> doc = load(core, "Doc", "1");
    NDbClass& connection = *core.getDbConnection();
    // Both ways to begin a write meet the lock at once: the size call fails before a piece is
    // sent, and setting NULL fails in its single call.
    for (const bool null : {false, true}) {
        SCOPED_TRACE(null ? "setBlobAttributeNull" : "setBlobAttributeSize");
        const std::uint32_t code = null ? doc->setBlobAttributeNull(body(*doc)) : doc->setBlobAttributeSize(body(*doc), 3);
        EXPECT_EQ(idOf(code), static_cast<std::uint32_t>(VxMsgUpdateObjectFailed));
        EXPECT_FALSE(connection.isBlobTransferOpen());
        EXPECT_FALSE(connection.isInTransaction());
    }
    // Nothing open: a piece has no write to go to, and another object's
    // confirm runs.
    try {
        doc->setBlobAttribute(body(*doc), "abc", 3);
        ADD_FAILURE() << "no raise";
    } catch (const NBaException& e) {
        EXPECT_EQ(e.statusCode, VxMsgBlobSizeNotSet);
        EXPECT_EQ(parametersOf(core, "FW:10134"), (std::vector<std::string>{"Doc", "Doc/1"}));
    }
    SPtr<NBwClass> other = load(core, "Doc", "2");
    set(*other, "title", "changed");
    // In the test before, an open write made such a confirm raise. That it runs here shows that
    // the failed starts left nothing behind on the connection.
    EXPECT_EQ(confirmObject(*other), 0u) << ::testing::PrintToString(statusKeys(core));
    EXPECT_EQ(query("SELECT title FROM doc WHERE id = 2"), "changed");
    EXPECT_EQ(storedLength("body", "1"), "");
}

// A cancel is refused while a blob of an object filed under another master
// is being read; a read of an object under no master, or under the master
// cancelled, does not stand in its way.
TEST_P(BlobTest, ACancelIsRefusedOnlyByATransferOfAnotherMastersObject)
{
    // 2500 bytes are more than one piece, so the first read leaves the transfer open on either
    // database.
    database->exec(isSqlite() ? "UPDATE doc SET body = zeroblob(2500) WHERE id = 1"
                              : "UPDATE doc SET body = decode(repeat('00', 2500), 'hex') WHERE id = 1");
    struct Case {
        const char* name;
        std::int32_t readersMaster;  // -1: none
        bool refused;
    };
    const std::vector<Case> cases{{"no master", -1, false}, {"the cancelled master", 1, false},
                                  {"another master", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NBaSession& core = newCore();
        SPtr<NBwClass> reading = load(core, "Doc", "1");
        // Loading has filed the object under the current master 1. Once cleared, it stands under
        // none unless the case names a master.
        reading->clearMaster(1);
        if (c.readersMaster != -1) {
            // setMaster files the object under the session's current master, so the reader's
            // master is made current first, and master 1 again before the changed object is
            // loaded.
            core.startBwSession(c.readersMaster, 1);
            reading->setMaster();
            core.startBwSession(1, 1);
        }
        SPtr<NBwClass> changed = load(core, "Doc", "2");
        set(*changed, "title", "changed");
        std::vector<char> buffer(chunk);
        std::int32_t done = 0;
        std::int32_t length = 0;
        std::int32_t null = 0;
        ASSERT_EQ(reading->getBlobAttribute(body(*reading), buffer.data(), done, length, null), 0u);
        // With done set the transfer would be closed already, and the refusal could not arise.
        ASSERT_EQ(done, 0);

        if (c.refused) {
            EXPECT_EQ(raisedBy([&] { cancel(core, 1); }), VxMsgBlobOperationInProgress);
            // One status names the master under which the object being read is filed, the other
            // the class and the object.
            EXPECT_EQ(parametersOf(core, "FW:10042"), (std::vector<std::string>{"2"}));
            EXPECT_EQ(parametersOf(core, "FW:10101"), (std::vector<std::string>{"Doc", "Doc/1"}));
            // The refusal comes before anything is undone: the change and its master both stand.
            EXPECT_EQ(changed->isModified(), 1);
            EXPECT_EQ(changed->getMaster(), 1);
        } else {
            EXPECT_EQ(cancel(core, 1), 0u) << ::testing::PrintToString(statusKeys(core));
            EXPECT_EQ(changed->isModified(), 0);
            EXPECT_EQ(changed->getMaster(), -1);
        }
        // The read goes on.
        EXPECT_TRUE(core.getDbConnection()->isBlobTransferOpen());
        EXPECT_EQ(reading->cancelBlobAttr(body(*reading)), 0u);
        // A cancelled change reads its row again.
        EXPECT_EQ(text(*changed, "title"), c.refused ? "changed" : "two");
        destroy(core);
    }
}

// Each call of a write failing in turn, the COMMIT included: the driver's
// statuses and 10033, nothing left open, the old value stored, the object
// not marked modified.
TEST_P(BlobTest, EveryFailingCallOfAWriteLeavesTheOldValue)
{
    const std::string old = isSqlite() ? "UPDATE doc SET body = X'6F6C64' WHERE id = 1"
                                       : "UPDATE doc SET body = '\\x6f6c64'::bytea WHERE id = 1";
    const std::string bytes(2500, 'n');
    int failures = 0;
    for (int k = 1;; ++k) {
        SCOPED_TRACE("k = " + std::to_string(k));
        // A round that overcame its failure has stored the 2500 bytes, so the three old bytes are
        // put back before each round.
        database->exec(old);
        odbctest::FaultyCalls& calls = newCalls();
        NBaSession& core = newCore(&calls);
        SPtr<NBwClass> doc = load(core, "Doc", "1");
        NDbClass& connection = *core.getDbConnection();
        // Armed only after the load, so k counts the calls of the write alone: k = 1 fails the
        // first one, and the round whose k lies beyond the last call meets no failure and ends the
        // loop.
        calls.failAny(k, {{"HY000", 1, "injected failure"}});
        std::uint32_t code = 0;
        try {
            code = write(*doc, body(*doc), bytes);
        } catch (const NBaException& e) {
            ADD_FAILURE() << "raised " << e.statusCode << " at " << calls.failedCall << " "
                          << ::testing::PrintToString(statusKeys(core));
            // The write is expected to return its failures. A raise is reported and then given the
            // form of a returned code by setting the top bit, so that the checks below still run.
            code = 0x80000000u | static_cast<std::uint32_t>(e.statusCode);
        }
        if (calls.failedCall.empty()) {
            EXPECT_EQ(code, 0u);
            EXPECT_EQ(storedLength("body", "1"), "2500");
            destroy(core);
            break;
        }
        if (code == 0) {
            // The call was repeated and the write overcame its failure: all
            // of it took effect.
            EXPECT_EQ(storedLength("body", "1"), "2500") << calls.failedCall;
            EXPECT_FALSE(connection.isBlobTransferOpen()) << calls.failedCall;
            destroy(core);
            continue;
        }
        ++failures;
        const std::vector<std::string> keys = statusKeys(core);
        EXPECT_EQ(idOf(code), static_cast<std::uint32_t>(VxMsgUpdateObjectFailed)) << calls.failedCall;
        // The driver's statuses (a status of its own for each record, or
        // the "Sql Error" or "Db Error" that names it) come first.
        ASSERT_GE(keys.size(), 2u) << calls.failedCall;
        EXPECT_EQ(keys.back(), "FW:10033") << calls.failedCall << " " << ::testing::PrintToString(keys);
        // With position 0, rfind only asks whether the key begins with FW:. The first status must
        // not, since it comes from the driver.
        EXPECT_NE(keys.front().rfind("FW:", 0), 0u) << calls.failedCall << " " << ::testing::PrintToString(keys);
        EXPECT_FALSE(connection.isBlobTransferOpen()) << calls.failedCall;
        EXPECT_FALSE(connection.isInTransaction()) << calls.failedCall;
        EXPECT_EQ(doc->isModified(), 0) << calls.failedCall;
        EXPECT_EQ(storedLength("body", "1"), "3") << calls.failedCall;
        destroy(core);
        ASSERT_LT(k, 200);
    }
    // Without this, a run whose injection never struck would end at k = 1 and pass.
    EXPECT_GT(failures, 5);
}

}  // namespace
}  // namespace objtest
