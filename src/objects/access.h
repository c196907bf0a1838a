// NBaAccess: the explorer of a client session, which the session core asks
// for access to classes and attributes: its IDispatch (with one reference
// of the holder's own), its member identifier of "hasAccess" and the
// session's context text as it was when the explorer was set.
#pragma once

#include <string>
#include <utility>

#include "automation/interfaces.h"

class NBaAccess {
public:
    // Takes over the caller's reference on the explorer.
    NBaAccess(IDispatch* explorer_, DISPID hasAccessId_, std::string context_) noexcept
        : explorer(explorer_), hasAccessId(hasAccessId_), context(std::move(context_))
    {
    }
    NBaAccess(const NBaAccess&) = delete;
    NBaAccess& operator=(const NBaAccess&) = delete;
    ~NBaAccess()
    {
        if (explorer != nullptr) explorer->Release();
    }

    IDispatch* getExplorer() const noexcept { return explorer; }
    DISPID getHasAccessId() const noexcept { return hasAccessId; }
    const std::string& getContext() const noexcept { return context; }

private:
    IDispatch* explorer;
    DISPID hasAccessId;
    std::string context;
};
