/*
 * Answers type-information calls from the compiled-in tables by wrapping them in small COM objects
 * that borrow the tables, which must outlive them. A library object makes a new type object for
 * each request; a type object can lead back to its library or, for a class, on to its default
 * interface. An entry describes an enumeration, an interface or a class, and the pointer that is
 * set decides how the methods answer. Name lookup and calls go on to the shared dispatch helpers
 * with the interface's table.
 */
#include "automation/typeinfo.h"

#include <new>

#include "automation/object.h"

namespace qyx::automation {

namespace {

BSTR textOf(std::string_view text) { return bstrFromUtf8(text); }

// A null `out` means the caller does not want this text, so no string is made for it.
void setText(BSTR* out, std::string_view text)
{
    if (out != nullptr) *out = textOf(text);
}

class TypeInfoObject final : public Object<TypeInfoObject, ITypeInfo> {
public:
    // `library` may be null: an interface described on its own.
    TypeInfoObject(const TypeLibraryInfo* library, std::uint32_t index, TypeEntry entry) noexcept
        : library_(library), index_(index), entry_(entry)
    {
    }

    HRESULT GetTypeAttr(TYPEATTR* a) override
    {
        if (a == nullptr) return E_POINTER;
        *a = TYPEATTR{};
        a->kind = entry_.kind;
        a->lcid = library_ != nullptr ? library_->lcid : 0;
        a->wMajorVerNum = library_ != nullptr ? library_->major : 0;
        a->wMinorVerNum = library_ != nullptr ? library_->minor : 0;
        // The pointer that is set picks the fields to fill. An enumeration has no identity in its
        // table, so its guid and flags stay zero from the reset above.
        if (entry_.interface != nullptr) {
            a->guid = *entry_.interface->iid;
            a->flags = entry_.interface->flags;
            a->cFuncs = static_cast<std::uint16_t>(entry_.interface->members.size());
        } else if (entry_.coclass != nullptr) {
            a->guid = *entry_.coclass->clsid;
            a->flags = entry_.coclass->flags;
            a->cImplTypes = entry_.coclass->defaultInterface != nullptr ? 1 : 0;
        } else {
            a->cVars = static_cast<std::uint16_t>(entry_.enumeration->constants.size());
        }
        return S_OK;
    }

    HRESULT GetFuncDesc(std::uint32_t index, FUNCDESC* d) override
    {
        if (d == nullptr) return E_POINTER;
        const InterfaceInfo* i = entry_.interface;
        if (i == nullptr || index >= i->members.size()) return DISP_E_BADINDEX;
        const MemberInfo& m = i->members[index];
        *d = FUNCDESC{};
        d->memid = i->dispids[index];
        d->kind = m.kind;
        d->params = m.params.data();
        d->cParams = static_cast<std::uint16_t>(m.params.size());
        // The arguments a caller may leave out: a result is never passed.
        for (const ParamInfo& p : m.params)
            if ((p.flags & paramOptional) != 0 && (p.flags & paramRetval) == 0) ++d->cParamsOpt;
        // The member's slot comes after the seven of IUnknown (three) and IDispatch (four). With
        // 8-byte pointers, the member at index 2 has offset (7 + 2) * 8 = 72.
        d->oVft = i->isDual() ? static_cast<std::int32_t>((7 + index) * sizeof(void*)) : -1;
        return S_OK;
    }

    HRESULT GetVarDesc(std::uint32_t index, VARDESC* d) override
    {
        if (d == nullptr) return E_POINTER;
        const EnumerationInfo* e = entry_.enumeration;
        if (e == nullptr || index >= e->constants.size()) return DISP_E_BADINDEX;
        // Constants carry no dispid; the index stands in for it, and GetDocumentation takes the
        // same number back.
        d->memid = static_cast<MEMBERID>(index);
        d->value = e->constants[index].value;
        return S_OK;
    }

