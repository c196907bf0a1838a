/*
 * Keeps two growing lists, conditions and sort attributes, and turns them either into stored rows
 * or into filter and ordering calls on a tree of bases. The public members hand their work to
 * private helpers that match bases by COM identity and skip records whose attr is empty. Storing
 * names each base by a dotted path from the root, and restoring walks such a path down again, so
 * the same shape of tree must hang under the root both times. Call init before store, restore or
 * doSortAndSelect, since all three walk the tree from myRoot_; adding, counting and deleting need
 * no root. Restoring appends to the records already held, and running a select leaves the records
 * unchanged.
 */
#include "bizlayer/sort_and_select.h"

#include <map>
#include <set>
#include <utility>

#include "automation/safearray.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/utilities.h"

namespace qyx::bizlayer {

namespace {

// Raised when an index matches no live condition or sort attribute.
constexpr std::int32_t errNoRecord = 11101;
// Raised when the root's class name or a reference name in a stored path finds no match in the
// present tree.
constexpr std::int32_t errPathNotInTree = 11102;
// Raised by restore when findSelectId answers anything but 1 for the identifier.
constexpr std::int32_t errNotStoredOnce = 11103;
// The two sort directions share the "oper" column with the condition codes; being negative, they
// stay apart from the codes applyConditions knows, which lets restore tell the two kinds of row
// apart.
constexpr std::int16_t ascendingRow = -1;
constexpr std::int16_t descendingRow = -2;
// Added to a condition code to give its opposite: 4 is "=" and 260 is "!=", 5 is "<" and 261 is
// ">=".
constexpr std::int16_t negated = 256;
constexpr std::int32_t nodeListPlaces = 256;
constexpr std::int32_t nodeListGrowth = 10;

// The identity of an object: its IUnknown.
IUnknown* identity(IUnknown* object) noexcept
{
    // COM promises one stable IUnknown pointer per object, while its other interface pointers may
    // differ. Two references are therefore compared through this function and not directly.
    if (object == nullptr) return nullptr;
    IUnknown* unknown = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) return object;
    // Held by the caller's reference for as long as it is used.
    unknown->Release();
    // The pointer returned carries no reference of its own, so use it for comparing or as a map
    // key only while something else holds the object.
    return unknown;
}

// A null argument pointer counts as the empty text, which as an attr matches no live record.
std::string textArgument(const BSTR* text) { return text == nullptr ? std::string() : textOf(*text); }

// Borrowed from the caller: whoever keeps the object longer than the call must take a reference,
// as the records do with share.
IDispatch* objectArgument(IDispatch* const* object) { return object == nullptr ? nullptr : *object; }

VariantValue textValue(const std::string& text) { return VariantValue::text(text); }

// The names of the attributes of a base's class, in descriptor order.
std::vector<std::string> attributeNames(BmBaseClass& base)
{
    // Attribute ids are taken to run from 0 to the count minus 1.
    ObjectRef<IDispatch> descriptor;
    check(base.getDescriptor(descriptor.out()));
    const std::int32_t count = longOf(call(descriptor.get(), "getNrOfAttributes").get());
    std::vector<std::string> names;
    // A negative count would turn into a huge size_t here, so it reserves nothing; the loop below
    // then does not run either.
    names.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (std::int32_t i = 0; i < count; ++i)
        names.push_back(textOf(
            call(descriptor.get(), "getNameFromAttributeId", {CallArgument::byValue(VariantValue::number(i).get())})
                .get()));
    return names;
}

std::string classNameOf(BmBaseClass& base)
{
    BSTR name = nullptr;
    // The callee allocates the name and this function frees it once it is copied.
    check(base.className(&name));
    std::string text = textOf(name);
    SysFreeString(name);
    return text;
}

// The children of a base in myChildren order.
std::vector<ObjectRef<BmBaseClass>> childrenOf(BmBaseClass& base)
{
    ObjectRef<Collection> children;
    check(base.get_myChildren(children.out()));
    std::vector<ObjectRef<BmBaseClass>> found;
    // A base without a collection has no children; that is an empty list and no error.
    if (!children) return found;
    std::int32_t count = 0;
    check(children->get_Count(&count));
    // The collection counts from 1, unlike the attribute ids.
    for (std::int32_t i = 1; i <= count; ++i) {
        VariantValue item;
        check(children->Item(VariantValue::number(i).get(), item.out()));
        found.push_back(baseOf(objectOf(item.get()).get()));
    }
    return found;
}

// Runs the steps in the conditions object's transaction; a failure cancels
// it and is raised again with its number.
template <class Steps>
void inTransaction(IDispatch* rows, Steps&& steps)
{
    // The steps should make all their changes through rows, or through an object added to its
    // transaction, because cancel is called on rows alone.
    try {
        call(rows, "beginTransaction");
        steps();
        call(rows, "confirm");
    } catch (const RuntimeError&) {
        // A failure of the cancel itself is dropped, so that the caller sees the error that
        // stopped the steps and not a later one.
        try {
            call(rows, "cancel");
        } catch (const RuntimeError&) {
        }
        throw;
    }
}

// A record's base and attribute into the caller's variables.
void handOut(const ObjectRef<IDispatch>& recordBase, const std::string& recordAttr, IDispatch** base, BSTR* attr)
{
    // The text is made before either of the caller's variables is touched.
    BSTR name = newText(recordAttr);
    if (base != nullptr) {
        // The caller's variables are in-out: what they held is released first, and then they own a
        // new reference and a new text. Either pointer may be null when the caller does not want
        // that part.
        if (*base != nullptr) (*base)->Release();
        *base = ObjectRef<IDispatch>(recordBase).detach();
    }
    if (attr != nullptr) {
        SysFreeString(*attr);
        *attr = name;
    } else {
        SysFreeString(name);
    }
}

// Asked by pathOf for the bases below the root; the root itself is named by its class.
std::string referenceNameOf(BmBaseClass& base)
{
    ObjectRef<IDispatch> reference;
    check(base.get_myReference(reference.out()));
    return textOf(call(reference.get(), "getReferenceName").get());
}

}  // namespace

