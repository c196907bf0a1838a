#include "automation/locale.h"

#include <langinfo.h>

#include <utility>

namespace {

// The user's locale object; null until first needed or set. Freed when the
// module that holds it unloads (or the process ends).
locale_t userLocale = nullptr;

struct UserLocaleRelease {
    ~UserLocaleRelease()
    {
        if (userLocale != nullptr) freelocale(userLocale);
        userLocale = nullptr;
    }
} userLocaleRelease;

locale_t theUserLocale() noexcept
{
    if (userLocale == nullptr) {
        userLocale = newlocale(LC_ALL_MASK, "", nullptr);
        // An environment naming a locale that is not installed reads as C.
        if (userLocale == nullptr) userLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    }
    return userLocale;
}

}  // namespace

HRESULT setUserLocale(locale_t locale)
{
    locale_t copy = nullptr;
    if (locale != nullptr) {
        copy = duplocale(locale);
        if (copy == nullptr) return E_OUTOFMEMORY;
    }
    if (userLocale != nullptr) freelocale(userLocale);
    userLocale = copy;
    return S_OK;
}

HRESULT localeConventions(LCID lcid, LocaleConventions& conventions)
{
    switch (lcid) {
    case LANG_ENGLISH:
    case LOCALE_ENGLISH_US:
        conventions = LocaleConventions{".", ",", nullptr, {}, {}, {}};
        return S_OK;
    case LOCALE_NEUTRAL:
    case LOCALE_USER_DEFAULT:
    case LOCALE_SYSTEM_DEFAULT: {
        const locale_t locale = theUserLocale();
        if (locale == nullptr) return E_OUTOFMEMORY;
        LocaleConventions made{nl_langinfo_l(RADIXCHAR, locale), nl_langinfo_l(THOUSEP, locale), locale,
                               nl_langinfo_l(D_FMT, locale),     nl_langinfo_l(T_FMT, locale),
                               nl_langinfo_l(D_T_FMT, locale)};
        if (made.decimalSeparator.empty()) made.decimalSeparator.push_back('.');
        conventions = std::move(made);
        return S_OK;
    }
    default: return DISP_E_UNKNOWNLCID;
    }
}
