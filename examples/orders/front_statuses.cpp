/*
 * Shows how status changes at a business object's base reach a form registered there. An order's
 * base becomes a transaction master and the base of one of its lines a member. A console form is
 * registered at the line's base, then each change is followed by one idle tick, in which the
 * form's notify prints what arrives. The teardown runs in a fixed order: form, idle task,
 * transaction links, the application's list, and last the business objects and their bases.
 */
#include "front_statuses.h"

#include <cstdio>
#include <string>

#include "bizlayer/application_call.h"
#include "bizlayer/values.h"
#include "business_objects.h"
#include "front_support.h"

namespace {

using namespace qyx::bizlayer;

// The console form: prints every notification it gets, with the event bits
// and the status word in hex.
// clang-format off
// {4D2B8E61-0C73-4A95-B1F8-6E3A2C9D5B07}
inline constexpr IID IID_OrderLineForm{0x4D2B8E61, 0x0C73, 0x4A95, {0xB1, 0xF8, 0x6E, 0x3A, 0x2C, 0x9D, 0x5B, 0x07}};
#define OrderLineForm_MEMBERS(M) \
    M(method, notify, autoId, "Prints the notification", 0, InOut<Variant, "notification">)
// clang-format on
QYX_DUAL_INTERFACE(OrderLineForm, OrderLineForm_MEMBERS, IID_OrderLineForm, "The order line's console form", int)

class ConsoleForm final : public qyx::automation::DualObject<ConsoleForm, OrderLineForm> {
public:
    // Reads the event bits, the attribute name and the status word from the notification object.
    // An argument that yields no BmNotify is refused with E_INVALIDARG before any getter is
    // called.
    HRESULT notify(VARIANT* notification) override
    {
        const VARIANT held = valueBehind(*notification);
        const ObjectRef<BmNotify> n = queryObject<BmNotify>(held.vt == VT_DISPATCH ? held.pdispVal : nullptr);
        if (!n) return E_INVALIDARG;
        std::int16_t type = 0;
        BSTR name = nullptr;
        std::int32_t status = 0;
        n->get_eventType(&type);
        n->get_attributeName(&name);
        const std::string attribute = utf8FromBstr(name);
        // The getter's BSTR belongs to the caller, so it is freed once its text has been copied
        // into attribute.
        SysFreeString(name);
        n->get_attributeStatus(&status);
        // The event type is a signed 16-bit value, so it goes through uint16_t first: 0x8000 would
        // otherwise be sign-extended and print as 0xFFFF8000.
        std::printf("    0x%X %s, status 0x%X\n", static_cast<unsigned>(static_cast<std::uint16_t>(type)),
                    attribute.empty() ? "(the object)" : attribute.c_str(), static_cast<unsigned>(status));
        return S_OK;
    }
};

void attach(BmBase& base, IDispatch* object) { raiseOnFailure(orders::front::attach(base, object)); }

}  // namespace

void showStatuses(BmApp& app, IDispatch* session)
{
    std::printf("\nThe order line's console form:\n");
    const VariantValue missing = VariantValue::missing();
    VARIANT_BOOL done = VARIANT_FALSE;
    IDispatch* application = &app;
    ObjectRef<orders::Order> order = orders::Order::make(app);
    raiseOnFailure(order->init(&application, missing.get(), missing.get(), &done));
    ObjectRef<orders::OrderLine> line = orders::OrderLine::make(app);
    raiseOnFailure(line->init(&application, missing.get(), missing.get(), &done));
    BmBase& master = *order->base();
    BmBase& member = *line->base();
    attach(master, orders::front::stored(session, "Order", {{"id", 1}}).get());
    attach(member, orders::front::stored(session, "OrderLine", {{"orderId", 1}, {"position", 1}}).get());

    // The order becomes a master and the line its member.
    std::int32_t errors = 0;
    IDispatch* masterBase = &master;
    VARIANT_BOOL joined = VARIANT_FALSE;
    // The bases let go of their business objects in cleanup, once the
    // example has let go of them too.
    const ObjectRef<BmBase> masterHeld = ObjectRef<BmBase>::share(&master);
    const ObjectRef<BmBase> memberHeld = ObjectRef<BmBase>::share(&member);
    // The business objects go first and their bases after them, the member before its master.
    // masterHeld and memberHeld keep the bases alive for cleanup once order and line are reset.
    const auto release = [&] {
        order.reset();
        line.reset();
        VARIANT_BOOL removed = VARIANT_FALSE;
        memberHeld->cleanup(&removed);
        masterHeld->cleanup(&removed);
    };
    raiseOnFailure(master.setMaster(&masterBase, &joined));
    // setMaster takes the pointer by address and may change it, so it is set again before the
    // line's call.
    masterBase = &master;
    raiseOnFailure(member.setMaster(&masterBase, &joined));
    std::printf("  the order is a transaction master, its line #1 a member; a form registered at the line's base\n");
    auto form = ObjectRef<ConsoleForm>::adopt(new ConsoleForm());
    IDispatch* shown = form.get();
    raiseOnFailure(member.registerNotify(&shown));

    ObjectRef<BmOnIdle> tasks;
    raiseOnFailure(app.get_theTasks(tasks.out()));
    // The heading is printed before onIdle, so the form's lines appear beneath the change that
    // caused them.
    const auto tick = [&](const std::string& what) {
        std::printf("  %s, then a tick:\n", what.c_str());
        std::int16_t next = 0;
        raiseOnFailure(tasks->onIdle(&next));
    };
    TextArgument price("price");
    TextArgument quantity("quantity");
    TextArgument print("Print");
    TextArgument article("article");
    raiseOnFailure(member.setInvalid(price.address()));
    tick("setInvalid(\"price\")");
    raiseOnFailure(member.setValid(price.address()));
    tick("setValid(\"price\")");
    raiseOnFailure(member.disable(VariantValue::text("quantity").get()));
    tick("disable(\"quantity\")");
    raiseOnFailure(member.enable(VariantValue::text("quantity").get()));
    tick("enable(\"quantity\")");
    raiseOnFailure(member.subMethodStatus(print.address(), 0x20000));
    tick("subMethodStatus(\"Print\", &H20000) of the button");
    std::int32_t bit = 0x100000;
    raiseOnFailure(member.addAttributeStatus(article.address(), &bit));
    // Read before the tick because the number is part of the heading that tick prints first.
    raiseOnFailure(member.get_errorCount(&errors));
    tick("addAttributeStatus(\"article\", &H100000): the master's errorCount is " + std::to_string(errors));

    // The form goes, and the bases leave the transaction and go too.
    raiseOnFailure(member.deRegisterNotify(&shown));
    TextArgument cleanupKey("cleanup");
    // The result is not checked, so a failure here does not stop the teardown.
    tasks->remove(cleanupKey.address());
    for (BmBase* base : {&member, &master}) {
        base->putref_myMasterId(nullptr);
        base->putref_myTransactionList(nullptr);
    }
    // The application's list of open transactions lets go of the master.
    raiseOnFailure(app.subTransaction(&master));
    // Comes last, when both bases have dropped their master and transaction list.
    release();
}