// The object is usable once the storage and the conditions node are both set, since deleting,
// storing and restoring work through the two together.
ObjectRef<SortAndSelectClass> SortAndSelectClass::construct()
{
    // adopt takes over the reference the new object starts with, so that a failure in the steps
    // below still frees it.
    ObjectRef<SortAndSelectClass> made = ObjectRef<SortAndSelectClass>::adopt(new SortAndSelectClass());
    made->myStorage_ = newVariantStorage();
    TextArgument className("NFwConditions");
    check(bmApp().getNodeByName(className.address(), VariantValue::missing().get(), made->myConditionsObject_.out()));
    return made;
}

// ---- The records ----

void SortAndSelectClass::appendCondition(IDispatch* base, const std::string& attr, std::int16_t oper,
                                         const VARIANT& value)
{
    // The highest position is a 16-bit number.
    if (myConditions_.size() >= 32767) raiseError(errOverflow);
    // The list takes its own reference to the base and its own copy of the value. An empty attr
    // still takes up a position but is never live, so the counts, the lookups and the storing pass
    // over it.
    myConditions_.push_back({ObjectRef<IDispatch>::share(base), attr, oper, VariantValue(value)});
}

void SortAndSelectClass::appendOrderAttribute(IDispatch* base, const std::string& attr, const VARIANT& desc)
{
    // The same limit as for conditions, because store writes position i as -i into a 16-bit
    // column, down to -32767.
    if (myOrderAttributes_.size() >= 32767) raiseError(errOverflow);
    const VARIANT given = valueBehind(desc);
    // A missing argument sorts ascending and a Boolean is taken at its word. A value of another
    // type means descending, even the number 0; restore relies on this for its descending rows.
    const bool descending = isMissing(given) ? false : given.vt == VT_BOOL ? given.boolVal != VARIANT_FALSE : true;
    myOrderAttributes_.push_back({ObjectRef<IDispatch>::share(base), attr, descending});
}

// The 16-bit count cannot overflow, because appendCondition keeps the list at 32767 records or
// fewer.
std::int16_t SortAndSelectClass::conditionCount(IDispatch* base, const std::string& attr) const
{
    IUnknown* wanted = identity(base);
    std::int16_t count = 0;
    for (const Condition& each : myConditions_)
        if (!each.attr.empty() && each.attr == attr && identity(each.base.get()) == wanted) ++count;
    return count;
}

