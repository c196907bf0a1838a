// StoreVariants keeps VARIANT values in the framework's table of variants
// and reads them back by number: a scalar, a text of any length in pieces
// of the value column's length, or a one-dimensional array of them. Every
// row goes through the storage business object (by default the application
// object's node of NFwVariants), each in a transaction of its own; ids come
// in blocks reserved on the counter row (id 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

class StoreVariantsClass final : public DualObject<StoreVariantsClass, StoreVariants> {
public:
    // The application object's node of NFwVariants as the storage object,
    // the piece length from its base's dictionary.
    static ObjectRef<StoreVariantsClass> construct();

    HRESULT get_myBmObject(IDispatch** value) override;
    HRESULT put_myBmObject(IDispatch* value) override;
    HRESULT putref_myBmObject(IDispatch* value) override;
    HRESULT store(VARIANT value, std::int32_t* result) override;
    HRESULT restore(std::int32_t* Id, VARIANT* value) override;
    HRESULT Delete(std::int32_t* Id) override;
    HRESULT storeSelectId(BSTR* selectid, std::int32_t* result) override;
    HRESULT findSelectId(BSTR* str, std::int32_t* Id, std::int16_t* result) override;

private:
    StoreVariantsClass() = default;

    // One row to write: the index, the characters from this piece to the
    // end of the text (0 for other values) and the text.
    struct Row {
        std::int32_t ind;
        std::int32_t strlen;
        std::string text;
    };
    // The rows of one element, appended: a text in pieces, anything else
    // as one row of its text form; 13 for an object or an error value.
    void elementRows(const VARIANT& element, std::int32_t ind, std::vector<Row>& rows) const;
    // The text form of a value that is not a text (empty for Null and
    // Empty, in the user's locale); 13 for an object or an error value.
    static std::string textOfElement(const VARIANT& element);
    std::int32_t writeRows(const std::vector<Row>& rows, std::int16_t vtype);
    void writeRow(std::int32_t id, const Row& row, std::int16_t vtype);
    void reserveBlock();
    VariantValue restoreValue(std::int32_t id);
    // Reads one value from the current row on; the cursor ends on the
    // first row of the next value.
    VariantValue readValue(std::int16_t vtype);
    IDispatch* storage() const;

    ObjectRef<IDispatch> myBmObject_;
    std::int16_t myValueLength_ = 0;
    std::int32_t myNextId_ = 1;
    std::int32_t myLastReservedId_ = 0;
    std::int32_t myIdBlockSize_ = 10;
};

}  // namespace qyx::bizlayer