    HRESULT GetNames(MEMBERID member, BSTR* names, std::uint32_t max, std::uint32_t* count) override
    {
        if (names == nullptr || count == nullptr) return E_POINTER;
        *count = 0;
        const MemberInfo* m = memberOf(member);
        if (m == nullptr) return DISP_E_MEMBERNOTFOUND;
        if (max == 0) return S_OK;
        names[(*count)++] = textOf(m->name);
        for (const ParamInfo& p : m->params) {
            // Stops when the array is full: with `max` 2, a member with three parameters gives its
            // own name and the first parameter's, and `count` ends at 2.
            if (*count == max) break;
            names[(*count)++] = textOf(p.name);
        }
        return S_OK;
    }

    HRESULT GetDocumentation(MEMBERID member, BSTR* name, BSTR* doc, std::uint32_t* helpContext,
                             BSTR* helpFile) override
    {
        if (helpContext != nullptr) *helpContext = 0;
        if (helpFile != nullptr) *helpFile = nullptr;
        // Must come before the enumeration branch, where MEMBERID_NIL (-1) would be refused as a
        // negative place.
        if (member == MEMBERID_NIL) {
            setText(name, typeName());
            setText(doc, typeHelp());
            return S_OK;
        }
        if (entry_.enumeration != nullptr) {
            const auto& constants = entry_.enumeration->constants;
            if (member < 0 || static_cast<std::size_t>(member) >= constants.size()) return DISP_E_MEMBERNOTFOUND;
            setText(name, constants[static_cast<std::size_t>(member)].name);
            setText(doc, constants[static_cast<std::size_t>(member)].help);
            return S_OK;
        }
        const MemberInfo* m = memberOf(member);
        if (m == nullptr) return DISP_E_MEMBERNOTFOUND;
        setText(name, m->name);
        setText(doc, m->help);
        return S_OK;
    }

    HRESULT GetDefaultInterface(ITypeInfo** info) override
    {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        if (entry_.coclass == nullptr || entry_.coclass->defaultInterface == nullptr) return DISP_E_BADINDEX;
        const InterfaceInfo& wanted = *entry_.coclass->defaultInterface;
        // Looks for the interface's own entry in the library, so that the result keeps its library
        // and index and GetContainingTypeLib works on it. The match is by address: an equal table
        // elsewhere does not count.
        if (library_ != nullptr) {
            for (std::uint32_t i = 0; i < library_->types.size(); ++i) {
                if (library_->types[i].interface == &wanted)
                    return make(library_, i, library_->types[i], info);
            }
        }
        return make(nullptr, 0, typeEntry(wanted), info);
    }

    HRESULT GetIDsOfNames(OLECHAR** names, std::uint32_t count, MEMBERID* ids) override
    {
        if (entry_.interface == nullptr) return DISP_E_UNKNOWNNAME;
        return dispatchGetIDsOfNames(*entry_.interface, names, count, ids);
    }

    HRESULT Invoke(void* instance, MEMBERID member, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t* argumentError) override
    {
        if (entry_.interface == nullptr) return DISP_E_MEMBERNOTFOUND;
        if (instance == nullptr) return E_INVALIDARG;
        // `instance` must already be the pointer for this very interface: it arrives as void*, so
        // nothing here can check or adjust it.
        return dispatchInvoke(*entry_.interface, instance, member, flags, params, result, exception, argumentError);
    }

    HRESULT GetContainingTypeLib(ITypeLib** library, std::uint32_t* index) override
    {
        if (library == nullptr) return E_POINTER;
        *library = nullptr;
        if (library_ == nullptr) return E_NOTIMPL;
        if (index != nullptr) *index = index_;
        // Makes a new library object each time, so two calls give different pointers over the same
        // tables.
        return typeLibraryOf(*library_, library);
    }

