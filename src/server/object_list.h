// VxObjectList: the read-only collection of business objects and containers
// a session hands to its clients. It holds counted references on the model
// objects and wraps an entry (through its session's wrapper maker) only when
// a client reads it. The session's scratch list is one.
#pragma once

#include <cstdint>

#include "automation/object.h"
#include "foundation/sptr.h"
#include "foundation/sptr_array.h"
#include "server/interfaces.h"

class NComClass;

namespace qyx::server {

class VxSession;

class VxObjectList final : public DispatchObject<VxObjectList, IVxObjectListMembers, IDispatch>,
                           public IVxObjectListMembers {
public:
    class XEnumVARIANT;

    // An empty list of the session, holding one reference on it unless
    // countsSession is false (the session's own scratch list, which the
    // session deletes).
    explicit VxObjectList(VxSession& session, bool countsSession = true);

    VxSession& session() const noexcept { return session_; }

    // Appends the object with an added reference.
    void add(const SPtr<NComClass>& object);
    // Removes the last entry of the object (releasing it, later entries
    // move down): 0, or -1 when the object is not in the list.
    std::int32_t remove(const NComClass* object);
    // Releases every entry.
    void clear();
    // The entries, which list builders may fill directly.
    NBaRefCountSPtrArray& entries() noexcept { return entries_; }
    const NBaRefCountSPtrArray& entries() const noexcept { return entries_; }

    HRESULT get_Count(std::int32_t* value) override;
    HRESULT get_Id(BSTR* value) override;
    HRESULT get__NewEnum(IUnknown** value) override;
    // The session's own list holds a reference on the session while a
    // client holds the list too, so that a list kept after its session's
    // release still has its session.
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Item(VARIANT index, IDispatch** result) override;

    // The wrapper of entry `index` (in range) for the list's session, with
    // its one reference.
    IDispatch* wrap(int index) const;

private:
    ~VxObjectList() override;

    template <class Body>
    HRESULT framed(IVxObjectListMember member, Body&& body)
    {
        return vxFrame(memberUse<IVxObjectListMembers>(member), this, nullptr, std::forward<Body>(body));
    }

    VxSession& session_;
    bool countsSession_;
    // Whether the session's own list holds a reference on the session now.
    bool holdsSession_ = false;
    NBaRefCountSPtrArray entries_;
};

// The enumerator of a list: each one has its own position and holds the
// list while it lives.
class VxObjectList::XEnumVARIANT final : public Object<XEnumVARIANT, IEnumVARIANT> {
public:
    XEnumVARIANT(VxObjectList& list, std::uint32_t position) noexcept;

    HRESULT Next(ULONG count, VARIANT* values, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** copy) override;

private:
    ~XEnumVARIANT() override;

    VxObjectList& list_;
    std::uint32_t position_;
};

// The wrapper of a list entry for a session: a data container for a
// container, a data object otherwise, holding its one reference. A test
// build may put a maker of its own in place of the session's (null puts the
// session's back).
using VxWrapperMaker = IDispatch* (*)(VxSession& session, NComClass& entry);
void setWrapperMaker(VxWrapperMaker maker) noexcept;

}  // namespace qyx::server