// With a null attr the base is ignored and the whole tree is searched. The index counts live
// matches from 0, not positions: if positions 1, 2 and 3 hold a match and 2 is removed, index 1
// finds position 3. A negative index finds nothing.
const SortAndSelectClass::Condition* SortAndSelectClass::conditionAt(IDispatch* base, const std::string* attr,
                                                                     std::int32_t index) const
{
    IUnknown* wanted = attr == nullptr ? nullptr : identity(base);
    std::int32_t count = 0;
    for (const Condition& each : myConditions_) {
        if (each.attr.empty()) continue;
        if (attr != nullptr && (each.attr != *attr || identity(each.base.get()) != wanted)) continue;
        if (count++ == index) return &each;
    }
    return nullptr;
}

// Casting const away is allowed here because the method is called on a non-const object. The
// pointer lasts until the next append, which may move the elements.
SortAndSelectClass::Condition* SortAndSelectClass::conditionAt(IDispatch* base, const std::string* attr,
                                                               std::int32_t index)
{
    return const_cast<Condition*>(std::as_const(*this).conditionAt(base, attr, index));
}

// Counts live sort attributes from 0 in the way conditionAt does for the whole tree.
SortAndSelectClass::OrderAttribute* SortAndSelectClass::orderAttributeAt(std::int32_t index)
{
    std::int32_t count = 0;
    for (OrderAttribute& each : myOrderAttributes_) {
        if (each.attr.empty()) continue;
        if (count++ == index) return &each;
    }
    return nullptr;
}

// Replaces the root and leaves the records as they are, so conditions added for an earlier tree
// stay in the list. A null argument clears the root.
HRESULT SortAndSelectClass::init(IDispatch** root)
{
    return runMember(SortAndSelectMember::init,
                     [&] { myRoot_ = ObjectRef<IDispatch>::share(objectArgument(root)); });
}

HRESULT SortAndSelectClass::addCondition(IDispatch** base, BSTR* attr, std::int16_t* oper, VARIANT value)
{
    return runMember(SortAndSelectMember::addCondition, [&] {
        appendCondition(objectArgument(base), textArgument(attr), oper == nullptr ? std::int16_t{0} : *oper,
                        valueBehind(value));
    });
}

HRESULT SortAndSelectClass::getConditionCount(IDispatch** base, BSTR* attr, std::int16_t* result)
{
    *result = 0;
    return runMember(SortAndSelectMember::getConditionCount,
                     [&] { *result = conditionCount(objectArgument(base), textArgument(attr)); });
}

HRESULT SortAndSelectClass::getCondition(IDispatch** base, BSTR* attr, std::int16_t* index, std::int16_t* oper,
                                         VARIANT* value)
{
    return runMember(SortAndSelectMember::getCondition, [&] {
        const std::string name = textArgument(attr);
        const Condition* found = conditionAt(objectArgument(base), &name, index == nullptr ? 0 : *index);
        if (found == nullptr) raiseFiledError(errNoRecord, VariantValue::missing().get());
        // The copy is made before the caller's variables change; the record keeps its own value.
        VariantValue copy(found->value);
        if (oper != nullptr) *oper = found->oper;
        if (value != nullptr) {
            VariantClear(value);
            *value = copy.release();
        }
    });
}

// An index without a match does nothing, whereas getCondition raises an error for it. Later
// matches move down by one index, so to remove all conditions of a pair, remove index 0 until the
// count is 0.
HRESULT SortAndSelectClass::removeCondition(IDispatch** base, BSTR* attr, std::int16_t* index)
{
    return runMember(SortAndSelectMember::removeCondition, [&] {
        const std::string name = textArgument(attr);
        if (Condition* found = conditionAt(objectArgument(base), &name, index == nullptr ? 0 : *index)) {
            // Emptying attr is what marks the record as removed; erasing the element instead would
            // shift the positions that store writes.
            found->attr.clear();
            found->base.reset();
        }
    });
}

HRESULT SortAndSelectClass::getTreeConditionCount(std::int16_t* result)
{
    *result = 0;
    return runMember(SortAndSelectMember::getTreeConditionCount, [&] {
        for (const Condition& each : myConditions_)
            if (!each.attr.empty()) ++*result;
    });
}

