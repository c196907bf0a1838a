/*
 * Turns token codes into the names shown in messages, and upper-case words into keyword codes,
 * both from a single table of names. That table is indexed by code, so its order must follow the
 * enum exactly. For the reverse direction the keywords are copied out once and sorted by text, so
 * that a lookup can use a binary search.
 */
#include "dictionary/tokens.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// Display names of the codes 257 to 331, indexed by code - 257.
constexpr std::array<const char*, lastToken - firstTableToken + 1> displayNames{
    "DOMAIN", "TYPE", "QYX", "CLASS", "VIEW", "FORWARD",                 // 257-262
    ";", ":", "{", "}",                                                  // 263-266
    "ATTR", "REF", "FREF", "NONPERSISTENT", "OPTIMISTICCOUNT",           // 267-271
    "PUREEMBEDDED", "NOCLASSID", "TABLEOWNER", "NOTLOCKABLE",            // 272-275
    "LOCKBYSELF", "LOCKBYPARENT", "LEAFONLYSUBSIDIARIES",                // 276-278
    "GROUPONLYSUBSIDIARIES", "MULTILEVELSUBSIDIARIES",                   // 279-280
    "SINGLELEVELSUBSIDIARIES", "NOSUBSIDIARIES",                         // 281-282
    "COMPANYONLYSUBSIDIARIES", "DEFAULTTOSUBSIDIARY", "DEFAULTTOGROUP",  // 283-285
    "DEFAULTTOCOMPANY", "PARENT", "MAINOBJECT", "SUB", "CLUSTER",        // 286-290
    "TABLE", "LOGGING",                                                  // 291-292
    "EXTENDED", "CHUNKSIZE", "KEY", "READONLY", "UNIQUE", "SURROGATE",   // 293-298
    "COLUMN", "ALIAS", "MLTF", "REFPATH", "NOCOPY", "LOG", "ALWAYS",     // 299-305
    "NEVER", "CHANGE", "FROM", "TO", "NONULLIFY", "SIMPLE", "CONTAINER",  // 306-312
    "CONT", "LOCAL", "EMBEDDED", "EMB", "EXTERNAL", "EXT", "REFMUST",    // 313-319
    "REFMUSTORNIL", "REFNOCHECK", "REFIGNORE", "REFCASCADE",             // 320-323
    "REFRESTRICT", "REFNULLIFY", "PRIMITIVE",                            // 324-326
    "=", "+=", "NAME", "SIGNED_DECIMAL", "STRING",                       // 327-331
};

struct Keyword {
    std::string_view text;
    int code;
};

bool isKeywordCode(int code) noexcept
{
    // Leaves out the punctuation 263 to 266 and the codes from 327 up. Entry 329 reads NAME but
    // labels a token class, so keywordCode gives 0 for the word NAME.
    return (code >= TOK_DOMAIN && code <= TOK_FORWARD) || (code >= TOK_ATTR && code <= TOK_PRIMITIVE);
}

// The 66 keywords sorted by text, built once.
const std::array<Keyword, 66>& sortedKeywords()
{
    // 6 codes from 257 to 262 and 60 from 267 to 326 fill the array exactly. Another keyword needs
    // a larger size here and in the return type, or the loop writes past the end.
    static const std::array<Keyword, 66> table = [] {
        std::array<Keyword, 66> t{};
        std::size_t n = 0;
        for (int code = firstTableToken; code <= TOK_PRIMITIVE; ++code) {
            if (isKeywordCode(code)) t[n++] = Keyword{displayNames[code - firstTableToken], code};
        }
        std::sort(t.begin(), t.end(), [](const Keyword& a, const Keyword& b) { return a.text < b.text; });
        return t;
    }();
    return table;
}

}  // namespace

const char* tokenDisplayName(int code)
{
    if (code == TOK_EOI) return "EOI";
    if (code >= firstTableToken && code <= lastToken) return displayNames[code - firstTableToken];
    static char quoted[4] = {'`', ' ', '\'', '\0'};
    quoted[1] = static_cast<char>(code);
    return quoted;
}

int keywordCode(std::string_view word) noexcept
{
    const auto& table = sortedKeywords();
    // Finds the first keyword not below the word, so equality must still be tested: REFX lands on
    // SIMPLE and yields 0.
    auto it = std::lower_bound(table.begin(), table.end(), word,
                               [](const Keyword& k, std::string_view w) { return k.text < w; });
    if (it != table.end() && it->text == word) return it->code;
    return 0;
}
