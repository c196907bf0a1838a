// What the tests of the business-object base share: a business object that
// forwards to its myBmBase as an application's classes do, a form that
// keeps the notifications it gets, and a session layer with the tree
// fixture's classes and rows (folders with an owner that must exist, a
// label that is not checked and sheets).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "application_support.h"
#include "bizlayer/bm_base.h"
#include "bizlayer/bm_base_frame.h"

namespace qyx::test {

// clang-format off
// {6A0E5F21-93C4-4B7A-8D1E-2F4C9B7A3E10}
inline constexpr IID IID_ITestBusiness{0x6A0E5F21, 0x93C4, 0x4B7A, {0x8D, 0x1E, 0x2F, 0x4C, 0x9B, 0x7A, 0x3E, 0x10}};
#define ITestBusiness_MEMBERS(M) \
    M(get, myBmBase, autoId, "The base", 0, Retval<Dispatch, "value">) \
    M(get, myClassName, autoId, "The class", 0, Retval<Text, "value">) \
    M(method, objectAttached, autoId, "Counts the calls", 0) \
    M(method, containerAttached, autoId, "Counts the calls", 0) \
    M(method, handleGetObjectError, autoId, "The replacement", 0, InOut<Long, "errNo">, Retval<Dispatch, "result">) \
    M(method, handleGetContainerError, autoId, "The replacement", 0, InOut<Long, "errNo">, Retval<Dispatch, "result">) \
    M(method, handleObjectRemovedError, autoId, "Whether it absorbs the removal", 0, Retval<Bool, "result">) \
    M(method, setAttribute, autoId, "Forwards to the base", 0, InOut<Text, "attributeName">, In<Variant, "value">, \
      Optional<Variant, "refresh">) \
    M(method, cleanup, autoId, "Forwards to the base", 0, Retval<Bool, "result">)
// {7B1F6032-A4D5-4C8B-9E2F-3A5DAC8B4F21}
inline constexpr IID IID_ITestForm{0x7B1F6032, 0xA4D5, 0x4C8B, {0x9E, 0x2F, 0x3A, 0x5D, 0xAC, 0x8B, 0x4F, 0x21}};
#define ITestForm_MEMBERS(M) \
    M(method, notify, autoId, "Keeps the notification", 0, InOut<Variant, "notification">) \
    M(method, handleNotifications, autoId, "Keeps the queue's size", 0, InOut<Variant, "queue">)
// clang-format on
QYX_DUAL_INTERFACE(ITestBusiness, ITestBusiness_MEMBERS, IID_ITestBusiness, "A business object of the tests", int)
QYX_DUAL_INTERFACE(ITestForm, ITestForm_MEMBERS, IID_ITestForm, "A form of the tests", int)

// A business object: its base is made by the application object and
// held in myBmBase; the call-backs count what reached them.
class TestBusiness final : public DualObject<TestBusiness, ITestBusiness> {
public:
    TestBusiness(BmAppClass& app, std::string className) : className_(std::move(className))
    {
        IDispatch* made = nullptr;
        EXPECT_EQ(app.newBmBase(&made), S_OK);
        base_ = ObjectRef<IDispatch>::adopt(made);
    }
    // A business object of another module's base.
    TestBusiness(IDispatch* base, std::string className)
        : className_(std::move(className)), base_(ObjectRef<IDispatch>::share(base))
    {
    }
    HRESULT get_myBmBase(IDispatch** value) override
    {
        *value = ObjectRef<IDispatch>(base_).detach();
        return S_OK;
    }
    HRESULT get_myClassName(BSTR* value) override
    {
        *value = bstrFromUtf8(className_);
        return S_OK;
    }
    HRESULT objectAttached() override
    {
        ++objectAttachedCalls;
        return S_OK;
    }
    HRESULT containerAttached() override
    {
        ++containerAttachedCalls;
        return S_OK;
    }
    HRESULT handleGetObjectError(std::int32_t* errNo, IDispatch** result) override
    {
        handledErrors.push_back(*errNo);
        *errNo = replacedErrNo;
        *result = ObjectRef<IDispatch>(replacement).detach();
        return S_OK;
    }
    HRESULT handleGetContainerError(std::int32_t* errNo, IDispatch** result) override
    {
        return handleGetObjectError(errNo, result);
    }
    HRESULT handleObjectRemovedError(VARIANT_BOOL* result) override
    {
        ++removedCalls;
        *result = absorbsRemoval ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT setAttribute(BSTR* attributeName, VARIANT value, VARIANT refresh) override
    {
        return static_cast<BmBase*>(base())->setAttribute(attributeName, value, refresh);
    }
    HRESULT cleanup(VARIANT_BOOL* result) override { return base()->cleanup(result); }

    // The base, held by myBmBase.
    BmBaseClass* base() const
    {
        BmBaseClass* own = ownObject<BmBaseClass>(base_.get());
        own->Release();
        return own;
    }

    int objectAttachedCalls = 0;
    int containerAttachedCalls = 0;
    int removedCalls = 0;
    bool absorbsRemoval = false;
    std::vector<std::int32_t> handledErrors;
    std::int32_t replacedErrNo = 0;
    ObjectRef<IDispatch> replacement;

private:
    std::string className_;
    ObjectRef<IDispatch> base_;
};

// A form: keeps the event type and attribute of every notification, in
// the order of arrival, in a log it may share with other forms.
class TestForm final : public DualObject<TestForm, ITestForm> {
public:
    TestForm(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    HRESULT notify(VARIANT* notification) override;
    HRESULT handleNotifications(VARIANT* queue) override;

    std::vector<ObjectRef<IDispatch>> received;
    // The attribute status each notification carried when it arrived (a
    // delivered notification object is handed out again).
    std::vector<std::int32_t> statuses;
    std::int32_t queueSizes = 0;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// The session layer with the tree fixture's classes and rows, and business
// objects with their bases.
class BaseTree : public SessionLayer {
protected:
    void SetUp() override;
    void TearDown() override;

    // A business object of the class whose base is not initialised yet.
    ObjectRef<TestBusiness> business(const std::string& className);
    // A business object whose base is initialised as a top node (in the
    // application object's myChildren under its class name).
    ObjectRef<TestBusiness> top(const std::string& className);
    // A business object whose base follows the parent's reference, added
    // to the parent's children under the reference's name.
    ObjectRef<TestBusiness> follower(TestBusiness& parent, const std::string& className,
                                     const std::string& referenceName);
    // The reference descriptor of the class's reference.
    ObjectRef<IDispatch> reference(const std::string& className, const std::string& referenceName);
    // The stored object of the class whose one key attribute has the value.
    ObjectRef<IDispatch> stored(const std::string& className, const std::string& key, std::int32_t value);
    // attachDataObject of the base (updateParent False).
    HRESULT attach(BmBaseClass& base, IDispatch* object);
    // The numbers on the application object's error stack, oldest first.
    std::vector<std::int32_t> stackedNumbers();
    // Whether a base of the id is registered in allBmObjects.
    bool registered(const std::string& objectId);
    // Runs ticks of the idle queue until the lazy queue is empty.
    void runLazyQueue();

    std::optional<ScriptedBoxes> boxes;
};

// The text a getter answers (expected to succeed).
std::string readText(const std::function<HRESULT(BSTR*)>& getter);
bool truth(VARIANT_BOOL value);
std::int32_t numberOf(HRESULT hr);
// Lets go of the references of a base that stays (its business object,
// parent, children and master), which would otherwise hold each other.
void breakCycles(IDispatch* base);

// Lets go of every base that stayed registered (breakCycles), the
// application object's top nodes and the lazy queue, at the end of a test.
void releaseLiveBases(BmAppClass* app);
// The reference descriptor of the class's reference, from the session.
ObjectRef<IDispatch> referenceOf(IDispatch* session, const std::string& className, const std::string& referenceName);

}  // namespace qyx::test
