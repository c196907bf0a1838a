// Actions and access checks of a business-object base: the access guard,
// hasAccess over method statuses, checkAccess, actionCall with its exact
// names, and the default action members on the example's order lines. A
// recording business class of these tests forwards every call-back to its
// base and keeps the names of the members that reached it, in order.
#include "automation/safearray.h"
#include "bizlayer/bm_access.h"
#include "orders_layer.h"

namespace {

using namespace qyx::test;

// clang-format off
// {5E2B7C14-0A93-4D6F-9C1E-8B4F2A7D3E51}
inline constexpr IID IID_IActionRecorder{0x5E2B7C14, 0x0A93, 0x4D6F, {0x9C, 0x1E, 0x8B, 0x4F, 0x2A, 0x7D, 0x3E, 0x51}};
// A late-bound call finds members by these names, so they have to match the ones the base calls on
// its business object. evalProperty and setAttribute are passed on without being recorded, which
// keeps the list of calls to actions and transaction steps.
#define IActionRecorder_MEMBERS(M) \
    M(get, myBmBase, autoId, "The base", 0, Retval<Dispatch, "value">) \
    M(get, myClassName, autoId, "The class", 0, Retval<Text, "value">) \
    M(method, doNewObject, autoId, "Recorded, forwarded", 0, Optional<Variant, "TheClassname">) \
    M(method, doEditObject, autoId, "Recorded, forwarded", 0) \
    M(method, doConfirm, autoId, "Recorded, forwarded", 0) \
    M(method, doCancel, autoId, "Recorded, forwarded", 0) \
    M(method, doDelete, autoId, "Recorded, forwarded", 0) \
    M(method, doDropObject, autoId, "Recorded, forwarded", 0) \
    M(method, newObject, autoId, "Recorded, forwarded", 0, Optional<Variant, "TheClassname">, Retval<Bool, "result">) \
    M(method, confirm, autoId, "Recorded, forwarded", 0, Retval<Bool, "result">) \
    M(method, cancel, autoId, "Recorded, forwarded", 0, Retval<Bool, "result">) \
    M(method, Delete, autoId, "Recorded, forwarded", 0) \
    M(method, beginTransaction, autoId, "Recorded, forwarded", 0) \
    M(method, setMaster, autoId, "Recorded, forwarded", 0, InOut<Dispatch, "theMaster">, Retval<Bool, "result">) \
    M(method, preConfirm, autoId, "Recorded, forwarded", 0, Retval<Bool, "result">) \
    M(method, postConfirm, autoId, "Recorded, forwarded", 0) \
    M(method, noConfirm, autoId, "Recorded, forwarded", 0, In<Variant, "failedObject">, Retval<Bool, "result">) \
    M(method, postCancel, autoId, "Recorded, forwarded", 0) \
    M(method, evalProperty, autoId, "Forwarded", 0, InOut<Text, "attributeName">, InOut<Text, "propName">, \
      In<Variant, "value">, Retval<Variant, "result">) \
    M(method, setAttribute, autoId, "Forwarded", 0, InOut<Text, "attributeName">, In<Variant, "value">, \
      Optional<Variant, "refresh">)
// clang-format on
QYX_DUAL_INTERFACE(IActionRecorder, IActionRecorder_MEMBERS, IID_IActionRecorder, "A recording business object", int)

class ActionRecorder final : public DualObject<ActionRecorder, IActionRecorder> {
public:
    // The application makes the base and hands over its reference, which adopt takes without
    // adding another. The base does not know this recorder yet; that link is made by init in the
    // fixture, since the recorder must exist first.
    ActionRecorder(BmAppClass& app, std::string className) : className_(std::move(className))
    {
        IDispatch* made = nullptr;
        EXPECT_EQ(app.newBmBase(&made), S_OK);
        base_ = ObjectRef<BmBase>::adopt(static_cast<BmBase*>(made));
    }
    // The held reference is copied and the copy detached, so the caller receives one of its own to
    // release and the recorder keeps its base.
    HRESULT get_myBmBase(IDispatch** value) override
    {
        *value = ObjectRef<BmBase>(base_).detach();
        return S_OK;
    }
    // Each call allocates a new string, which belongs to the caller.
    HRESULT get_myClassName(BSTR* value) override
    {
        *value = bstrFromUtf8(className_);
        return S_OK;
    }
    // Here and in the members below, the base's result is returned unchanged, so recording does
    // not alter what the caller sees. A default action in the base can call back into this object:
    // doDelete leads to Delete and confirm, which are then recorded too.
    HRESULT doNewObject(VARIANT TheClassname) override { return seen("doNewObject", [&] { return base_->doNewObject(TheClassname); }); }
    HRESULT doEditObject() override { return seen("doEditObject", [&] { return base_->doEditObject(); }); }
    HRESULT doConfirm() override { return seen("doConfirm", [&] { return base_->doConfirm(); }); }
    HRESULT doCancel() override { return seen("doCancel", [&] { return base_->doCancel(); }); }
    HRESULT doDelete() override { return seen("doDelete", [&] { return base_->doDelete(); }); }
    HRESULT doDropObject() override { return seen("doDropObject", [&] { return base_->doDropObject(); }); }
    HRESULT newObject(VARIANT TheClassname, VARIANT_BOOL* result) override
    {
        return seen("newObject", [&] { return base_->newObject(TheClassname, result); });
    }
    HRESULT confirm(VARIANT_BOOL* result) override { return seen("confirm", [&] { return base_->confirm(result); }); }
    HRESULT cancel(VARIANT_BOOL* result) override { return seen("cancel", [&] { return base_->cancel(result); }); }
    // Recorded in lower case although the member is spelled with a capital; the tests search the
    // list for "delete".
    HRESULT Delete() override { return seen("delete", [&] { return base_->Delete(); }); }
    HRESULT beginTransaction() override { return seen("beginTransaction", [&] { return base_->beginTransaction(); }); }
    HRESULT setMaster(IDispatch** theMaster, VARIANT_BOOL* result) override
    {
        return seen("setMaster", [&] { return base_->setMaster(theMaster, result); });
    }
    HRESULT preConfirm(VARIANT_BOOL* result) override { return seen("preConfirm", [&] { return base_->preConfirm(result); }); }
    HRESULT postConfirm() override { return seen("postConfirm", [&] { return base_->postConfirm(); }); }
    HRESULT noConfirm(VARIANT failed, VARIANT_BOOL* result) override
    {
        return seen("noConfirm", [&] { return base_->noConfirm(failed, result); });
    }
    HRESULT postCancel() override { return seen("postCancel", [&] { return base_->postCancel(); }); }
    // The defaults of a new object are evaluated through the business object.
    HRESULT evalProperty(BSTR* attributeName, BSTR* propName, VARIANT value, VARIANT* result) override
    {
        return base_->evalProperty(attributeName, propName, value, result);
    }
    HRESULT setAttribute(BSTR* attributeName, VARIANT value, VARIANT refresh) override
    {
        return base_->setAttribute(attributeName, value, refresh);
    }

