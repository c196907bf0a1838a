// NBwKey and the key text that names an object: the name of its class's
// root class (for views the view main class and the root class), then one
// part per key value, then the subsidiary ids its class needs, each part
// after a separator. The separator is "/" in texts that are shown, stored
// or traced, and the character with code 1 in the keys of the object pool.
// NBwClassData::keyText (class_data.h) writes the same layout from an
// object's values.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "foundation/sptr_array.h"
#include "metadata/cl_desc.h"
#include "metadata/data.h"

// The two separators of key texts.
inline constexpr char keyShownSeparator = '/';
inline constexpr char keyPoolSeparator = '\x01';

// The names of the subsidiary attributes that key texts read.
inline const std::string keySubsidiaryIdName = "subsidiaryid";
inline const std::string keySubsidiaryGroupIdName = "subsidiarygroupid";

class NBwKey : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NBwKey)
public:
    // An owning key: one new value for each attribute from index 0 on as
    // long as the attribute is of kind 2, so the class-id and subsidiary
    // attributes that follow the key attributes are included; keyCount
    // counts the key attributes only.
    explicit NBwKey(const SPtr<NBwClDesc>& desc);
    // A key over an existing value array (an object's values), not owned;
    // the array must outlive the key.
    NBwKey(const SPtr<NBwClDesc>& desc, NBwDataSPtrArray* values);
    NBwKey(const NBwKey&) = delete;
    NBwKey& operator=(const NBwKey&) = delete;
    ~NBwKey() override;

    // The text of key value index: an invalid value raises 10070, a null one
    // 10069 (class name, "KEYPART").
    const std::string& keyPartText(std::int32_t index);

    // The key text with the separator. A null key value gives an empty
    // part; the subsidiary parts hold the ids only when the session found
    // the subsidiary ids of the class. On an error the text built so far
    // stays in out.
    void text(std::string& out, char separator);

    // ---- Fields ----
    std::int32_t getKeyCount() const noexcept { return keyCount; }
    bool getOwnsValues() const noexcept { return ownsValues; }
    NBwDataSPtrArray* getValues() const noexcept { return values; }
    const SPtr<NBwClDesc>& getDesc() const noexcept { return desc; }
    // The value of index (key values first), or none beyond the array.
    SPtr<NBwData> getValue(std::int32_t index) const;

private:
    std::int32_t keyCount = 0;
    bool ownsValues = false;
    NBwDataSPtrArray* values = nullptr;
    SPtr<NBwClDesc> desc;
    // The values of an owning key live in the key itself: a lookup then
    // reads one object less. Declared last, so that they go before desc.
    NBwDataSPtrArray ownedValues;
};

// What both writers of key texts share.
namespace qyx::metadata::keytext {

// Empties the text; a buffer written again keeps its room, so that a key
// text made for each lookup allocates nothing once the buffer is large
// enough.
void begin(std::string& out);
// The class part of the descriptor: the root class's name; for a descriptor
// with a view main class that class's name, the separator and the root
// class's name.
void appendClassPart(std::string& out, const NBwClDesc& desc, char separator);
// Whether the subsidiary mode has a group part, respectively a subsidiary
// part (the group part comes first).
bool hasGroupPart(std::int32_t subsidiaryMode) noexcept;
bool hasSubsidiaryPart(std::int32_t subsidiaryMode) noexcept;

}  // namespace qyx::metadata::keytext
