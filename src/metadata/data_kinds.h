// The concrete attribute values: text, 32-bit integer, decimal, floating,
// currency, date, time, timestamp, boolean and the value without data (for
// blobs), with their text forms, parsing, comparison and the ODBC escape
// forms of dates, times and timestamps. Every class but NBwString caches
// the text of its current value; typed assignments empty the cache.
#pragma once

#include <cstdint>
#include <string>

#include "metadata/data.h"

// The text form of a boolean: for an attribute of a boolean domain its
// truemap or falsemap text, else "1" or "0".
std::string booleanToText(std::int32_t value, NBwAttrInfo* attribute);
// For an attribute of a boolean domain: the truemap text gives 1, the
// falsemap text 0, "1" gives 1, anything else 0. For any other attribute
// only "1" gives 1. Exact, case-sensitive.
std::int32_t textToBoolean(const std::string& text, NBwAttrInfo* attribute);

class NBwString : public NBwData {
    QYX_DECLARE_RUNTIME_CLASS(NBwString)
public:
    explicit NBwString(const SPtr<NBwAttrInfo>& attr);
    NBwString(const NBwString& source);

    void initFrom(NBwData& source, int check) override;
    bool isEqual(NBwData& other) override;
    void keepBeforeValue() override;
    std::int32_t compareText(const std::string& text, std::int32_t& comparison, int strict) override;
    void assignText(const std::string& text) override;
    void assignTextView(std::string_view text) override;
    const std::string& textValue() override;
    std::string beforeTextValue() override;
    SPtr<NBwData> clone() const override;

private:
    std::string current;
    std::string before;
};

class NBwInt32 : public NBwData {
    QYX_DECLARE_RUNTIME_CLASS(NBwInt32)
public:
    explicit NBwInt32(const SPtr<NBwAttrInfo>& attr);
    NBwInt32(const NBwInt32& source);

    void initFrom(NBwData& source, int check) override;
    bool isEqual(NBwData& other) override;
    void keepBeforeValue() override;
    std::int32_t compareText(const std::string& text, std::int32_t& comparison, int strict) override;
    // The text's leading integer (0 without digits).
    void assignText(const std::string& text) override;
    const std::string& textValue() override;
    std::string beforeTextValue() override;
    void assignInt32(std::int32_t value) override;
    std::int32_t int32Value() override;
    // The fraction is dropped; a value beyond 32 bits raises 10116.
    void assignBCD(const G_Bcd& value) override;
    G_Bcd bcdValue() override;
    bool isNumeric() const override;
    SPtr<NBwData> clone() const override;

protected:
    void precheckBCD(const G_Bcd& value) override;

private:
    std::int32_t current = 0;
    std::int32_t before = 0;
    std::string cache;
};

// What the decimal, floating and currency values share: a decimal number,
// its plain positional text, and comparisons with decimal texts.
class NBwDecimalData : public NBwData {
public:
    void initFrom(NBwData& source, int check) override;
    bool isEqual(NBwData& other) override;
    void keepBeforeValue() override;
    std::int32_t compareText(const std::string& text, std::int32_t& comparison, int strict) override;
    // A text that is no number raises (10118 and the other decimal errors)
    // and leaves the value as it was.
    void assignText(const std::string& text) override;
    const std::string& textValue() override;
    std::string beforeTextValue() override;
    // Precision and scale are the validation's business, not applied here.
    void assignBCD(const G_Bcd& value) override;
    G_Bcd bcdValue() override;
    bool isNumeric() const override;

protected:
    explicit NBwDecimalData(const SPtr<NBwAttrInfo>& attr);
    NBwDecimalData(const NBwDecimalData& source);

    void precheckText(const std::string& text) override;

    G_Bcd current;
    G_Bcd before;
    std::string cache;
};

class NBwBCD : public NBwDecimalData {
    QYX_DECLARE_RUNTIME_CLASS(NBwBCD)
public:
    explicit NBwBCD(const SPtr<NBwAttrInfo>& attr);
    NBwBCD(const NBwBCD& source);