    // Lends the pointer without adding a reference, so it is good only as long as the recorder
    // lives.
    BmBase* base() const noexcept { return base_.get(); }
    BmBaseClass* own() const
    {
        BmBaseClass* found = ownObject<BmBaseClass>(base_.get());
        found->Release();
        return found;
    }
    // The do… members that ran, in order.
    std::vector<std::string> actions() const
    {
        std::vector<std::string> found;
        // rfind with start 0 can match only at the very beginning, which makes this a prefix test:
        // "doDelete" is kept, "delete" and "confirm" are left out.
        for (const auto& name : calls)
            if (name.rfind("do", 0) == 0) found.push_back(name);
        return found;
    }

    // Names stand in the order the members were entered, so a nested call comes after the member
    // that caused it.
    std::vector<std::string> calls;
    // Runs inside the named member, before it is forwarded.
    std::function<void(const std::string&)> inside;

private:
    // The common path of the recorded members: note the name, give the test its chance to act,
    // then forward. The hook thus runs before the base has done anything for this member.
    template <class Forward>
    HRESULT seen(const char* name, Forward&& forward)
    {
        // Recording comes first, so a member whose forwarded call fails still appears in the list.
        calls.emplace_back(name);
        if (inside) inside(name);
        return forward();
    }

    std::string className_;
    ObjectRef<BmBase> base_;
};

// Builds recorders on top of the example's classes. Outcomes are checked on two sides: the nodes
// answer for their objects and transactions, while the queries read what is really stored.
class BaseActions : public OrdersObjectsLayer {
protected:
    // A recorder whose base is a top node of the class.
    ObjectRef<ActionRecorder> recorder(const std::string& className)
    {
        // A new object starts with one reference, and adopt takes that one over; adding another
        // would keep the recorder alive for good.
        auto made = ObjectRef<ActionRecorder>::adopt(new ActionRecorder(*app, className));
        IDispatch* object = made.get();
        IDispatch* parent = static_cast<BmApp*>(app.get());
        VARIANT_BOOL done = VARIANT_FALSE;
        // Ties the base to its business object and puts it under the application. The missing
        // third argument stands where a child passes the reference it follows, as the new-line
        // test does.
        EXPECT_EQ(made->base()->init(&object, &parent, VariantValue::missing().get(), &done), S_OK);
        return made;
    }
    // A recorder of an order line attached to the stored line.
    ObjectRef<ActionRecorder> storedLine(std::int32_t order, std::int32_t position)
    {
        ObjectRef<ActionRecorder> line = recorder("OrderLine");
        // Order and position together pick the row, so (1, 1) is the first line of order 1.
        EXPECT_EQ(attach(*line->base(), stored("OrderLine", {{"orderId", order}, {"position", position}}).get()), S_OK);
        return line;
    }
    // The name is passed by address and has to stay alive for the whole call, hence the local
    // string.
    HRESULT actionCall(ActionRecorder& on, const std::string& action)
    {
        Bstr name(action);
        return on.base()->actionCall(name.address());
    }
    // Counts stored rows only, so a deletion that waits for its confirm does not show. The example
    // starts with 4 lines.
    std::string lineCount()
    {
        return database->queryText("SELECT count(*) FROM orderline");
    }
    // Reads the stored quantity as text, independent of the value an attached object holds at the
    // moment.
    std::string quantity(std::int32_t order, std::int32_t position)
    {
        return database->queryText("SELECT quantity FROM orderline WHERE order_id = " + std::to_string(order) +
                                   " AND position = " + std::to_string(position));
    }
    // The parameters of the last entry of the error stack.
    std::vector<std::string> lastParameters()
    {
        std::int16_t count = 0;
        app->errorStack()->get_count(&count);
        ObjectRef<ErrorInfo> entry;
        // The empty stack is tested before the entry is fetched, because count - 1 would otherwise
        // ask for index -1.
        if (count == 0 || FAILED(app->errorStack()->getError(static_cast<std::int16_t>(count - 1), entry.out())))
            return {};
        VariantValue parameters;
        entry->get_parameter(parameters.out());
        std::vector<std::string> texts;
        // An entry whose parameter is no array gives an empty list rather than a failure.
        if ((parameters.type() & VT_ARRAY) == 0) return texts;
        SAFEARRAY* array = parameters.get().parray;
        std::int32_t lower = 0;
        // Starting at 0 and -1 leaves the loop without a pass if the bounds cannot be read. They
        // are read from the array, so a lower bound other than 0 works as well.
        std::int32_t upper = -1;
        SafeArrayGetLBound(array, 1, &lower);
        SafeArrayGetUBound(array, 1, &upper);
        // The element type decides what SafeArrayGetElement writes: a string pointer for a BSTR
        // array, a whole VARIANT for a variant array. The target must match, or memory beyond it
        // would be overwritten or misread.
        VARTYPE vt = VT_EMPTY;
        SafeArrayGetVartype(array, &vt);
        for (std::int32_t i = lower; i <= upper; ++i) {
            if (vt == VT_BSTR) {
                BSTR text = nullptr;
                SafeArrayGetElement(array, &i, &text);
                // The element comes out as a copy that belongs to this function, which is why it
                // goes through `taken` and not through a plain conversion.
                texts.push_back(taken(text));
            } else {
                VariantValue element;
                SafeArrayGetElement(array, &i, element.out());
                texts.push_back(textOf(element.get()));
            }
        }
        return texts;
    }
    // Must run before the call whose trace lines a test counts. The assertion requires a void
    // function, and when it fails it leaves this helper, not the test that called it.
    void traceOn()
    {
        VARIANT_BOOL on = VARIANT_TRUE;
        ASSERT_EQ(app->put_qyxTrace(&on), S_OK);
    }
    static std::string objectIdOf(BmBase& base)
    {
        return readText([&](BSTR* t) { return base.get_objectId(t); });
    }
};

// The guard's existence is itself the state: the shared flag turns on with construction and off
// when the last reference goes, with no explicit call for either.
TEST_P(BaseActions, TheAccessGuardIsBmAccessAndLivesAsLongAsItsLastReference)
{
    EXPECT_FALSE(layerState().accessGuardActive);
    {
        auto guard = ObjectRef<BmAccessClass>::adopt(new BmAccessClass());
        EXPECT_TRUE(layerState().accessGuardActive);
        EXPECT_EQ(readText([&](BSTR* t) { return guard->Id(t); }), "BmAccess");
        VariantValue late;
        ASSERT_EQ(lateBound(guard.get(), "Id", DISPATCH_METHOD, {}, late.out()), S_OK);
        EXPECT_EQ(textOf(late.get()), "BmAccess");
        ObjectRef<BmAccessClass> second = guard;
        // Only the first of two references is dropped here. The flag goes off at the end of the
        // block, when `second` releases the object.
        guard.reset();
        EXPECT_TRUE(layerState().accessGuardActive) << "a second reference keeps it";
    }
    EXPECT_FALSE(layerState().accessGuardActive);
}

// A living guard means an outer action has already been admitted, so checkAccess returns success
// and no guard of its own.
TEST_P(BaseActions, WhileAGuardLivesCheckAccessAnswersNothingAndChecksNothing)
{
    ObjectRef<ActionRecorder> line = storedLine(1, 1);
    const auto guard = ObjectRef<BmAccessClass>::adopt(new BmAccessClass());
    // Even an empty name and a number pass, both of which would be questionable as action names,
    // so the argument is not examined at all under a guard.
    for (const VariantValue& action : {VariantValue::text("Delete"), VariantValue::text(""), VariantValue::number(3)}) {
        ObjectRef<IDispatch> result;
        EXPECT_EQ(line->base()->checkAccess(action.get(), result.out()), S_OK);
        EXPECT_FALSE(result);
    }
    // The text makes an untouched result visible. The expected answer is an object variant with a
    // null pointer, which is different from Empty.
    VariantValue late = VariantValue::text("placeholder");
    ASSERT_EQ(lateBound(line->base(), "checkAccess", DISPATCH_METHOD, {textArg("Confirm").get()}, late.out()), S_OK);
    EXPECT_TRUE(late.type() == VT_DISPATCH && late.get().pdispVal == nullptr);
    EXPECT_TRUE(stack().empty());
    EXPECT_TRUE(layerState().accessGuardActive);
}

// Near misses of the valid names are all refused, and the refusal must leave the recorder, the
// current object, the transaction and the stored lines as they were.
TEST_P(BaseActions, AnActionNameIsComparedExactlyAndAnUnknownOneRaises11014)
{
    ObjectRef<ActionRecorder> line = storedLine(1, 1);
    const std::string objectId = objectIdOf(*line->base());
    // The trace is switched on before the loop because each refusal is also expected to write one
    // trace line.
    traceOn();
    // Checks are off under an outer action's guard, so no status is read.
    const auto outer = ObjectRef<BmAccessClass>::adopt(new BmAccessClass());
    ObjectRef<IDispatch> before;
    line->base()->get_myBdDataObject(before.out());
    // "Confirm", "Delete", "NewObject" and "DropObject" are the names that work. These differ by
    // case, by a space or by a missing part, and the empty name is refused like the rest.
    for (const char* action : {"confirm", "DELETE", "New Object", "Drop", ""}) {
        SCOPED_TRACE(std::string("\"") + action + "\"");
        // Each round then finds exactly one entry, whose parameters are the object id and the name
        // just as it was passed.
        ASSERT_EQ(app->errorStack()->clearAllErrors(), S_OK);
        const HRESULT hr = actionCall(*line, action);
        EXPECT_EQ(numberOf(hr), 11014);
        const auto entries = stack();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].number, numberOf(hr)) << "the raised number is the last entry's";
        EXPECT_EQ(lastParameters(), (std::vector<std::string>{objectId, action}));
        // The number follows the bracket without a space, as in "(confirm)11014". Trace lines of
        // earlier rounds do not disturb the count, since each round uses a different name.
        EXPECT_EQ(traceLinesWith(std::string("BmBase::actionCall: unknown call: (") + action + ")11014 " + objectId)
                      .size(),
                  1u);
    }
    EXPECT_TRUE(line->calls.empty()) << ::testing::PrintToString(line->calls);
    ObjectRef<IDispatch> after;
    line->base()->get_myBdDataObject(after.out());
    // `before` still holds its reference, so an equal pointer means the same object and not a new
    // one at a reused address.
    EXPECT_EQ(after.get(), before.get());
    VARIANT_BOOL inTransaction = VARIANT_TRUE;
    line->base()->inTransaction(&inTransaction);
    EXPECT_FALSE(truth(inTransaction));
    EXPECT_EQ(lineCount(), "4");
    // Late-bound the same.
    EXPECT_EQ(numberOf(lateBound(line->base(), "actionCall", DISPATCH_METHOD, {textArg("confirm").get()})), 11014);
}

