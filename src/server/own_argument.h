// An interface argument recognised as one of this server's own objects of a
// class (automation::ownObject), with the reference that recognition adds
// given back at the end of the scope. Empty for Nothing and for anything
// that is not such an object: a foreign implementation of a public
// interface counts as a bad argument.
#pragma once

#include "automation/object.h"

namespace qyx::server {

template <class Class>
class OwnArgument {
public:
    explicit OwnArgument(IUnknown* object) noexcept : object_(automation::ownObject<Class>(object)) {}
    ~OwnArgument()
    {
        if (object_ != nullptr) object_->Release();
    }
    OwnArgument(const OwnArgument&) = delete;
    OwnArgument& operator=(const OwnArgument&) = delete;

    Class* get() const noexcept { return object_; }
    Class* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    Class* object_;
};

}  // namespace qyx::server