HRESULT SortAndSelectClass::getTreeCondition(std::int16_t* index, IDispatch** base, BSTR* attr, std::int16_t* oper,
                                             VARIANT* value)
{
    return runMember(SortAndSelectMember::getTreeCondition, [&] {
        const Condition* found = conditionAt(nullptr, nullptr, index == nullptr ? 0 : *index);
        if (found == nullptr) raiseFiledError(errNoRecord, VariantValue::missing().get());
        // Copied before handOut so that the value is at hand before the first of the caller's
        // variables is replaced.
        VariantValue copy(found->value);
        handOut(found->base, found->attr, base, attr);
        if (oper != nullptr) *oper = found->oper;
        if (value != nullptr) {
            VariantClear(value);
            *value = copy.release();
        }
    });
}

HRESULT SortAndSelectClass::addOrderByAttribute(IDispatch** base, BSTR* attr, VARIANT desc)
{
    return runMember(SortAndSelectMember::addOrderByAttribute,
                     [&] { appendOrderAttribute(objectArgument(base), textArgument(attr), desc); });
}

HRESULT SortAndSelectClass::getOrderByCount(std::int16_t* result)
{
    *result = 0;
    return runMember(SortAndSelectMember::getOrderByCount, [&] {
        for (const OrderAttribute& each : myOrderAttributes_)
            if (!each.attr.empty()) ++*result;
    });
}

HRESULT SortAndSelectClass::getOrderByAttribute(std::int16_t* index, IDispatch** base, BSTR* attr,
                                                VARIANT_BOOL* ascend)
{
    return runMember(SortAndSelectMember::getOrderByAttribute, [&] {
        const OrderAttribute* found = orderAttributeAt(index == nullptr ? 0 : *index);
        if (found == nullptr) raiseFiledError(errNoRecord, VariantValue::missing().get());
        handOut(found->base, found->attr, base, attr);
        // The record keeps "descending" and the caller is told "ascending", so the flag is turned
        // round here and again in doSortAndSelect.
        if (ascend != nullptr) *ascend = found->desc ? VARIANT_FALSE : VARIANT_TRUE;
    });
}

// An index without a match is ignored, as in removeCondition.
HRESULT SortAndSelectClass::removeOrderByAttribute(std::int16_t* index)
{
    return runMember(SortAndSelectMember::removeOrderByAttribute, [&] {
        if (OrderAttribute* found = orderAttributeAt(index == nullptr ? 0 : *index)) {
            found->attr.clear();
            found->base.reset();
        }
    });
}

// ---- The tree ----

std::vector<ObjectRef<BmBaseClass>> SortAndSelectClass::treeInPreOrder() const
{
    std::vector<ObjectRef<BmBaseClass>> order;
    // Bases still to visit, the next one last.
    std::vector<ObjectRef<BmBaseClass>> waiting{baseOf(myRoot_.get())};
    while (!waiting.empty()) {
        ObjectRef<BmBaseClass> next = std::move(waiting.back());
        waiting.pop_back();
        std::vector<ObjectRef<BmBaseClass>> children = childrenOf(*next);
        // Pushed last to first so that the first child is popped next. For a root A with children
        // B and C, and D below B, the order is A, B, D, C.
        for (auto each = children.rbegin(); each != children.rend(); ++each) waiting.push_back(*each);
        order.push_back(std::move(next));
    }
    return order;
}

bool SortAndSelectClass::inTree(IDispatch* base) const
{
    // Without a root or without a base the answer is no, and the tree is not walked.
    if (!myRoot_ || base == nullptr) return false;
    IUnknown* wanted = identity(base);
    for (const ObjectRef<BmBaseClass>& each : treeInPreOrder())
        if (identity(each->self()) == wanted) return true;
    return false;
}

// The base must be the root or lie below it, because the climb ends only on meeting the root.
// store meets this by passing bases that treeInPreOrder found.
std::string SortAndSelectClass::pathOf(BmBaseClass& base) const
{
    // The reference names from the base up to the root.
    std::vector<std::string> names;
    ObjectRef<BmBaseClass> at = ObjectRef<BmBaseClass>::share(&base);
    IUnknown* root = identity(myRoot_.get());
    while (identity(at->self()) != root) {
        names.push_back(referenceNameOf(*at));
        ObjectRef<IDispatch> parent;
        check(at->get_theParent(parent.out()));
        at = baseOf(parent.get());
    }
    std::string path = classNameOf(*baseOf(myRoot_.get()));
    // The names were gathered from the bottom up and are joined in reverse. A root of class Order
    // with a child "items" that has a child "product" gives "Order.items.product"; the root alone
    // gives "Order".
    for (auto each = names.rbegin(); each != names.rend(); ++each) path += "." + *each;
    return path;
}

