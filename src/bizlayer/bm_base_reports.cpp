// The error count of a transaction, kept once by its master and read and
// written by every member, and the reports a business object writes
// through the application's log.
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

namespace {

// The master of a member through its interface; 13 for anything else.
ObjectRef<BmBase> masterBase(IDispatch* master)
{
    // The result is never empty, so callers use it without a test. Whatever does not offer the
    // BmBase interface ends here as a type mismatch.
    ObjectRef<BmBase> base = queryObject<BmBase>(master);
    if (!base) raiseError(errTypeMismatch);
    return base;
}

}  // namespace

// A member holds no number of its own: it passes the call to its master, where isOwnMaster() is
// true and myErrorCount_ answers. A base without a master reads 0.
HRESULT BmBaseClass::get_errorCount(std::int32_t* value)
{
    // Set before any work, so the caller reads 0 if asking the master throws.
    if (value != nullptr) *value = 0;
    return untrapped([&] {
        std::int32_t count = 0;
        if (isOwnMaster())
            count = myErrorCount_;
        else if (myMasterId_)
            check(masterBase(myMasterId_.get())->get_errorCount(&count));
        if (value != nullptr) *value = count;
    });
}

// Only the master stores the count; a member hands the value on. Members are notified when the
// count moves between zero and non-zero: 0 to 1 notifies them, 1 to 2 only stores the number.
HRESULT BmBaseClass::put_errorCount(std::int32_t* value)
{
    return untrapped([&] {
        std::int32_t ignored = 0;
        // The reference ties n to the caller's variable, so the clamp to 0 below is seen by the
        // caller, also when a member forwards the call. A null pointer counts as 0.
        std::int32_t& n = value != nullptr ? *value : ignored;
        if (!myMasterId_) {
            // Shown whatever asserting says.
            bmAssert(false, "Cannot set the errorcount when not in a transaction");
            return;
        }
        if (!isOwnMaster()) {
            check(masterBase(myMasterId_.get())->put_errorCount(&n));
            return;
        }
        // A caller that counts down once too often, say from 0 to -1, ends at 0.
        if (n < 0) n = 0;
        if (n == myErrorCount_) return;
        if ((myErrorCount_ == 0) != (n == 0)) {
            // The error state of the transaction changed: every member, in
            // list order.
            if (!myTransactionList_) raiseError(errObjectNotSet);
            // The local reference keeps the list alive while the members run their own code in
            // notifyLazy.
            const ObjectRef<Collection> list = myTransactionList_;
            std::int32_t count = 0;
            check(list->get_Count(&count));
            // Collection items are numbered from 1.
            for (std::int32_t i = 1; i <= count; ++i) {
                VariantValue member;
                check(list->Item(VariantValue::number(i).get(), member.out()));
                // Declared afresh in each pass because notifyLazy receives its address; what one
                // member writes there does not reach the next.
                std::int16_t changed = 0x40;
                check(masterBase(objectOf(member.get()).get())->notifyLazy(&changed));
            }
        }
        // Stored after the notifications: a member that asks for the count inside notifyLazy still
        // gets the old one, and a failing member leaves the old count in place.
        myErrorCount_ = n;
    });
}

HRESULT BmBaseClass::clearError() { return S_OK; }

namespace {

// A report of the application's log object by the member's name: its answer.
bool report(const char* member, BSTR* msg, const VARIANT& p1, const VARIANT& p2, const VARIANT& p3,
            const VARIANT& p4, const VARIANT& p5)
{
    ObjectRef<IDispatch> log;
    check(bmApp().get_theLogObject(log.out()));
    // The log gets a text of its own by reference, so a change it makes to it does not reach the
    // caller's msg. A null msg is reported as an empty text.
    VariantValue text = VariantValue::text(msg == nullptr ? std::string() : textOf(*msg));
    const VariantValue answer =
        call(log.get(), member,
             {CallArgument::byReference(text.get()), CallArgument::byValue(p1), CallArgument::byValue(p2),
              CallArgument::byValue(p3), CallArgument::byValue(p4), CallArgument::byValue(p5)});
    return booleanOf(answer.get());
}

}  // namespace

// The method's own name, turned into text by #name, is also the name of the log member it calls,
// so the two must stay equal. The result is false from the start and stays so when the report
// throws.
#define QYX_BMBASE_REPORT(name)                                                                               \
    HRESULT BmBaseClass::name(BSTR* msg, VARIANT p1, VARIANT p2, VARIANT p3, VARIANT p4, VARIANT p5,          \
                              VARIANT_BOOL* result)                                                           \
    {                                                                                                         \
        if (result != nullptr) *result = VARIANT_FALSE;                                                       \
        return untrapped([&] {                                                                                \
            const bool written = report(#name, msg, p1, p2, p3, p4, p5);                                      \
            if (result != nullptr) *result = written ? VARIANT_TRUE : VARIANT_FALSE;                          \
        });                                                                                                   \
    }

QYX_BMBASE_REPORT(reportInformation)
QYX_BMBASE_REPORT(reportWarning)
QYX_BMBASE_REPORT(reportError)

#undef QYX_BMBASE_REPORT

}  // namespace qyx::bizlayer
