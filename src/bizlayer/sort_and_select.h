// SortAndSelect: the search conditions and sort attributes a user puts
// together for a tree of bases (a root and the bases below it). It keeps
// them in the framework's tables under a text identifier, reads them back,
// and runs them: each condition becomes relations in the filter of its
// base, the sort attributes the ordering of the root, and one tree select
// over every base of the tree gives the root its new container.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"
#include "bizlayer/variant_storage.h"

namespace qyx::bizlayer {

class BmBaseClass;

class SortAndSelectClass final : public DualObject<SortAndSelectClass, SortAndSelect> {
public:
    // A new object with its storage and the application object's
    // NFwConditions node.
    static ObjectRef<SortAndSelectClass> construct();

    HRESULT init(IDispatch** root) override;
    HRESULT addCondition(IDispatch** base, BSTR* attr, std::int16_t* oper, VARIANT value) override;
    HRESULT getConditionCount(IDispatch** base, BSTR* attr, std::int16_t* result) override;
    HRESULT getCondition(IDispatch** base, BSTR* attr, std::int16_t* index, std::int16_t* oper,
                         VARIANT* value) override;
    HRESULT removeCondition(IDispatch** base, BSTR* attr, std::int16_t* index) override;
    HRESULT getTreeConditionCount(std::int16_t* result) override;
    HRESULT getTreeCondition(std::int16_t* index, IDispatch** base, BSTR* attr, std::int16_t* oper,
                             VARIANT* value) override;
    HRESULT addOrderByAttribute(IDispatch** base, BSTR* attr, VARIANT desc) override;
    HRESULT getOrderByCount(std::int16_t* result) override;
    HRESULT getOrderByAttribute(std::int16_t* index, IDispatch** base, BSTR* attr, VARIANT_BOOL* ascend) override;
    HRESULT removeOrderByAttribute(std::int16_t* index) override;
    HRESULT store(BSTR* Id) override;
    HRESULT Delete(BSTR* Id) override;
    HRESULT restore(BSTR* Id) override;
    HRESULT doSortAndSelect() override;
    HRESULT checkAttributes(IDispatch** base, VARIANT attr, VARIANT_BOOL* result) override;

private:
    SortAndSelectClass() = default;

    // A record is live while its attr is not empty; a removed one keeps its
    // position, so positions never move.
    struct Condition {
        ObjectRef<IDispatch> base;
        std::string attr;
        std::int16_t oper = 0;
        VariantValue value;
    };
    struct OrderAttribute {
        ObjectRef<IDispatch> base;
        std::string attr;
        bool desc = false;
    };

    void appendCondition(IDispatch* base, const std::string& attr, std::int16_t oper, const VARIANT& value);
    void appendOrderAttribute(IDispatch* base, const std::string& attr, const VARIANT& desc);
    std::int16_t conditionCount(IDispatch* base, const std::string& attr) const;
    // The index-th live condition of the pair, or of the whole tree
    // (null base); null when there is none.
    const Condition* conditionAt(IDispatch* base, const std::string* attr, std::int32_t index) const;
    Condition* conditionAt(IDispatch* base, const std::string* attr, std::int32_t index);
    OrderAttribute* orderAttributeAt(std::int32_t index);

    // The root and every base below it, each before its children.
    std::vector<ObjectRef<BmBaseClass>> treeInPreOrder() const;
    bool inTree(IDispatch* base) const;
    std::string pathOf(BmBaseClass& base) const;
    ObjectRef<IDispatch> baseOfPath(const std::string& path) const;
    // Writes one row of the conditions class in a transaction of its own.
    void writeRow(std::int32_t stringId, std::int16_t ind, std::int32_t baseId, const std::string& attr,
                  std::int16_t oper, std::int32_t valueId);
    void deleteSet(const std::string& id);
    // The relations of the conditions of the pair (base, attribute) in the
    // base's filter.
    void applyConditions(BmBaseClass& base, const std::string& attr, const std::vector<const Condition*>& conditions);
    ObjectRef<IDispatch> conditionsBase() const;

    std::unique_ptr<VariantStorage> myStorage_;
    ObjectRef<IDispatch> myConditionsObject_;
    ObjectRef<IDispatch> myRoot_;
    // Position i is element i - 1.
    std::vector<Condition> myConditions_;
    std::vector<OrderAttribute> myOrderAttributes_;
};

}  // namespace qyx::bizlayer
