// Reading and writing the attribute values of a business object: the set
// operations that keep the object consistent (load, master check, before
// image, modified mark, stale reference slots), the typed getters and
// setters, the update by operator text of mass updates, the status of the
// values and the defaults of new and freshly read objects.
#include <cstdint>
#include <string>
#include <utility>

#include "foundation/bcd.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "metadata/attr_info.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "metadata/data_kinds.h"
#include "metadata/domain.h"
#include "metadata/key.h"
#include "objects/bw_class.h"
#include "objects/session.h"
#include "platform/datetime.h"

namespace {

// Changes and reads single attributes of an object, addressed by their index. The validated, typed
// and null setters put their store between prepareSet and finishSet, and a store that reports an
// error leaves before finishSet. The operator update computes a new value and hands it to
// setAttribute as text, as the subsidiary defaults do, so both get the same checks. The status
// methods work on the value's flags instead and do not go through that pair.
constexpr std::int32_t domainText = 2;
constexpr std::int32_t domainInteger = 3;
constexpr std::int32_t domainDecimal = 4;  // the floating kinds too
constexpr std::int32_t domainDate = 5;
constexpr std::int32_t domainTime = 6;
constexpr std::int32_t domainTimestamp = 7;
constexpr std::int32_t domainCurrency = 10;

// The seconds of the operand as the span of whole days, hours, minutes and
// seconds; each part keeps the operand's sign.
qyx::platform::DateTimeSpan spanOfSeconds(const G_Bcd& seconds)
{
    // The remainder of the integer parts takes the sign of the dividend.
    const auto remainderOf = [](const G_Bcd& value, std::int32_t divisor) {
        return G_Bcd().intRem(value, G_Bcd(divisor)).toInt();
    };
    const auto quotientOf = [&seconds](std::int32_t divisor) { return G_Bcd().div(seconds, G_Bcd(divisor)); };
    // 90061 seconds give 1 day, 25 rem 24 = 1 hour, 1501 rem 60 = 1 minute and 1 second. For -90
    // the parts are 0, 0, -1 and -30. Fractions of a second are dropped, since the remainder works
    // on integer parts.
    return qyx::platform::DateTimeSpan(quotientOf(86400).intPart().toInt64(), remainderOf(quotientOf(3600), 24),
                                       remainderOf(quotientOf(60), 60), remainderOf(seconds, 60));
}

}  // namespace

// ---- Setting values ----

void NBwClass::prepareSet(std::int32_t index)
{
    // Attributes that are not persistent need neither the load nor the master check, but their
    // before image is saved all the same.
    if (classDesc->getAttrInfo(index)->isPersistent()) {
        ensureLoaded(index);
        checkMaster();
    }
    // Must come before the store, which overwrites the value that the image is to keep.
    saveBeforeImage(index);
}

void NBwClass::finishSet(std::int32_t index)
{
    setModified();
    // Only an attribute that references depend on can leave them stale. Without a core session
    // there is nothing to reset them through, and the step is skipped.
    if (classDesc->getAttrInfo(index)->getRefCount() > 0) {
        if (NBaSession* core = getCoreSession()) core->references().resetReferences(*this, index);
    }
}

std::int32_t NBwClass::setAttribute(std::int32_t index, const std::string& text)
{
    prepareSet(index);
    if (session) session->countStatistic(VxTotalSetAttributes);
    const std::int32_t result = currentData->setValidated(index, text);
    // A refused value returns without the modified mark and without a reset of references; the
    // before image has been saved by then.
    if (result != 0) return result;
    finishSet(index);
    return 0;
}

// Sets the null on the value directly, without the validation that setAttribute asks for, so the
// return value is 0.
std::int32_t NBwClass::setAttributeNull(std::int32_t index)
{
    prepareSet(index);
    currentData->getValue(index)->setNull();
    finishSet(index);
    return 0;
}

// Differs from setAttribute in the store: setText is used instead of setValidated, and no result
// is checked.
std::int32_t NBwClass::setAttributeData(std::int32_t index, const std::string& text)
{
    prepareSet(index);
    currentData->setText(index, text);
    finishSet(index);
    return 0;
}

