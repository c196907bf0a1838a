// The facades BmDefault, BmBrowse and BmLogin. Each holds its inner BmBase
// in myBmBase and is that base's business object: the base's late-bound
// call-backs land on the facade, which hands them back. Every forwarded
// member is made from its entry of the one member list: it passes its
// arguments unchanged to the same-named member of the base that myBmBase
// holds at the time of the call and answers what that member answers, its
// error with number, source and description included.
#pragma once

#include <string>
#include <type_traits>

#include "automation/object.h"
#include "bizlayer/facade_interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

// What every facade has: its inner base.
template <class Derived, class Interface>
class FacadeRoot : public DualObject<Derived, Interface> {
public:
    HRESULT get_myBmBase(IDispatch** value) override
    {
        *value = ObjectRef<IDispatch>::share(static_cast<IDispatch*>(myBmBase_.get())).detach();
        return S_OK;
    }
    HRESULT put_myBmBase(IDispatch* value) override { return putref_myBmBase(value); }
    HRESULT putref_myBmBase(IDispatch* value) override
    {
        myBmBase_ = queryObject<BmBase>(value);
        return value != nullptr && !myBmBase_ ? facadeFailure(errTypeMismatch) : S_OK;
    }

protected:
    // Held for the call: the call may replace myBmBase.
    ObjectRef<BmBase> innerBase() const { return myBmBase_; }
    // The answer of a facade without a base (91).
    static HRESULT noBase() noexcept { return facadeFailure(errObjectNotSet); }
    static HRESULT facadeFailure(std::int32_t number) noexcept;

    ObjectRef<BmBase> myBmBase_;
};

HRESULT facadeErrorAnswer(const GUID& interfaceId, std::int32_t number) noexcept;

template <class Derived, class Interface>
HRESULT FacadeRoot<Derived, Interface>::facadeFailure(std::int32_t number) noexcept
{
    return facadeErrorAnswer(Interface::iid, number);
}

// One layer per forwarded member, made from its list entry; the base's
// member must have the very signature of the entry.
#define QYX_FACADE_FORWARDER(kind, name, dispid, help, user, ...)                                               \
    template <class Base, class Signature = ::qyx::automation::Signature<__VA_ARGS__>>                           \
    struct Forward_##kind##_##name;                                                                             \
    template <class Base, class... A>                                                                           \
    struct Forward_##kind##_##name<Base, HRESULT(A...)> : Base {                                                \
        static_assert(std::is_same_v<decltype(&BmBase::QYX_MEMBER_CPPNAME(kind, name)), HRESULT (BmBase::*)(A...)>, \
                      "a forwarded member takes the parameters of the base's member");                         \
        HRESULT QYX_MEMBER_CPPNAME(kind, name)(A... a) override                                                 \
        {                                                                                                       \
            const ObjectRef<BmBase> base = this->innerBase();                                                   \
            if (!base) return this->noBase();                                                                   \
            return base->QYX_MEMBER_CPPNAME(kind, name)(a...);                                                  \
        }                                                                                                       \
    };
// A put of a variable of the base: the facade takes the value by reference.
#define QYX_FACADE_REF_FORWARDER(kind, name, dispid, help, user, ...)                                           \
    template <class Base, class Signature = ::qyx::automation::Signature<__VA_ARGS__>>                           \
    struct Forward_##kind##_##name;                                                                             \
    template <class Base, class A>                                                                              \
    struct Forward_##kind##_##name<Base, HRESULT(A*)> : Base {                                                  \
        static_assert(std::is_same_v<decltype(&BmBase::QYX_MEMBER_CPPNAME(kind, name)), HRESULT (BmBase::*)(A)>, \
                      "a forwarded put passes the value the base's put takes");                                \
        HRESULT QYX_MEMBER_CPPNAME(kind, name)(A* a) override                                                   \
        {                                                                                                       \
            const ObjectRef<BmBase> base = this->innerBase();                                                   \
            if (!base) return this->noBase();                                                                   \
            if (a == nullptr) return E_POINTER;                                                                 \
            return base->QYX_MEMBER_CPPNAME(kind, name)(*a);                                                    \
        }                                                                                                       \
    };
#define QYX_FACADE_NONE(...)
#define QYX_FACADE_OPEN(kind, name, ...) Forward_##kind##_##name<
#define QYX_FACADE_CLOSE(...) >

// BmDefault's list holds every forwarded member of the three.
BmDefault_LIST(QYX_FACADE_NONE, QYX_FACADE_FORWARDER, QYX_FACADE_REF_FORWARDER)

template <class Root>
using BmDefaultForwards = BmDefault_LIST(QYX_FACADE_NONE, QYX_FACADE_OPEN, QYX_FACADE_OPEN) Root
    BmDefault_LIST(QYX_FACADE_NONE, QYX_FACADE_CLOSE, QYX_FACADE_CLOSE);