// The outer guard switches the access check off, so the test looks only at the way from an action
// name to the member of the business object.
TEST_P(BaseActions, DropObjectAndEditCallTheBusinessObjectsMembersLateBound)
{
    ObjectRef<ActionRecorder> line = storedLine(1, 1);
    const auto outer = ObjectRef<BmAccessClass>::adopt(new BmAccessClass());
    ASSERT_EQ(actionCall(*line, "DropObject"), S_OK);
    EXPECT_EQ(line->calls, std::vector<std::string>{"doDropObject"});
    VARIANT_BOOL has = VARIANT_TRUE;
    ASSERT_EQ(line->base()->hasCurrentObject(&has), S_OK);
    EXPECT_FALSE(truth(has));
    // Without a current object "Edit" does nothing: no transaction begins.
    ASSERT_EQ(actionCall(*line, "Edit"), S_OK);
    EXPECT_EQ(line->calls, (std::vector<std::string>{"doDropObject", "doEditObject"}));
    // Calling the base directly goes past the recorder and the list stays at two. The two names in
    // it therefore came through actionCall, which addresses the business object.
    ASSERT_EQ(line->base()->doEditObject(), S_OK);
    EXPECT_EQ(line->calls.size(), 2u);
    VARIANT_BOOL inTransaction = VARIANT_TRUE;
    line->base()->inTransaction(&inTransaction);
    EXPECT_FALSE(truth(inTransaction));
    EXPECT_TRUE(stack().empty());
    EXPECT_EQ(lineCount(), "4");
}

