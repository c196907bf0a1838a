// What the tests of attribute access, object life and confirm share: the
// example's order-entry tables and dictionary on a session layer, business
// objects that hand their members to their base and write every call-back
// into one log, and a class factory of the example's cluster that makes
// them.
#pragma once

#include <string>
#include <vector>

#include "application_support.h"
#include "base_support.h"
#include "bizlayer/utilities.h"

namespace qyx::test {

// clang-format off
// {599B9787-6F03-4222-9E9B-696427B8093E}
inline constexpr IID IID_IOrdersTestBusiness{0x599B9787, 0x6F03, 0x4222, {0x9E, 0x9B, 0x69, 0x64, 0x27, 0xB8, 0x09, 0x3E}};
#define IOrdersTestBusiness_MEMBERS(M) \
    M(get, myBmBase, autoId, "The base", 0, Retval<Dispatch, "value">) \
    M(get, myClassName, autoId, "The class", 0, Retval<Text, "value">) \
    M(method, init, autoId, "Initialises the base", 0, InOut<Dispatch, "parent">, Optional<Variant, "aReference">, \
      Optional<Variant, "TheClassname">, Retval<Bool, "result">) \
    M(method, setAttribute, autoId, "Forwards to the base", 0, InOut<Text, "attributeName">, In<Variant, "value">, \
      Optional<Variant, "refresh">) \
    M(method, addToFilter, autoId, "Keeps the call", 0, InOut<Text, "attributeName">, In<Variant, "value">, \
      In<Variant, "operator">, Optional<Variant, "refresh">, Retval<Bool, "result">) \
    M(method, getAttribute, autoId, "Forwards to the base", 0, InOut<Text, "attributeName">, Retval<Variant, "result">) \
    M(method, insert, autoId, "Forwards to the base", 0) \
    M(method, preConfirm, autoId, "Agrees, refuses or raises", 0, Retval<Bool, "result">) \
    M(method, noConfirm, autoId, "Keeps the failing object", 0, InOut<Variant, "failedObject">) \
    M(method, postConfirm, autoId, "Forwards to the base", 0) \
    M(method, postCancel, autoId, "Forwards to the base", 0) \
    M(method, cancel, autoId, "Forwards to the base", 0, Retval<Bool, "result">) \
    M(method, setMaster, autoId, "Forwards to the base", 0, InOut<Dispatch, "theMaster">, Retval<Bool, "result">) \
    M(method, objectAttached, autoId, "Forwards to the base", 0) \
    M(method, containerAttached, autoId, "Forwards to the base", 0) \
    M(method, evalProperty, autoId, "Forwards to the base", 0, InOut<Text, "attributeName">, InOut<Text, "propName">, \
      In<Variant, "value">, Retval<Variant, "result">) \
    M(method, setBmAttribute, autoId, "Forwards to the base", 0, InOut<Text, "attributeName">, In<Variant, "value">, \
      Optional<Variant, "refresh">)
// {43B99B6F-BE4E-4E46-A3E5-2CF897DA18CE}
inline constexpr IID IID_IOrdersTestFactory{0x43B99B6F, 0xBE4E, 0x4E46, {0xA3, 0xE5, 0x2C, 0xF8, 0x97, 0xDA, 0x18, 0xCE}};
#define IOrdersTestFactory_MEMBERS(M) \
    M(method, newBmObject, autoId, "A business object of the class", 0, InOut<Text, "TheClassname">, \
      Retval<Dispatch, "result">)
// clang-format on
QYX_DUAL_INTERFACE(IOrdersTestBusiness, IOrdersTestBusiness_MEMBERS, IID_IOrdersTestBusiness,
                   "A business object of the order tests", int)
QYX_DUAL_INTERFACE(IOrdersTestFactory, IOrdersTestFactory_MEMBERS, IID_IOrdersTestFactory,
                   "The class factory of the order tests", int)

// A business object of the tests: its members go to its base; the
// call-backs of confirm and cancel write "<objectId>:<member>" into the log
// (noConfirm with the failing business object's class, or "Nothing").
class OrdersTestBusiness final : public DualObject<OrdersTestBusiness, IOrdersTestBusiness> {
public:
    OrdersTestBusiness(BmAppClass& app, std::string className, std::vector<std::string>& log);

