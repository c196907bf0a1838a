// VxDataObject: many attribute values in one call. getAttributeArray reads
// the attributes of a name array into an array of values; setAttributeArray
// sets them from an array of values and, when one set fails, gives the
// attributes set before it in the same call their previous values back.
// Names are attribute names (VT_BSTR) or attribute indexes (VT_I4).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "automation/bstr.h"
#include "automation/safearray.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/text_helpers.h"
#include "server/data_object.h"
#include "server/frame.h"
#include "server/value_conversion.h"

namespace qyx::server {

namespace {

using Member = IVxDataObjectMember;

// The array of VARIANTs an argument holds, at the end of its chain of
// references: its first dimension's element count and lower bound, its
// elements in storage order. Null when it holds none.
class VariantArray {
public:
    explicit VariantArray(const VARIANT& argument)
    {
        const VARIANT* held = followVariantReferences(&argument);
        if (held == nullptr || held->vt != (VT_ARRAY | VT_VARIANT) || held->parray == nullptr) return;
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(held->parray, &data))) return;
        array_ = held->parray;
        elements_ = static_cast<const VARIANT*>(data);
    }
    ~VariantArray()
    {
        if (array_ != nullptr) SafeArrayUnaccessData(array_);
    }
    VariantArray(const VariantArray&) = delete;
    VariantArray& operator=(const VariantArray&) = delete;

    bool valid() const noexcept { return array_ != nullptr; }
    std::int32_t count() const noexcept { return static_cast<std::int32_t>(array_->rgsabound[0].cElements); }
    std::int32_t lower() const noexcept { return array_->rgsabound[0].lLbound; }
    const VARIANT& at(std::int32_t k) const noexcept { return elements_[k]; }

private:
    SAFEARRAY* array_ = nullptr;
    const VARIANT* elements_ = nullptr;
};

// The attribute a name element stands for: an index in range, or a name
// (looked up as getAttrIndex does for a set, as findAttrInfo does for a
// read); -1 for none. Any other element raises 10088 with its position.
std::int32_t attributeIndexOf(NBwClDesc& descriptor, const VARIANT& name, std::int32_t position, bool forSet)
{
    if (name.vt == VT_I4) return name.lVal >= 0 && name.lVal < descriptor.getAttrCount() ? name.lVal : -1;
    if (name.vt != VT_BSTR) raiseError(VxMsgBadObject, fromLong(position));
    const std::string text = utf8FromBstr(name.bstrVal);
    if (forSet) return descriptor.getAttrIndex(text, 0);
    std::int32_t index = -1;
    descriptor.findAttrInfo(text, index, 0);
    return index;
}

// What an attribute held before a set of the call, for the rollback.
struct HeldValue {
    std::int32_t index;
    bool isNull;
    std::string text;
};

}  // namespace

HRESULT VxDataObject::getAttributeArray(VARIANT nameArray, VARIANT* result)
{
    return framed(Member::getAttributeArray, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        VariantInit(result);
        const VariantArray names(nameArray);
        if (!names.valid()) return reportStatus(VxMsgBadObject, "1");
        SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, names.lower(), static_cast<std::uint32_t>(names.count()));
        if (values == nullptr) return reportStatus(VxMsgOleAllocationError);
        result->vt = VT_ARRAY | VT_VARIANT;
        result->parray = values;
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(values, &data))) return reportStatus(VxMsgOleAllocationError);
        auto* elements = static_cast<VARIANT*>(data);
        // A raise leaves the elements filled so far in the result.
        struct Access {
            SAFEARRAY* array;
            ~Access() { SafeArrayUnaccessData(array); }
        } access{values};
        for (std::int32_t k = 0; k < names.count(); ++k) {
            const std::int32_t index = attributeIndexOf(*descriptor_, names.at(k), names.lower() + k, false);
            if (index < 0) continue;
            VxVariantFromAttribute(elements[k], object_, descriptor_->getAttrInfo(index)->getDomainType(), index,
                                   true);
        }
        return S_OK;
    });
}

HRESULT VxDataObject::setAttributeArray(VARIANT nameArray, VARIANT valueArray)
{
    return framed(Member::setAttributeArray, [&]() -> HRESULT {
        const VariantArray values(valueArray);
        if (!values.valid()) return reportStatus(VxMsgBadObject, "2");
        const VariantArray names(nameArray);
        if (!names.valid() || names.count() != values.count()) return reportStatus(VxMsgBadObject, "1");
        std::vector<HeldValue> earlier;
        earlier.reserve(static_cast<std::size_t>(values.count()));
        for (std::int32_t k = 0; k < values.count(); ++k) {
            const std::int32_t index = attributeIndexOf(*descriptor_, names.at(k), values.lower() + k, true);
            if (index < 0) continue;
            HeldValue before{index, true, std::string()};
            try {
                object_->ensureLoaded(index);
                NBwData& held = *object_->getClassData()->getValue(index);
                if (!held.isNull()) before = {index, false, held.textValue()};
                setAttributeValue(index, values.at(k));
            } catch (const qyx::platform::Exception&) {
                // The attributes set before this one get back what they held,
                // the last set first, as plain sets; a multilingual value is
                // the one its text entry holds. The failure is this set's.
                for (auto at = earlier.rbegin(); at != earlier.rend(); ++at) {
                    NBwData& value = *object_->getClassData()->getValue(at->index);
                    if (at->isNull) value.setNull();
                    else value.setText(at->text);
                }
                return failWithNewestStatus();
            }
            earlier.push_back(std::move(before));
        }
        return S_OK;
    });
}

}  // namespace qyx::server
