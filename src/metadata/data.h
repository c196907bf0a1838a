// NBwData: the value of one attribute of one business object: the current
// value, the value before the latest change, and the attribute's state
// (valid, enabled, null, changed, a disable counter and free user status
// bits). The public setters and getters check the state and record changes;
// the typed slots of the concrete classes (data_kinds.h) only store, read
// and compare.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/bcd.h"
#include "foundation/property_result.h"
#include "foundation/property_targets.h"
#include "foundation/small_blocks.h"
#include "foundation/sptr.h"
#include "metadata/attr_info.h"
#include "platform/datetime.h"

// What the status word asks of the session core: whether the session may
// use the attribute. The session core implements it.
class NBwAttrAccess {
public:
    virtual ~NBwAttrAccess() = default;
    // 0 when the session may not use the attribute, else 1. Raises nothing.
    virtual std::int32_t hasAttributeAccess(const SPtr<NBwAttrInfo>& attribute) = 0;
};

// A business object as the values of its attributes reach it: the object of
// property evaluations, and its session core (null when it has none).
class NBwDataObject : public NBaPropObject {
public:
    virtual NBwAttrAccess* getAttrAccess() = 0;
};

class NBwData : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NBwData)
public:
    // A record's values are made and dropped with every row read.
    QYX_SMALL_BLOCK_ALLOCATION
    // Bits of state.
    static constexpr std::uint32_t validBit = 0x01;
    static constexpr std::uint32_t enabledBit = 0x02;
    static constexpr std::uint32_t nullBit = 0x04;        // no current value
    static constexpr std::uint32_t beforeNullBit = 0x08;  // no before value
    static constexpr std::uint32_t changedOnce = 0x10;
    static constexpr std::uint32_t changedAgain = 0x20;
    static constexpr std::uint32_t changeStateMask = 0x30;

    // The bits of the status word (VxStatusFlags) that the value sets itself;
    // the others are the user status bits.
    static constexpr std::uint32_t statusValid = 0x10000;        // VxValid
    static constexpr std::uint32_t statusEnabled = 0x20000;      // VxEnabled
    static constexpr std::uint32_t statusHifDisabled = 0x40000;  // VxHifDisabled: disable counter above 0
    static constexpr std::uint32_t statusDisallowed = 0x80000;   // VxDisallowed: no access for the session

    // The property id of "status".
    static constexpr std::int32_t propIdStatus = 13;

    NBwData& operator=(const NBwData&) = delete;
    ~NBwData() override = default;

    // A new value (null, valid, enabled, unchanged) of the class that the
    // type code and subtype of the attribute's domain call for; null for a
    // type code above 10 (or without attribute or domain).
    static SPtr<NBwData> make(const SPtr<NBwAttrInfo>& attribute);

    // ---- State, read and written directly by the object data and the
    // business objects ----
    std::uint32_t state;
    std::int16_t counter = 0;
    std::int16_t languageMark = -1;
    SPtr<NBwAttrInfo> attribute;
    std::uint32_t userStatus = 0;

    bool isValid() const noexcept { return (state & validBit) != 0; }
    bool isEnabled() const noexcept { return (state & enabledBit) != 0; }
    bool isNull() const noexcept { return (state & nullBit) != 0; }
    bool isBeforeNull() const noexcept { return (state & beforeNullBit) != 0; }
    std::uint32_t getChangeState() const noexcept { return state & changeStateMask; }
    void setValid(bool on) noexcept { setBit(validBit, on); }
    void setEnabled(bool on) noexcept { setBit(enabledBit, on); }
    void setNullFlag(bool on) noexcept { setBit(nullBit, on); }
    void setBeforeNullFlag(bool on) noexcept { setBit(beforeNullBit, on); }

    // The status word: the user status bits with valid, enabled, the disable
    // counter and the session's access answer for the attribute (no session:
    // access granted).
    std::uint32_t getStatus(NBwAttrAccess* session) const;

    // ---- Checked setters: an invalid value raises 10070 with class and
    // attribute and stays as it was; a disabled one is traced and set; each
    // set records a change (the first keeps the before value, later ones
    // move the current value into it) and clears null. A text or number
    // that the value class cannot take raises before anything changes. ----
    void setText(const std::string& text);
    void setInt32(std::int32_t value);
    void setBCD(const G_Bcd& value);
    void setDate(const qyx::platform::DateTime& value);
    void setTime(const qyx::platform::DateTime& value);
    void setTimestamp(const qyx::platform::DateTime& value);
    void setBoolean(std::int32_t value);
    void setNull();

    // ---- Checked getters: with noCheck 0 an invalid value raises 10070.
    // They do not look at null. ----
    const std::string& getText(int noCheck);
    std::int32_t getInt32(int noCheck);
    G_Bcd getBCD(int noCheck);
    qyx::platform::DateTime getDate(int noCheck);
    qyx::platform::DateTime getTime(int noCheck);
    qyx::platform::DateTime getTimestamp(int noCheck);
    std::int32_t getBoolean(int noCheck);

    // ---- Properties of the value ----
    // "status" (exactly so) always; otherwise the attribute descriptor's
    // answer.
    bool hasPropertyName(std::string_view name) const;
    // 13 (status) always; 6 (len) while the display length is known;
    // otherwise the attribute descriptor's answer.
    bool hasPropertyId(std::int32_t id) const;
    // "status" (13) gives the status word for the object's session; "len"
    // (6) gives the display length, which the descriptor's evaluation may
    // replace; any other property is the descriptor's evaluation for the
    // object and index (without an object, its evaluation without one).
    std::int32_t getPropertyByName(std::string_view name, NBwDataObject* object, std::int32_t index,
                                   SPtr<NBaPropRes>& result, const std::string& value);
    std::int32_t getPropertyById(std::int32_t id, NBwDataObject* object, std::int32_t index,
                                 SPtr<NBaPropRes>& result, const std::string& value);

    // Raises 10070 (VxMsgInvalidGetSetNotAllowed) with the owner class name
    // and the attribute name.
    [[noreturn]] void validError() const;
    // Writes "NBwData::disabledError: field disabled: " with the class and
    // attribute names at trace level 2.
    void disabledError() const;

    // ---- Kind operations: store, read or compare only ----
    // Takes null and the value of the source (read through this kind's
    // getter) as current and before value; check 1 raises 10070 first when
    // this value is invalid.
    virtual void initFrom(NBwData& source, int check) = 0;
    virtual bool isEqual(NBwData& other) = 0;
    virtual void keepBeforeValue() = 0;
    // 1 with the comparison (negative, 0, positive) when the text converts
    // to the kind; 0 when not. strict 1 tests the text before converting.
    virtual std::int32_t compareText(const std::string& text, std::int32_t& comparison, int strict) = 0;
    virtual void assignText(const std::string& text) = 0;
    // assignText of a text in another buffer (a binder's row); the text
    // kind copies it once, straight into its value.
    virtual void assignTextView(std::string_view text);
    virtual const std::string& textValue() = 0;
    virtual std::string beforeTextValue() = 0;
    virtual void assignInt32(std::int32_t value);
    virtual std::int32_t int32Value();
    virtual void assignBCD(const G_Bcd& value);
    virtual G_Bcd bcdValue();
    virtual void assignDate(const qyx::platform::DateTime& value);
    virtual qyx::platform::DateTime dateValue();
    virtual void assignTime(const qyx::platform::DateTime& value);
    virtual qyx::platform::DateTime timeValue();
    virtual void assignTimestamp(const qyx::platform::DateTime& value);
    virtual qyx::platform::DateTime timestampValue();
    virtual void assignBoolean(std::int32_t value);
    virtual std::int32_t booleanValue();
    virtual bool isNumeric() const;
    virtual bool isDate() const;
    virtual bool isTime() const;
    virtual bool isTimestamp() const;
    virtual bool isBoolean() const;
    // A new value of the same class with the same content and state.
    virtual SPtr<NBwData> clone() const = 0;

protected:
    // Null and beforeNull as the flag, valid, enabled, unchanged.
    NBwData(const SPtr<NBwAttrInfo>& attr, bool null)
        : state(validBit | enabledBit | (null ? (nullBit | beforeNullBit) : 0u)), attribute(attr)
    {
    }
    // For clone: the source's attribute and its whole state word, counter,
    // language mark and user status.
    NBwData(const NBwData& source);

    // Raise the error that the matching assignment would raise, before a
    // setter records its change; nothing by default.
    virtual void precheckText(const std::string& text);
    virtual void precheckBCD(const G_Bcd& value);

private:
    void setBit(std::uint32_t bit, bool on) noexcept { state = on ? (state | bit) : (state & ~bit); }
    // The state checks of a setter: invalid raises, disabled traces.
    void checkSettable() const;
    // Change recording and null cleared, before the new value is stored.
    void recordChange();
    void checkReadable(int noCheck) const;
};
