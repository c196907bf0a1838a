// NBaOrderBy: the order in which a query delivers its objects: none, by key
// ascending or descending, by a list of ordering attributes each ascending
// or descending, or by a non-standard order text. The list of ordering
// attributes is four parallel arrays (attribute index, alias, name,
// ascending flag) and exists independently of the type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/typed_collections.h"

// The type library's VxOrderByType.
enum VxOrderByType : std::int32_t {
    VxUnOrdered = 0,
    VxOrderByKeyAscending = 1,
    VxOrderByKeyDescending = 2,
    VxOrderByAttributes = 3,
    VxNonStandardOrderBy = 4,
};

class NBaOrderBy : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NBaOrderBy)
public:
    // An empty list; type 0 has an empty, valid order text, any other type
    // an order text that is not valid.
    explicit NBaOrderBy(std::int32_t type);
    // Type 4 with the given order text, valid.
    explicit NBaOrderBy(const std::string& text);
    // The order text (when valid) with its flag, the type, and every
    // ordering attribute in the form it has (by index, or by alias and name).
    NBaOrderBy(const NBaOrderBy& other);
    NBaOrderBy& operator=(const NBaOrderBy&) = delete;
    ~NBaOrderBy() override;

    // Empties the list and sets the type (with the order text as in the
    // constructor).
    void setOrderByType(std::int32_t type);

    // Appends an ordering attribute given as alias.name or as a name alone;
    // with replaceExisting an entry of the same alias and name is updated in
    // place instead (index -1, the new direction).
    void addOrderingAttr(const std::string& text, bool ascending, bool replaceExisting);
    // Appends an ordering attribute given by its index (empty alias and name).
    void addOrderingAttrByIndex(std::int32_t attrIndex, bool ascending);
    // Appends an ordering attribute given by alias and name (index -1).
    void addOrderingAttrByName(const std::string& alias, const std::string& name, bool ascending);
    // Inserts at 0 .. count; another index raises 10067 ("insertOrderingAttr",
    // the index, "VxOrderBy").
    void insertOrderingAttr(std::int32_t index, const std::string& text, bool ascending);
    // Removes the entry at 0 .. count - 1; another index raises 10067
    // ("dropOrderingAttr", the index, "VxOrderBy").
    void dropOrderingAttr(std::int32_t index);
    // The four parts of the entry at 0 .. count - 1 (the caller checks).
    void getOrderingAttr(std::int32_t index, std::int32_t& attrIndex, std::string& alias, std::string& name,
                         bool& ascending) const;
    // The first entry whose alias and name both equal the given ones
    // (exact), or -1.
    std::int32_t findOrderingAttr(const std::string& alias, const std::string& name) const;

    // Splits alias.name at the first '.'; a text without '.' is a name with
    // an empty alias.
    static void splitName(const std::string& text, std::string& alias, std::string& name);

    // Read and written directly by the owner classes.
    std::int32_t getOrderByType() const noexcept { return orderByType; }
    void setType(std::int32_t type) noexcept { orderByType = type; }
    bool isOrderTextValid() const noexcept { return orderTextValid != 0; }
    const std::string& getOrderText() const noexcept { return orderText; }
    void setOrderText(const std::string& text, bool valid)
    {
        orderText = text;
        orderTextValid = valid ? 1 : 0;
    }
    std::int32_t getCount() const noexcept { return attrIndexes.GetSize(); }

private:
    void insertEntry(std::int32_t index, std::int32_t attrIndex, const std::string& alias, const std::string& name,
                     bool ascending);
    void clearEntries();

    std::int32_t orderByType = VxUnOrdered;
    std::int32_t orderTextValid = 0;
    std::string orderText;
    NCoUBit32ArrayAttrIdxType attrIndexes;
    std::vector<std::string> aliases;
    std::vector<std::string> names;
    NCoUBit32ArrayNCoBool ascendingFlags;
};