// Reverses pathOf: "Order.items.product" becomes three parts, the first checked against the root's
// class and each later one looked up among the children of the base reached so far.
ObjectRef<IDispatch> SortAndSelectClass::baseOfPath(const std::string& path) const
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', from)) {
        parts.push_back(path.substr(from, dot - from));
        from = dot + 1;
    }
    // The rest after the last dot, or the whole path when it has no dot, so parts has at least one
    // element and front() is valid.
    parts.push_back(path.substr(from));
    ObjectRef<BmBaseClass> at = baseOf(myRoot_.get());
    if (parts.front() != classNameOf(*at)) raiseFiledError(errPathNotInTree, VariantValue::missing().get());
    for (std::size_t i = 1; i < parts.size(); ++i) {
        ObjectRef<BmBaseClass> next;
        for (const ObjectRef<BmBaseClass>& child : childrenOf(*at)) {
            ObjectRef<IDispatch> reference;
            check(child->get_myReference(reference.out()));
            // A child without a reference hangs under no reference name.
            if (reference && textOf(call(reference.get(), "getReferenceName").get()) == parts[i]) {
                // Of several children with the same reference name, the first in myChildren order
                // is taken.
                next = child;
                break;
            }
        }
        if (!next) raiseFiledError(errPathNotInTree, VariantValue::missing().get());
        at = std::move(next);
    }
    return ObjectRef<IDispatch>::share(at->self());
}

HRESULT SortAndSelectClass::checkAttributes(IDispatch** base, VARIANT attr, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return runMember(SortAndSelectMember::checkAttributes, [&] {
        IDispatch* given = objectArgument(base);
        // A base outside the tree answers False before attr is looked at, so here even an attr
        // that is no array raises no type mismatch.
        if (!inTree(given)) return;
        SAFEARRAY* names = arrayOf(attr);
        if (names == nullptr) raiseError(errTypeMismatch);
        // These starting bounds describe an empty array, for which the loop does not run and the
        // answer is True.
        std::int32_t lo = 0;
        std::int32_t hi = -1;
        SafeArrayGetLBound(names, 1, &lo);
        SafeArrayGetUBound(names, 1, &hi);
        const std::vector<std::string> known = attributeNames(*baseOf(given));
        // Names must match exactly, including upper and lower case.
        const std::set<std::string> byName(known.begin(), known.end());
        for (std::int32_t i = lo; i <= hi; ++i)
            if (byName.count(textOf(arrayElement(names, i).get())) == 0) return;
        *result = VARIANT_TRUE;
    });
}

// ---- Storing and restoring ----

ObjectRef<IDispatch> SortAndSelectClass::conditionsBase() const
{
    return objectOf(propertyOf(myConditionsObject_.get(), "myBmBase").get());
}

// The sign of ind tells the kind of record: conditions are written with positive positions and
// sort attributes with negative ones. baseId and valueId are ids in myStorage_, and a sort row has
// the valueId 0.
void SortAndSelectClass::writeRow(std::int32_t stringId, std::int16_t ind, std::int32_t baseId, const std::string& attr,
                                  std::int16_t oper, std::int32_t valueId)
{
    IDispatch* rows = myConditionsObject_.get();
    inTransaction(rows, [&] {
        call(rows, "newObject", {CallArgument::missing()});
        const std::pair<const char*, VariantValue> values[] = {
            {"stringid", VariantValue::number(stringId)}, {"ind", VariantValue::shortNumber(ind)},
            {"baseid", VariantValue::number(baseId)},     {"attr", textValue(attr)},
            {"oper", VariantValue::shortNumber(oper)},    {"valueid", VariantValue::number(valueId)}};
        for (const auto& [name, value] : values)
            call(rows, "setAttribute",
                   {CallArgument::byValue(textValue(name).get()), CallArgument::byValue(value.get())});
    });
}

