// Locales of the type changes. An LCID is a number: 9 and 0x0409 are the
// English neutral conventions ("." decimal separator, "," thousands
// separator, "True"/"False"); 0, 0x400 and 0x800 are the user's locale; any
// other number is unknown (DISP_E_UNKNOWNLCID).
//
// The user's locale is a locale object made once with newlocale from the
// environment, unless the host or a test sets its own. Nothing here changes
// the process's global locale, and no result depends on it.
#pragma once

#include <locale.h>

#include <cstdint>
#include <string>

#include "automation/hresult.h"

using LCID = std::uint32_t;

inline constexpr LCID LOCALE_NEUTRAL = 0;
inline constexpr LCID LANG_ENGLISH = 9;
inline constexpr LCID LOCALE_ENGLISH_US = 0x0409;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Makes a copy of `locale` the user's locale; a null locale goes back to
// the one from the environment. E_OUTOFMEMORY when no copy can be made.
HRESULT setUserLocale(locale_t locale);

// What a type change reads and writes under one LCID.
struct LocaleConventions {
    std::string decimalSeparator;
    std::string thousandsSeparator;
    // The locale whose own date, time and date-time forms are also read;
    // null for the neutral conventions, which read only the fixed forms.
    locale_t locale = nullptr;
    std::string dateFormat;
    std::string timeFormat;
    std::string dateTimeFormat;
};

// The conventions of the LCID, or DISP_E_UNKNOWNLCID.
HRESULT localeConventions(LCID lcid, LocaleConventions& conventions);
