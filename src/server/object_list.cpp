/*
 * Keeps counted references to model objects for a session and serves them to automation clients by
 * index or through an enumerator. Lifetimes run in a chain: an enumerator holds its list, and the
 * list holds the session, either from construction or only while its count is above one. Item and
 * Next both obtain their results from wrap, which builds on the session. An enumerator made by
 * get__NewEnum reads the live list, while Clone gives its enumerator a list of its own.
 */
#include "server/object_list.h"

#include <string>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "objects/bw_class.h"
#include "server/frame.h"
#include "server/session_object.h"

namespace qyx::server {

namespace {

// The index an Item argument gives; a type other than the three integer
// kinds (also by reference) raises 10051 "bad index type".
std::int32_t indexOf(const VARIANT& argument)
{
    const VARIANT* value = followVariantReferences(&argument);
    if (value != nullptr) {
        switch (value->vt) {
        case VT_I2: return value->iVal;
        case VT_I4: return value->lVal;
        case VT_UI1: return value->bVal;
        case VT_BYREF | VT_I2:
            if (value->piVal != nullptr) return *value->piVal;
            break;
        case VT_BYREF | VT_I4:
            if (value->plVal != nullptr) return *value->plVal;
            break;
        case VT_BYREF | VT_UI1:
            if (value->pbVal != nullptr) return *value->pbVal;
            break;
        default: break;
        }
    }
    // Reached for a null value, an unlisted type or a by-reference integer whose pointer is null.
    // No return follows, so raiseError must not come back.
    raiseError(VxMsgImproperIndex, "???", "bad index type");
}

}  // namespace

VxObjectList::VxObjectList(VxSession& session, bool countsSession) : session_(session), countsSession_(countsSession)
{
    entries_.setSize(0, 0);
    // A list the session owns takes no reference here: each would keep the other alive.
    if (countsSession_) session_.AddRef();
}

VxObjectList::~VxObjectList()
{
    // The entries go first: the session may go with the list.
    entries_.removeAll();
    if (countsSession_) session_.Release();
}

ULONG VxObjectList::AddRef()
{
    const ULONG count = DispatchObject::AddRef();
    // The first count above 1 means someone besides the session holds the list. Going from 1 to 2
    // takes the session reference; 2 to 3 finds the flag set and takes none.
    if (!countsSession_ && count > 1 && !holdsSession_) {
        holdsSession_ = true;
        session_.AddRef();
    }
    return count;
}

ULONG VxObjectList::Release()
{
    const ULONG count = DispatchObject::Release();
    // The count is tested first, so the member is not read once the count is 0 and the list may be
    // gone.
    if (count == 1 && holdsSession_) {
        holdsSession_ = false;
        // The session's release may release this list too: nothing of the
        // list is used after it.
        session_.Release();
    }
    return count;
}

void VxObjectList::add(const SPtr<NComClass>& object) { entries_.add(SPtr<NBaRefCount>(object)); }

std::int32_t VxObjectList::remove(const NComClass* object)
{
    // Searching from the end, removing A from A, B, A leaves A, B.
    for (int i = entries_.getSize() - 1; i >= 0; --i) {
        if (entries_.getAt(i).get() == static_cast<const NBaRefCount*>(object)) {
            entries_.removeAt(i);
            return 0;
        }
    }
    return -1;
}

void VxObjectList::clear() { entries_.removeAll(); }

// The index is not checked here; Item tests it and Next stops at the size.
IDispatch* VxObjectList::wrap(int index) const
{
    // Every entry is a business object or a container.
    return session_.wrapEntry(dynamic_cast<NComClass&>(*entries_.getAt(index)));
}

HRESULT VxObjectList::get_Count(std::int32_t* value)
{
    return framed(IVxObjectListMember::get_Count, [&] {
        *value = entries_.getSize();
        return S_OK;
    });
}

HRESULT VxObjectList::get_Id(BSTR* value)
{
    return framed(IVxObjectListMember::get_Id, [&] {
        *value = bstrFromUtf8("VxObjectList");
        return S_OK;
    });
}

HRESULT VxObjectList::get__NewEnum(IUnknown** value)
{
    // Removals shift what the enumerator sees: with A, B, C and A already read, removing A makes C
    // next, and B is passed over.
    return framed(IVxObjectListMember::get__NewEnum, [&] {
        *value = new XEnumVARIANT(*this, 0);
        return S_OK;
    });
}

HRESULT VxObjectList::Item(VARIANT index, IDispatch** result)
{
    return framed(IVxObjectListMember::Item, [&] {
        const std::int32_t at = indexOf(index);
        // Indexes start at zero: with three entries, 0 to 2 are accepted, while -1 and 3 raise the
        // error.
        if (at < 0 || at >= entries_.getSize()) raiseError(VxMsgImproperIndex, "???", std::to_string(at));
        *result = wrap(at);
        return S_OK;
    });
}

// ---- The enumerator ----

VxObjectList::XEnumVARIANT::XEnumVARIANT(VxObjectList& list, std::uint32_t position) noexcept
    : list_(list), position_(position)
{
    list_.AddRef();
}

VxObjectList::XEnumVARIANT::~XEnumVARIANT() { list_.Release(); }

// An interface member: whatever fails answers as the frame does.
HRESULT VxObjectList::XEnumVARIANT::Next(ULONG count, VARIANT* values, ULONG* fetched)
{
    try {
        VxMethodEntry(this, "VxObjectList::XEnumVARIANT::Next");
        // Without fetched, a caller asking for several values could not learn how many arrived.
        if (fetched == nullptr && count > 1) return E_INVALIDARG;
        if (fetched != nullptr) *fetched = 0;
        if (count == 0) return S_OK;
        if (values == nullptr) return E_POINTER;
        // Every slot becomes empty before any wrapping, so unfilled ones can be cleared
        // harmlessly. VariantInit frees nothing a slot held before.
        for (ULONG i = 0; i < count; ++i) VariantInit(&values[i]);
        ULONG got = 0;
        const auto size = static_cast<std::uint32_t>(list_.entries_.getSize());
        while (position_ < size && got < count) {
            values[got].pdispVal = list_.wrap(static_cast<int>(position_));
            // The type is set only after wrap succeeds; if it throws, this slot stays empty, the
            // position stays put and fetched counts the earlier values.
            values[got].vt = VT_DISPATCH;
            ++position_;
            ++got;
            if (fetched != nullptr) *fetched = got;
        }
        return got == count ? S_OK : S_FALSE;
    } catch (...) {
        return frame_detail::caught(std::current_exception(), false);
    }
}

HRESULT VxObjectList::XEnumVARIANT::Skip(ULONG count)
{
    // With size 5 and position 3, Skip(2) reaches 5 with S_OK, and Skip(3) stops at 5 with
    // S_FALSE. The position can exceed the size after the list shrinks, which would wrap the
    // subtraction.
    const auto size = static_cast<std::uint32_t>(list_.entries_.getSize());
    // Compared without adding, so no count wraps the position.
    if (position_ > size || count > size - position_) {
        position_ = size;
        return S_FALSE;
    }
    position_ += static_cast<std::uint32_t>(count);
    return S_OK;
}

HRESULT VxObjectList::XEnumVARIANT::Reset()
{
    position_ = 0;
    return S_OK;
}

HRESULT VxObjectList::XEnumVARIANT::Clone(IEnumVARIANT** copy)
{
    if (copy == nullptr) return E_POINTER;
    *copy = nullptr;
    VxObjectList* list = nullptr;
    try {
        // The copy counts the session even when the source list does not, since only the new
        // enumerator will own it. Its entries share the same objects, but later changes to the
        // source list do not reach it.
        list = new VxObjectList(list_.session_, true);
        const NBaRefCountSPtrArray& from = list_.entries_;
        for (int i = 0; i < from.getSize(); ++i) list->entries_.add(from.getAt(i));
        *copy = new XEnumVARIANT(*list, position_);
    } catch (...) {
        if (list != nullptr) list->Release();
        return E_OUTOFMEMORY;
    }
    // The enumerator holds the new list's one reference.
    list->Release();
    return S_OK;
}

}  // namespace qyx::server