HRESULT SortAndSelectClass::store(BSTR* Id)
{
    return runMember(SortAndSelectMember::store, [&] {
        const std::string id = textArgument(Id);
        // Removing the old set first makes store a replacement: its rows and stored values go
        // before the identifier is stored anew.
        deleteSet(id);
        const std::int32_t stringId = myStorage_->storeSelectId(id);
        // The live records of each base, in position order.
        std::map<IUnknown*, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> byBase;
        // Keyed by identity, so records added through different interface pointers of one base
        // come together.
        for (std::size_t i = 0; i < myConditions_.size(); ++i)
            if (!myConditions_[i].attr.empty()) byBase[identity(myConditions_[i].base.get())].first.push_back(i);
        for (std::size_t i = 0; i < myOrderAttributes_.size(); ++i)
            if (!myOrderAttributes_[i].attr.empty())
                byBase[identity(myOrderAttributes_[i].base.get())].second.push_back(i);
        for (const ObjectRef<BmBaseClass>& base : treeInPreOrder()) {
            const auto records = byBase.find(identity(base->self()));
            // Only records whose base is met in this walk are written; those for a base outside
            // the present tree are passed over.
            if (records == byBase.end()) continue;
            const std::string path = pathOf(*base);
            std::int32_t baseId = 0;
            // The path is stored at the first record of the base and its id reused for the others;
            // 0 means not stored yet. Three records on one base thus make one path entry and three
            // rows.
            const auto pathId = [&] {
                if (baseId == 0) baseId = myStorage_->store(textValue(path).get());
                return baseId;
            };
            for (const std::size_t i : records->second.first) {
                const Condition& each = myConditions_[i];
                const std::int32_t shared = pathId();
                const std::int32_t valueId = myStorage_->store(each.value.get());
                writeRow(stringId, static_cast<std::int16_t>(i + 1), shared, each.attr, each.oper, valueId);
            }
            for (const std::size_t i : records->second.second) {
                const OrderAttribute& each = myOrderAttributes_[i];
                // The element at i = 0 becomes ind -1, the next one -2, so the sort attributes
                // keep their order apart from the conditions.
                writeRow(stringId, static_cast<std::int16_t>(-static_cast<std::int32_t>(i + 1)), pathId(), each.attr,
                         each.desc ? descendingRow : ascendingRow, 0);
            }
        }
    });
}

void SortAndSelectClass::deleteSet(const std::string& id)
{
    std::int32_t stringId = 0;
    // An identifier that findSelectId does not answer with 1 is left alone without an error, which
    // lets store call this for a new identifier.
    if (myStorage_->findSelectId(id, stringId) != 1) return;
    IDispatch* rows = myConditionsObject_.get();
    inTransaction(rows, [&] {
        // Its deletes join this transaction.
        VariantValue storage = VariantValue::object(myStorage_->storageObject().get());
        call(rows, "addToTransaction", {CallArgument::byReference(storage.get())});
        call(rows, "clearFilter");
        call(rows, "addToFilter",
               {CallArgument::byValue(textValue("stringid").get()),
                CallArgument::byValue(VariantValue::number(stringId).get()), CallArgument::missing()});
        call(rows, "getFilterResult");
        // The container is filled from the filter result before the walk, and containerDelete
        // below works on the same base.
        call(conditionsBase().get(), "refill");
        for (bool more = booleanOf(call(rows, "firstObject").get()); more;
             more = booleanOf(call(rows, "nextObject").get())) {
            const auto read = [&](const char* name) {
                return longOf(call(rows, "getAttribute", {CallArgument::byValue(textValue(name).get())}).get());
            };
            // Rows of one base share a path id, so the same id may be removed more than once in
            // this loop.
            myStorage_->remove(read("baseid"));
            const std::int32_t valueId = read("valueid");
            // Sort rows carry 0 here, which names no stored value of theirs.
            if (valueId != 0) myStorage_->remove(valueId);
        }
        myStorage_->remove(stringId);
        // The rows go last, because the loop above reads from them the ids of the stored paths and
        // values.
        call(conditionsBase().get(), "containerDelete");
    });
}

HRESULT SortAndSelectClass::Delete(BSTR* Id)
{
    return runMember(SortAndSelectMember::Delete, [&] { deleteSet(textArgument(Id)); });
}

