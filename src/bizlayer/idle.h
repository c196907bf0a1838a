// Idle processing: the idle task queue BmOnIdle with its tasks and its
// hidden form, whose timer on the process's event loop runs one deferred
// item per tick, and the notification BmNotify that carries a change of a
// business object to its forms.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"
#include "platform/event_loop.h"

namespace qyx::bizlayer {

// Whether the object is a business-object base of the layer (Nothing is
// not).
bool isBmBase(IDispatch* object) noexcept;

// A queued task: the object whose onIdle runs it, the command, the
// parameter and the key it is queued under.
struct BmTask {
    ObjectRef<IDispatch> anObject;
    std::string firstParameter;
    VariantValue secondParameter;
    std::string aKey;

    std::string Id() const { return "BmTask->" + firstParameter; }
};

class BmOnIdleClass;

// frm__BmOnIdle: the hidden form of the idle queue. It is never shown; its
// one timer (Timer1) ticks on the process's event loop.
class IdleForm {
public:
    IdleForm() = default;
    IdleForm(const IdleForm&) = delete;
    IdleForm& operator=(const IdleForm&) = delete;
    ~IdleForm();

    // Keeps the queue (not counted: the queue owns the form) and stops the
    // timer.
    void init(BmOnIdleClass& queue);
    void setInterval(std::uint32_t milliseconds);
    std::uint32_t interval() const;

    static constexpr const char* Caption = "Trace Manipulation";
    bool visible() const noexcept { return false; }

private:
    void tick();

    BmOnIdleClass* queue_ = nullptr;
    qyx::platform::TimerId timer_ = 0;
};

class BmOnIdleClass final : public DualObject<BmOnIdleClass, BmOnIdle> {
public:
    // Reads the idle settings through the registry object.
    static ObjectRef<BmOnIdleClass> construct(RegistrySettings& registry);

    HRESULT Id(BSTR* result) override;
    HRESULT clear() override;
    HRESULT remove(BSTR* aKey) override;
    HRESULT Add(IDispatch* anObject, VARIANT* firstParameter, VARIANT secondParameter, VARIANT aKey) override;
    HRESULT onIdle(std::int16_t* result) override;
    HRESULT get_timerOn(VARIANT_BOOL* value) override;
    HRESULT put_timerOn(VARIANT_BOOL* value) override;

    void add(IDispatch* anObject, const VARIANT& firstParameter, const VARIANT& secondParameter, const VARIANT& aKey);
    void removeTask(const std::string& key);
    // One tick; `worked` tells whether a task or a lazy reference ran.
    std::int16_t tick(bool& worked);
    void switchTimer(bool on);
    std::size_t taskCount() const noexcept { return order_.size(); }
    const IdleForm& form() const noexcept { return form_; }
    std::int16_t initialIdleCount() const noexcept { return initialIdleCount_; }
    std::int16_t idleCount() const noexcept { return idleCount_; }

private:
    BmOnIdleClass() = default;

    // The tasks in the order they were queued, and their places by key
    // (compared without regard to case).
    std::list<BmTask> order_;
    std::unordered_map<std::string, std::list<BmTask>::iterator> byKey_;
    IdleForm form_;
    std::int16_t timerState_ = 0;
    std::int16_t initialIdleCount_ = 32;
    std::int16_t idleCount_ = 128;
    std::int16_t interval_ = 32;
    bool isIdle_ = false;
};

class BmNotifyClass final : public DualObject<BmNotifyClass, BmNotify> {
public:
    HRESULT get_eventType(std::int16_t* value) override;
    HRESULT put_eventType(std::int16_t value) override;
    HRESULT get_aBmBase(IDispatch** value) override;
    HRESULT put_aBmBase(IDispatch* value) override;
    HRESULT putref_aBmBase(IDispatch* value) override;
    HRESULT get_attributeName(BSTR* value) override;
    HRESULT put_attributeName(BSTR value) override;
    HRESULT get_myAttributeStatus(VARIANT* value) override;
    HRESULT put_myAttributeStatus(VARIANT value) override;
    HRESULT putref_myAttributeStatus(VARIANT value) override;
    HRESULT Id(BSTR* result) override;
    HRESULT get_value(VARIANT* result) override;
    HRESULT get_attributeStatus(std::int32_t* result) override;
    HRESULT get_bmObject(IDispatch** result) override;
    HRESULT merge(std::int16_t anEventtype, BSTR anAttributeName, VARIANT aValue, VARIANT anAttributeStatus) override;
    HRESULT init(IDispatch* aBmObject, std::int16_t anEventtype, VARIANT anAttributeName, VARIANT aValue,
                 VARIANT anAttributeStatus) override;
    HRESULT key(BSTR* result) override;
    HRESULT notify() override;

    void set(IDispatch* aBmObject, std::int16_t eventType, const VARIANT& attributeName, const VARIANT& value,
             const VARIANT& attributeStatus);
    std::int16_t eventType() const noexcept { return eventType_; }
    const std::string& attributeName() const noexcept { return attributeName_; }
    IDispatch* base() const noexcept { return aBmBase_.get(); }

private:
    std::int16_t eventType_ = 0;
    ObjectRef<IDispatch> aBmBase_;
    std::string attributeName_;
    VariantValue myAttributeStatus_ = VariantValue::shortNumber(0);
    VariantValue value_;
};

// Calls `notify` (the notification) of every member of the collection the
// base's property names (myForms, myFormBases); with `ignoreErrors` a
// failing form does not stop the others.
void notifyForms(IDispatch* base, const char* property, IDispatch* notification, bool ignoreErrors);

}  // namespace qyx::bizlayer
