// Notifications of a business-object base on the example's order lines:
// forms and form bases register, collected events are handed over at the
// next idle tick (run here through onIdle of theTasks), method statuses go
// out at once, and the hooks of the form base answer as the layer's
// defaults. Each behaviour runs early-bound and late-bound.
#include "base_support.h"
#include "status_support.h"

namespace {

using namespace qyx::test;

// This is 0x10000 and 0x20000 together. The first is the bit that setInvalid clears on an
// attribute, the second is the enabled bit below. A method status therefore reads as 0x30000 plus
// its own bits, for example 0x30100 after 0x100 was added.
constexpr std::int32_t plain = 0x30000;
constexpr std::int32_t enabled = 0x20000;

// Reduces the recorded notifications to their event types in order of arrival, so that a single
// comparison checks number, order and types together.
std::vector<std::int16_t> typesOf(const std::vector<Received>& received)
{
    std::vector<std::int16_t> types;
    for (const Received& r : received) types.push_back(r.eventType);
    return types;
}

// The fixture runs once per database. Its helpers bring a line to a quiet starting point and look
// into the idle tasks, which deregistering a form fills with a cleanup task.
class Notifications : public OrderLayer {
protected:
    // A line whose form has seen the first tick after its registration, so
    // that the mode is notified and nothing is pending.
    ObjectRef<StatusBusiness> watchedLine(std::int32_t position, IDispatch* form, bool late)
    {
        // The qualifier is needed: inside its own initializer the plain name would already mean
        // the new variable and not the fixture's method.
        ObjectRef<StatusBusiness> line = this->line(1, position);
        EXPECT_EQ(Members(line->face(), late).registerNotify(form), S_OK);
        // The event of the whole object makes the base report at the next tick. That first report
        // carries the mode as well (0x41), so without this round the tests that expect a bare 0x1
        // or 0x8 would see the mode bit mixed in.
        std::int16_t bits = 1;
        EXPECT_EQ(line->face().notifyLazy(&bits), S_OK);
        EXPECT_EQ(tick(), S_OK);
        return line;
    }
    std::size_t taskCount()
    {
        BmOnIdleClass* own = ownObject<BmOnIdleClass>(app->tasks());
        // The counted reference is given back before the count is read. The raw pointer stays
        // usable because the application still holds its tasks object.
        own->Release();
        return own->taskCount();
    }
    // Takes the task out by its key without running it. Tests call this after deregistering, so
    // that a later tick or task count starts without it.
    static void dropCleanupTask(BmAppClass& app)
    {
        Bstr key("cleanup");
        app.tasks()->remove(key.address());
    }
};

TEST_P(Notifications, WithoutFormsNothingIsQueued)
{
    // The two rounds use different order lines, (1, 1) early-bound and (1, 2) late-bound, so that
    // nothing the first base did can show up in the second.
    std::int32_t position = 1;
    for (const bool late : {false, true}) {
        ObjectRef<StatusBusiness> line = this->line(1, position++);
        Members m(line->face(), late);
        SCOPED_TRACE(m.binding());
        // Three ways to raise an event are tried: one delivered at once, one for a method status
        // and one for the whole object. Without a registered form they succeed and leave no trace
        // in the layer's shared state.
        ASSERT_EQ(m.notifyDirect(8, "price"), S_OK);
        ASSERT_EQ(m.addMethodStatus("Print", 0x100), S_OK);
        ASSERT_EQ(m.disable(), S_OK);
        ASSERT_EQ(m.handleNotifications(), S_OK);
        // Preset to the opposite of the expected answer, so that a getter that writes nothing
        // makes the check fail.
        VARIANT_BOOL empty = VARIANT_FALSE;
        layerState().pendingNotifyObjects->get_isEmpty(&empty);
        EXPECT_TRUE(truth(empty));
        EXPECT_FALSE(layerState().pendingNotifications);
    }
}

TEST_P(Notifications, TheWholeObjectIsNotifiedWithItsModeAtTheNextTick)
{
    std::int32_t position = 1;
    for (const bool late : {false, true}) {
        auto form = newForm<ViewForm>();
        ObjectRef<StatusBusiness> line = this->line(1, position++);
        Members m(line->face(), late);
        SCOPED_TRACE(m.binding());
        ASSERT_EQ(m.registerNotify(form.get()), S_OK);
        // Bit 0x1 is an event of the whole object. It is only collected here, and the form hears
        // of it when the tick hands over what is pending.
        std::int16_t bits = 1;
        ASSERT_EQ(line->face().notifyLazy(&bits), S_OK);
        EXPECT_TRUE(form->received.empty()) << "nothing before the tick";
        ASSERT_EQ(tick(), S_OK);
        ASSERT_EQ(form->received.size(), 1u);
        // The mode went from emptyMode to normalMode since the base was made.
        EXPECT_EQ(form->received[0].eventType, 0x41);
        EXPECT_EQ(form->received[0].attributeName, "");
        EXPECT_EQ(longOf(form->received[0].value.get()), 2);
        ASSERT_EQ(tick(), S_OK);
        EXPECT_EQ(form->received.size(), 1u) << "each event is delivered once";

        // Only the mode changed: one notification 0x40 with the new mode.
        ASSERT_EQ(line->base().putref_myBdDataObject(nullptr), S_OK);
        // No event bit is collected, yet the call still brings the base up for the next tick,
        // where the change of mode is noticed. The type is then 0x40 alone.
        bits = 0;
        ASSERT_EQ(line->face().notifyLazy(&bits), S_OK);
        ASSERT_EQ(tick(), S_OK);
        ASSERT_EQ(form->received.size(), 2u);
        EXPECT_EQ(form->received[1].eventType, 0x40);
        EXPECT_EQ(longOf(form->received[1].value.get()), 32);
    }
}

TEST_P(Notifications, AMethodStatusGoesOutAtTheNextTickAheadOfThePendingObjectEvent)
{
    std::int32_t position = 1;
    for (const bool late : {false, true}) {
        ObjectRef<StatusBusiness> line = this->line(1, position++);
        ASSERT_EQ(attributeNotificationsBuilt(line->face()), S_OK);
        auto form = newForm<ViewForm>();
        Members m(line->face(), late);
        SCOPED_TRACE(m.binding());
        ASSERT_EQ(m.registerNotify(form.get()), S_OK);
        // Registering alone delivers nothing. The single notification counted further down is
        // therefore the method status.
        ASSERT_EQ(tick(), S_OK);
        ASSERT_EQ(m.addMethodStatus("Print", 0x100), S_OK);
        ASSERT_EQ(tick(), S_OK);
        ASSERT_EQ(form->received.size(), 1u);
        // 0x808 is the status bit 0x8, also seen for attributes, together with 0x800, which marks
        // it as a method's.
        EXPECT_EQ(form->received[0].eventType, 0x808);
        EXPECT_EQ(form->received[0].attributeName, "Print");
        EXPECT_EQ(form->received[0].attributeStatus, plain | 0x100);

        // Again with the same bits, behind an event of the whole object.
        std::int16_t bits = 1;
        ASSERT_EQ(line->face().notifyLazy(&bits), S_OK);
        // The status already holds 0x100, but adding bits other than 0 is announced again even
        // when they were set before.
        ASSERT_EQ(m.addMethodStatus("Print", 0x100), S_OK);
        ASSERT_EQ(tick(), S_OK);
        ASSERT_EQ(form->received.size(), 3u);
        EXPECT_EQ(form->received[1].eventType, 0x808) << "queued at once, before the object's notification";
        EXPECT_EQ(form->received[1].attributeStatus, plain | 0x100);
        // Only the object bit is checked, because this is the first object event the form receives
        // and the type may carry the mode bit too.
        EXPECT_EQ(form->received[2].eventType & 0x1, 0x1);

        // What changes nothing sends nothing.
        ASSERT_EQ(m.addMethodStatus("Print", 0), S_OK);
        // The mask -1 has all bits set, so the subtraction takes the status from 0x30100 to 0. Of
        // this call and the one before it only this one sends, which is why the form ends with
        // four notifications and not five.
        ASSERT_EQ(m.subMethodStatus("Print", -1), S_OK);
        ASSERT_EQ(tick(), S_OK);
        ASSERT_EQ(form->received.size(), 4u);
        EXPECT_EQ(form->received[3].attributeStatus, 0) << "all bits cleared";
        ASSERT_EQ(m.subMethodStatus("Print", 0x100), S_OK);
        ASSERT_EQ(tick(), S_OK);
        EXPECT_EQ(form->received.size(), 4u) << "a record with status 0 stays silent";
    }
}

TEST_P(Notifications, TypeFourGoesToFormsOrFormBasesByItsNameAndEverythingElseToBoth)
{
    std::int32_t position = 1;
    for (const bool late : {false, true}) {
        ObjectRef<StatusBusiness> line = this->line(1, position++);
        Members m(line->face(), late);
        SCOPED_TRACE(m.binding());
        auto view = newForm<ViewForm>();
        auto formBase = newForm<FormBaseForm>();
        ASSERT_EQ(m.registerNotify(view.get()), S_OK);
        ASSERT_EQ(m.registerNotify(formBase.get()), S_OK);
        // One event and the number of notifications it should bring to the view and to the form
        // base. Type 4 with a name reaches the view only and without a name the form base only,
        // while type 8 reaches both either way.
        struct Case {
            std::int16_t type;
            std::optional<std::string> name;
            std::size_t toView, toFormBase;
        };
        for (const Case& c : {Case{4, "quantity", 1, 0}, Case{4, std::nullopt, 0, 1}, Case{8, "quantity", 1, 1},
                              Case{8, std::nullopt, 1, 1}}) {
            SCOPED_TRACE(std::to_string(c.type) + (c.name ? " with a name" : " without a name"));
            view->received.clear();
            formBase->received.clear();
            // Delivered at once.
            ASSERT_EQ(m.notifyDirect(c.type, c.name), S_OK);
            EXPECT_EQ(view->received.size(), c.toView);
            EXPECT_EQ(formBase->received.size(), c.toFormBase);
        }
        // A failing form does not keep the next from its notification.
        auto second = newForm<ViewForm>();
        ASSERT_EQ(m.registerNotify(second.get()), S_OK);
        // The failing form still records what it gets. It was registered before the second view,
        // so an error that ended the round would leave the second view with nothing, and the call
        // itself still has to return S_OK.
        view->fails = true;
        view->received.clear();
        ASSERT_EQ(m.notifyDirect(8), S_OK);
        EXPECT_EQ(view->received.size(), 1u);
        EXPECT_EQ(second->received.size(), 1u);
    }
}

TEST_P(Notifications, AFormRegisteredTwiceIsNotifiedTwiceAndRemovedTwice)
{
    std::int32_t position = 1;
    for (const bool late : {false, true}) {
        ObjectRef<StatusBusiness> line = this->line(1, position++);
        Members m(line->face(), late);
        SCOPED_TRACE(m.binding());
        auto form = newForm<ViewForm>();
        auto other = newForm<FormBaseForm>();
        ASSERT_EQ(m.registerNotify(form.get()), S_OK);
        // There is no check for duplicates: the form is entered a second time and the count goes
        // to 2.
        ASSERT_EQ(m.registerNotify(form.get()), S_OK);
        std::int16_t count = 0;
        line->base().get_registerCount(&count);
        EXPECT_EQ(count, 2);
        // A form to deregister, or null to leave the registrations as they are, and how often the
        // twice registered form is then notified.
        struct Step {
            IDispatch* removed;
            std::size_t notified;
        };
        // A form that is not registered is not found, and counts down all
        // the same.
        for (const Step& s : {Step{nullptr, 2u}, Step{other.get(), 2u}, Step{form.get(), 1u}, Step{form.get(), 0u}}) {
            if (s.removed != nullptr) {
                ASSERT_EQ(m.deRegisterNotify(s.removed), S_OK);
            }
            form->received.clear();
            ASSERT_EQ(m.notifyDirect(8), S_OK);
            EXPECT_EQ(form->received.size(), s.notified);
        }
        line->base().get_registerCount(&count);
        EXPECT_EQ(count, -1);
        ObjectRef<ObjectQueue> queue;
        line->base().get_myForms(queue.out());
        EXPECT_FALSE(queue) << "the empty queue is released";
        line->base().get_myFormBases(queue.out());
        EXPECT_FALSE(queue);
        // Three deregistrations ran in this round, but they share the task key, so one task
        // remains. It is dropped below so that the next round counts only its own.
        EXPECT_EQ(taskCount(), 1u) << "one cleanup task for all";
        dropCleanupTask(*app);
    }
}

TEST_P(Notifications, RegisterCountCountsAtTheBaseAndEveryAncestor)
{
    // With this option a child base may stay lazy, meaning that its object is fetched only when it
    // is needed. The later checks of lazy and hasObject depend on it.
    ASSERT_EQ(app->put_lazy(VARIANT_TRUE), S_OK);
    ObjectRef<StatusBusiness> line = top("OrderLine");
    auto order = ObjectRef<StatusBusiness>::adopt(new StatusBusiness(*app, "Order"));
    made.push_back(order);
    VariantValue descriptor;
    ASSERT_EQ(sessionCall("getDescriptor", {textArg("OrderLine").release()}, descriptor.out()), S_OK);
    // The late-bound call takes its second argument by reference. The outer VARIANT only points at
    // this variable, which must therefore live until the call has returned.
    VariantValue referenced = VariantValue::text("");
    VARIANT byRef{};
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = &referenced.get();
    VariantValue reference;
    ASSERT_EQ(lateBound(descriptor.get().pdispVal, "getRefDescrRefClass", DISPATCH_METHOD,
                        {textArg("order").get(), byRef}, reference.out()),
              S_OK);
    IDispatch* orderObject = static_cast<StatusBusinessFace*>(order.get());
    IDispatch* parent = static_cast<StatusBusinessFace*>(line.get());
    VARIANT_BOOL done = VARIANT_FALSE;
    // The child is bound to its parent and to the description of the reference "order" first, and
    // is then entered at the parent under the same name. The link to the parent is what carries
    // its register count upwards.
    ASSERT_EQ(order->base().init(&orderObject, &parent, reference.get(), &done), S_OK);
    IDispatch* child = order->base().self();
    Bstr name("order");
    ASSERT_EQ(line->base().addChild(&child, name.address(), &done), S_OK);

    // The line's object comes: the child without a form only becomes lazy.
    const ObjectRef<IDispatch> object = storedLine(1, 1);
    ASSERT_EQ(attach(line->face(), object.get()), S_OK);
    ASSERT_TRUE(order->base().lazy());
    ASSERT_FALSE(order->base().hasObject());

    auto form = newForm<ViewForm>();
    auto formBase = newForm<FormBaseForm>();
    Members atChild(order->face(), false);
    Members atLine(line->face(), true);
    ASSERT_EQ(atChild.registerNotify(form.get()), S_OK);
    ASSERT_EQ(atLine.registerNotify(formBase.get()), S_OK);
    std::int16_t lineCount = 0;
    std::int16_t orderCount = 0;
    line->base().get_registerCount(&lineCount);
    order->base().get_registerCount(&orderCount);
    // The line counts 2, one for its own form base and one for the form at its child. The child
    // counts only its own form, so counting goes up to the parent and not down.
    EXPECT_EQ(lineCount, 2);
    EXPECT_EQ(orderCount, 1);

    // The watched lazy child is resolved by the next tick, which runs no
    // task, and its form hears of the object.
    EXPECT_EQ(taskCount(), 0u);
    ASSERT_EQ(tick(), S_OK);
    EXPECT_TRUE(order->base().hasObject());
    EXPECT_FALSE(order->base().lazy());
    ASSERT_FALSE(form->received.empty());
    // The last notification is looked at, and only its object bit, since others may come before it
    // and the mode may be reported along with it.
    EXPECT_EQ(form->received.back().eventType & 0x1, 0x1);

    ASSERT_EQ(atChild.deRegisterNotify(form.get()), S_OK);
    line->base().get_registerCount(&lineCount);
    order->base().get_registerCount(&orderCount);
    // Deregistering at the child takes one off at both levels: the line goes from 2 to 1 and the
    // child from 1 to 0.
    EXPECT_EQ(lineCount, 1);
    EXPECT_EQ(orderCount, 0);
    EXPECT_EQ(taskCount(), 1u);
    dropCleanupTask(*app);
}

TEST_P(Notifications, HandleRegisteredEventsGetsTheCollectedBitsAndDecidesWhatIsDelivered)
{
    // The mask of registered events, the answer of the hook if it gives one, the bits the hook
    // should be called with, and the type that should reach the form.
    struct Case {
        std::int16_t registered;
        std::optional<std::int16_t> answer;
        std::vector<std::int16_t> calls;
        std::int16_t delivered;
    };
    // The event is 0x1 throughout. A mask of 0x1 matches, so the hook is called and its answer
    // replaces the type: 0x120 goes out as 0x120 and 0 as 0, while without an answer 0x1 stays. A
    // mask of 0x2 shares no bit with the event, so the hook is not called and 0x1 goes out
    // unchanged.
    const std::vector<Case> cases{
        {0x1, std::nullopt, {0x1}, 0x1},
        {0x1, 0x120, {0x1}, 0x120},
        {0x2, std::nullopt, {}, 0x1},
        {0x1, 0, {0x1}, 0},
    };
    std::int32_t position = 1;
    for (const bool late : {false, true}) {
        auto form = newForm<ViewForm>();
        // The first report with the mode must be over, otherwise the hook and the form would see
        // 0x41 in the first case where 0x1 is expected.
        ObjectRef<StatusBusiness> line = watchedLine(position++, form.get(), late);
        SCOPED_TRACE(late ? "late-bound" : "early-bound");
        for (const Case& c : cases) {
            form->received.clear();
            line->registeredEvents.clear();
            line->answer = c.answer;
            ASSERT_EQ(line->base().put_myRegisteredEvents(c.registered), S_OK);
            std::int16_t bits = 1;
            ASSERT_EQ(line->face().notifyLazy(&bits), S_OK);
            ASSERT_EQ(tick(), S_OK);
            EXPECT_EQ(line->registeredEvents, c.calls);
            // Also with no bits left, the object's notification goes out.
            ASSERT_EQ(form->received.size(), 1u);
            EXPECT_EQ(form->received[0].eventType, c.delivered);
        }
    }
}

TEST_P(Notifications, AFailingHookTakesTheErrorPathAndTheNextEventIsDeliveredAtTheFollowingTick)
{
    // Tracing has to be on before the failure, because the test looks for the error's line in the
    // trace.
    app->setTraceSwitch(true);
    auto form = newForm<ViewForm>();
    ObjectRef<StatusBusiness> line = watchedLine(1, form.get(), false);
    const std::string id = readText([&](BSTR* t) { return line->base().get_objectId(t); });
    form->received.clear();
    line->fails = true;
    ASSERT_EQ(line->base().put_myRegisteredEvents(1), S_OK);
    std::int16_t bits = 1;
    ASSERT_EQ(line->face().notifyLazy(&bits), S_OK);
    // The error of the hook comes out of the tick itself, and the notification that the hook was
    // to decide on is not delivered.
    EXPECT_NE(tick(), S_OK);
    EXPECT_TRUE(form->received.empty());
    const std::vector<std::int32_t> numbers = stackedNumbers();
    ASSERT_FALSE(numbers.empty());
    // The error on top of the stack is the one raised in the handling of notifications, and it is
    // traced once with the id of the object.
    EXPECT_EQ(numbers.back(), 11001);
    EXPECT_EQ(traceLinesWith("BmBase::handleNotifications: Error 11001 " + id).size(), 1u);

    line->fails = false;
    // A base left marked as pending after the error would not be queued again. That the new event
    // arrives shows that the error path resets this.
    ASSERT_EQ(line->face().notifyLazy(&bits), S_OK);
    ASSERT_EQ(tick(), S_OK);
    ASSERT_EQ(form->received.size(), 1u);
    EXPECT_EQ(form->received[0].eventType, 0x1);
}

TEST_P(Notifications, EnablingTheWholeObjectIsAnnouncedOnceToFormBasesAndNotAtAllWhenNothingChanged)
{
    std::int32_t position = 1;
    for (const bool late : {false, true}) {
        auto formBase = newForm<FormBaseForm>();
        ObjectRef<StatusBusiness> line = watchedLine(position++, formBase.get(), late);
        Members m(line->face(), late);
        SCOPED_TRACE(m.binding());
        formBase->received.clear();
        // Nothing changes because the attributes start out enabled. The status is compared before
        // an event is collected, so the tick has nothing to deliver.
        ASSERT_EQ(m.enable(), S_OK);
        ASSERT_EQ(tick(), S_OK);
        EXPECT_TRUE(formBase->received.empty()) << "all attributes were enabled already";
        ASSERT_EQ(m.disable(), S_OK);
        ASSERT_EQ(tick(), S_OK);
        ASSERT_EQ(formBase->received.size(), 1u);
        // Type 0x8 with an empty name speaks for the whole object, so the form base gets one
        // notification however many attributes were disabled.
        EXPECT_EQ(formBase->received[0].eventType, 0x8);
        EXPECT_EQ(formBase->received[0].attributeName, "");
    }
}

TEST_P(Notifications, DisablingTheWholeObjectAnnouncesEachAttributeThatWasEnabled)
{
    // This is done on a separate base of the same class before the loop, and the lines made
    // afterwards in both rounds already notify per attribute.
    ASSERT_EQ(attributeNotificationsBuilt(top("OrderLine")->face()), S_OK);
    std::int32_t position = 1;
    for (const bool late : {false, true}) {
        auto form = newForm<ViewForm>();
        ObjectRef<StatusBusiness> line = watchedLine(position++, form.get(), late);
        Members m(line->face(), late);
        SCOPED_TRACE(m.binding());
        // One attribute is disabled and delivered beforehand. When the whole object is disabled
        // afterwards its status does not change, so "article" must be missing from the names
        // below.
        ASSERT_EQ(m.disable("article"), S_OK);
        ASSERT_EQ(tick(), S_OK);
        form->received.clear();
        ASSERT_EQ(m.disable(), S_OK);
        ASSERT_EQ(tick(), S_OK);
        // The whole object's notification first, then one per attribute
        // in the descriptor's order, the one disabled before left out.
        ASSERT_FALSE(form->received.empty());
        EXPECT_EQ(form->received[0].eventType, 0x8);
        EXPECT_EQ(form->received[0].attributeName, "");
        std::vector<std::string> names;
        // Starts at 1 because the first entry is the notification of the whole object, which was
        // checked above.
        for (std::size_t i = 1; i < form->received.size(); ++i) {
            const Received& r = form->received[i];
            names.push_back(r.attributeName);
            EXPECT_EQ(r.eventType, 0x8);
            EXPECT_EQ(r.attributeStatus & enabled, 0) << r.attributeName;
            // The status sent along must be the one the base holds now, so a form need not ask for
            // it again.
            EXPECT_EQ(r.attributeStatus, word(line->base(), r.attributeName)) << r.attributeName;
        }
        EXPECT_EQ(names, (std::vector<std::string>{"orderId", "position", "classid", "quantity", "price"}));
    }
}

TEST_P(Notifications, AttributeChangesAreMergedPerAttributeAndDroppedBehindAnObjectEvent)
{
    ASSERT_EQ(attributeNotificationsBuilt(top("OrderLine")->face()), S_OK);
    std::int32_t position = 1;
    for (const bool late : {false, true}) {
        auto form = newForm<ViewForm>();
        ObjectRef<StatusBusiness> line = watchedLine(position++, form.get(), late);
        Members m(line->face(), late);
        SCOPED_TRACE(m.binding());
        form->received.clear();
        Bstr quantity("quantity");
        const VariantValue missing = VariantValue::missing();
        // Two changes of the same attribute before one tick: the values 3 and 5 fall into one
        // record, and the later one wins.
        ASSERT_EQ(line->face().notifyAttributeChange(4, quantity.address(), VariantValue::number(3).get(), missing.get()),
                  S_OK);
        ASSERT_EQ(line->face().notifyAttributeChange(4, quantity.address(), VariantValue::number(5).get(), missing.get()),
                  S_OK);
        ASSERT_EQ(m.setInvalid("price"), S_OK);
        ASSERT_EQ(tick(), S_OK);
        // The object's notification comes first, then one per attribute.
        ASSERT_EQ(typesOf(form->received), (std::vector<std::int16_t>{0x4 | 0x8, 0x4, 0x8}));
        EXPECT_EQ(form->received[1].attributeName, "quantity");
        EXPECT_EQ(longOf(form->received[1].value.get()), 5) << "the later value";
        EXPECT_EQ(form->received[2].attributeName, "price");
        // The bit that setInvalid takes away; an attribute that is valid has it set.
        EXPECT_EQ(form->received[2].attributeStatus & 0x10000, 0);

        // After the object was dropped, only the object's notification.
        form->received.clear();
        VARIANT_BOOL dropped = VARIANT_FALSE;
        ASSERT_EQ(line->face().dropObject(VariantValue::missing().get(), &dropped), S_OK);
        // This change comes after the object event from the drop. A form that is told the whole
        // object changed has to read it anew, so the single change is not sent.
        ASSERT_EQ(line->face().notifyAttributeChange(4, quantity.address(), VariantValue::number(7).get(), missing.get()),
                  S_OK);
        ASSERT_EQ(tick(), S_OK);
        ASSERT_EQ(form->received.size(), 1u);
        EXPECT_EQ(form->received[0].eventType & 0x1, 0x1);
        // 0x80C covers 0x4, 0x8 and the method bit 0x800. None may be left in the object's
        // notification, while the mode bit is allowed.
        EXPECT_EQ(form->received[0].eventType & 0x80C, 0);
    }
}

TEST_P(Notifications, DeRegisteringTheLastFormDropsWhatWasNotHandedOver)
{
    ObjectRef<StatusBusiness> line = this->line(1, 1);
    ASSERT_EQ(attributeNotificationsBuilt(line->face()), S_OK);
    auto form = newForm<ViewForm>();
    Members m(line->face(), false);
    ASSERT_EQ(m.registerNotify(form.get()), S_OK);
    ASSERT_EQ(tick(), S_OK);
    form->received.clear();
    Bstr quantity("quantity");
    const VariantValue missing = VariantValue::missing();
    ASSERT_EQ(line->face().notifyAttributeChange(4, quantity.address(), VariantValue::number(3).get(), missing.get()),
              S_OK);
    ASSERT_EQ(m.deRegisterNotify(form.get()), S_OK);
    // The cleanup task must not run in the following tick, so that only the deregistration can
    // have removed the record.
    dropCleanupTask(*app);
    ASSERT_EQ(tick(), S_OK);
    // The same form comes back to the same base. Had the record with value 3 survived, the next
    // tick would deliver it here.
    ASSERT_EQ(m.registerNotify(form.get()), S_OK);
    ASSERT_EQ(tick(), S_OK);
    EXPECT_TRUE(form->received.empty()) << "the record went with the last form";
    ASSERT_EQ(m.deRegisterNotify(form.get()), S_OK);
    dropCleanupTask(*app);
}

TEST_P(Notifications, TheMastersErrorCountReachesTheFormsOfItsMembersAsAModeChange)
{
    ObjectRef<StatusBusiness> line = this->line(1, 1);
    ASSERT_EQ(line->face().beginTransaction(), S_OK);
    auto form = newForm<ViewForm>();
    ASSERT_EQ(Members(line->face(), false).registerNotify(form.get()), S_OK);
    ASSERT_EQ(tick(), S_OK);
    form->received.clear();
    std::int32_t count = 2;
    // The count is set on a base that began a transaction. No object event belongs to it, so the
    // type is exactly 0x40 and the error shows only as a bit in the mode.
    ASSERT_EQ(line->face().put_errorCount(&count), S_OK);
    ASSERT_EQ(tick(), S_OK);
    ASSERT_EQ(form->received.size(), 1u);
    EXPECT_EQ(form->received[0].eventType, 0x40);
    EXPECT_NE(longOf(form->received[0].value.get()) & 512, 0) << "errorMode";
}

TEST_P(Notifications, TheHooksAnswerFalseTraceAtTypeTwoAndHandTheActionToTheFormBase)
{
    app->setTraceSwitch(true);
    ObjectRef<StatusBusiness> line = this->line(1, 1);
    const std::string id = readText([&](BSTR* t) { return line->base().get_objectId(t); });
    auto formBase = newForm<FormBaseForm>();
    IDispatch* fBase = static_cast<FormBase*>(formBase.get());
    BmBase& base = line->face();
    // Preset to true before each call that returns an answer, so that reading false proves that
    // the hook wrote it.
    VARIANT_BOOL answer = VARIANT_TRUE;
    // The hooks take the address of a pointer to the notification, and must also answer when that
    // pointer is null.
    BmNotify* none = nullptr;
    ASSERT_EQ(base.formNotify(&fBase, &none, &answer), S_OK);
    EXPECT_FALSE(truth(answer));
    answer = VARIANT_TRUE;
    Bstr event("Click");
    ASSERT_EQ(base.formEvent(&fBase, event.address(), VariantValue().get(), VariantValue::missing().get(), &answer),
              S_OK);
    EXPECT_FALSE(truth(answer));
    ASSERT_EQ(base.userNotify(&fBase, &none), S_OK);
    answer = VARIANT_TRUE;
    ASSERT_EQ(base.doHandleError(&fBase, &answer), S_OK);
    EXPECT_FALSE(truth(answer));
    // The object's id is part of the text searched for, so lines of other bases do not count.
    // doHandleError is not in the list because only its answer is checked.
    for (const char* text : {"BmBase::formNotify: got notification", "BmBase::formEvent: got formEvent",
                             "BmBase::userNotify: got event"})
        EXPECT_EQ(traceLinesWith(std::string(text) + " " + id).size(), 1u) << text;

    IDispatch* business = static_cast<StatusBusinessFace*>(line.get());
    // Here the base does not answer itself but passes the action on to the form base, which
    // records its name.
    ASSERT_EQ(base.handleAction(&fBase, &business, textArg("Print").get()), S_OK);
    EXPECT_EQ(formBase->actions, std::vector<std::string>{"Print"});
    // Late-bound the same.
    VariantValue formVariable = VariantValue::object(fBase);
    VariantValue businessVariable = VariantValue::object(business);
    // The first two parameters are pointers to interface pointers, so the late-bound call must
    // pass them by reference as well.
    ASSERT_EQ(lateBound(&base, "handleAction", DISPATCH_METHOD,
                        {byReference(formVariable), byReference(businessVariable), textArg("Save").get()}),
              S_OK);
    EXPECT_EQ(formBase->actions, (std::vector<std::string>{"Print", "Save"}));
}

// The database is the test parameter, while early and late binding are handled by loops inside the
// tests. A failure therefore names the database in the test name and the binding in the trace.
INSTANTIATE_TEST_SUITE_P(Databases, Notifications,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL), databaseName);

}  // namespace
