// The example's business classes: customers, addresses, orders, order
// lines and articles. Each holds a business-object base of the layer as its
// myBmBase and forwards the base's members to it, as the members classmover
// generates do; the layer calls them back through IDispatch by name.
#pragma once

#include <string>

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace orders {

using qyx::bizlayer::ObjectRef;
using namespace qyx::automation;

// clang-format off
#define OrdersBusiness_MEMBERS(M) \
    M(get, myBmBase, autoId, "The business-object base", 0, Retval<Dispatch, "value">) \
    M(get, myClassName, autoId, "The object server's class", 0, Retval<Text, "value">) \
    M(method, init, autoId, "Initialises the base under the parent", 0, InOut<Dispatch, "parent">, \
      Optional<Variant, "aReference">, Optional<Variant, "TheClassname">, Retval<Bool, "result">) \
    M(method, cleanup, autoId, "Forwards to the base", 0, Retval<Bool, "result">) \
    M(method, Id, autoId, "Forwards to the base", 0, Retval<Text, "result">) \
    M(method, getmode, autoId, "Forwards to the base", 0, Retval<Long, "result">) \
    M(method, hasCurrentObject, autoId, "Forwards to the base", 0, Retval<Bool, "result">) \
    M(method, hasContainer, autoId, "Forwards to the base", 0, Retval<Bool, "result">) \
    M(method, attachDataObject, autoId, "Forwards to the base", 0, InOut<Dispatch, "aBdDataObject">, \
      InOut<Bool, "updateParent">) \
    M(method, getAttribute, autoId, "Forwards to the base", 0, InOut<Text, "attributeName">, \
      Retval<Variant, "result">) \
    M(method, objectAttached, autoId, "Forwards to the base", 0) \
    M(method, containerAttached, autoId, "Forwards to the base", 0) \
    OrdersBusiness_CONFIRM_MEMBERS(M) \
    OrdersBusiness_ACTION_MEMBERS(M)
// The members the layer calls back while attributes are written, objects
// inserted and transactions confirmed or cancelled.
#define OrdersBusiness_CONFIRM_MEMBERS(M) \
    M(method, setAttribute, autoId, "Forwards to the base", 0, InOut<Text, "attributeName">, In<Variant, "value">, \
      Optional<Variant, "refresh">) \
    M(method, addToFilter, autoId, "Forwards to the base", 0, InOut<Text, "attributeName">, In<Variant, "value">, \
      In<Variant, "operator">, Optional<Variant, "refresh">, Retval<Bool, "result">) \
    M(method, evalProperty, autoId, "Forwards to the base", 0, InOut<Text, "attributeName">, InOut<Text, "propName">, \
      In<Variant, "value">, Retval<Variant, "result">) \
    M(method, insert, autoId, "Forwards to the base", 0) \
    M(method, preConfirm, autoId, "Checks the object before a confirm", 0, Retval<Bool, "result">) \
    M(method, noConfirm, autoId, "Forwards to the base", 0, InOut<Variant, "failedObject">) \
    M(method, postConfirm, autoId, "Forwards to the base", 0) \
    M(method, postCancel, autoId, "Forwards to the base", 0) \
    M(method, cancel, autoId, "Forwards to the base", 0, Retval<Bool, "result">)
// The answer to the object server's "N_VB#" values, the user interface's
// actions and what they call back.
#define OrdersBusiness_ACTION_MEMBERS(M) \
    M(method, doNewObject, autoId, "Forwards to the base", 0, Optional<Variant, "TheClassname">) \
    M(method, doEditObject, autoId, "Forwards to the base", 0) \
    M(method, doConfirm, autoId, "Forwards to the base", 0) \
    M(method, doCancel, autoId, "Forwards to the base", 0) \
    M(method, doDelete, autoId, "Forwards to the base", 0) \
    M(method, doDropObject, autoId, "Forwards to the base", 0) \
    M(method, newObject, autoId, "Forwards to the base", 0, Optional<Variant, "TheClassname">, \
      Retval<Bool, "result">) \
    M(method, confirm, autoId, "Forwards to the base", 0, Retval<Bool, "result">) \
    M(method, Delete, autoId, "Forwards to the base", 0) \
    M(method, beginTransaction, autoId, "Forwards to the base", 0) \
    M(method, setMaster, autoId, "Forwards to the base", 0, InOut<Dispatch, "theMaster">, Retval<Bool, "result">) \
    M(method, countNode, autoId, "A step of a tree walk: adds the base's objectId to the collection", 0, \
      In<Variant, "parameter">, Retval<Short, "result">)
// clang-format on

// {3C9D2E41-7B15-4F6A-A0C3-5E8B1D2F4A67}
inline constexpr IID IID_OrdersBusiness{0x3C9D2E41, 0x7B15, 0x4F6A, {0xA0, 0xC3, 0x5E, 0x8B, 0x1D, 0x2F, 0x4A, 0x67}};
QYX_DUAL_INTERFACE(OrdersBusiness, OrdersBusiness_MEMBERS, IID_OrdersBusiness, "A business object of the example",
                   int)

// One business class of the example: the class's name comes from its tag.
template <class Tag>
class BusinessClass final : public qyx::automation::DualObject<BusinessClass<Tag>, OrdersBusiness> {
public:
    // A new business object of the class, whose base the application
    // object makes (not initialised yet).
    static ObjectRef<BusinessClass> make(qyx::bizlayer::BmApp& app);

    HRESULT get_myBmBase(IDispatch** value) override;
    HRESULT get_myClassName(BSTR* value) override;
    HRESULT init(IDispatch** parent, VARIANT aReference, VARIANT TheClassname, VARIANT_BOOL* result) override;
    HRESULT cleanup(VARIANT_BOOL* result) override;
    HRESULT Id(BSTR* result) override;
    HRESULT getmode(std::int32_t* result) override;
    HRESULT hasCurrentObject(VARIANT_BOOL* result) override;
    HRESULT hasContainer(VARIANT_BOOL* result) override;
    HRESULT attachDataObject(IDispatch** aBdDataObject, VARIANT_BOOL* updateParent) override;
    HRESULT getAttribute(BSTR* attributeName, VARIANT* result) override;
    HRESULT objectAttached() override;
    HRESULT containerAttached() override;
    HRESULT setAttribute(BSTR* attributeName, VARIANT value, VARIANT refresh) override;
    HRESULT addToFilter(BSTR* attributeName, VARIANT value, VARIANT oper, VARIANT refresh,
                        VARIANT_BOOL* result) override;
    HRESULT evalProperty(BSTR* attributeName, BSTR* propName, VARIANT value, VARIANT* result) override;
    HRESULT insert() override;
    // An order refuses while it has no lines; the others agree as their
    // base does.
    HRESULT preConfirm(VARIANT_BOOL* result) override;
    HRESULT noConfirm(VARIANT* failedObject) override;
    HRESULT postConfirm() override;
    HRESULT postCancel() override;
    HRESULT cancel(VARIANT_BOOL* result) override;
    HRESULT doNewObject(VARIANT TheClassname) override;
    HRESULT doEditObject() override;
    HRESULT doConfirm() override;
    HRESULT doCancel() override;
    HRESULT doDelete() override;
    HRESULT doDropObject() override;
    HRESULT newObject(VARIANT TheClassname, VARIANT_BOOL* result) override;
    HRESULT confirm(VARIANT_BOOL* result) override;
    HRESULT Delete() override;
    HRESULT beginTransaction() override;
    HRESULT setMaster(IDispatch** theMaster, VARIANT_BOOL* result) override;
    // Adds the base's objectId to the collection passed and answers 0, so
    // that a walk goes on.
    HRESULT countNode(VARIANT parameter, std::int16_t* result) override;

    qyx::bizlayer::BmBase* base() const noexcept { return myBmBase_.get(); }

private:
    ObjectRef<qyx::bizlayer::BmBase> myBmBase_;
};

struct CustomerTag {
    static constexpr const char* className = "Customer";
};
struct AddressTag {
    static constexpr const char* className = "Address";
};
struct OrderTag {
    static constexpr const char* className = "Order";
};
struct OrderLineTag {
    static constexpr const char* className = "OrderLine";
};

struct ArticleTag {
    static constexpr const char* className = "Article";
};

using Customer = BusinessClass<CustomerTag>;
using Address = BusinessClass<AddressTag>;
using Order = BusinessClass<OrderTag>;
using OrderLine = BusinessClass<OrderLineTag>;
using Article = BusinessClass<ArticleTag>;

// The dictionary cluster of the example's classes (orders.dd): the
// application object asks the factory kept under it in theClusters for
// their business objects.
inline constexpr const char* ordersCluster = "clOrders";

// clang-format off
#define OrdersClassFactory_MEMBERS(M) \
    M(method, newBmObject, autoId, "A business object of the class", 0, InOut<Text, "TheClassname">, \
      Retval<Dispatch, "result">)
// clang-format on

// {C9501E50-E1A2-4F96-9253-4D063E9B957F}
inline constexpr IID IID_OrdersClassFactory{0xC9501E50, 0xE1A2, 0x4F96, {0x92, 0x53, 0x4D, 0x06, 0x3E, 0x9B, 0x95, 0x7F}};
QYX_DUAL_INTERFACE(OrdersClassFactory, OrdersClassFactory_MEMBERS, IID_OrdersClassFactory,
                   "The class factory of the example's cluster", int)

// The class factory of the example's cluster: a new business object of one
// of its five classes, its base made by the application object and not yet
// initialised; Nothing for any other class. The application object holds
// the factory in its theClusters, so it outlives it.
class ClassFactory final : public qyx::automation::DualObject<ClassFactory, OrdersClassFactory> {
public:
    explicit ClassFactory(qyx::bizlayer::BmApp& app) : app_(app) {}
    HRESULT newBmObject(BSTR* TheClassname, IDispatch** result) override;

private:
    qyx::bizlayer::BmApp& app_;
};

// The name of a mode getmode answers ("normalMode", ...); several modes
// joined by "+".
std::string modeName(std::int32_t mode);

}  // namespace orders