HRESULT SortAndSelectClass::restore(BSTR* Id)
{
    return runMember(SortAndSelectMember::restore, [&] {
        const std::string id = textArgument(Id);
        std::int32_t stringId = 0;
        if (myStorage_->findSelectId(id, stringId) != 1) raiseFiledError(errNotStoredOnce, textValue(id).get());
        IDispatch* rows = myConditionsObject_.get();
        // Descending ind gives the conditions from the highest position down and then the sort
        // attributes in their first order: rows 2, 1, -1, -2 are read in just that sequence. The
        // order of the sort attributes matters, as they become the ordering of the root.
        const VariantValue where = textValue("stringid = " + std::to_string(stringId) + " ORDER BY ind DESC");
        call(rows, "doSelect", {CallArgument::byValue(where.get())});
        call(conditionsBase().get(), "refill");
        for (bool more = booleanOf(call(rows, "firstObject").get()); more;
             more = booleanOf(call(rows, "nextObject").get())) {
            const auto read = [&](const char* name) {
                return call(rows, "getAttribute", {CallArgument::byValue(textValue(name).get())});
            };
            const std::string path = textOf(myStorage_->restore(longOf(read("baseid").get())).get());
            // Each path is looked up in the tree under the present root. The first one that does
            // not fit raises an error, and the records appended before it stay.
            const ObjectRef<IDispatch> base = baseOfPath(path);
            const std::string attr = textOf(read("attr").get());
            const std::int16_t oper = shortOf(read("oper").get());
            // An order row's value id 0 reads the id counter: neither
            // missing nor a Boolean, so a descending row stays descending.
            const VariantValue value = myStorage_->restore(longOf(read("valueid").get()));
            // The direction codes are tested first; whatever is left is a condition code.
            if (oper == descendingRow) appendOrderAttribute(base.get(), attr, value.get());
            else if (oper == ascendingRow) appendOrderAttribute(base.get(), attr, VariantValue::missing().get());
            else appendCondition(base.get(), attr, oper, value.get());
        }
    });
}

// ---- Running ----

void SortAndSelectClass::applyConditions(BmBaseClass& base, const std::string& name,
                                         const std::vector<const Condition*>& conditions)
{
    // One bracketed group per pair, its members joined by OR (AND for the
    // elements of a negated "in"); the groups of a base joined by AND.
    const std::size_t n = conditions.size();
    // For "between 5 and 10" followed by "= 20" on one attribute, the calls are ">= 5" opening two
    // brackets, "<= 10" joined by AND and closing one, and "= 20" joined by OR and closing one:
    // ((a >= 5 AND a <= 10) OR a = 20).
    for (std::size_t i = 0; i < n; ++i) {
        const Condition& condition = *conditions[i];
        // The first relation of the group is joined by AND, which ties the group to those of the
        // other attributes already in the filter.
        const bool orRelation = i > 0;
        const std::int32_t begin = i == 0 ? 1 : 0;
        const std::int32_t end = i + 1 == n ? 1 : 0;
        const auto relation = [&](const char* op, const VARIANT& value, bool orJoin, std::int32_t opening,
                                  std::int32_t closing) {
            TextArgument attributeName(name);
            TextArgument relOper(op);
            VARIANT_BOOL joinByOr = orJoin ? VARIANT_TRUE : VARIANT_FALSE;
            check(base.addFilterRelation(attributeName.address(), relOper.address(), value, &joinByOr,
                                          &opening, &closing));
        };
        const std::int16_t code = condition.oper;
        // Strictly greater, so 256 alone is not a negated code.
        const bool isNegated = code > negated;
        switch (code) {
        case 1:
        case 257:
        case 2:
        case 258: {
            SAFEARRAY* values = arrayOf(condition.value.get());
            if (values == nullptr) raiseError(errTypeMismatch);
            std::int32_t lo = 0;
            std::int32_t hi = -1;
            SafeArrayGetLBound(values, 1, &lo);
            SafeArrayGetUBound(values, 1, &hi);
            // The bounds come from the array itself, so it need not start at 0. A range uses the
            // first and last elements and ignores those between.
            const VariantValue first = arrayElement(values, lo);
            const VariantValue last = arrayElement(values, hi);
            if (code == 1 || code == 257) {
                // A negated range lies outside its limits, so its halves are joined by OR: 257
                // with 5 and 10 gives (a < 5 OR a > 10). A plain range joins them by AND.
                relation(isNegated ? "<" : ">=", first.get(), orRelation, begin + 1, 0);
                relation(isNegated ? ">" : "<=", last.get(), isNegated, 0, end + 1);
            } else {
                const char* op = isNegated ? "!=" : "=";
                // The first and last elements are written apart from the loop because they carry
                // the brackets. Code 2 with 1, 2, 3 gives (a = 1 OR a = 2 OR a = 3), and 258 gives
                // (a != 1 AND a != 2 AND a != 3). An array of one element writes it twice, which
                // does not change the result.
                relation(op, first.get(), orRelation, begin + 1, 0);
                for (std::int32_t k = lo + 1; k < hi; ++k)
                    relation(op, arrayElement(values, k).get(), !isNegated, 0, 0);
                relation(op, last.get(), !isNegated, 0, end + 1);
            }
            break;
        }
        default: {
            static const std::map<std::int16_t, const char*> operators = {
                {3, "~"},    {4, "="},    {5, "<"},    {6, ">"},    {7, "<="},   {8, ">="},
                {259, "!~"}, {260, "!="}, {261, ">="}, {262, "<="}, {263, ">"}, {264, "<"}};
            const auto op = operators.find(code);
            if (op != operators.end()) relation(op->second, condition.value.get(), orRelation, begin, end);
            break;
        }
        }
    }
}