template <class Root>
using BmBrowseForwards = BmBrowse_LIST(QYX_FACADE_NONE, QYX_FACADE_OPEN, QYX_FACADE_OPEN) Root
    BmBrowse_LIST(QYX_FACADE_NONE, QYX_FACADE_CLOSE, QYX_FACADE_CLOSE);
template <class Root>
using BmLoginForwards = BmLogin_LIST(QYX_FACADE_NONE, QYX_FACADE_OPEN, QYX_FACADE_OPEN) Root
    BmLogin_LIST(QYX_FACADE_NONE, QYX_FACADE_CLOSE, QYX_FACADE_CLOSE);

// The members that do more than forward, shared by the three facades;
// `kind` is the name of their trace lines.
struct FacadeSteps {
    static void trace(const std::string& text);
    static HRESULT init(IDispatch* facade, BmBase* base, IDispatch** parent, const VARIANT& aReference,
                        VARIANT_BOOL* result, const char* errorName) noexcept;
    static HRESULT setDefault(BmBase* base, BSTR* attributeName, VARIANT value) noexcept;
    static HRESULT setDirect(BmBase* base, BSTR* attributeName, VARIANT value, VARIANT refresh) noexcept;
    static HRESULT getAttributeAt(BmBase* base, BSTR* attributeName, std::int32_t* index, VARIANT* result) noexcept;
    static HRESULT getIndex(BmBase* base, std::int32_t* result) noexcept;
};

class BmDefaultClass final : public BmDefaultForwards<FacadeRoot<BmDefaultClass, BmDefault>> {
public:
    static ObjectRef<BmDefaultClass> construct();
    ~BmDefaultClass() override;

    HRESULT init(IDispatch** parent, VARIANT aReference, VARIANT aClassName, VARIANT_BOOL* result) override;
    HRESULT setDefault(BSTR* attributeName, VARIANT value) override;
    HRESULT setDirect(BSTR* attributeName, VARIANT value, VARIANT refresh) override;
    HRESULT getAttributeAt(BSTR* attributeName, std::int32_t* index, VARIANT* result) override;
    HRESULT getIndex(std::int32_t* result) override;

private:
    BmDefaultClass() = default;
};

class BmBrowseClass final : public BmBrowseForwards<FacadeRoot<BmBrowseClass, BmBrowse>> {
public:
    static ObjectRef<BmBrowseClass> construct();
    ~BmBrowseClass() override;

    HRESULT init(IDispatch** parent, VARIANT* aReference, VARIANT* aClassName, VARIANT_BOOL* result) override;
    HRESULT setDefault(BSTR* attributeName, VARIANT value) override;
    HRESULT setDirect(BSTR* attributeName, VARIANT value, VARIANT refresh) override;
    HRESULT setMaster(VARIANT theMaster, VARIANT_BOOL* result) override;
    HRESULT getAttributeAt(BSTR* attributeName, std::int32_t* index, VARIANT* result) override;
    HRESULT getIndex(std::int32_t* result) override;

private:
    BmBrowseClass() = default;
};

class BmLoginClass final : public BmLoginForwards<FacadeRoot<BmLoginClass, BmLogin>> {
public:
    static ObjectRef<BmLoginClass> construct();
    ~BmLoginClass() override;

    HRESULT checkAccess(BSTR* resource) override;
    HRESULT get_user(BSTR* value) override;
    HRESULT get_role(BSTR* value) override;
    HRESULT get_company(BSTR* value) override;
    HRESULT get_client(BSTR* value) override;
    HRESULT get_subsidiary(BSTR* value) override;
    HRESULT put_user(BSTR* value) override;
    HRESULT put_role(BSTR* value) override;
    HRESULT put_company(BSTR* value) override;
    HRESULT put_client(BSTR* value) override;
    HRESULT put_subsidiary(BSTR* value) override;
    HRESULT init(IDispatch** parent, VARIANT* aReference, VARIANT aClassName, VARIANT_BOOL* result) override;
    HRESULT setDefault(BSTR* attributeName, VARIANT value) override;
    HRESULT setDirect(BSTR* attributeName, VARIANT value, VARIANT refresh) override;
    HRESULT getAttributeAt(BSTR* attributeName, std::int32_t* index, VARIANT* result) override;
    HRESULT getIndex(std::int32_t* result) override;

private:
    BmLoginClass() = default;
    // A login value: read from its attribute while the cache is empty.
    HRESULT getValue(std::string& cache, const char* attribute, BSTR* value) noexcept;
    // The cache first, then the attribute; the tailoring object goes.
    HRESULT putValue(std::string& cache, const char* attribute, BSTR* value) noexcept;

    std::string company_, client_, user_, subsidiary_, role_;
};

}  // namespace qyx::bizlayer
