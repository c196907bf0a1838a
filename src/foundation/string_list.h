// NBaStringList: a text cut into items, either at one separator character
// (trace pattern lists, property arguments, stored key lists) or into tokens
// at any character of a separator set (the external where text and the
// stored query texts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class NBaStringList {
public:
    // Flags of the constructors, to be or-ed.
    // Blanks and tabs are removed from both ends of every item.
    static constexpr std::int32_t trim = 1;
    // An item that starts with ', " or ` runs to its closing quote (a doubled
    // quote inside stands for itself); the quotes stay part of the item.
    // Without a closing quote the item runs to the end.
    static constexpr std::int32_t quotes = 2;
    // An item that starts with "<" or ">" (not the last character) is the
    // operator "<", "<=", "<>", ">" or ">=".
    static constexpr std::int32_t operators = 4;
    // Separator sets only: separator characters do not become items.
    static constexpr std::int32_t dropSeparators = 8;
    // Separator sets only: an item that is a single blank or tab becomes " ",
    // and such an item right after another one is dropped.
    static constexpr std::int32_t oneBlank = 16;

    // Splits at the separator character (mode 0). An empty text gives no
    // item; ‹a,,b› gives ‹a›, ‹› and ‹b›, ‹,a› gives ‹› and ‹a›, ‹a,› only ‹a›.
    NBaStringList(const std::string& text, char separator, std::int32_t flags = 0);
    // The same; with mode 1 an empty text gives one empty item.
    NBaStringList(std::int32_t mode, const std::string& text, char separator, std::int32_t flags = 0);
    // Splits into tokens at the characters of the separator set; a separator
    // is a token of its own unless dropSeparators is given.
    NBaStringList(const std::string& text, const std::string& separatorSet, std::int32_t flags = 0);

    NBaStringList(const NBaStringList&) = default;
    NBaStringList& operator=(const NBaStringList&) = default;
    virtual ~NBaStringList();

    // The item at index, 0 to the number of items minus 1 (checked: an index
    // outside throws std::out_of_range).
    const std::string& getAt(std::int32_t index) const;
    // The items in order.
    const std::vector<std::string>& getArray() const noexcept { return items; }
    std::int32_t getCount() const noexcept { return static_cast<std::int32_t>(items.size()); }

private:
    void splitAtChar(std::int32_t mode, const std::string& text, char separator, std::int32_t flags);
    void splitTokens(const std::string& text, const std::string& separatorSet, std::int32_t flags);

    std::vector<std::string> items;
};
