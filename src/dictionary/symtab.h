// The scoped symbol table of the dictionary parser: enters names into the
// element scopes (an element whose body holds a list for the kind), makes
// placeholders for names used before their definition, checks a scope when
// its body ends and redirects the references to a placeholder that turns out
// to stand for an element of an outer scope. Works on the element tree and
// the process-wide mode flags; holds no data of its own.
#pragma once

#include <cstdint>
#include <string>

#include "dictionary/dict.h"

class NDdSymTab : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NDdSymTab)
public:
    // Every operation returns the element with definedHere cleared in the
    // returned reference.

    // Defines the element in the scope (a body with "{", a property with "="
    // or "+="). A name that is defined there already, or a kind that the
    // scope cannot hold, gives a new element that is entered nowhere; entered
    // tells which of the two happened.
    static NDdDictRef define(const NDdDictRef& scope, const std::string& name, int kind, bool* entered = nullptr);
    // A declaration in the scope itself: forward 1 for FORWARD and for a
    // colon with a source offset, 0 for a plain ";" (offset -1).
    static NDdDictRef declare(const NDdDictRef& scope, const std::string& name, int kind, int forward,
                              std::int32_t offset);
    // A name a clause refers to, found or placed in the nearest scope that
    // can hold the kind, from the given one outwards.
    static NDdDictRef use(const NDdDictRef& scope, const std::string& name, int kind);
    // As use, but an element it makes has no body and the source offset 0.
    static NDdDictRef useSub(const NDdDictRef& scope, const std::string& name, int kind);

    // The end-of-body check of an element's scope: forward declarations that
    // were never defined are reported; placeholders merge into an element of
    // their name in an enclosing scope or move out into that scope.
    static void closeScope(const NDdDictRef& element);

    // Keeps a slot that refers to a placeholder on its fix-up list.
    static void registerSlot(NDdDictRef* slot);
    static void unregisterSlot(NDdDictRef* slot);

    static const char* kindName(int kind) noexcept { return ddKindName(kind); }

private:
    static NDdDictRef lookupOrPlace(const NDdDictRef& scope, const std::string& name, int kind, std::int32_t offset,
                                    bool outwards);
    static void merge(const NDdDictRef& placeholder, const NDdDictRef& element);
};