// The action must be a text or an array; an Empty, a number and a Null each raise 13. The number
// is 0x80000 in decimal, the very status that refuses an action, but as an argument it is just a
// wrong type.
TEST_P(BaseActions, HasAccessOfAValueThatIsNeitherTextNorArrayRaisesTypeMismatch)
{
    ObjectRef<ActionRecorder> line = recorder("OrderLine");
    for (VariantValue value : {VariantValue(), VariantValue::number(524288), VariantValue::null()}) {
        VARIANT_BOOL allowed = VARIANT_TRUE;
        EXPECT_EQ(numberOf(line->base()->hasAccess(&value.get(), &allowed)), 13);
    }
    EXPECT_TRUE(stack().empty()) << "hasAccess has no trap";
}

// The default takes no error upon itself, even with no form given. Both variables start so that an
// unwritten answer would not pass as false in the direct call.
TEST_P(BaseActions, DoHandleErrorAnswersFalse)
{
    ObjectRef<ActionRecorder> line = recorder("OrderLine");
    IDispatch* form = nullptr;
    VARIANT_BOOL handled = VARIANT_TRUE;
    ASSERT_EQ(line->base()->doHandleError(&form, &handled), S_OK);
    EXPECT_FALSE(truth(handled));
    VariantValue late;
    IDispatch* none = nullptr;
    // The form parameter is passed by reference, so the late-bound argument must point at a
    // pointer. The variant only refers to the local, owns nothing and needs no clearing.
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_DISPATCH;
    byRef.ppdispVal = &none;
    ASSERT_EQ(lateBound(line->base(), "doHandleError", DISPATCH_METHOD, {byRef}, late.out()), S_OK);
    EXPECT_FALSE(booleanOf(late.get()));
}

