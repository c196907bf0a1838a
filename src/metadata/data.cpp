/*
 * Puts state checks, change recording and property answers around the typed storage of an
 * attribute value. A set runs in a fixed order: state check, a conversion test for text and
 * decimals, change record, then the kind's assign slot, so a raise in the first two steps leaves
 * the value as it was. A get tests validity and hands on to the kind's read slot. All of them
 * share one state word, which also feeds the status property. Other properties go to the attribute
 * descriptor; a value without one returns 0 and leaves the result alone.
 */
#include "metadata/data.h"

#include <strings.h>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "metadata/data_kinds.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBwData, NBaRefCount, 0xFFFF)

namespace {

// Takes the place of the class and attribute name in messages about a value that has no descriptor
// to ask.
const std::string noName;

bool sameName(std::string_view a, std::string_view b) noexcept
{
    // The sizes are compared first because a view need not end in a zero byte and strncasecmp
    // reads by count. A prefix such as "stat" therefore never equals "status".
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// Covers the shared state only. The before and current values are left to the copy constructors of
// the kinds.
NBwData::NBwData(const NBwData& source)
    : NBaRefCount(source),
      state(source.state),
      counter(source.counter),
      languageMark(source.languageMark),
      attribute(source.attribute),
      userStatus(source.userStatus)
{
}

std::uint32_t NBwData::getStatus(NBwAttrAccess* session) const
{
    // Example: user bits 0x5 on a valid, enabled value with counter 2 and no session give 0x70005.
    // A counter of 0 or below adds no bit.
    std::uint32_t word = userStatus;
    if (isValid()) word |= statusValid;
    if (isEnabled()) word |= statusEnabled;
    if (counter > 0) word |= statusHifDisabled;
    if (session != nullptr && session->hasAttributeAccess(attribute) == 0) word |= statusDisallowed;
    return word;
}

void NBwData::validError() const
{
    raiseError(VxMsgInvalidGetSetNotAllowed, attribute ? attribute->getClassName() : noName,
               attribute ? attribute->getName() : noName);
}

void NBwData::disabledError() const
{
    QYX_TRACE(2, "NBwData::disabledError: field disabled: " << (attribute ? attribute->getClassName() : noName)
                                                             << (attribute ? attribute->getName() : noName));
}

void NBwData::checkSettable() const
{
    // Validity comes first because it ends the set by raising; a disabled value only leaves a
    // trace and the set goes on.
    if (!isValid()) validError();
    if (!isEnabled()) disabledError();
}

// Must run while the current value and the null flag are still the old ones. Example: loaded with
// 5 and set to 7, the change state is 0x10 and before stays 5; set to 9, it is 0x20 with before 7;
// set to 11, it stays 0x20 with before 9.
void NBwData::recordChange()
{
    if (getChangeState() == 0) {
        // The first change keeps the before value of the load.
        state |= changedOnce;
    } else {
        state = (state & ~changeStateMask) | changedAgain;
        // The flag is taken over here, before null is cleared below, because keepBeforeValue moves
        // only the typed value.
        setBeforeNullFlag(isNull());
        keepBeforeValue();
    }
    setNullFlag(false);
}

void NBwData::setText(const std::string& text)
{
    checkSettable();
    // Tested ahead of recordChange: a text that raised later would leave a change on record and
    // null cleared, with no new value.
    precheckText(text);
    recordChange();
    assignText(text);
}

void NBwData::setInt32(std::int32_t value)
{
    checkSettable();
    recordChange();
    assignInt32(value);
}

void NBwData::setBCD(const G_Bcd& value)
{
    checkSettable();
    precheckBCD(value);
    recordChange();
    assignBCD(value);
}

void NBwData::setDate(const qyx::platform::DateTime& value)
{
    checkSettable();
    recordChange();
    assignDate(value);
}

void NBwData::setTime(const qyx::platform::DateTime& value)
{
    checkSettable();
    recordChange();
    assignTime(value);
}

void NBwData::setTimestamp(const qyx::platform::DateTime& value)
{
    checkSettable();
    recordChange();
    assignTimestamp(value);
}

void NBwData::setBoolean(std::int32_t value)
{
    checkSettable();
    recordChange();
    assignBoolean(value);
}

void NBwData::setNull()
{
    checkSettable();
    recordChange();
    // recordChange has just cleared null, so the flag is set after it. The stored value is not
    // wiped, so a reader that skips isNull still gets the old one.
    setNullFlag(true);
}

void NBwData::checkReadable(int noCheck) const
{
    if (noCheck == 0 && !isValid()) validError();
}

const std::string& NBwData::getText(int noCheck)
{
    checkReadable(noCheck);
    return textValue();
}

std::int32_t NBwData::getInt32(int noCheck)
{
    checkReadable(noCheck);
    return int32Value();
}

G_Bcd NBwData::getBCD(int noCheck)
{
    checkReadable(noCheck);
    return bcdValue();
}

qyx::platform::DateTime NBwData::getDate(int noCheck)
{
    checkReadable(noCheck);
    return dateValue();
}

qyx::platform::DateTime NBwData::getTime(int noCheck)
{
    checkReadable(noCheck);
    return timeValue();
}

qyx::platform::DateTime NBwData::getTimestamp(int noCheck)
{
    checkReadable(noCheck);
    return timestampValue();
}

std::int32_t NBwData::getBoolean(int noCheck)
{
    checkReadable(noCheck);
    return booleanValue();
}

bool NBwData::hasPropertyName(std::string_view name) const
{
    // Only the exact name: another spelling is the dictionary's to answer.
    if (name == "status") return true;
    return attribute && attribute->hasPropertyName(name);
}

bool NBwData::hasPropertyId(std::int32_t id) const
{
    if (id == propIdStatus) return true;
    if (!attribute) return false;
    if (id == propIdLen) return attribute->getDisplayLen() != -1;
    return attribute->hasProperty(id);
}

std::int32_t NBwData::getPropertyById(std::int32_t id, NBwDataObject* object, std::int32_t index,
                                      SPtr<NBaPropRes>& result, const std::string& value)
{
    if (id == propIdStatus) {
        NBwAttrAccess* session = object != nullptr ? object->getAttrAccess() : nullptr;
        result = new NBaPropResInt32(static_cast<std::int32_t>(getStatus(session)));
        return 0;
    }
    if (!attribute) return 0;
    // Set before the descriptor is asked, so that the display length stands when the evaluation
    // leaves the result alone. The return code is the descriptor's in both cases.
    if (id == propIdLen) result = new NBaPropResInt32(attribute->getDisplayLen());
    if (object == nullptr) return attribute->getProperty(id, result, value);
    return attribute->getObjectProperty(id, object, index, result, value);
}

std::int32_t NBwData::getPropertyByName(std::string_view name, NBwDataObject* object, std::int32_t index,
                                        SPtr<NBaPropRes>& result, const std::string& value)
{
    // Any letter case is accepted here, so "STATUS" gives the status word, while hasPropertyName
    // passes that spelling on to the descriptor.
    if (sameName(name, "status")) return getPropertyById(propIdStatus, object, index, result, value);
    if (!attribute) return 0;
    if (sameName(name, "len")) result = new NBaPropResInt32(attribute->getDisplayLen());
    if (object == nullptr) return attribute->getPropertyByName(name, result, value);
    return attribute->getObjectPropertyByName(name, object, index, result, value);
}

void NBwData::assignTextView(std::string_view text) { assignText(std::string(text)); }

// Defaults of the typed slots: assignments do nothing, reads give 0, the
// decimal 0 or the all-zero date-time value.
void NBwData::assignInt32(std::int32_t) {}
// A read through a slot that the kind does not override looks the same as a stored 0, so the
// caller has to know the kind.
std::int32_t NBwData::int32Value() { return 0; }
void NBwData::assignBCD(const G_Bcd&) {}
G_Bcd NBwData::bcdValue() { return G_Bcd(); }
void NBwData::assignDate(const qyx::platform::DateTime&) {}
qyx::platform::DateTime NBwData::dateValue() { return {}; }
void NBwData::assignTime(const qyx::platform::DateTime&) {}
qyx::platform::DateTime NBwData::timeValue() { return {}; }
void NBwData::assignTimestamp(const qyx::platform::DateTime&) {}
qyx::platform::DateTime NBwData::timestampValue() { return {}; }
void NBwData::assignBoolean(std::int32_t) {}
std::int32_t NBwData::booleanValue() { return 0; }
bool NBwData::isNumeric() const { return false; }
bool NBwData::isDate() const { return false; }
bool NBwData::isTime() const { return false; }
bool NBwData::isTimestamp() const { return false; }
bool NBwData::isBoolean() const { return false; }
// A kind whose assignment can raise has to override the matching precheck if the error is to come
// before the change is recorded.
void NBwData::precheckText(const std::string&) {}
void NBwData::precheckBCD(const G_Bcd&) {}
