// The common base of the standard property classes: the token syntax
// ‹NAME#a;b›, the token tables and the text caches that share one property
// object per text.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "foundation/never_destroyed.h"
#include "foundation/property.h"
#include "foundation/string_map.h"

// One row of a class's token table.
struct NBaPropToken {
    const char* name;
    std::int32_t argumentCount;  // anyArgumentCount: any number
    std::int32_t code;
};

inline constexpr std::int32_t anyArgumentCount = -1;

// The block size of every text cache.
inline constexpr int propertyCacheBlockSize = 10;

// A property of a standard class: the base fields, the code of the token
// row that matched and the arguments after "#".
class NBaStdProp : public NBaProperty {
    QYX_DECLARE_RUNTIME_CLASS(NBaStdProp)
public:
    std::int32_t getTokenCode() const noexcept { return tokenCode; }
    const NBaStringList& getArguments() const noexcept { return arguments->getList(); }
    // The first argument, or the empty text when there is none.
    std::string firstArgument() const;

protected:
    NBaStdProp(std::int32_t id, const std::string& text, std::int32_t code, SPtr<NBaPropTextList> args);

    // The argument list as a counted object, for results that refer to it.
    const SPtr<NBaPropTextList>& argumentList() const noexcept { return arguments; }

private:
    const std::int32_t tokenCode;
    const SPtr<NBaPropTextList> arguments;
};

// Splits a property text by the token syntax and looks its name up in the
// table (exact, case-sensitive, in table order). True with the row's code
// and the arguments when a row has the name and the argument count fits.
// The text before the first "#" is the name; the rest is split at ";" with
// blanks and tabs trimmed; "NAME#" has one empty argument, "NAME" none.
bool parsePropertyTokens(const std::string& text, std::span<const NBaPropToken> table, std::int32_t& code,
                         SPtr<NBaPropTextList>& arguments);

// The property of a standard class for a text: the cached object when the
// text is in the cache, else the outcome of parsing (make(code, arguments)
// for a matching row, null otherwise), which is stored under the text.
template <class Make>
SPtr<NBaProperty> makeCachedProperty(NCoStringToPropSPtrMap& cache, const std::string& text,
                                     std::span<const NBaPropToken> table, Make&& make)
{
    SPtr<NBaProperty> property;
    if (cache.lookup(text, property)) return property;
    std::int32_t code = 0;
    SPtr<NBaPropTextList> arguments;
    if (parsePropertyTokens(text, table, code, arguments)) property = make(code, std::move(arguments));
    cache.setAt(text, property);
    return property;
}

// The text cache and the maker of a standard class with one cache. Derived
// names its token table `tokens` and has a constructor (text, code,
// arguments); it makes this template a friend when those are private.
template <class Derived>
class NBaCachedStdProp : public NBaStdProp {
public:
    // The shared property of the text, or null when the text matches no row
    // of the table (the factory then makes a plain property of the text).
    static SPtr<NBaProperty> make(const std::string& text)
    {
        return makeCachedProperty(cache(), text, Derived::tokens, [&](std::int32_t code, SPtr<NBaPropTextList> args) {
            return SPtr<NBaProperty>(new Derived(text, code, std::move(args)));
        });
    }

    static NCoStringToPropSPtrMap& cache()
    {
        static NBaNeverDestroyed<NCoStringToPropSPtrMap> texts(propertyCacheBlockSize);
        return texts.get();
    }

    static void clearCache() { cache().removeAll(); }

protected:
    using NBaStdProp::NBaStdProp;
};