// The typed setters share the steps around the store of the value layer.
#define QYX_TYPED_SETTER(Name, Type, Store)                                    \
    std::int32_t NBwClass::Name(std::int32_t index, Type value)                \
    {                                                                          \
        prepareSet(index);                                                     \
        const std::int32_t result = currentData->Store(index, value);          \
        if (result != 0) return result;                                        \
        finishSet(index);                                                      \
        return 0;                                                              \
    }

// Each line expands to a complete setter. Like setAttribute it returns a nonzero store result
// before finishSet; unlike it, it does not count the set in the session's statistics.
QYX_TYPED_SETTER(setAttributeBcd, const G_Bcd&, setBCD)
QYX_TYPED_SETTER(setAttributeInt, std::int32_t, setInt32)
QYX_TYPED_SETTER(setAttributeDate, const qyx::platform::DateTime&, setDate)
QYX_TYPED_SETTER(setAttributeTime, const qyx::platform::DateTime&, setTime)
QYX_TYPED_SETTER(setAttributeTimestamp, const qyx::platform::DateTime&, setTimestamp)
QYX_TYPED_SETTER(setAttributeBoolean, std::int32_t, setBoolean)
#undef QYX_TYPED_SETTER

std::int32_t NBwClass::putAttributeText(std::int32_t index, const std::string& text)
{
    // Stores the text and nothing else: no load, master check, before image or modified mark. A
    // caller that needs one of these has to see to it itself.
    currentData->setText(index, text);
    return 0;
}

// Loads the attribute first but takes no before image and sets no modified mark, so the new
// content does not count as a change by this call.
void NBwClass::initAttributeFrom(std::int32_t index, NBwData& source)
{
    ensureLoaded(index);
    currentData->getValue(index)->initFrom(source, 0);
}

// ---- Reading values ----

SPtr<NBwData> NBwClass::getAttrValue(std::int32_t index)
{
    // The value is read as it stands in the current data, without the ensureLoaded call that the
    // typed getters make.
    if (session) session->countStatistic(VxTotalGetAttributes);
    const SPtr<NBwData> value = currentData->getValue(index);
    // The caller gets a clone, so changing it does not bypass the setters of this object. A
    // missing value is passed on as null.
    return value ? value->clone() : value;
}

G_Bcd NBwClass::getAttributeBcd(std::int32_t index)
{
    ensureLoaded(index);
    return currentData->getBCD(index);
}

std::int32_t NBwClass::getAttributeInt(std::int32_t index)
{
    ensureLoaded(index);
    return currentData->getInt32(index);
}

qyx::platform::DateTime NBwClass::getAttributeDate(std::int32_t index)
{
    ensureLoaded(index);
    return currentData->getDate(index);
}

qyx::platform::DateTime NBwClass::getAttributeTime(std::int32_t index)
{
    ensureLoaded(index);
    return currentData->getTime(index);
}

qyx::platform::DateTime NBwClass::getAttributeTimestamp(std::int32_t index)
{
    ensureLoaded(index);
    return currentData->getTimestamp(index);
}

std::int32_t NBwClass::getAttributeBoolean(std::int32_t index)
{
    ensureLoaded(index);
    return currentData->getBoolean(index);
}

// ---- Update by operator ----

