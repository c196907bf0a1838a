// The fixed texts from which SQL statements are assembled: keywords, the
// framework's own column names, parameter fragments, the empty text and the
// placeholder of a subsidiary id that does not apply. Made before any
// session exists and never changed.
#pragma once

#include <string>

// The ODBC header names two positioned operations SQL_UPDATE and SQL_DELETE,
// which would turn the words of the same names into numbers. It is read here
// first and the two macros are dropped; its include guard keeps them from
// coming back in a file that includes it again later.
#if __has_include(<sqlext.h>)
#include <sqlext.h>
#endif
#undef SQL_UPDATE
#undef SQL_DELETE

inline const std::string COL_CLASSID = "classid";
inline const std::string COL_SUBSIDIARYID = "subsidiaryid";
inline const std::string COL_SUBSIDIARYGROUPID = "subsidiarygroupid";

inline const std::string SQL_SELECT = "SELECT";
inline const std::string SQL_DELETE = "DELETE";
inline const std::string SQL_INSERT = "INSERT";
inline const std::string SQL_UPDATE = "UPDATE";
inline const std::string SQL_MAX = "MAX";
inline const std::string SQL_FROM = "FROM";
inline const std::string SQL_FROM_SPACED = " FROM ";
inline const std::string SQL_INTO = "INTO";
inline const std::string SQL_LEFT = "LEFT";
inline const std::string SQL_OUTER = "OUTER";
inline const std::string SQL_INNER = "INNER";
inline const std::string SQL_JOIN = "JOIN";
inline const std::string SQL_SET = "SET";
inline const std::string SQL_VALUES = "VALUES";
inline const std::string SQL_WHERE = "WHERE";
inline const std::string SQL_WHERE_SPACED = " WHERE ";
inline const std::string SQL_ORDER = "ORDER";
inline const std::string SQL_BY = "BY";
inline const std::string SQL_ORDER_BY = "ORDER BY";
inline const std::string SQL_AND = "AND";
inline const std::string SQL_AND_SPACED = " AND ";
inline const std::string SQL_OR = "OR";
inline const std::string SQL_ON = "ON";
inline const std::string SQL_NULL = "NULL";
inline const std::string SQL_DISTINCT = "DISTINCT";
inline const std::string SQL_SLICED = "SLICED";
inline const std::string SQL_DERIVED = "DERIVED";
inline const std::string SQL_EXISTS = "EXISTS";
// A parameter marker and a comma, repeated in VALUES lists.
inline const std::string SQL_PARAM_COMMA = "?,";
// Comparison with a parameter marker, appended to a column name.
inline const std::string SQL_EQ_PARAM = "=?";

inline const std::string EMPTY_TEXT;
// The value of a subsidiary id or subsidiary group id column that carries no id.
inline const std::string SUBSIDIARY_NONE = "~";
