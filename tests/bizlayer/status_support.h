// What the tests of statuses and notifications share: two recording forms
// (one whose type name is "FormBase", one without), a business object with
// the handleRegisteredEvents hook, the members of a base called early- or
// late-bound, and a session layer with the example's order-entry classes
// and rows, whose order lines are attached to bases as top nodes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "application_support.h"
#include "bizlayer/bm_base.h"

namespace qyx::test {

// What a form got from one notify: read at once, since the layer recycles
// the notification after delivery.
struct Received {
    std::int16_t eventType = 0;
    std::string attributeName;
    VariantValue value;
    std::int32_t attributeStatus = 0;
};

// clang-format off
// {A3E1C5D2-7F40-4B9E-8C61-2D9F0E4B7A15}
inline constexpr IID IID_FormBase{0xA3E1C5D2, 0x7F40, 0x4B9E, {0x8C, 0x61, 0x2D, 0x9F, 0x0E, 0x4B, 0x7A, 0x15}};
// {B4F2D6E3-8051-4CAF-9D72-3EA01F5C8B26}
inline constexpr IID IID_TestView{0xB4F2D6E3, 0x8051, 0x4CAF, {0x9D, 0x72, 0x3E, 0xA0, 0x1F, 0x5C, 0x8B, 0x26}};
#define RecordingForm_MEMBERS(M) \
    M(method, notify, autoId, "Keeps the notification", 0, InOut<Variant, "notification">) \
    M(method, handleAction, autoId, "Keeps the action", 0, In<Variant, "aBmObject">, In<Variant, "action">)
// {C5A3E7F4-9162-4DB0-AE83-4FB1206D9C37}
inline constexpr IID IID_StatusBusinessFace{0xC5A3E7F4, 0x9162, 0x4DB0, {0xAE, 0x83, 0x4F, 0xB1, 0x20, 0x6D, 0x9C, 0x37}};
#define StatusBusinessFace_MEMBERS(M) \
    M(get, myBmBase, autoId, "The base", 0, Retval<Dispatch, "value">) \
    M(get, myClassName, autoId, "The class", 0, Retval<Text, "value">) \
    M(method, handleRegisteredEvents, autoId, "Keeps the bits and may change them", 0, InOut<Short, "eventType">) \
    M(method, setMaster, autoId, "Forwards to the base", 0, InOut<Dispatch, "theMaster">, Retval<Bool, "result">)
// clang-format on
// The type names the layer tells forms by: "FormBase" and any other.
QYX_DUAL_INTERFACE(FormBase, RecordingForm_MEMBERS, IID_FormBase, "A form base of the tests", int)
QYX_DUAL_INTERFACE(TestView, RecordingForm_MEMBERS, IID_TestView, "A form of the tests", int)
QYX_DUAL_INTERFACE(StatusBusinessFace, StatusBusinessFace_MEMBERS, IID_StatusBusinessFace,
                   "A business object of the tests", int)

// A form of either kind: keeps every notify it gets; fails on request.
template <class Face>
class RecordingForm final : public DualObject<RecordingForm<Face>, Face> {
public:
    HRESULT notify(VARIANT* notification) override;
    HRESULT handleAction(VARIANT aBmObject, VARIANT action) override;

    std::vector<Received> received;
    std::vector<std::string> actions;
    bool fails = false;
};
using FormBaseForm = RecordingForm<FormBase>;
using ViewForm = RecordingForm<TestView>;

// A business object whose base is made by the application object; its
// handleRegisteredEvents keeps the bits it gets, leaves `answer` in their
// place when set, and fails on request.
class StatusBusiness final : public DualObject<StatusBusiness, StatusBusinessFace> {
public:
    StatusBusiness(BmAppClass& app, std::string className);

    HRESULT get_myBmBase(IDispatch** value) override;
    HRESULT get_myClassName(BSTR* value) override;
    HRESULT handleRegisteredEvents(std::int16_t* eventType) override;
    HRESULT setMaster(IDispatch** theMaster, VARIANT_BOOL* result) override;

    BmBaseClass& base() const;
    BmBase& face() const { return *base_; }

    std::vector<std::int16_t> registeredEvents;
    std::optional<std::int16_t> answer;
    bool fails = false;

private:
    std::string className_;
    ObjectRef<BmBase> base_;
};

// A VARIANT argument that refers to the variable.
VARIANT byReference(VariantValue& variable);

// The members of a base, called through its early-bound interface or
// late-bound by name; each answers the member's HRESULT.
class Members {
public:
    Members(BmBase& base, bool late) : base_(base), late_(late) {}

    HRESULT getAttributeStatus(const std::string& name, std::int32_t& result);
    HRESULT setAttributeStatus(const std::string& name, std::int32_t status);
    HRESULT hasAttributeStatus(const std::string& name, std::int32_t status, bool& result);
    HRESULT getMethodStatus(const std::string& name, std::int32_t& result);
    HRESULT addMethodStatus(const std::string& name, std::int32_t status);
    HRESULT subMethodStatus(const std::string& name, std::int32_t status);
    HRESULT setValid(const std::string& name);
    HRESULT setInvalid(const std::string& name);
    HRESULT isValid(const std::string& name, bool& result);
    HRESULT isEnabled(const std::string& name, bool& result);
    // Without a name: the whole object.
    HRESULT enable(std::optional<std::string> name = std::nullopt);
    HRESULT disable(std::optional<std::string> name = std::nullopt);
    HRESULT registerNotify(IDispatch* form);
    HRESULT deRegisterNotify(IDispatch* form);
    HRESULT handleNotifications();
    HRESULT notifyDirect(std::int16_t eventType, std::optional<std::string> name = std::nullopt);

    const char* binding() const { return late_ ? "late-bound" : "early-bound"; }

private:
    HRESULT byName(const char* name, std::vector<VARIANT> arguments, VARIANT* result = nullptr);

    BmBase& base_;
    bool late_;
};

// The session layer with the order-entry classes, their rows and the
// layer's messages.
class OrderLayer : public SessionLayer {
protected:
    void SetUp() override;
    void TearDown() override;

    // A business object of the class whose base is a top node.
    ObjectRef<StatusBusiness> top(const std::string& className);
    // The stored order line of the order and position.
    ObjectRef<IDispatch> storedLine(std::int32_t orderId, std::int32_t position);
    // A top node of OrderLine with the stored line attached.
    ObjectRef<StatusBusiness> line(std::int32_t orderId, std::int32_t position);
    HRESULT attach(BmBase& base, IDispatch* object);
    // The status word the object server keeps for an attribute of the
    // base's current object.
    std::int32_t word(BmBaseClass& base, const std::string& attribute);
    // One tick of the idle queue.
    HRESULT tick();
    // The numbers on the application object's error stack, oldest first.
    std::vector<std::int32_t> stackedNumbers();
    // notifyAttributeChange on a base without forms, where it does nothing:
    // whether it is built yet.
    static HRESULT attributeNotificationsBuilt(BmBase& base);

    template <class Form>
    static ObjectRef<Form> newForm()
    {
        return ObjectRef<Form>::adopt(new Form());
    }

    std::optional<ScriptedBoxes> boxes;
    std::vector<ObjectRef<StatusBusiness>> made;
};

}  // namespace qyx::test