    HRESULT get_myBmBase(IDispatch** value) override;
    HRESULT get_myClassName(BSTR* value) override;
    HRESULT init(IDispatch** parent, VARIANT aReference, VARIANT TheClassname, VARIANT_BOOL* result) override;
    HRESULT setAttribute(BSTR* attributeName, VARIANT value, VARIANT refresh) override;
    HRESULT addToFilter(BSTR* attributeName, VARIANT value, VARIANT oper, VARIANT refresh,
                        VARIANT_BOOL* result) override;
    HRESULT getAttribute(BSTR* attributeName, VARIANT* result) override;
    HRESULT insert() override;
    HRESULT preConfirm(VARIANT_BOOL* result) override;
    HRESULT noConfirm(VARIANT* failedObject) override;
    HRESULT postConfirm() override;
    HRESULT postCancel() override;
    HRESULT cancel(VARIANT_BOOL* result) override;
    HRESULT setMaster(IDispatch** theMaster, VARIANT_BOOL* result) override;
    HRESULT objectAttached() override;
    HRESULT containerAttached() override;
    HRESULT evalProperty(BSTR* attributeName, BSTR* propName, VARIANT value, VARIANT* result) override;
    HRESULT setBmAttribute(BSTR* attributeName, VARIANT value, VARIANT refresh) override;

    BmBaseClass* base() const;
    IDispatch* self() { return static_cast<IOrdersTestBusiness*>(this); }

    // What preConfirm does: agree, refuse, or raise this number.
    bool refuses = false;
    std::int32_t raises = 0;
    bool initAnswer = true;
    // Where set, cancel answers it (noted as "cancel") instead of the base.
    std::optional<bool> cancelAnswer;
    // The calls of setAttribute and addToFilter (name, value, operator).
    std::vector<std::string> calls;

private:
    void note(const std::string& member);
    std::string className_;
    std::vector<std::string>& log_;
    ObjectRef<IDispatch> base_;
};

// The class factory of a cluster: a business object of the tests for each
// class, or Nothing while answersNothing is set.
class OrdersTestFactory final : public DualObject<OrdersTestFactory, IOrdersTestFactory> {
public:
    OrdersTestFactory(BmAppClass& app, std::vector<std::string>& log) : app_(app), log_(log) {}
    HRESULT newBmObject(BSTR* TheClassname, IDispatch** result) override;

    bool answersNothing = false;
    bool initAnswer = true;
    std::vector<ObjectRef<OrdersTestBusiness>> made;

private:
    BmAppClass& app_;
    std::vector<std::string>& log_;
};

// The session layer with the example's tables, rows and dictionary, the
// tests' factory under the example's cluster, and the example's
// explorer registered.
class OrdersLayer : public SessionLayer {
protected:
    void SetUp() override;
    void TearDown() override;

    // A business object of the class, initialised as a top node.
    ObjectRef<OrdersTestBusiness> top(const std::string& className);
    // A business object following the parent through the reference.
    ObjectRef<OrdersTestBusiness> follower(OrdersTestBusiness& parent, const std::string& referenceName,
                                           const std::string& className);
    // The reference descriptor of the class's reference.
    VariantValue reference(const std::string& className, const std::string& referenceName);
    // The stored object of the class whose attribute has the value.
    ObjectRef<IDispatch> stored(const std::string& className, const std::string& attribute, const VARIANT& value);
    HRESULT attach(OrdersTestBusiness& business, IDispatch* object);
    // The numbers on the application object's error stack, oldest first.
    std::vector<std::int32_t> stackedNumbers();
    std::int16_t stackCount();
    // A value of the row the query reads (plain SQL), "Null" or "none".
    std::string sqlValue(const std::string& query);

    std::vector<std::string> log;
    ObjectRef<OrdersTestFactory> factory;
    std::string cluster;
    std::optional<ScriptedBoxes> boxes;
};

// An attribute of a data object as text ("Null" for Null).
std::string attributeText(IDispatch* object, const std::string& name);
// A one-dimensional Variant array of the values.
VariantValue variantArray(const std::vector<VariantValue>& values);

}  // namespace qyx::test
