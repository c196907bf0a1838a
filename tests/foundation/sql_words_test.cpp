// The ODBC header defines SQL_UPDATE and SQL_DELETE as numbers; the words of
// the same names must stay texts whichever header comes first.
#include "foundation/sql_words.h"

#include <sqlext.h>

#include <gtest/gtest.h>

#include <string>

TEST(SqlWords, UpdateAndDeleteStayTextsAfterTheOdbcHeader)
{
    EXPECT_EQ(SQL_UPDATE + " t " + SQL_SET, "UPDATE t SET");
    EXPECT_EQ(SQL_DELETE + SQL_FROM_SPACED + "t" + SQL_WHERE_SPACED + "a" + SQL_EQ_PARAM, "DELETE FROM t WHERE a=?");
    EXPECT_EQ(SQL_AND_SPACED, " AND ");
    EXPECT_EQ(SUBSIDIARY_NONE, "~");
    EXPECT_TRUE(EMPTY_TEXT.empty());
}