    // Allocation failure becomes a result code, not an exception, which the noexcept
    // interfaceTypeInfo relies on. `info` is written only on success, so callers clear it first.
    static HRESULT make(const TypeLibraryInfo* library, std::uint32_t index, TypeEntry entry, ITypeInfo** info)
    {
        auto* made = new (std::nothrow) TypeInfoObject(library, index, entry);
        if (made == nullptr) return E_OUTOFMEMORY;
        *info = made;
        return S_OK;
    }

private:
    // The last branch reads `enumeration` without a test, so an entry must have one of its three
    // pointers set.
    std::string_view typeName() const
    {
        if (entry_.interface != nullptr) return entry_.interface->name;
        if (entry_.coclass != nullptr) return entry_.coclass->name;
        return entry_.enumeration->name;
    }
    std::string_view typeHelp() const
    {
        if (entry_.interface != nullptr) return entry_.interface->help;
        if (entry_.coclass != nullptr) return entry_.coclass->help;
        return entry_.enumeration->help;
    }
    // A linear search through `dispids`, which runs parallel to `members`. Where members share a
    // dispid, as a property's get and put may, the first in table order wins, and callers see that
    // one's parameters and help.
    const MemberInfo* memberOf(MEMBERID member) const
    {
        const InterfaceInfo* i = entry_.interface;
        if (i == nullptr) return nullptr;
        for (std::size_t k = 0; k < i->members.size(); ++k)
            if (i->dispids[k] == member) return &i->members[k];
        return nullptr;
    }

    const TypeLibraryInfo* library_;
    std::uint32_t index_;
    TypeEntry entry_;
};

// Keeps a reference to the tables and passes their address on to the type objects it makes, which
// therefore do not need this object to stay alive.
class TypeLibObject final : public Object<TypeLibObject, ITypeLib> {
public:
    explicit TypeLibObject(const TypeLibraryInfo& library) noexcept : library_(library) {}

    std::uint32_t GetTypeInfoCount() override { return static_cast<std::uint32_t>(library_.types.size()); }

    HRESULT GetTypeInfo(std::uint32_t index, ITypeInfo** info) override
    {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        if (index >= library_.types.size()) return DISP_E_BADINDEX;
        return TypeInfoObject::make(&library_, index, library_.types[index], info);
    }

    HRESULT GetTypeInfoOfGuid(REFIID guid, ITypeInfo** info) override
    {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        for (std::uint32_t i = 0; i < library_.types.size(); ++i) {
            const TypeEntry& t = library_.types[i];
            // Enumerations have neither pointer set, so they are passed over here and are reached
            // by index instead.
            if ((t.interface != nullptr && *t.interface->iid == guid) ||
                (t.coclass != nullptr && *t.coclass->clsid == guid))
                return TypeInfoObject::make(&library_, i, t, info);
        }
        return E_INVALIDARG;
    }

    HRESULT GetLibAttr(TLIBATTR* a) override
    {
        if (a == nullptr) return E_POINTER;
        *a = TLIBATTR{*library_.libid, library_.lcid, library_.major, library_.minor};
        return S_OK;
    }

    HRESULT GetDocumentation(std::int32_t index, BSTR* name, BSTR* doc, std::uint32_t* helpContext,
                             BSTR* helpFile) override
    {
        if (index == -1) {
            if (helpContext != nullptr) *helpContext = 0;
            if (helpFile != nullptr) *helpFile = nullptr;
            setText(name, library_.name);
            setText(doc, library_.help);
            return S_OK;
        }
        ITypeInfo* info = nullptr;
        // Other negative values fail here: -2 becomes 4294967294, which is past the end of the
        // list, so GetTypeInfo returns DISP_E_BADINDEX.
        const HRESULT hr = GetTypeInfo(static_cast<std::uint32_t>(index), &info);
        if (FAILED(hr)) return hr;
        const HRESULT documented = info->GetDocumentation(MEMBERID_NIL, name, doc, helpContext, helpFile);
        info->Release();
        return documented;
    }

private:
    const TypeLibraryInfo& library_;
};

}  // namespace

// `library` is kept by reference, so a temporary must not be passed.
HRESULT typeLibraryOf(const TypeLibraryInfo& library, ITypeLib** result) noexcept
{
    if (result == nullptr) return E_POINTER;
    *result = new (std::nothrow) TypeLibObject(library);
    return *result == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT interfaceTypeInfo(const InterfaceInfo& info, ITypeInfo** typeInfo) noexcept
{
    if (typeInfo == nullptr) return E_POINTER;
    *typeInfo = nullptr;
    return TypeInfoObject::make(nullptr, 0, typeEntry(info), typeInfo);
}

}  // namespace qyx::automation
