// The base of the wrappers that belong to a session (containers,
// descriptors, filters): a counted reference on the session from the start
// of their construction to the end of their destruction, and a Release that
// keeps the session alive while the wrapper is destroyed, so that what the
// destructor releases (containers of the session's pool, class descriptors
// of its class pool) never outlives the session core.
#pragma once

#include "server/dual_object.h"
#include "server/session_object.h"

namespace qyx::server {

template <class Derived, class Interface>
class VxSessionBound : public VxDualObject<Derived, Interface> {
    using Base = VxDualObject<Derived, Interface>;

public:
    ULONG Release() override
    {
        VxSession* keep = session_;
        keep->AddRef();
        const ULONG left = Base::Release();
        keep->Release();
        return left;
    }

    VxSession& session() const noexcept { return *session_; }

protected:
    explicit VxSessionBound(VxSession& session) noexcept : session_(&session) { session_->AddRef(); }
    // Runs after the derived destructor: a construction that raised
    // releases the session here too.
    ~VxSessionBound() override { session_->Release(); }

    // The session's core; the creating members check that there is one.
    NBaSession& core() const noexcept { return *session_->core(); }

private:
    VxSession* session_;
};

}  // namespace qyx::server
