/*
 * Splits a property text into a name and arguments and matches the name against a token table,
 * giving the code and argument list a property object is built from.
 */
#include "foundation/std_property.h"

#include <string_view>

QYX_IMPLEMENT_RUNTIME_CLASS(NBaStdProp, NBaProperty, 0xFFFF)

NBaStdProp::NBaStdProp(std::int32_t id, const std::string& text, std::int32_t code, SPtr<NBaPropTextList> args)
    : NBaProperty(id, text), tokenCode(code), arguments(std::move(args))
{
}

std::string NBaStdProp::firstArgument() const
{
    // Reads through arguments, so the property must have been given a non-null list.
    const NBaStringList& list = getArguments();
    return list.getCount() > 0 ? list.getAt(0) : std::string();
}

bool parsePropertyTokens(const std::string& text, std::span<const NBaPropToken> table, std::int32_t& code,
                         SPtr<NBaPropTextList>& arguments)
{
    const std::size_t hash = text.find('#');
    // Without "#", hash is npos and substr takes the whole text as the name.
    const std::string name = text.substr(0, hash);
    // With "#" an empty argument text is one empty argument (mode 1).
    NBaStringList list = hash == std::string::npos
                             ? NBaStringList(std::string(), ';', NBaStringList::trim)
                             : NBaStringList(1, text.substr(hash + 1), ';', NBaStringList::trim);
    for (const NBaPropToken& row : table) {
        if (name != row.name) continue;
        // The first row with the name decides: NAME#a;b against a row for one argument returns
        // false at once, leaving code and arguments untouched.
        if (row.argumentCount != anyArgumentCount && row.argumentCount != list.getCount()) return false;
        code = row.code;
        arguments = new NBaPropTextList(std::move(list));
        return true;
    }
    return false;
}
