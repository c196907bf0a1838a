// The class factory of the server's creatable classes.
#pragma once

#include <cstdint>
#include <new>

#include "automation/object.h"
#include "foundation/exception.h"

namespace qyx::server {

using namespace qyx::automation;

// The class factory of a creatable class. Aggregation is refused for every
// interface; a construction that raises leaves nothing alive.
template <class Class>
class VxFactory final : public Object<VxFactory<Class>, IClassFactory> {
public:
    // Answers an HRESULT for every failure of the construction, as no exception may cross a COM
    // call. The out pointer is nulled before the first refusal, so a failed call leaves null
    // there.
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        Class* made = nullptr;
        try {
            made = new Class();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const NBaException& raised) {
            // The status code with bit 31 set, the form the members answer as well: 10099 becomes
            // 0x80002773.
            return static_cast<HRESULT>(0x80000000u | static_cast<std::uint32_t>(raised.statusCode));
        } catch (...) {
            return E_UNEXPECTED;
        }
        // The factory still holds the reference the object was made with. A successful
        // QueryInterface adds the client's; after Release the object lives on that one alone, or
        // is gone when the interface was refused.
        const HRESULT hr = made->QueryInterface(iid, object);
        made->Release();
        return hr;
    }

    HRESULT LockServer(std::int32_t lock) override
    {
        // An unlock without a lock is ignored; otherwise the unsigned counter would wrap from 0 to
        // 4294967295 and look locked.
        if (lock != 0)
            ++locks_;
        else if (locks_ > 0)
            --locks_;
        return S_OK;
    }

    // The count of this Class only: each instantiation of the template has its own counter.
    static std::uint32_t locks() noexcept { return locks_; }

    static HRESULT get(REFIID iid, void** object) noexcept
    {
        // The nothrow form answers null on lack of memory, as an exception in this noexcept
        // function would end the process. The same hand-over as in CreateInstance follows: query,
        // then drop the own reference.
        auto* factory = new (std::nothrow) VxFactory();
        if (factory == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = factory->QueryInterface(iid, object);
        factory->Release();
        return hr;
    }

private:
    // Static, so a lock outlasts the factory object it was made through and another factory of the
    // same class can undo it.
    static inline std::uint32_t locks_ = 0;
};

}  // namespace qyx::server