std::int32_t NBwClass::updateAttributeByOperator(std::int32_t index, const std::string& op,
                                                 const std::string& operand)
{
    // The date, time and text branches read currentData directly, so the attribute has to be
    // loaded before them.
    ensureLoaded(index);
    const SPtr<NBwAttrInfo> attribute = classDesc->getAttrInfo(index);
    // Queues the error with the operator and the attribute's name and returns its code. It is
    // called before anything is stored, so the value stays as it was.
    const auto refused = [&] {
        return static_cast<std::int32_t>(createStatus(VxError, VxMsgBadOperation, op, attribute->getName())->getCode());
    };
    const bool adds = op == "+=";
    const bool subtracts = op == "-=";
    const std::int32_t domainType = attribute->getDomainType();

    // The domain decides, not the value's kind: an action's value is
    // numeric too, but no operator is defined for an action.
    if (domainType == domainInteger || domainType == domainDecimal || domainType == domainCurrency) {
        if (!adds && !subtracts && op != "*=" && op != "/=") return refused();
        const G_Bcd current = getAttributeBcd(index);
        const G_Bcd amount(operand);
        G_Bcd result;
        if (adds) {
            result.add(current, amount);
        } else if (subtracts) {
            result.sub(current, amount);
        } else if (op == "*=") {
            result.mul(current, amount);
        } else {
            result.div(current, amount);
        }
        // An integer attribute takes only the whole part: 7 with "/=" and 2 gives 3.5, and 3 is
        // stored.
        if (domainType == domainInteger) result = result.intPart();
        // Going through setAttribute gives the result validation, the before image and the
        // modified mark, just like a value set by hand.
        return setAttribute(index, result.toPlainString());
    }

    if (domainType == domainDate || domainType == domainTime || domainType == domainTimestamp) {
        if (!adds && !subtracts) return refused();
        // The operand is a number of seconds for all three types: "+=" with 86400 moves a date by
        // one day, "-=" with 3600 moves a time back by one hour.
        const qyx::platform::DateTimeSpan span = spanOfSeconds(G_Bcd(operand));
        std::string text;
        if (domainType == domainDate) {
            const qyx::platform::DateTime current = currentData->getDate(index);
            text = NBwDate::dateToText(adds ? current + span : current - span, attribute.get(), 0);
        } else if (domainType == domainTime) {
            const qyx::platform::DateTime current = currentData->getTime(index);
            text = NBwTime::timeToText(adds ? current + span : current - span, attribute.get(), 0);
        } else {
            const qyx::platform::DateTime current = currentData->getTimestamp(index);
            text = NBwTimestamp::timestampToText(adds ? current + span : current - span, attribute.get(), 0);
        }
        return setAttribute(index, text);
    }

    // Text knows only "+=", which appends the operand. Every other operator, and every domain type
    // not handled above, ends in the refusal.
    if (domainType == domainText && adds) return setAttribute(index, currentData->getText(index) + operand);
    return refused();
}

// ---- Status of values ----

std::int32_t NBwClass::setValid(std::int32_t index)
{
    ensureLoaded(-2);
    // The image is saved only when the flag will really change, so repeating the call on a valid
    // value adds none. The three methods after this one follow the same rule.
    if (!currentData->isValid(index)) saveBeforeImage(index);
    return currentData->setValid(index);
}

void NBwClass::setInvalid(std::int32_t index)
{
    ensureLoaded(-2);
    if (currentData->isValid(index)) saveBeforeImage(index);
    currentData->setInvalid(index);
}

void NBwClass::enable(std::int32_t index)
{
    ensureLoaded(-2);
    if (!currentData->isEnabled(index)) saveBeforeImage(index);
    currentData->enable(index);
}

void NBwClass::disable(std::int32_t index)
{
    ensureLoaded(-2);
    if (currentData->isEnabled(index)) saveBeforeImage(index);
    currentData->disable(index);
}

// Counts instead of setting a flag, so disables from several places can overlap: after two calls,
// two of subHifDisable are needed before isHifEnabled answers 1 again. Every call alters the
// counter, hence a before image each time.
void NBwClass::addHifDisable(std::int32_t index)
{
    ensureLoaded(-2);
    saveBeforeImage(index);
    currentData->incCounter(index);
}

void NBwClass::subHifDisable(std::int32_t index)
{
    ensureLoaded(-2);
    saveBeforeImage(index);
    currentData->decCounter(index);
}

// Replaces the status without saving a before image, unlike the single-flag methods above.
void NBwClass::setBwStatus(std::int32_t index, std::uint32_t word)
{
    ensureLoaded(-2);
    currentData->setStatus(index, word);
}

std::int32_t NBwClass::isValid(std::int32_t index)
{
    ensureLoaded(-2);
    return currentData->isValid(index) ? 1 : 0;
}

