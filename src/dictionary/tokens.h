// Token codes of the dictionary language and their display names (the
// names the parser's "expected %s" message shows).
#pragma once

#include <string_view>

enum NDdToken : int {
    TOK_EOI = 0,
    TOK_COMMA = 44,
    TOK_DOMAIN = 257,
    TOK_TYPE,
    TOK_QYX,
    TOK_CLASS,
    TOK_VIEW,
    TOK_FORWARD,
    TOK_SEMICOLON = 263,
    TOK_COLON,
    TOK_LBRACE,
    TOK_RBRACE,
    TOK_ATTR = 267,
    TOK_REF,
    TOK_FREF,
    TOK_NONPERSISTENT,
    TOK_OPTIMISTICCOUNT,
    TOK_PUREEMBEDDED,
    TOK_NOCLASSID,
    TOK_TABLEOWNER,
    TOK_NOTLOCKABLE,
    TOK_LOCKBYSELF,
    TOK_LOCKBYPARENT,
    TOK_LEAFONLYSUBSIDIARIES,
    TOK_GROUPONLYSUBSIDIARIES,
    TOK_MULTILEVELSUBSIDIARIES,
    TOK_SINGLELEVELSUBSIDIARIES,
    TOK_NOSUBSIDIARIES,
    TOK_COMPANYONLYSUBSIDIARIES,
    TOK_DEFAULTTOSUBSIDIARY,
    TOK_DEFAULTTOGROUP,
    TOK_DEFAULTTOCOMPANY,
    TOK_PARENT,
    TOK_MAINOBJECT,
    TOK_SUB,
    TOK_CLUSTER,
    TOK_TABLE,
    TOK_LOGGING,
    TOK_EXTENDED = 293,
    TOK_CHUNKSIZE,
    TOK_KEY,
    TOK_READONLY,
    TOK_UNIQUE,
    TOK_SURROGATE,
    TOK_COLUMN,
    TOK_ALIAS,
    TOK_MLTF,
    TOK_REFPATH,
    TOK_NOCOPY,
    TOK_LOG,
    TOK_ALWAYS,
    TOK_NEVER,
    TOK_CHANGE,
    TOK_FROM,
    TOK_TO,
    TOK_NONULLIFY,
    TOK_SIMPLE,
    TOK_CONTAINER,
    TOK_CONT,
    TOK_LOCAL,
    TOK_EMBEDDED,
    TOK_EMB,
    TOK_EXTERNAL,
    TOK_EXT,
    TOK_REFMUST,
    TOK_REFMUSTORNIL,
    TOK_REFNOCHECK,
    TOK_REFIGNORE,
    TOK_REFCASCADE,
    TOK_REFRESTRICT,
    TOK_REFNULLIFY,
    TOK_PRIMITIVE = 326,
    TOK_ASSIGN = 327,
    TOK_CONCAT = 328,
    TOK_NAME = 329,
    TOK_SIGNED_DECIMAL = 330,
    TOK_STRING = 331,
};

inline constexpr int firstTableToken = TOK_DOMAIN;
inline constexpr int lastToken = TOK_STRING;

// The display name of a token code: "EOI" for 0, the table's name above 255,
// and for any other code a back quote, the character and a straight quote.
// The text for a code below 256 lives in one small static buffer that the
// next such call overwrites.
const char* tokenDisplayName(int code);

// The keyword code of an upper-case word, or 0 when the word is no keyword.
int keywordCode(std::string_view word) noexcept;
