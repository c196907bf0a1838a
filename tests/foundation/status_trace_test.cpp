// The trace lines that statuses and the date parser write.
#include <ctime>

#include <gtest/gtest.h>

#include "current_session.h"
#include "foundation/date_text.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/status_queue.h"
#include "support/trace_capture.h"

using qyx::test::TraceCapture;

TEST(StatusTrace, PushWritesTheKeyAndEachParameterFromLevelFour)
{
    NBaSessionLink session;
    ScopedCurrentSession current(&session);
    {
        // One level below the one needed, so the parameter block must not appear.
        TraceCapture trace(3);
        createStatus(1, VxMsgBadIndex, "insertOrderingAttr", "7", "VxOrderBy");
        EXPECT_FALSE(trace.contains("Message FW:10067"));
    }
    // A second capture with the same status one level higher, so the level alone makes the
    // difference.
    TraceCapture trace(4);
    createStatus(1, VxMsgBadIndex, "insertOrderingAttr", "7", "VxOrderBy");
    const auto text = trace.text();
    // The trace counts parameters from 1, while getParameter counts from 0. Searching for one
    // joined string also fixes the order of the lines.
    EXPECT_NE(text.find("Message FW:10067\n"
                        "\tparameter: 1 value: 'insertOrderingAttr'\n"
                        "\tparameter: 2 value: '7'\n"
                        "\tparameter: 3 value: 'VxOrderBy'\n"),
              std::string::npos)
        << text;
}

TEST(StatusTrace, RemoveByKeyTracesEachRemovedStatusFromLevelTwo)
{
    NBaSessionLink session;
    ScopedCurrentSession current(&session);
    createStatus(1, VxMsgBadObject, "1");
    createStatus(1, VxMsgNoSession);
    createStatus(1, VxMsgBadObject, "2");
    // Starts after the three statuses are queued, so it holds what the removal writes.
    TraceCapture trace(2);
    session.statusQueue().removeByKey("FW:10088", false);
    int removedLines = 0;
    for (const auto& line : trace.lines()) {
        // Compares whole lines and counts them, so a missing or a doubled line for the two matches
        // would show.
        if (line == "Ignoring statusQ entry: FW:10088") ++removedLines;
    }
    EXPECT_EQ(removedLines, 2);
    EXPECT_FALSE(trace.contains("Ignoring statusQ entry: FW:10091"));
}

TEST(DateTextTrace, MismatchedLiteralIsTracedAtLevelTwo)
{
    TraceCapture trace(2);
    std::tm fields{};
    // The year fits, then the format wants '-' where the text has '/', and the parse gives 0.
    EXPECT_EQ(str2tim("2024/01/05", "%Y-%m-%d", fields), 0);
    EXPECT_TRUE(trace.contains("str2tim(): '-' expected got: '/'")) << trace.text();
}
