// Automation objects: identity and reference counts, IDispatch over a member
// list, own-object recognition and class factories.
//
//   class TestObject final : public DualObject<TestObject, IQyxTest> { ... };
//
// Every interface of an object answers IUnknown with one and the same
// pointer. An object starts with the one reference of its creator and is
// destroyed by the Release that brings its count to 0. Each class counts its
// live objects; each factory class its locks.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "automation/fault_guard.h"
#include "automation/members.h"

namespace qyx::automation {

// The private identity by which a module recognises its own objects of a
// class. It is made afresh in each module when first asked for and appears
// in no type library, so a foreign implementation of a public interface,
// and the same class in another module, never answer it.
template <class Class>
const GUID& ownIdentity()
{
    static const GUID identity = newGuid();
    return identity;
}

template <class Derived, class Primary, class... Others>
class Object : public Primary, public Others... {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = findInterface(iid);
        if (*object == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    ULONG AddRef() override { return ++references_; }

    ULONG Release() override
    {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    static std::uint32_t liveObjects() noexcept { return live_; }

protected:
    Object() noexcept { ++live_; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { --live_; }

    // The interface of the identity, or null. A class may answer more by
    // hiding this (and calling it for the rest).
    void* findInterface(REFIID iid) noexcept
    {
        if (iid == IID_IUnknown) return static_cast<IUnknown*>(static_cast<Primary*>(this));
        if (iid == ownIdentity<Derived>()) return static_cast<Derived*>(this);
        if constexpr (std::is_base_of_v<IDispatch, Primary>) {
            if (iid == IID_IDispatch) return static_cast<IDispatch*>(static_cast<Primary*>(this));
        }
        if constexpr (requires { Derived::interfaceInfo(); }) {
            if (iid == *Derived::interfaceInfo().iid) return static_cast<Primary*>(this);
        }
        void* found = nullptr;
        auto take = [&]<class I>() {
            if (found == nullptr && matches<I>(iid)) found = static_cast<I*>(this);
        };
        take.template operator()<Primary>();
        (take.template operator()<Others>(), ...);
        return found;
    }

private:
    template <class I>
    static bool matches(REFIID iid) noexcept
    {
        if constexpr (std::is_same_v<I, IUnknown> || std::is_same_v<I, IDispatch>) return false;
        else return iid == interfaceIdOf<I>();
    }

    std::uint32_t references_ = 1;
    static inline std::uint32_t live_ = 0;
};

// An interface an object hands out from inside itself, such as a
// collection's one enumerator: it has no count of its own, its AddRef and
// Release act on the outer object's. The nested class answers its own
// QueryInterface (which identities it answers differs from class to class).
template <class Outer, class Interface>
class Nested : public Interface {
public:
    explicit Nested(Outer& outer) noexcept : outer_(outer) {}
    ULONG AddRef() override { return outer_.AddRef(); }
    ULONG Release() override { return outer_.Release(); }

protected:
    ~Nested() = default;
    Outer& outer() const noexcept { return outer_; }

private:
    Outer& outer_;
};

// `object`, when it is an object of `Class` of this module, with one added
// reference (the caller releases it); null for anything else.
template <class Class>
Class* ownObject(IUnknown* object) noexcept
{
    if (object == nullptr) return nullptr;
    void* own = nullptr;
    if (FAILED(object->QueryInterface(ownIdentity<Class>(), &own))) return nullptr;
    return static_cast<Class*>(own);
}

// ---- IDispatch over a member list ----

// GetIDsOfNames: the first name gives the member's DISPID; the further
// (parameter) names are not resolved.
HRESULT dispatchGetIDsOfNames(const InterfaceInfo& info, OLECHAR** names, std::uint32_t count, DISPID* ids) noexcept;
// Invoke through the compiled-in thunks on `target` (the object as the
// list's target type), inside a fault-guarded scope.
HRESULT dispatchInvoke(const InterfaceInfo& info, void* target, DISPID member, std::uint16_t flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                       std::uint32_t* argumentError) noexcept;
// The type information of an interface alone.
HRESULT interfaceTypeInfo(const InterfaceInfo& info, ITypeInfo** typeInfo) noexcept;

// IDispatch for an object whose members are listed by `Source`
// (Source::interfaceInfo(); the thunks call them on a Source*).
template <class Derived, class Source, class Primary, class... Others>
class DispatchObject : public Object<Derived, Primary, Others...> {
public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        if (count == nullptr) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** info) override
    {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        return interfaceTypeInfo(Source::interfaceInfo(), info);
    }
    HRESULT GetIDsOfNames(REFIID, OLECHAR** names, std::uint32_t count, LCID, DISPID* ids) override
    {
        return dispatchGetIDsOfNames(Source::interfaceInfo(), names, count, ids);
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t* argumentError) override
    {
        return dispatchInvoke(Source::interfaceInfo(), static_cast<Source*>(static_cast<Derived*>(this)), member,
                              flags, params, result, exception, argumentError);
    }
};

// A class implementing the dual interface `Interface` (QYX_DUAL_INTERFACE).
template <class Derived, class Interface, class... Others>
using DualObject = DispatchObject<Derived, Interface, Interface, Others...>;

// A dispatch-only class; its members are declared with QYX_DISPATCH_MEMBERS.
template <class Derived, class... Others>
using DispatchOnlyObject = DispatchObject<Derived, Derived, IDispatch, Others...>;

// Runs the body of an early-bound member: fault-guarded, and no exception
// leaves it (an escaping one answers E_UNEXPECTED).
template <class Body>
HRESULT memberCall(Body&& body) noexcept
{
    FaultGuard guard;
    try {
        return body();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// ---- Class factories ----

template <class Class>
class ClassFactory final : public Object<ClassFactory<Class>, IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        Class* made = new (std::nothrow) Class();
        if (made == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = made->QueryInterface(iid, object);
        made->Release();
        return hr;
    }

    HRESULT LockServer(std::int32_t lock) override
    {
        if (lock != 0) ++locks_;
        else if (locks_ > 0) --locks_;
        return S_OK;
    }

    static std::uint32_t locks() noexcept { return locks_; }

    // A new factory asked for `iid` (IUnknown or IClassFactory).
    static HRESULT get(REFIID iid, void** object) noexcept
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        auto* factory = new (std::nothrow) ClassFactory();
        if (factory == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = factory->QueryInterface(iid, object);
        factory->Release();
        return hr;
    }

private:
    static inline std::uint32_t locks_ = 0;
};

}  // namespace qyx::automation
