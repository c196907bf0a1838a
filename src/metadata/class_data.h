// NBwClassData: the data of one business object: one value per attribute of
// its class in attribute-index order, one reference slot per reference, and
// the class descriptor. A business object holds its current data and, as a
// second NBwClassData, its before image. This unit gives the copies, the
// typed access with the nil rules, defaulting and validation of an
// attribute (with the client hook for "N_VB#" defaults), the status of the
// values, the reference cache and the key text of an object.
//
// Operations that take an attribute or reference index expect one in range;
// the business objects guarantee that.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/base_object.h"
#include "foundation/bcd.h"
#include "foundation/small_blocks.h"
#include "foundation/sptr.h"
#include "foundation/sptr_array.h"
#include "foundation/typed_collections.h"
#include "metadata/cl_desc.h"
#include "metadata/data.h"
#include "metadata/ref_desc.h"
#include "platform/datetime.h"

class NBwKey;
class NBwSessionLink;

// What the reference cache asks of a cached business object: whether it
// exists in the database (state bit 0x1) or is inserted (state bit 0x10),
// 1 or 0 as the business object's own tests answer. The business objects
// implement it.
class NBwObjectState {
public:
    virtual ~NBwObjectState() = default;
    virtual std::int32_t isPersistent() const = 0;
    virtual std::int32_t isInserted() const = 0;
};