std::int32_t NBwClass::isEnabled(std::int32_t index)
{
    ensureLoaded(-2);
    return currentData->isEnabled(index) ? 1 : 0;
}

std::int32_t NBwClass::isHifEnabled(std::int32_t index)
{
    ensureLoaded(-2);
    return currentData->hasCounter(index) ? 0 : 1;
}

std::uint32_t NBwClass::getUserStatus(std::int32_t index)
{
    ensureLoaded(-2);
    return currentData->getUserStatus(index);
}

// Calls enable only for values that are disabled now, and returns 1 when there was at least one,
// else 0. disableAll mirrors this.
std::int32_t NBwClass::enableAll()
{
    std::int32_t changed = 0;
    for (std::int32_t index = currentData->getValueCount() - 1; index >= 0; --index) {
        if (isEnabled(index) != 0) continue;
        enable(index);
        changed = 1;
    }
    return changed;
}

std::int32_t NBwClass::disableAll()
{
    std::int32_t changed = 0;
    for (std::int32_t index = currentData->getValueCount() - 1; index >= 0; --index) {
        if (isEnabled(index) == 0) continue;
        disable(index);
        changed = 1;
    }
    return changed;
}

// ---- Defaults ----

std::int32_t NBwClass::applyDefaults()
{
    ensureLoaded(-2);
    for (std::int32_t index = 0; index < currentData->getValueCount(); ++index) {
        ensureLoaded(index);
        const SPtr<NBwData> value = currentData->getValue(index);
        // Only null values get a default; what has been set already is kept.
        if (!value || !value->isNull()) continue;
        const std::int32_t result = currentData->applyDefault(session, index);
        // The first failure ends the run. Defaults applied to lower indexes remain, and the
        // subsidiary pair below is not reached.
        if (result != 0) return result;
    }
    if (classDesc->getSubsidiaryMode() == VxNoSubsidiaries) return 0;
    // The subsidiary pair by the class's default-to setting: "~" stands for
    // every subsidiary, or every group.
    NBaSession* core = getCoreSession();
    // Without a core session the group is empty text, and so is the subsidiary id where the
    // setting asks for it.
    const std::string group = core != nullptr ? core->getSubsidiaryGroupId(*classDesc) : std::string();
    std::string subsidiaryText = "~";
    std::string groupText = "~";
    // The group setting gives "~" and the session's group, the company setting leaves "~" for
    // both, and any other setting takes both ids from the session.
    if (classDesc->getDefaultTo() == NBwClDesc::defaultToGroup) {
        groupText = group;
    } else if (classDesc->getDefaultTo() != NBwClDesc::defaultToCompany) {
        subsidiaryText = core != nullptr ? core->getSubsidiaryId() : std::string();
        groupText = group;
    }
    // Unlike the loop above, this does not ask whether the value is null: the pair overwrites what
    // is there. The subsidiary id goes first, and if it is refused the group id is not set.
    for (const auto& [name, text] : {std::pair{&keySubsidiaryIdName, &subsidiaryText},
                                     std::pair{&keySubsidiaryGroupIdName, &groupText}}) {
        const std::int32_t index = classDesc->getAttrIndex(*name, 0);
        // A class may have only one of the two attributes, or neither; a negative index means that
        // it is not there.
        if (index < 0) continue;
        const std::int32_t result = setAttribute(index, *text);
        if (result != 0) return result;
    }
    return 0;
}

// Starts behind the key attributes, which take the lowest indexes, and gives defaults to null
// values that do not come from the database. Values that are already set stay.
void NBwClass::applyTransientDefaults()
{
    for (std::int32_t index = classDesc->getKeyCount(); index < classDesc->getAttrCount(); ++index) {
        const SPtr<NBwAttrInfo> attribute = classDesc->getAttrInfo(index);
        if (!attribute || attribute->isPersistent() || attribute->getDomainType() == 0) continue;
        const SPtr<NBwData> value = currentData->getValue(index);
        // Works on the current data without loading, and a failing default does not stop the loop,
        // because its result is not looked at.
        if (value && value->isNull()) currentData->applyDefault(session, index);
    }
}