// One refused action refuses the whole list, wherever it stands. An action without a status of its
// own is allowed, and so is a list with no action in it.
TEST_P(BaseActions, HasAccessRefusesWhenAnActionsStatusHasTheNoAccessBit)
{
    ObjectRef<ActionRecorder> line = storedLine(1, 1);
    Bstr refused("Delete");
    ASSERT_EQ(line->base()->addMethodStatus(refused.address(), 0x80000), S_OK);
    // This array runs from 1 to 3 and holds strings directly, not variants. A check that counted
    // from 0 or expected variants would miss the refused "Delete" at index 2.
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 1, 3);
    const char* names[] = {"Edit", "Delete", "Confirm"};
    for (std::int32_t i = 1; i <= 3; ++i) {
        Bstr text(names[i - 1]);
        // For strings the function takes the BSTR itself, not its address, and stores a copy, so
        // the local may free its own afterwards.
        SafeArrayPutElement(texts, &i, static_cast<BSTR>(text));
    }
    VARIANT textArrayValue;
    VariantInit(&textArrayValue);
    textArrayValue.vt = VT_ARRAY | VT_BSTR;
    textArrayValue.parray = texts;
    const struct {
        const char* label;
        VariantValue action;
        bool allowed;
    } cases[] = {
        {"a refused action", VariantValue::text("Delete"), false},
        {"an action without a status of its own", VariantValue::text("Print"), true},
        {"three actions, the second refused", textArray({"Edit", "Delete", "Confirm"}), false},
        {"three texts from 1, the second refused", VariantValue::take(textArrayValue), false},
        {"two allowed actions", textArray({"Edit", "Confirm"}, 5), true},
        {"no action", textArray({}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VariantValue action = c.action;
        // Starts as the opposite of the expected answer, so a call that wrote nothing would fail
        // the row.
        VARIANT_BOOL allowed = c.allowed ? VARIANT_FALSE : VARIANT_TRUE;
        ASSERT_EQ(line->base()->hasAccess(&action.get(), &allowed), S_OK);
        EXPECT_EQ(truth(allowed), c.allowed);
    }
    VariantValue late;
    ASSERT_EQ(lateBound(line->base(), "hasAccess", DISPATCH_METHOD, {textArray({"Edit", "Delete"}).get()}, late.out()),
              S_OK);
    EXPECT_FALSE(booleanOf(late.get()));
}

// No outer guard exists here, unlike in the tests of unknown names, so the status is really read.
// The refusal comes before the business object is called.
TEST_P(BaseActions, ARefusedActionRaises11016CallsNothingAndReleasesTheGuard)
{
    ObjectRef<ActionRecorder> line = storedLine(1, 1);
    const std::string objectId = objectIdOf(*line->base());
    Bstr refused("Delete");
    ASSERT_EQ(line->base()->addMethodStatus(refused.address(), 0x80000), S_OK);
    traceOn();
    ObjectRef<IDispatch> before;
    line->base()->get_myBdDataObject(before.out());
    const HRESULT hr = actionCall(*line, "Delete");
    EXPECT_EQ(numberOf(hr), 11016);
    EXPECT_TRUE(line->calls.empty()) << ::testing::PrintToString(line->calls);
    ASSERT_FALSE(stack().empty());
    EXPECT_EQ(stack().back().number, numberOf(hr));
    // The id carries the prefix BM, where errors raised by the object server carry FW.
    EXPECT_EQ(stack().back().errorId, "BM:11016");
    EXPECT_EQ(lastParameters(), (std::vector<std::string>{objectId, "Delete"}));
    // The trace line names checkAccess as its source and keeps the wording "unknown call" for a
    // refusal as well; only the number 11016 tells the two apart.
    EXPECT_EQ(traceLinesWith("BmBase::checkAccess: unknown call: (Delete)11016 " + objectId).size(), 1u);
    EXPECT_FALSE(layerState().accessGuardActive);
    ObjectRef<IDispatch> after;
    line->base()->get_myBdDataObject(after.out());
    EXPECT_EQ(after.get(), before.get());
    EXPECT_EQ(lineCount(), "4");

    // checkAccess refuses the same way, and hands out a guard again for an
    // allowed action.
    EXPECT_EQ(numberOf(lateBound(line->base(), "checkAccess", DISPATCH_METHOD, {textArg("Delete").get()})), 11016);
    ObjectRef<IDispatch> guard;
    // The allowed action hands the guard to the caller, and checks stay off for as long as that
    // reference is held. Resetting it below turns them on again.
    ASSERT_EQ(line->base()->checkAccess(VariantValue::text("Edit").get(), guard.out()), S_OK);
    ASSERT_TRUE(guard);
    VariantValue id;
    ASSERT_EQ(lateBound(guard.get(), "Id", DISPATCH_METHOD, {}, id.out()), S_OK);
    EXPECT_EQ(textOf(id.get()), "BmAccess");
    EXPECT_TRUE(layerState().accessGuardActive);
    guard.reset();
    EXPECT_FALSE(layerState().accessGuardActive);
    // Without a guard an unknown name is checked first, then refused.
    EXPECT_EQ(numberOf(actionCall(*line, "confirm")), 11014);
}

// Asks for a refused action from within another action. Outside, "Delete" would raise 11016;
// inside, the guard of the running "DropObject" makes checkAccess succeed with no object.
TEST_P(BaseActions, InsideAnActionCheckAccessAnswersNothingAndNeverRaises)
{
    ObjectRef<ActionRecorder> line = storedLine(1, 1);
    Bstr refused("Delete");
    ASSERT_EQ(line->base()->addMethodStatus(refused.address(), 0x80000), S_OK);
    // Both results start at their failing values, so the test cannot pass if the hook did not run.
    bool answeredNothing = false;
    HRESULT inner = E_FAIL;
    // The hook is called for each recorded member, hence the filter by name. It refers to locals
    // of this test, so no member may be called on the recorder after they are gone.
    line->inside = [&](const std::string& member) {
        if (member != "doDropObject") return;
        ObjectRef<IDispatch> result;
        inner = line->base()->checkAccess(VariantValue::text("Delete").get(), result.out());
        answeredNothing = !result;
    };
    ASSERT_EQ(actionCall(*line, "DropObject"), S_OK);
    EXPECT_EQ(inner, S_OK);
    EXPECT_TRUE(answeredNothing);
    EXPECT_FALSE(layerState().accessGuardActive) << "released when the action returned";
}

// The line is the only one of order 3. Its deletion leaves that order with 0 lines and the table
// with 3 of 4, without a separate confirm action.
TEST_P(BaseActions, DeleteInNoTransactionDeletesAndConfirmsAtOnce)
{
    ObjectRef<ActionRecorder> line = storedLine(3, 1);
    ASSERT_EQ(actionCall(*line, "Delete"), S_OK) << ::testing::PrintToString(stack());
    // The default confirms through `confirm` and not through `doConfirm`, so "doDelete" is the
    // only name with the prefix.
    EXPECT_EQ(line->actions(), std::vector<std::string>{"doDelete"});
    // The two names are searched for because the full list may also hold the other steps of the
    // transaction that ran on the way.
    EXPECT_NE(std::find(line->calls.begin(), line->calls.end(), "delete"), line->calls.end());
    EXPECT_NE(std::find(line->calls.begin(), line->calls.end(), "confirm"), line->calls.end());
    EXPECT_EQ(database->queryText("SELECT count(*) FROM orderline WHERE order_id = 3"), "0");
    EXPECT_EQ(lineCount(), "3");
    VARIANT_BOOL inTransaction = VARIANT_TRUE;
    line->base()->inTransaction(&inTransaction);
    EXPECT_FALSE(truth(inTransaction));
}

// "Edit" opens the transaction, and this changes what "Delete" does: it finds one open and leaves
// the storing to "Confirm".
TEST_P(BaseActions, AfterEditDeleteOnlyDeletesAndConfirmStoresBoth)
{
    ObjectRef<ActionRecorder> line = storedLine(1, 1);
    ASSERT_EQ(actionCall(*line, "Edit"), S_OK) << ::testing::PrintToString(stack());
    Bstr attribute("quantity");
    ASSERT_EQ(line->base()->setAttribute(attribute.address(), VariantValue::number(5).get(),
                                         VariantValue::missing().get()),
              S_OK);
    ASSERT_EQ(actionCall(*line, "Delete"), S_OK) << ::testing::PrintToString(stack());
    // The database still shows 2, not the 5 set above, and the row still exists: neither the
    // change nor the deletion has been written.
    EXPECT_EQ(quantity(1, 1), "2") << "only deleted, not yet stored";
    EXPECT_EQ(lineCount(), "4");
    VARIANT_BOOL inTransaction = VARIANT_FALSE;
    line->base()->inTransaction(&inTransaction);
    EXPECT_TRUE(truth(inTransaction));
    ASSERT_EQ(actionCall(*line, "Confirm"), S_OK) << ::testing::PrintToString(stack());
    EXPECT_EQ(line->actions(), (std::vector<std::string>{"doEditObject", "doDelete", "doConfirm"}));
    EXPECT_EQ(database->queryText("SELECT count(*) FROM orderline WHERE order_id = 1 AND position = 1"), "0");
    EXPECT_EQ(lineCount(), "3");
}

// The new line is created under an order, so the parent and child nodes have to be joined before
// the action runs.
TEST_P(BaseActions, NewObjectOpensATransactionAndCancelDropsTheNewLine)
{
    ObjectRef<ActionRecorder> order = recorder("Order");
    // Made by hand because the fixture's recorder() always puts its node under the application as
    // a top node.
    ObjectRef<ActionRecorder> lines = ObjectRef<ActionRecorder>::adopt(new ActionRecorder(*app, "OrderLine"));
    {
        IDispatch* object = lines.get();
        // The parent is passed as the business object, while addChild further down is given the
        // child's base. The reference names the order's "lines", and the same name is used to
        // register the child.
        IDispatch* parent = order.get();
        const VariantValue ref = VariantValue::object(reference("Order", "lines").get());
        VARIANT_BOOL done = VARIANT_FALSE;
        // The base must know its business object and parent before the order takes it in as a
        // child.
        ASSERT_EQ(lines->base()->init(&object, &parent, ref.get(), &done), S_OK);
        IDispatch* child = lines->base();
        Bstr name("lines");
        ASSERT_EQ(order->base()->addChild(&child, name.address(), &done), S_OK);
    }
    ASSERT_EQ(attach(*order->base(), stored("Order", {{"id", 1}}).get()), S_OK);

    // The action goes through doNewObject to newObject, begins a transaction and leaves the lines
    // on an object that is marked as new.
    ASSERT_EQ(actionCall(*lines, "NewObject"), S_OK) << ::testing::PrintToString(stack());
    EXPECT_EQ(lines->actions(), std::vector<std::string>{"doNewObject"});
    EXPECT_NE(std::find(lines->calls.begin(), lines->calls.end(), "newObject"), lines->calls.end());
    VARIANT_BOOL inTransaction = VARIANT_FALSE;
    lines->base()->inTransaction(&inTransaction);
    EXPECT_TRUE(truth(inTransaction));
    VARIANT_BOOL isNew = VARIANT_FALSE;
    ASSERT_EQ(lines->base()->isNew(&isNew), S_OK);
    EXPECT_TRUE(truth(isNew));

    ASSERT_EQ(actionCall(*lines, "Cancel"), S_OK) << ::testing::PrintToString(stack());
    EXPECT_EQ(lines->actions(), (std::vector<std::string>{"doNewObject", "doCancel"}));
    lines->base()->inTransaction(&inTransaction);
    EXPECT_FALSE(truth(inTransaction));
    // The new line existed only in the transaction, so cancelling it leaves the 4 stored lines
    // untouched.
    EXPECT_EQ(lineCount(), "4");
}

// The recorder stands aside here and the example's own class is used, to show that its members
// reach the base in the same way.
TEST_P(BaseActions, TheExamplesOrderLineRunsItsActionsThroughItsBase)
{
    ObjectRef<orders::OrderLine> line = topNode<orders::OrderLine>();
    ASSERT_EQ(attach(*line->base(), stored("OrderLine", {{"orderId", 2}, {"position", 1}}).get()), S_OK);
    // Keeps the access check out of play, so the action depends on no method status.
    const auto outer = ObjectRef<BmAccessClass>::adopt(new BmAccessClass());
    ASSERT_EQ(lateBound(line->base(), "actionCall", DISPATCH_METHOD, {textArg("DropObject").get()}), S_OK);
    VARIANT_BOOL has = VARIANT_TRUE;
    ASSERT_EQ(line->hasCurrentObject(&has), S_OK);
    EXPECT_FALSE(truth(has));
    // The object was dropped just before, so there is nothing to edit. The late-bound call on the
    // business object itself still has to succeed, which a number of 0 says.
    EXPECT_EQ(numberOf(lateBound(line.get(), "doEditObject", DISPATCH_METHOD, {})), 0);
}

// Runs each action test against both databases, since deletions and confirms are checked by
// queries on the stored rows.
INSTANTIATE_TEST_SUITE_P(Databases, BaseActions, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