class NBwClassData : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NBwClassData)
public:
    // A record is made for every row read.
    QYX_SMALL_BLOCK_ALLOCATION
    // The prefix of defaults that the client answers.
    static inline const std::string clientDefaultPrefix = "N_VB#";

    // One new value per attribute and one empty reference slot per
    // reference. With subsidiary support, a non-empty subsidiary id and
    // group id are set into "subsidiaryid" and "subsidiarygroupid" (an
    // unknown name raises 10039).
    NBwClassData(const SPtr<NBwClDesc>& desc, const std::string& subsidiaryId, const std::string& subsidiaryGroupId);
    // No values, no references, no descriptor.
    NBwClassData();
    // A copy with the same descriptor. share: the same value objects and no
    // reference slots. Otherwise clones of the values (the value of a blob
    // attribute is left empty) and copies of the reference slots. Each value
    // taken over counts in VxTotalGetAttributes.
    NBwClassData(const NBwClassData& source, bool share);
    NBwClassData& operator=(const NBwClassData&) = delete;
    ~NBwClassData() override;

    // A new copy without sharing, and one with shared values (before images).
    void clone(SPtr<NBwClassData>& out) const;
    void shareValues(SPtr<NBwClassData>& out) const;

    // A new key over this data's values.
    void makeKey(SPtr<NBwKey>& out);
    // The key text of the object: the layout of the data's descriptor, or of
    // its parent with useParent (a view's underlying object). A null key
    // value gives its nil text (10107 when it has none), or, with
    // nullPartsOmitted, no part at all, not even its separator; a derived
    // descriptor without key lists every attribute value.
    void keyText(std::string& out, char separator, bool useParent, bool nullPartsOmitted = false);

    // ---- Values ----
    // The current text; a null value gives the attribute's nil text, 10107
    // (attribute, class) when it has none. An invalid value raises 10070.
    const std::string& getText(std::int32_t index);
    // Typed reads; a null value gives the nil text converted to the type.
    G_Bcd getBCD(std::int32_t index);
    std::int32_t getInt32(std::int32_t index);
    qyx::platform::DateTime getDate(std::int32_t index);
    qyx::platform::DateTime getTime(std::int32_t index);
    qyx::platform::DateTime getTimestamp(std::int32_t index);
    std::int32_t getBoolean(std::int32_t index);
    // The value's setters, which record the change. Each returns 0.
    std::int32_t setText(std::int32_t index, const std::string& text);
    std::int32_t setBCD(std::int32_t index, const G_Bcd& value);
    std::int32_t setInt32(std::int32_t index, std::int32_t value);
    std::int32_t setDate(std::int32_t index, const qyx::platform::DateTime& value);
    std::int32_t setTime(std::int32_t index, const qyx::platform::DateTime& value);
    std::int32_t setTimestamp(std::int32_t index, const qyx::platform::DateTime& value);
    std::int32_t setBoolean(std::int32_t index, std::int32_t value);
    // The before value's text; without a before value the nil text, the nil
    // property evaluated for the owning object.
    void getBeforeText(std::string& out, std::int32_t index);
    bool wasNull(std::int32_t index);
    // Every value becomes changed once.
    void markAllChanged();

    // Sets a null attribute to its default: 0, or the code of the status
    // that the validation queued. session answers the "N_VB#" defaults.
    std::int32_t applyDefault(NBwSessionLink* session, std::int32_t index);
    // Validates the text by the attribute's validation property for the
    // owning object and sets it when it passes: 0, else the code of the
    // status that the validation queued (the value is then unchanged).
    std::int32_t setValidated(std::int32_t index, const std::string& text);

    // ---- Status of a value ----
    std::int32_t setValid(std::int32_t index);
    void setInvalid(std::int32_t index);
    void enable(std::int32_t index);
    void disable(std::int32_t index);
    void incCounter(std::int32_t index);
    void decCounter(std::int32_t index);
    bool hasCounter(std::int32_t index);
    bool isValid(std::int32_t index);
    bool isEnabled(std::int32_t index);
    std::uint32_t getUserStatus(std::int32_t index);
    // 0x10000 sets valid, 0x20000 enabled; without 0x40000 the counter
    // becomes 0; the user status becomes the word without 0x10000..0x80000.
    void setStatus(std::int32_t index, std::uint32_t word);
    // Every value takes the other data's value's valid and enabled bits,
    // user status and counter.
    void copyStatusFrom(NBwClassData& other);
    // Persistent attributes take the other value's status as copyStatusFrom;
    // the others take the other data's value object itself.
    void takeValuesFrom(NBwClassData& other);

    // ---- Reference slots ----
    NBwRef* getRef(std::int32_t index) const;
    void getRefObject(std::int32_t index, SPtr<NBaRefCount>& out) const;
    // The cached object while it exists in the database or is inserted;
    // otherwise the slot is emptied and the result is none.
    void getValidRefObject(std::int32_t index, SPtr<NBaRefCount>& out);
    // getRefObject into a pointer of the object's class (none when the
    // cached object is of another class).
    template <class T>
    void getRefObjectAs(std::int32_t index, SPtr<T>& out) const
    {
        SPtr<NBaRefCount> cached;
        getRefObject(index, cached);
        out = dynamic_cast<T*>(cached.get());
    }
    // Caches the object when the reference's target has a compatible
    // subsidiary mode; otherwise the slot is left as it is.
    void setRefObject(std::int32_t index, const SPtr<NBaRefCount>& cachedObject);

    // ---- Fields ----
    NBwDataSPtrArray& getValues() noexcept { return values; }
    const NBwDataSPtrArray& getValues() const noexcept { return values; }
    std::int32_t getValueCount() const noexcept { return values.getSize(); }
    // The value of an index (none for an empty slot).
    SPtr<NBwData> getValue(std::int32_t index) const { return values.getAt(index); }
    const NCoPtrArrayNBwRef& getRefs() const noexcept { return refs; }
    std::int32_t getRefCount() const noexcept { return refs.GetSize(); }
    const SPtr<NBwClDesc>& getDesc() const noexcept { return desc; }
    // The business object that owns the data: the object of object-bound
    // property evaluations. None until the object takes the data.
    NBwDataObject* getObject() const noexcept { return object; }
    void setObject(NBwDataObject* owner) noexcept { object = owner; }

    // Releases the process-wide validation result.
    static void releaseStatics();

private:
    // The value of an index; an empty slot raises 10051 (class, index).
    NBwData& valueAt(std::int32_t index) const;
    [[noreturn, gnu::noinline, gnu::cold]] void raiseEmptySlot(std::int32_t index) const;
    // The value, after the invalid check.
    NBwData& readableValue(std::int32_t index) const;
    // The nil text of a null attribute by the nil rules: its cached nil
    // text, else the nil property's constant evaluated now (for the owning
    // object when forObject); the nil marker when it has no nil value.
    std::string nilTextOf(std::int32_t index, bool forObject);
    // For the typed getters: false when the value is not null; else true
    // with its nil text in text (10107 when it has none).
    bool readsNil(std::int32_t index, std::string& text);
    void countGetAttribute() const;
    void deleteRefs() noexcept;

    NBwDataSPtrArray values;
    NCoPtrArrayNBwRef refs;
    SPtr<NBwClDesc> desc;
    NBwDataObject* object = nullptr;
};
