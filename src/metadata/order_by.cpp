/*
 * Keeps a query's ordering as a type, an order text with a validity flag, and a list of ordering
 * attributes. An entry is given either by attribute index, with empty alias and name, or by alias
 * and name, with index -1. The list is spread over four parallel arrays, and each insertion goes
 * through insertEntry so that they stay the same length. Setting the type empties the list, so
 * entries have to be added after it.
 */
#include "metadata/order_by.h"

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/text_helpers.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaOrderBy, NBaRefCount, 0xFFFF)

namespace {

const std::string automationClassName = "VxOrderBy";

}  // namespace

NBaOrderBy::NBaOrderBy(std::int32_t type) { setOrderByType(type); }

NBaOrderBy::NBaOrderBy(const std::string& text)
    : orderByType(VxNonStandardOrderBy), orderTextValid(1), orderText(text)
{
}

NBaOrderBy::NBaOrderBy(const NBaOrderBy& other) : NBaRefCount(other)
{
    orderTextValid = other.orderTextValid;
    if (other.orderTextValid != 0) orderText = other.orderText;
    // Assigned directly, because setOrderByType would reset the validity flag and, for the
    // unordered type, the text copied above.
    orderByType = other.orderByType;
    for (std::int32_t i = 0; i < other.getCount(); ++i) {
        std::int32_t attrIndex = -1;
        std::string alias, name;
        bool ascending = false;
        other.getOrderingAttr(i, attrIndex, alias, name, ascending);
        // The index tells the two forms apart: -1 means the entry is held by alias and name, other
        // values mean it is held by index.
        if (attrIndex == -1) {
            addOrderingAttrByName(alias, name, ascending);
        } else {
            addOrderingAttrByIndex(attrIndex, ascending);
        }
    }
}

NBaOrderBy::~NBaOrderBy() { clearEntries(); }

void NBaOrderBy::clearEntries()
{
    attrIndexes.RemoveAll();
    aliases.clear();
    names.clear();
    ascendingFlags.RemoveAll();
}

void NBaOrderBy::setOrderByType(std::int32_t type)
{
    clearEntries();
    orderByType = type;
    if (type == VxUnOrdered) {
        orderText.clear();
        orderTextValid = 1;
    } else {
        // The old text stays in place and only the flag drops, so a reader has to ask
        // isOrderTextValid before using getOrderText.
        orderTextValid = 0;
    }
}

void NBaOrderBy::splitName(const std::string& text, std::string& alias, std::string& name)
{
    // Only the first dot splits: "a.b.c" gives alias "a" and name "b.c", while ".x" gives the same
    // result as "x".
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos) {
        alias.clear();
        name = text;
    } else {
        alias = text.substr(0, dot);
        name = text.substr(dot + 1);
    }
}

void NBaOrderBy::insertEntry(std::int32_t index, std::int32_t attrIndex, const std::string& alias,
                             const std::string& name, bool ascending)
{
    // Every list grows by the entry or none does: a failed insertion takes
    // back those made before it.
    const auto at = static_cast<std::ptrdiff_t>(index);
    // Counts the finished insertions. If the one into names throws, made is 3 and the catch block
    // removes the entry from the other three arrays; if the one into aliases throws, made is 2 and
    // only the flag and the index are taken back.
    int made = 0;
    try {
        attrIndexes.InsertAt(index, attrIndex);
        ++made;
        ascendingFlags.InsertAt(index, ascending ? 1 : 0);
        ++made;
        aliases.insert(aliases.begin() + at, alias);
        ++made;
        names.insert(names.begin() + at, name);
    } catch (...) {
        if (made > 2) aliases.erase(aliases.begin() + at);
        if (made > 1) ascendingFlags.RemoveAt(index);
        if (made > 0) attrIndexes.RemoveAt(index);
        throw;
    }
}

void NBaOrderBy::addOrderingAttr(const std::string& text, bool ascending, bool replaceExisting)
{
    std::string alias, name;
    splitName(text, alias, name);
    if (replaceExisting) {
        // Entries given by index have empty alias and name, so a text with a non-empty alias or
        // name never matches them. Without replaceExisting no search is made, and the same
        // attribute can be listed twice.
        const std::int32_t found = findOrderingAttr(alias, name);
        if (found >= 0) {
            const auto i = static_cast<std::size_t>(found);
            attrIndexes.ElementAt(found) = -1;
            aliases[i] = alias;
            names[i] = name;
            ascendingFlags.ElementAt(found) = ascending ? 1 : 0;
            return;
        }
    }
    insertEntry(getCount(), -1, alias, name, ascending);
}

void NBaOrderBy::addOrderingAttrByIndex(std::int32_t attrIndex, bool ascending)
{
    insertEntry(getCount(), attrIndex, std::string(), std::string(), ascending);
}

void NBaOrderBy::addOrderingAttrByName(const std::string& alias, const std::string& name, bool ascending)
{
    insertEntry(getCount(), -1, alias, name, ascending);
}

void NBaOrderBy::insertOrderingAttr(std::int32_t index, const std::string& text, bool ascending)
{
    // The count itself is allowed and appends: with three entries 0 to 3 are accepted, whereas
    // dropOrderingAttr accepts 0 to 2. The check comes before any change, so a refused index
    // leaves the list as it was.
    if (index < 0 || index > getCount()) {
        raiseError(VxMsgBadIndex, "insertOrderingAttr", fromLong(index), automationClassName);
    }
    std::string alias, name;
    splitName(text, alias, name);
    insertEntry(index, -1, alias, name, ascending);
}

void NBaOrderBy::dropOrderingAttr(std::int32_t index)
{
    if (index < 0 || index >= getCount()) {
        raiseError(VxMsgBadIndex, "dropOrderingAttr", fromLong(index), automationClassName);
    }
    // The same position has to go from all four arrays; otherwise later entries would pair one
    // attribute's name with another's direction.
    const auto at = static_cast<std::ptrdiff_t>(index);
    attrIndexes.RemoveAt(index);
    aliases.erase(aliases.begin() + at);
    names.erase(names.begin() + at);
    ascendingFlags.RemoveAt(index);
}

void NBaOrderBy::getOrderingAttr(std::int32_t index, std::int32_t& attrIndex, std::string& alias, std::string& name,
                                 bool& ascending) const
{
    const auto i = static_cast<std::size_t>(index);
    attrIndex = attrIndexes.GetAt(index);
    alias = aliases.at(i);
    name = names.at(i);
    ascending = ascendingFlags.GetAt(index) != 0;
}

std::int32_t NBaOrderBy::findOrderingAttr(const std::string& alias, const std::string& name) const
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        // An empty alias matches only an empty alias, so a search for "x" does not find an entry
        // added as "a.x".
        if (names[i] == name && aliases[i] == alias) return static_cast<std::int32_t>(i);
    }
    return -1;
}
