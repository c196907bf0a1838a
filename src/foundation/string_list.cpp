/*
 * Cuts a text into items in a single pass from left to right, in one of two ways. splitAtChar
 * consumes one separator after each item and keeps empty items, while splitTokens stops at any
 * character of a set and can return the separators as tokens. Both test for a quoted item first,
 * then for an operator, and only then scan for a separator, so quotes and operators count only
 * where an item starts. Scanning for separators moves by whole UTF-8 characters.
 */
#include "foundation/string_list.h"

#include <string_view>
#include <utility>

#include "foundation/utf8_chars.h"

namespace {

bool isQuote(char c) { return c == '\'' || c == '"' || c == '`'; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(std::string_view item)
{
    // The second loop stops at begin, so an item of blanks only gives an empty string.
    std::size_t begin = 0;
    std::size_t end = item.size();
    while (begin < end && isBlank(item[begin])) ++begin;
    while (end > begin && isBlank(item[end - 1])) --end;
    return std::string(item.substr(begin, end - begin));
}

// End (one past the closing quote) of the quoted item that starts at pos; a
// doubled quote character inside stands for itself. The text's size when the
// closing quote is missing.
std::size_t quotedEnd(std::string_view text, std::size_t pos)
{
    const char quote = text[pos];
    std::size_t at = pos + 1;
    for (;;) {
        const std::size_t found = text.find(quote, at);
        if (found == std::string_view::npos) return text.size();
        // For 'it''s'x the search finds the quote at 3, sees its double at 4 and resumes at 5; the
        // quote at 6 is followed by x, so the end is 7.
        if (found + 1 < text.size() && text[found + 1] == quote) {
            at = found + 2;
            continue;
        }
        return found + 1;
    }
}

// Length of the operator that starts at pos: 2 for "<>", "<=" and ">=",
// else 1. The caller has checked that a character follows.
std::size_t operatorLength(std::string_view text, std::size_t pos)
{
    const char next = text[pos + 1];
    if (text[pos] == '<' && (next == '>' || next == '=')) return 2;
    if (text[pos] == '>' && next == '=') return 2;
    return 1;
}

// Start of the next character equal to separator at or after pos, or npos.
// Only whole one-byte characters count.
std::size_t findSeparator(std::string_view text, std::size_t pos, char separator)
{
    // Stepping by the character's length means a byte inside a longer character is never compared
    // with the separator.
    while (pos < text.size()) {
        const std::size_t n = qyx::utf8::charLength(text, pos);
        if (n == 1 && text[pos] == separator) return pos;
        pos += n;
    }
    return std::string_view::npos;
}

// Position after a quoted item or an operator: the separator that follows is
// skipped. Any other character there starts the next item, so that no
// character of the text is lost.
std::size_t skipSeparator(std::string_view text, std::size_t pos, char separator)
{
    return qyx::utf8::charLength(text, pos) == 1 && text[pos] == separator ? pos + 1 : pos;
}

}  // namespace

NBaStringList::NBaStringList(const std::string& text, char separator, std::int32_t flags)
{
    splitAtChar(0, text, separator, flags);
}

NBaStringList::NBaStringList(std::int32_t mode, const std::string& text, char separator, std::int32_t flags)
{
    splitAtChar(mode, text, separator, flags);
}

NBaStringList::NBaStringList(const std::string& text, const std::string& separatorSet, std::int32_t flags)
{
    splitTokens(text, separatorSet, flags);
}

NBaStringList::~NBaStringList() { items.clear(); }

const std::string& NBaStringList::getAt(std::int32_t index) const
{
    // A negative index turns into a huge unsigned value, so at() rejects it as well.
    return items.at(static_cast<std::size_t>(index));
}

void NBaStringList::splitAtChar(std::int32_t mode, const std::string& source, char separator, std::int32_t flags)
{
    const std::string_view text(source);
    if (text.empty()) {
        if (mode == 1) items.emplace_back();
        return;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::string_view item;
        if ((flags & quotes) && isQuote(text[pos])) {
            const std::size_t end = quotedEnd(text, pos);
            item = text.substr(pos, end - pos);
            pos = skipSeparator(text, end, separator);
        } else if ((flags & operators) && (text[pos] == '<' || text[pos] == '>') && pos + 1 < text.size()) {
            const std::size_t length = operatorLength(text, pos);
            item = text.substr(pos, length);
            pos = skipSeparator(text, pos + length, separator);
        } else {
            const std::size_t found = findSeparator(text, pos, separator);
            if (found == std::string_view::npos) {
                item = text.substr(pos);
                pos = text.size();
            } else {
                item = text.substr(pos, found - pos);
                // Stepping over the separator ends the loop when it was the last character, which
                // is why a trailing separator adds no empty item.
                pos = found + 1;
            }
        }
        // An item that trimming empties is still stored, so "a; ;b" split at ";" keeps three items
        // and their positions.
        items.push_back((flags & trim) ? trimmed(item) : std::string(item));
    }
}

void NBaStringList::splitTokens(const std::string& source, const std::string& separatorSet, std::int32_t flags)
{
    const std::string_view text(source);
    bool previousBlank = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::string token;
        if ((flags & quotes) && isQuote(text[pos])) {
            const std::size_t end = quotedEnd(text, pos);
            token = text.substr(pos, end - pos);
            pos = end;
        } else if ((flags & operators) && (text[pos] == '<' || text[pos] == '>') && pos + 1 < text.size()) {
            const std::size_t length = operatorLength(text, pos);
            token = text.substr(pos, length);
            pos += length;
        } else {
            // Quotes and operators are not looked for inside this scan. With operators set, "a<=5"
            // gives a, <= and 5 only if "<" is in the separator set, because the scan must stop
            // there; otherwise it stays one token.
            std::size_t end = pos;
            while (end < text.size()) {
                const std::string_view c = qyx::utf8::charAt(text, end);
                if (qyx::utf8::inSet(c, separatorSet)) break;
                end += c.size();
            }
            // An empty scan means a separator stands at pos. It has to be consumed in either case,
            // dropped or taken as a token, or the loop would not advance.
            if (end == pos) {
                // The current character is a separator.
                const std::size_t length = qyx::utf8::charLength(text, pos);
                if (flags & dropSeparators) {
                    pos += length;
                    continue;
                }
                end = pos + length;
            }
            token = text.substr(pos, end - pos);
            pos = end;
        }
        // With blank and tab as separators, "a", blank, tab, "b" gives "a", " " and "b": the tab
        // finds previousBlank set and is skipped. Dropped separators never get here, so they leave
        // previousBlank as it was.
        if (flags & oneBlank) {
            const bool blank = token.size() == 1 && isBlank(token[0]);
            if (blank) {
                const bool drop = previousBlank;
                previousBlank = true;
                if (drop) continue;
                token = " ";
            } else {
                previousBlank = false;
            }
        }
        // Unlike in splitAtChar, a token that becomes empty is left out. Combined with oneBlank,
        // this removes the single " " tokens too.
        if (flags & trim) {
            token = trimmed(token);
            if (token.empty()) continue;
        }
        items.push_back(std::move(token));
    }
}
