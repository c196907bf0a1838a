/*
 * Implements business objects as thin shells around a base that the application object supplies,
 * and the factory that builds them by class name. The factory picks a row of its table, and make
 * creates the shell and obtains its base; init must then run to tie the two together under a
 * parent. From there the members hand their calls to that base, so the state lives there and the
 * shell keeps only its reference. Two members add work of their own: an order without lines
 * refuses to be confirmed, and a tree walk collects object ids. Failures raised as RuntimeError
 * inside interface members are turned into HRESULTs before they return.
 */
#include "business_objects.h"

#include <type_traits>

#include "bizlayer/application_call.h"
#include "bizlayer/runtime_error.h"

namespace orders {

using namespace qyx::bizlayer;

// Builds the shell first and then fills in its base, raising a type mismatch if what the
// application object made does not offer BmBase. The forwarding members use myBmBase_ without a
// null test, so objects have to come from here and not from a bare new.
template <class Tag>
ObjectRef<BusinessClass<Tag>> BusinessClass<Tag>::make(BmApp& app)
{
    auto made = ObjectRef<BusinessClass>::adopt(new BusinessClass());
    IDispatch* base = nullptr;
    raiseOnFailure(app.newBmBase(&base));
    // The raw pointer is adopted at once, so this reference is released on every way out,
    // including the raise below.
    const auto held = ObjectRef<IDispatch>::adopt(base);
    made->myBmBase_ = queryObject<BmBase>(held.get());
    if (!made->myBmBase_) raiseError(errTypeMismatch);
    return made;
}

// Detaching a temporary copy gives the caller a reference of its own to release, while the shell
// keeps its own.
template <class Tag>
HRESULT BusinessClass<Tag>::get_myBmBase(IDispatch** value)
{
    *value = ObjectRef<BmBase>(myBmBase_).detach();
    return S_OK;
}

template <class Tag>
HRESULT BusinessClass<Tag>::get_myClassName(BSTR* value)
{
    *value = bstrFromUtf8(Tag::className);
    return S_OK;
}

// The base receives this shell as its first argument, ahead of the parent. The address passed is
// that of a local pointer, so a write through it would not reach the shell. The class name
// argument is ignored, since the tag already fixes the class.
template <class Tag>
HRESULT BusinessClass<Tag>::init(IDispatch** parent, VARIANT aReference, VARIANT, VARIANT_BOOL* result)
{
    IDispatch* self = static_cast<OrdersBusiness*>(this);
    return myBmBase_->init(&self, parent, aReference, result);
}

// The members classmover generates: each hands its call to the base.
template <class Tag>
HRESULT BusinessClass<Tag>::cleanup(VARIANT_BOOL* result)
{
    return myBmBase_->cleanup(result);
}
template <class Tag>
HRESULT BusinessClass<Tag>::Id(BSTR* result)
{
    return myBmBase_->Id(result);
}
template <class Tag>
HRESULT BusinessClass<Tag>::getmode(std::int32_t* result)
{
    return myBmBase_->getmode(result);
}
template <class Tag>
HRESULT BusinessClass<Tag>::hasCurrentObject(VARIANT_BOOL* result)
{
    return myBmBase_->hasCurrentObject(result);
}
template <class Tag>
HRESULT BusinessClass<Tag>::hasContainer(VARIANT_BOOL* result)
{
    return myBmBase_->hasContainer(result);
}
template <class Tag>
HRESULT BusinessClass<Tag>::attachDataObject(IDispatch** aBdDataObject, VARIANT_BOOL* updateParent)
{
    return myBmBase_->attachDataObject(aBdDataObject, updateParent);
}
template <class Tag>
HRESULT BusinessClass<Tag>::getAttribute(BSTR* attributeName, VARIANT* result)
{
    return myBmBase_->getAttribute(attributeName, result);
}
template <class Tag>
HRESULT BusinessClass<Tag>::objectAttached()
{
    return myBmBase_->objectAttached();
}
template <class Tag>
HRESULT BusinessClass<Tag>::containerAttached()
{
    return myBmBase_->containerAttached();
}

template <class Tag>
HRESULT BusinessClass<Tag>::setAttribute(BSTR* attributeName, VARIANT value, VARIANT refresh)
{
    return myBmBase_->setAttribute(attributeName, value, refresh);
}
template <class Tag>
HRESULT BusinessClass<Tag>::addToFilter(BSTR* attributeName, VARIANT value, VARIANT oper, VARIANT refresh,
                                        VARIANT_BOOL* result)
{
    return myBmBase_->addToFilter(attributeName, value, oper, refresh, result);
}
template <class Tag>
HRESULT BusinessClass<Tag>::evalProperty(BSTR* attributeName, BSTR* propName, VARIANT value, VARIANT* result)
{
    return myBmBase_->evalProperty(attributeName, propName, value, result);
}
template <class Tag>
HRESULT BusinessClass<Tag>::insert()
{
    return myBmBase_->insert();
}
template <class Tag>
HRESULT BusinessClass<Tag>::noConfirm(VARIANT* failedObject)
{
    // The base answers with a Boolean, but this member has no result to carry it; only the HRESULT
    // goes back.
    VARIANT_BOOL ignored = VARIANT_FALSE;
    return myBmBase_->noConfirm(*failedObject, &ignored);
}
template <class Tag>
HRESULT BusinessClass<Tag>::postConfirm()
{
    return myBmBase_->postConfirm();
}
template <class Tag>
HRESULT BusinessClass<Tag>::postCancel()
{
    return myBmBase_->postCancel();
}
template <class Tag>
HRESULT BusinessClass<Tag>::cancel(VARIANT_BOOL* result)
{
    return myBmBase_->cancel(result);
}

namespace {

// Whether the order's lines child holds a line: one in its container, or
// a current one.
bool hasLines(BmBase& order)
{
    // No children collection, no child named "lines" and a child that is not a BmBase all count as
    // having no lines. Other failures are raised.
    ObjectRef<Collection> children;
    raiseOnFailure(order.get_myChildren(children.out()));
    if (!children) return false;
    VariantValue item;
    const HRESULT hr = children->Item(VariantValue::text("lines").get(), item.out());
    // This test must come before raiseOnFailure, which would otherwise turn an absent "lines"
    // child into an error instead of a plain no.
    if (errorNumberOf(hr) == errInvalidCall) return false;
    raiseOnFailure(hr);
    const ObjectRef<BmBase> lines = queryObject<BmBase>(objectOf(item.get()).get());
    if (!lines) return false;
    VARIANT_BOOL has = VARIANT_FALSE;
    raiseOnFailure(lines->hasContainer(&has));
    // An empty container does not settle the matter: with a Count of 0 the current object is still
    // looked at, so a single line attached without being in the container is enough.
    if (has != VARIANT_FALSE) {
        ObjectRef<IDispatch> container;
        raiseOnFailure(lines->get_myBdDataContainer(container.out()));
        if (longOf(callApplication(container.get(), "Count", {}, DISPATCH_PROPERTYGET).get()) > 0) return true;
    }
    ObjectRef<IDispatch> current;
    raiseOnFailure(lines->get_myBdDataObject(current.out()));
    return static_cast<bool>(current);
}

}  // namespace

// A refusal is reported as a False result with S_OK, whereas a failure while looking for lines
// comes back as an error HRESULT. An order that has lines still needs the base's agreement.
template <class Tag>
HRESULT BusinessClass<Tag>::preConfirm(VARIANT_BOOL* result)
{
    // Decided at compile time, so the other classes go straight to their base.
    if constexpr (std::is_same_v<Tag, OrderTag>) {
        try {
            if (!hasLines(*myBmBase_)) {
                *result = VARIANT_FALSE;
                return S_OK;
            }
        } catch (const RuntimeError& e) {
            return hresultOfError(e.number());
        }
    }
    return myBmBase_->preConfirm(result);
}
template <class Tag>
HRESULT BusinessClass<Tag>::doNewObject(VARIANT TheClassname)
{
    return myBmBase_->doNewObject(TheClassname);
}
template <class Tag>
HRESULT BusinessClass<Tag>::doEditObject()
{
    return myBmBase_->doEditObject();
}
template <class Tag>
HRESULT BusinessClass<Tag>::doConfirm()
{
    return myBmBase_->doConfirm();
}
template <class Tag>
HRESULT BusinessClass<Tag>::doCancel()
{
    return myBmBase_->doCancel();
}
template <class Tag>
HRESULT BusinessClass<Tag>::doDelete()
{
    return myBmBase_->doDelete();
}
template <class Tag>
HRESULT BusinessClass<Tag>::doDropObject()
{
    return myBmBase_->doDropObject();
}
template <class Tag>
HRESULT BusinessClass<Tag>::newObject(VARIANT TheClassname, VARIANT_BOOL* result)
{
    return myBmBase_->newObject(TheClassname, result);
}
template <class Tag>
HRESULT BusinessClass<Tag>::confirm(VARIANT_BOOL* result)
{
    return myBmBase_->confirm(result);
}
template <class Tag>
HRESULT BusinessClass<Tag>::Delete()
{
    return myBmBase_->Delete();
}
template <class Tag>
HRESULT BusinessClass<Tag>::beginTransaction()
{
    return myBmBase_->beginTransaction();
}
template <class Tag>
HRESULT BusinessClass<Tag>::setMaster(IDispatch** theMaster, VARIANT_BOOL* result)
{
    return myBmBase_->setMaster(theMaster, result);
}

// An argument that holds no object is skipped quietly with 0 and S_OK.
template <class Tag>
HRESULT BusinessClass<Tag>::countNode(VARIANT parameter, std::int16_t* result)
{
    *result = 0;
    // The collection may arrive by reference, so the value behind the argument is tested, not the
    // argument itself.
    const VARIANT held = valueBehind(parameter);
    if (held.vt != VT_DISPATCH || held.pdispVal == nullptr) return S_OK;
    try {
        BSTR id = nullptr;
        raiseOnFailure(myBmBase_->get_objectId(&id));
        const VariantValue item = VariantValue::text(utf8FromBstr(id));
        SysFreeString(id);
        callApplication(held.pdispVal, "Add", {CallArgument::byValue(item.get())});
    } catch (const RuntimeError& e) {
        return hresultOfError(e.number());
    }
    return S_OK;
}

// The member definitions are visible only in this source, so each class used elsewhere must be
// instantiated here. A further class needs a line here and a row in the factory's table.
template class BusinessClass<CustomerTag>;
template class BusinessClass<AddressTag>;
template class BusinessClass<OrderTag>;
template class BusinessClass<OrderLineTag>;
template class BusinessClass<ArticleTag>;

namespace {

// Gives the differently typed make functions one signature, so that the table can hold them as
// plain pointers. The detached reference passes to the caller.
template <class Business>
IDispatch* newBusiness(BmApp& app)
{
    return static_cast<OrdersBusiness*>(Business::make(app).detach());
}

}  // namespace

// An unknown name leaves the result null and still returns S_OK. The comparison is exact, so
// "customer" does not find "Customer", and a null name pointer is treated as an empty name.
HRESULT ClassFactory::newBmObject(BSTR* TheClassname, IDispatch** result)
{
    *result = nullptr;
    static constexpr struct {
        const char* className;
        IDispatch* (*make)(BmApp&);
    } classes[] = {{CustomerTag::className, &newBusiness<Customer>},
                   {AddressTag::className, &newBusiness<Address>},
                   {OrderTag::className, &newBusiness<Order>},
                   {OrderLineTag::className, &newBusiness<OrderLine>},
                   {ArticleTag::className, &newBusiness<Article>}};
    const std::string name = TheClassname == nullptr ? std::string() : utf8FromBstr(*TheClassname);
    try {
        for (const auto& each : classes)
            if (name == each.className) *result = each.make(app_);
    } catch (const RuntimeError& e) {
        return hresultOfError(e.number());
    }
    return S_OK;
}

// Tests the bits from lowest to highest: 6 is 2 and 4 and gives "normalMode+editMode".
std::string modeName(std::int32_t mode)
{
    static constexpr struct {
        std::int32_t bit;
        const char* name;
    } names[] = {{1, "filterMode"},      {2, "normalMode"},      {4, "editMode"},   {8, "newMode"},
                 {16, "insertedMode"},   {32, "emptyMode"},      {64, "transactionMode"},
                 {128, "deletedMode"},   {256, "wrongMode"},     {512, "errorMode"}};
    std::string text;
    for (const auto& n : names) {
        if ((mode & n.bit) == 0) continue;
        if (!text.empty()) text += "+";
        text += n.name;
    }
    // With no known bit set the number itself is the text, so 0 gives "0" and 1024 gives "1024".
    // An unknown bit beside a known one is dropped: 1026 gives "normalMode".
    return text.empty() ? std::to_string(mode) : text;
}

}  // namespace orders