    // A text that is no number leaves the value as it was and raises
    // nothing: the decimal error's status stays on the session's queue and
    // "Got a bad value for a BCD: '<text>'" is traced at level 2.
    void assignText(const std::string& text) override;
    SPtr<NBwData> clone() const override;

protected:
    void precheckText(const std::string& text) override;
};

class NBwDouble : public NBwDecimalData {
    QYX_DECLARE_RUNTIME_CLASS(NBwDouble)
public:
    explicit NBwDouble(const SPtr<NBwAttrInfo>& attr);
    NBwDouble(const NBwDouble& source);

    SPtr<NBwData> clone() const override;
};

class NBwCurrency : public NBwDecimalData {
    QYX_DECLARE_RUNTIME_CLASS(NBwCurrency)
public:
    explicit NBwCurrency(const SPtr<NBwAttrInfo>& attr);
    NBwCurrency(const NBwCurrency& source);

    SPtr<NBwData> clone() const override;
};

// What the date, time and timestamp values share: the current and before
// value kept in the form of the kind (a date at 00:00:00, a time of day on
// 1899-12-30), the cached text, and the text handling by the attribute's
// dbformat. Each kind gives its conversions.
class NBwClockData : public NBwData {
public:
    void initFrom(NBwData& source, int check) override;
    bool isEqual(NBwData& other) override;
    void keepBeforeValue() override;
    std::int32_t compareText(const std::string& text, std::int32_t& comparison, int strict) override;
    // The value of the text; the text itself becomes the cached text. A text
    // that does not fit raises and leaves value and cache as they were.
    void assignText(const std::string& text) override;
    const std::string& textValue() override;
    std::string beforeTextValue() override;
    void assignTimestamp(const qyx::platform::DateTime& value) override;
    qyx::platform::DateTime timestampValue() override;

protected:
    NBwClockData(const SPtr<NBwAttrInfo>& attr, const qyx::platform::DateTime& initial);
    // Values of a copy are those of the source, which are in the kind's form.
    NBwClockData(const NBwClockData& source, const qyx::platform::DateTime& initial);

    void precheckText(const std::string& text) override;
    void assignValue(const qyx::platform::DateTime& value);

    // The value in the kind's form.
    virtual qyx::platform::DateTime normalise(const qyx::platform::DateTime& value) const = 0;
    // Parses by the attribute's dbformat; raises the kind's message.
    virtual qyx::platform::DateTime parse(const std::string& text) const = 0;
    virtual std::string format(const qyx::platform::DateTime& value) const = 0;
    virtual bool isValidText(const std::string& text) const = 0;
    // The other value read as this kind.
    virtual qyx::platform::DateTime valueOf(NBwData& other) const = 0;

    qyx::platform::DateTime current;
    qyx::platform::DateTime before;
    std::string cache;
};

class NBwDate : public NBwClockData {
    QYX_DECLARE_RUNTIME_CLASS(NBwDate)
public:
    // The value as text by the attribute's dbformat; forSql 1 gives the
    // escape "{d '%Y-%m-%d'}" for the standard format. Without an attribute
    // or dbformat: the standard format, or the escape with forSql 1.
    static std::string dateToText(const qyx::platform::DateTime& value, NBwAttrInfo* attribute, int forSql);
    // Parses by the attribute's dbformat (the standard format without one);
    // raises 10009 when the text does not fit.
    static qyx::platform::DateTime textToDate(const std::string& text, NBwAttrInfo* attribute);

    explicit NBwDate(const SPtr<NBwAttrInfo>& attr);
    NBwDate(const NBwDate& source);

    // Both store the date at 00:00:00.
    void assignDate(const qyx::platform::DateTime& value) override;
    qyx::platform::DateTime dateValue() override;
    bool isDate() const override;
    SPtr<NBwData> clone() const override;

protected:
    qyx::platform::DateTime normalise(const qyx::platform::DateTime& value) const override;
    qyx::platform::DateTime parse(const std::string& text) const override;
    std::string format(const qyx::platform::DateTime& value) const override;
    bool isValidText(const std::string& text) const override;
    qyx::platform::DateTime valueOf(NBwData& other) const override;
};