HRESULT SortAndSelectClass::doSortAndSelect()
{
    return runMember(SortAndSelectMember::doSortAndSelect, [&] {
        const std::vector<ObjectRef<BmBaseClass>> tree = treeInPreOrder();
        // The filters are emptied first, since addFilterRelation adds to what is there and an
        // earlier run would otherwise still count.
        for (const ObjectRef<BmBaseClass>& each : tree) check(each->clearFilter());
        // Pre-order puts the root first, and the ordering and the select are both asked of it.
        BmBaseClass& root = *tree.front();
        check(root.clearOrdering());

        // The node list: 256 places at first, 10 more whenever it is full.
        std::int32_t places = nodeListPlaces;
        VariantValue nodeList = variantArray(places);
        // A view into nodeList, which goes on owning the array; the calls below resize it in
        // place.
        SAFEARRAY* list = arrayOf(nodeList.get());
        std::int32_t count = 0;
        for (const ObjectRef<BmBaseClass>& each : tree) {
            // Base 257 finds count at 256 and the array grows to 266 places; the elements already
            // stored are kept.
            if (count == places) {
                places += nodeListGrowth;
                SAFEARRAYBOUND bound{static_cast<std::uint32_t>(places), 0};
                if (FAILED(SafeArrayRedim(list, &bound))) raiseError(errOutOfMemory);
            }
            const VariantValue entry = VariantValue::object(each->self());
            // SafeArrayPutElement stores a copy with its own reference, so entry may end with each
            // pass. count is both the next free index and the number of bases stored.
            if (FAILED(SafeArrayPutElement(list, &count, &entry.get()))) raiseError(errSubscript);
            ++count;
        }
        // Only the places that hold a base take part in the tree select.
        SAFEARRAYBOUND used{static_cast<std::uint32_t>(count), 0};
        if (FAILED(SafeArrayRedim(list, &used))) raiseError(errOutOfMemory);

        // The live conditions of each pair, in position order.
        std::map<std::pair<IUnknown*, std::string>, std::vector<const Condition*>> byPair;
        // The map points into myConditions_, so nothing may be appended to that list until the
        // loops below are done.
        for (const Condition& each : myConditions_)
            if (!each.attr.empty()) byPair[{identity(each.base.get()), each.attr}].push_back(&each);
        for (const ObjectRef<BmBaseClass>& each : tree) {
            IUnknown* key = identity(each->self());
            // Walking the descriptor's names means that a condition on an attribute the class does
            // not have, or on a base outside the tree, adds no relation.
            for (const std::string& name : attributeNames(*each)) {
                const auto found = byPair.find({key, name});
                if (found == byPair.end()) continue;
                applyConditions(*each, name, found->second);
            }
        }

        for (const OrderAttribute& each : myOrderAttributes_) {
            if (each.attr.empty()) continue;
            // The ordering belongs to the root but may use attributes of other bases, so each name
            // is qualified by the class of its base, as in "Product.price".
            TextArgument name(classNameOf(*baseOf(each.base.get())) + "." + each.attr);
            VARIANT_BOOL ascend = each.desc ? VARIANT_FALSE : VARIANT_TRUE;
            check(root.addOrderingAttribute(name.address(), &ascend));
        }
        // Runs last, when the filters of all bases and the ordering of the root are in place.
        check(root.getSortAndSelectResult(&nodeList.get(), VariantValue::missing().get()));
    });
}

}  // namespace qyx::bizlayer