class NBwTime : public NBwClockData {
    QYX_DECLARE_RUNTIME_CLASS(NBwTime)
public:
    // As NBwDate::dateToText with "%H:%M:%S" and "{t '%H:%M:%S'}".
    static std::string timeToText(const qyx::platform::DateTime& value, NBwAttrInfo* attribute, int forSql);
    // Raises 10008 when the text does not fit.
    static qyx::platform::DateTime textToTime(const std::string& text, NBwAttrInfo* attribute);

    explicit NBwTime(const SPtr<NBwAttrInfo>& attr);
    NBwTime(const NBwTime& source);

    // Both store the time of day on 1899-12-30.
    void assignTime(const qyx::platform::DateTime& value) override;
    qyx::platform::DateTime timeValue() override;
    bool isTime() const override;
    SPtr<NBwData> clone() const override;

protected:
    qyx::platform::DateTime normalise(const qyx::platform::DateTime& value) const override;
    qyx::platform::DateTime parse(const std::string& text) const override;
    std::string format(const qyx::platform::DateTime& value) const override;
    bool isValidText(const std::string& text) const override;
    qyx::platform::DateTime valueOf(NBwData& other) const override;
};

class NBwTimestamp : public NBwClockData {
    QYX_DECLARE_RUNTIME_CLASS(NBwTimestamp)
public:
    // As NBwDate::dateToText with "%Y-%m-%d %H:%M:%S" and
    // "{ts '%Y-%m-%d %H:%M:%S'}".
    static std::string timestampToText(const qyx::platform::DateTime& value, NBwAttrInfo* attribute, int forSql);
    // Raises 10056 when the text does not fit.
    static qyx::platform::DateTime textToTimestamp(const std::string& text, NBwAttrInfo* attribute);

    explicit NBwTimestamp(const SPtr<NBwAttrInfo>& attr);
    NBwTimestamp(const NBwTimestamp& source);

    bool isTimestamp() const override;
    SPtr<NBwData> clone() const override;

protected:
    qyx::platform::DateTime normalise(const qyx::platform::DateTime& value) const override;
    qyx::platform::DateTime parse(const std::string& text) const override;
    std::string format(const qyx::platform::DateTime& value) const override;
    bool isValidText(const std::string& text) const override;
    qyx::platform::DateTime valueOf(NBwData& other) const override;
};

class NBwBoolean : public NBwData {
    QYX_DECLARE_RUNTIME_CLASS(NBwBoolean)
public:
    explicit NBwBoolean(const SPtr<NBwAttrInfo>& attr);
    NBwBoolean(const NBwBoolean& source);

    void initFrom(NBwData& source, int check) override;
    bool isEqual(NBwData& other) override;
    void keepBeforeValue() override;
    // Never converts.
    std::int32_t compareText(const std::string& text, std::int32_t& comparison, int strict) override;
    void assignText(const std::string& text) override;
    const std::string& textValue() override;
    std::string beforeTextValue() override;
    void assignBoolean(std::int32_t value) override;
    std::int32_t booleanValue() override;
    bool isBoolean() const override;
    SPtr<NBwData> clone() const override;

private:
    std::int32_t current = 0;
    std::int32_t before = 0;
    std::string cache;
};

// The value of a blob attribute: no data; only the null state is kept.
class NBwNodata : public NBwData {
    QYX_DECLARE_RUNTIME_CLASS(NBwNodata)
public:
    explicit NBwNodata(const SPtr<NBwAttrInfo>& attr);
    // Takes only the source's null state; the rest starts as for a new value.
    NBwNodata(const NBwNodata& source);

    void initFrom(NBwData& source, int check) override;
    bool isEqual(NBwData& other) override;
    void keepBeforeValue() override;
    std::int32_t compareText(const std::string& text, std::int32_t& comparison, int strict) override;
    void assignText(const std::string& text) override;
    const std::string& textValue() override;
    std::string beforeTextValue() override;
    SPtr<NBwData> clone() const override;
};
