/*
 * Assembles a query as FROM elements, a condition tree, a column list and an order list, from
 * selections, order-by objects, comparisons and reference paths. The tree and both lists point to
 * attribute nodes that the FROM elements or the list of unresolved nodes own, so those owners must
 * outlive them. Attributes reached through a reference pull in further FROM elements together with
 * the join conditions that tie them to the query. Columns given as plain text stay unresolved
 * until resolveColumns binds them to an element. The finished query can then be checked against
 * the indexes of its tables.
 */
#include "metadata/sel_info.h"

#include <algorithm>
#include <map>
#include <utility>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/sql_words.h"
#include "foundation/string_list.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"
#include "metadata/data_kinds.h"
#include "metadata/domain.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelFromElt, RtObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelInfo, NBaRefCount, 0xFFFF)

namespace {

// newTableAlias uses these letters as the digits of a number to base 20, so the length must stay
// equal to the 20 used there. With no vowel and no Y, an alias cannot spell AS, BY, IN, ON or OR.
const std::string aliasAlphabet = "BCDFGHJKLMNPQRSTVWXZ";
// Lets joinRefPath bind a reference to an empty list when the query has no session.
const std::vector<std::string> noLanguages;

constexpr std::int32_t connectiveOr = selKindOr;
constexpr std::int32_t connectiveAnd = selKindAnd;

// A view is compared through its base class.
const NBwClDesc* comparableClass(const NBwClDesc* descriptor)
{
    // A view without a parent is compared as itself.
    if (descriptor != nullptr && descriptor->getViewMainDesc() != nullptr && descriptor->getParent()) {
        return descriptor->getParent().get();
    }
    return descriptor;
}

// True when sub is base or derives from it.
bool derivesFrom(const NBwClDesc* sub, const NBwClDesc* base)
{
    // Classes are compared by descriptor pointer, not by name. A null on either side gives false.
    for (const NBwClDesc* d = sub; d != nullptr; d = d->getParent().get()) {
        if (d == base) return true;
    }
    return false;
}

// Matches in both directions: a class matches its base and its derived classes. Two classes
// derived from the same base do not match each other.
bool classesMatch(const NBwClDesc* a, const NBwClDesc* b)
{
    const NBwClDesc* ca = comparableClass(a);
    const NBwClDesc* cb = comparableClass(b);
    return derivesFrom(ca, cb) || derivesFrom(cb, ca);
}

// True when the attribute belongs to the class or one of its ancestors.
bool isAttrOfClass(const NBwClDesc& descriptor, const NBwAttrInfo& attribute)
{
    // An attribute without an owner class belongs to no class here.
    const NBwClDesc* owner = attribute.getOwnerDesc();
    return owner != nullptr && derivesFrom(&descriptor, owner);
}

// The constant is typed by the given attribute. The final 0 is the join flag, which marks this as
// no join.
std::unique_ptr<NBaSelCompare> makeCompare(std::int32_t operatorCode, NBaSelAttr* node, const std::string& value,
                                           const SPtr<NBwAttrInfo>& typedBy)
{
    return std::make_unique<NBaSelCompare>(operatorCode, std::make_unique<NBaSelAttrExpr>(node),
                                           std::make_unique<NBaSelConst>(value, typedBy), 0);
}

// An equality of two columns. joinRefPath passes join flag 1, joinPath passes 0.
std::unique_ptr<NBaSelCompare> makeJoin(NBaSelAttr* from, NBaSelAttr* to, std::int32_t joinFlag)
{
    return std::make_unique<NBaSelCompare>(selOpEqual, std::make_unique<NBaSelAttrExpr>(from),
                                           std::make_unique<NBaSelAttrExpr>(to), joinFlag);
}

}  // namespace

// ---------------------------------------------------------------------------
// FROM elements

NBaSelFromElt::NBaSelFromElt(NBaSelInfo* queryOwner, const SPtr<NBwClDesc>& descriptor, std::int32_t elementKind)
    : owner(queryOwner), classDesc(descriptor), kind(elementKind)
{
}

NBaSelFromElt::~NBaSelFromElt()
{
    // nodes can also list nodes that addAttrNode registered and another list owns; only those in
    // ownedNodes are deleted here.
    nodes.clear();
    ownedNodes.clear();
}

// Compares attribute pointers, so two attribute objects of the same name have separate nodes.
NBaSelAttr* NBaSelFromElt::findAttrNode(const NBwAttrInfo* attribute) const
{
    for (NBaSelAttr* node : nodes) {
        if (node->attribute.get() == attribute) return node;
    }
    return nullptr;
}

// Keeps one node per attribute, which lets conditions, columns and order share it. columnNumber
// counts only when the node is made; a later call with another number gets the existing node
// unchanged. The index stays -1 when the attribute has no owner class.
NBaSelAttr* NBaSelFromElt::getAttrNode(const SPtr<NBwAttrInfo>& attribute, std::int32_t columnNumber)
{
    if (NBaSelAttr* found = findAttrNode(attribute.get())) return found;
    std::int32_t index = -1;
    if (NBwClDesc* defining = attribute->getOwnerDesc()) {
        index = defining->getAttrIndex(attribute->getName(), 0);
        // An alias of another attribute may carry the same text.
        if (index >= 0 && defining->getAttrInfo(index).get() != attribute.get()) {
            // The name led to a different attribute object, so the index is searched again by
            // identity; otherwise the node would point at the wrong attribute.
            index = defining->getAttrIndexOf(attribute.get());
        }
    }
    ownedNodes.push_back(std::make_unique<NBaSelAttr>(this, attribute, index, columnNumber));
    nodes.push_back(ownedNodes.back().get());
    return nodes.back();
}

// Registers a node without taking it over. resolve uses this for nodes that unresolvedNodes owns.
void NBaSelFromElt::addAttrNode(NBaSelAttr* node)
{
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
}

// Aliases are kept per table and made on first request, so one element can hold several, and
// asking for one can change the element.
const std::string& NBaSelFromElt::getAlias(NBaSelInfo& query, const NBwClDesc& descriptor)
{
    const std::string& table = descriptor.getTable();
    auto found = aliases.find(table);
    if (found == aliases.end()) found = aliases.emplace(table, query.newTableAlias()).first;
    return found->second;
}

void NBaSelFromElt::setAlias(const NBwClDesc& descriptor, const std::string& alias)
{
    aliases[descriptor.getTable()] = alias;
}

bool NBaSelFromElt::hasAlias(const std::string& alias) const
{
    for (const auto& entry : aliases) {
        if (entry.second == alias) return true;
    }
    return false;
}

// Folds ASCII letters only, independent of the locale. isAliasInUse relies on it: SQL ignores case
// in unquoted names, so a given alias "b" must block the generated "B".
bool NBaSelFromElt::hasAliasIgnoringCase(const std::string& alias) const
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const auto& entry : aliases) {
        const std::string& own = entry.second;
        if (own.size() == alias.size() &&
            std::equal(own.begin(), own.end(), alias.begin(), [&](char a, char b) { return lower(a) == lower(b); })) {
            return true;
        }
    }
    return false;
}

// Looks without creating: null means that the table has no alias yet, where getAlias would make
// one.
const std::string* NBaSelFromElt::findTableAlias(const std::string& table) const
{
    const auto found = aliases.find(table);
    return found == aliases.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------------------
// Construction

NBaSelInfo::NBaSelInfo(const SPtr<NBwClDesc>& mainClassDesc, std::int32_t selType, std::int32_t colsMode,
                       std::int32_t noDistinctFlag)
    : mainClass(mainClassDesc), session(mainClassDesc ? mainClassDesc->getSession() : nullptr),
      selectionType(selType), columnsMode(colsMode), noDistinct(noDistinctFlag)
{
    // Pushed before the derived text is read, so the main class's element stands first.
    fromElements.push_back(std::make_unique<NBaSelFromElt>(this, mainClass, NBaSelFromElt::kindQuery));
    if (mainClass && mainClass->getIsDerived() && mainClass->getDerivedBase()) {
        // The derived class's columns come from its query text over the base.
        selectionType = VxNonStandardSelect;
        // With columnsMode 0, resolve adds attributes that the main class lacks to that class.
        columnsMode = 0;
        noDistinct = mainClass->getDeriveType();
        const std::int32_t result = addWhereText(*mainClass->getDerivedBase(), mainClass->getQueryText());
        // The caller's settings are put back before the result is tested, so they hold on either
        // outcome.
        selectionType = selType;
        columnsMode = colsMode;
        noDistinct = noDistinctFlag;
        if (result != 0) throwException(VxMsgQueryNotUnderstood);
    }
}

NBaSelInfo::NBaSelInfo(const NBaSelInfo& other)
    : NBaRefCount(other), inMemory(other.inMemory), mainClass(other.mainClass), session(other.session),
      distinctMode(other.distinctMode), reserved(other.reserved), selectionType(other.selectionType),
      columnsMode(other.columnsMode), noDistinct(other.noDistinct)
{
    // The elements must come first: the order elements are mapped to the copy's elements by
    // position. The column list itself is not copied, but copying the order adds the columns it
    // needs.
    copyFromElts(other);
    copyWhere(other);
    copyOrderElts(other);
    aliasCounter = other.aliasCounter;
}

NBaSelInfo::~NBaSelInfo()
{
    // The tree and the order refer to attribute nodes, which the FROM
    // elements and the unresolved list own.
    where.reset();
    // Points into orderElements, so it is reset before that list is emptied.
    lastOrderElement = nullptr;
    orderElements.clear();
    extraColumns.clear();
    fromElements.clear();
    unresolvedNodes.clear();
}

void NBaSelInfo::copyFromElts(const NBaSelInfo& other)
{
    fromElements.clear();
    for (const auto& source : other.fromElements) {
        // Made at the same positions as in the source, which correspondingFromElt depends on.
        fromElements.push_back(std::make_unique<NBaSelFromElt>(this, source->classDesc, source->kind));
        if (source->classDesc) {
            // Just the alias of the element's own class table is carried over; any other table
            // gets a new one when it is asked for.
            if (const std::string* alias = source->findTableAlias(source->classDesc->getTable())) {
                fromElements.back()->setAlias(*source->classDesc, *alias);
            }
        }
    }
}

void NBaSelInfo::copyWhere(const NBaSelInfo& other)
{
    if (!other.where) return;
    // The tree is still empty while a query is being copied, so the clone becomes the root and the
    // connective has no effect.
    addCondition(connectiveAnd, std::unique_ptr<NBaSelNode>(other.where->clone(*this)));
}

void NBaSelInfo::copyOrderElts(const NBaSelInfo& other)
{
    for (const auto& source : other.orderElements) {
        NBaSelAttr* node = source->valueNode;
        // The node belongs to the source query, so its element is replaced by the matching one of
        // this query.
        NBaSelFromElt* element = correspondingFromElt(*node->fromElt);
        addOrderElt(element, *element->classDesc, node->attribute, source->ascending);
    }
}

// ---------------------------------------------------------------------------
// Aliases and FROM elements

std::string NBaSelInfo::newTableAlias()
{
    // Runs until a name is free, because aliases set by setAlias may already use the generated
    // one.
    for (;;) {
        std::uint32_t c = aliasCounter++;
        std::string alias;
        // Writes the counter to base 20, lowest digit first: 0 gives "B", 19 gives "Z", 20 gives
        // "BC" and 21 gives "CC". The do loop makes sure that 0 still yields a letter.
        do {
            alias += aliasAlphabet[c % 20];
            c /= 20;
        } while (c > 0);
        if (!isAliasInUse(alias)) return alias;
    }
}

bool NBaSelInfo::isAliasInUse(const std::string& alias) const
{
    for (const auto& element : fromElements) {
        if (element->hasAliasIgnoringCase(alias)) return true;
    }
    return false;
}

// Adds an element even when the class is already there, as self-joins need. The returned pointer
// stays valid when the list grows, because the list holds owning pointers and not the elements
// themselves.
NBaSelFromElt* NBaSelInfo::addFromElt(const SPtr<NBwClDesc>& descriptor, std::int32_t elementKind)
{
    fromElements.push_back(std::make_unique<NBaSelFromElt>(this, descriptor, elementKind));
    return fromElements.back().get();
}

NBaSelFromElt* NBaSelInfo::addFromEltWithAlias(const SPtr<NBwClDesc>& descriptor, const std::string& alias,
                                               std::int32_t elementKind)
{
    NBaSelFromElt* element = addFromElt(descriptor, elementKind);
    element->setAlias(*descriptor, alias);
    return element;
}

NBaSelFromElt* NBaSelInfo::findFromElt(const NBwClDesc* descriptor, std::int32_t flag) const
{
    if (descriptor == nullptr) return nullptr;
    // With a flag, elements of another kind than kindQuery are tried first, so the class of a
    // sub-select hides the same class of the outer query. The second pass leaves out elements of
    // kindSubSelect.
    if (flag != 0) {
        for (const auto& element : fromElements) {
            if (element->kind != NBaSelFromElt::kindQuery && classesMatch(element->classDesc.get(), descriptor)) {
                return element.get();
            }
        }
    }
    for (const auto& element : fromElements) {
        if (element->kind != NBaSelFromElt::kindSubSelect && classesMatch(element->classDesc.get(), descriptor)) {
            return element.get();
        }
    }
    return nullptr;
}

// Searches in the same two passes as findFromElt, but compares aliases exactly, case included.
NBaSelFromElt* NBaSelInfo::findFromEltByAlias(const std::string& alias, std::int32_t flag) const
{
    if (flag != 0) {
        for (const auto& element : fromElements) {
            if (element->kind != NBaSelFromElt::kindQuery && element->hasAlias(alias)) return element.get();
        }
    }
    for (const auto& element : fromElements) {
        if (element->kind != NBaSelFromElt::kindSubSelect && element->hasAlias(alias)) return element.get();
    }
    return nullptr;
}

NBaSelFromElt* NBaSelInfo::findFromEltByClassName(const std::string& className, std::int32_t flag)
{
    const SPtr<NBwClDesc> descriptor = classPool().getClassDescriptor(className);
    return findFromElt(descriptor.get(), flag);
}

// Finds the element that plays the same part in this query as the given one does in its own.
// Position is tried first because a class can stand in FROM twice, and a search by class would map
// both to the first.
NBaSelFromElt* NBaSelInfo::correspondingFromElt(const NBaSelFromElt& element)
{
    const NBaSelInfo* source = element.getOwner();
    if (source == this) return const_cast<NBaSelFromElt*>(&element);
    if (source != nullptr) {
        for (std::size_t i = 0; i < source->fromElements.size() && i < fromElements.size(); ++i) {
            if (source->fromElements[i].get() != &element) continue;
            NBaSelFromElt* candidate = fromElements[i].get();
            // Position counts only while class and kind agree too, since the two queries may have
            // grown apart since the copy.
            if (candidate->classDesc == element.classDesc && candidate->kind == element.kind) return candidate;
            break;
        }
    }
    if (NBaSelFromElt* found = findFromElt(element.classDesc.get(), element.kind != NBaSelFromElt::kindQuery ? 1 : 0)) {
        return found;
    }
    // Nothing matches, so the element is added, without any join condition.
    return addFromElt(element.classDesc, element.kind);
}

NBaSelFromElt* NBaSelInfo::elementOf(NBwClDesc& descriptor)
{
    if (NBaSelFromElt* found = findFromElt(&descriptor, 0)) return found;
    return addFromElt(SPtr<NBwClDesc>(&descriptor), NBaSelFromElt::kindQuery);
}

// ---------------------------------------------------------------------------
// Columns

void NBaSelInfo::addColumn(const SPtr<NBwAttrInfo>& attribute, NBaSelFromElt* element, std::int32_t countFlag,
                           std::int32_t columnNumber)
{
    // With columnsMode 1, attributes of the main class are not listed as extra columns. No node is
    // made for them here either, so callers that need one must call getAttrNode.
    if (columnsMode == 1 && element == getMainFromElt() && isAttrOfClass(*element->classDesc, *attribute)) return;
    NBaSelAttr* node = element->getAttrNode(attribute, columnNumber);
    // With a countFlag the column is listed even if it is already there, and counted; without one
    // it is listed once and extraColumnCount stays as it is.
    if (countFlag != 0) {
        extraColumns.push_back(node);
        ++extraColumnCount;
    } else if (std::find(extraColumns.begin(), extraColumns.end(), node) == extraColumns.end()) {
        extraColumns.push_back(node);
    }
}

// The node has no FROM element until resolve binds it. unresolvedNodes owns it from here on, also
// after it has been bound.
NBaSelAttr* NBaSelInfo::addUnresolvedColumn(const std::string& alias, const std::string& name)
{
    unresolvedNodes.push_back(std::make_unique<NBaSelAttr>(alias, name));
    NBaSelAttr* node = unresolvedNodes.back().get();
    extraColumns.push_back(node);
    ++extraColumnCount;
    return node;
}

// Stops at the first column that cannot be bound. Those before it stay bound, and a repeated call
// passes over them.
std::int32_t NBaSelInfo::resolveColumns()
{
    for (NBaSelAttr* node : extraColumns) {
        if (node->resolve(*this) == 0) return 0;
    }
    return 1;
}

NBaSelAttr* NBaSelInfo::getColumnNode(std::int32_t n) const
{
    if (n < 0 || static_cast<std::size_t>(n) >= extraColumns.size()) return nullptr;
    return extraColumns[static_cast<std::size_t>(n)];
}

std::int32_t NBaSelAttr::resolve(NBaSelInfo& query)
{
    if (fromElt != nullptr) return 1;

    // Aliases are tried before class names, so an alias wins over a class of the same name.
    NBaSelFromElt* element = query.findFromEltByAlias(aliasText, 0);
    if (element == nullptr) {
        // The class of that name among the classes of the query (the first
        // pass over the query's own elements).
        for (std::int32_t i = 0; i < query.getFromEltCount() && element == nullptr; ++i) {
            const NBaSelFromElt* candidate = query.getFromElt(i);
            if (candidate->getKind() == NBaSelFromElt::kindSubSelect) continue;
            // The walk goes up the parents, so a column may also be qualified by the name of an
            // ancestor of a class in the query.
            for (const NBwClDesc* d = candidate->getClassDesc().get(); d != nullptr; d = d->getParent().get()) {
                if (d->getName() == aliasText) {
                    element = query.findFromElt(d, 0);
                    break;
                }
            }
        }
    }
    if (element == nullptr) return 0;

    NBwClDesc& descriptor = *element->getClassDesc();
    // With 0 a missing attribute gives a negative index, which is reported as 0; with 1 it would
    // raise.
    const std::int32_t index = descriptor.getAttrIndex(attrName, 0);
    if (index < 0) return 0;
    SPtr<NBwAttrInfo> found = descriptor.getAttrInfo(index);
    attrIndex = index;

    if (query.getColumnsMode() == 0) {
        NBwClDesc& main = *query.getMainClass();
        if (main.getAttrIndex(attrName, 0) < 0) {
            // The attribute is appended to the main class below, so the count before that is its
            // index: with five attributes, 0 to 4, the new one is 5.
            attrIndex = main.getAttrCount();
            if (found->getMltfRefIndex() != -1) {
                // The value is held by the class behind the reference, so the node moves to that
                // class's element and to its attribute of the same name.
                element = query.joinRefPath(descriptor, *found);
                found = element->getClassDesc()->getAttrInfoByName(attrName);
            }
            main.addAttrInfo(*found);
        } else if (found->getMltfRefIndex() != -1) {
            query.joinRefPath(descriptor, *found);
        }
    }

    attribute = found;
    fromElt = element;
    // Lets findAttrNode and the index check see the column, while unresolvedNodes goes on owning
    // the node.
    element->addAttrNode(this);
    aliasText.clear();
    attrName.clear();
    return 1;
}

// ---------------------------------------------------------------------------
// Joins and class conditions

NBaSelFromElt* NBaSelInfo::joinRefPath(NBwClDesc& descriptor, const NBwAttrInfo& attribute)
{
    const SPtr<NBwRefDesc> reference = descriptor.getRefDesc(attribute.getMltfRefIndex());
    // Pair indexes are -1 until the reference is resolved, so this must come before the loop below
    // reads them.
    if (reference->getTarget() == nullptr) reference->resolveTarget(descriptor);
    NBwClDesc* target = reference->getTarget();
    // An element already there is reused as it stands, so a second attribute behind the same
    // reference adds no second join.
    if (NBaSelFromElt* existing = findFromElt(target, 0)) return existing;

    NBaSelFromElt* texts = addFromElt(SPtr<NBwClDesc>(target), NBaSelFromElt::kindQuery);
    const std::vector<std::string>& languages = session != nullptr ? session->getLanguageIds() : noLanguages;
    // Rows are limited to the session's first language; the others are not used. Without languages
    // no such condition is added.
    if (!languages.empty()) {
        // The language id attribute follows the owner's key.
        const SPtr<NBwAttrInfo> languageAttr = target->getAttrInfo(reference->getPairCount());
        // The pairs cover the target's first attributes, so their count is the index of the next
        // one: two pairs take 0 and 1, and the language id is 2.
        addCondition(connectiveAnd,
                     std::make_unique<NBaSelCompare>(
                         selOpEqual, std::make_unique<NBaSelAttrExpr>(texts->getAttrNode(languageAttr, -1)),
                         std::make_unique<NBaSelConst>(languages.front(), 1), 1));
    }
    // Looked up only now, and added if missing, so that the joins have an owner side even when the
    // class was not yet in the query.
    NBaSelFromElt* ownerElement = elementOf(descriptor);
    for (std::int32_t pair = 0; pair < reference->getPairCount(); ++pair) {
        const SPtr<NBwAttrInfo> from = descriptor.getAttrInfo(reference->getRefSrcAttrId(pair));
        const SPtr<NBwAttrInfo> to = target->getAttrInfo(reference->getRefDstAttrId(pair));
        addCondition(connectiveAnd,
                     makeJoin(ownerElement->getAttrNode(from, -1), texts->getAttrNode(to, -1), 1));
    }
    return texts;
}

// Follows a path one reference at a time. For "customer.address.city" it joins the class behind
// customer, then the one behind address, and ends with attribute set to city and the element of
// the last class returned.
NBaSelFromElt* NBaSelInfo::joinPath(SPtr<NBwAttrInfo>& attribute, NBaSelFromElt* element, const std::string& path)
{
    NBwClDesc& descriptor = *element->getClassDesc();
    const std::size_t dot = path.find('.');
    if (dot == std::string::npos) {
        attribute = descriptor.getAttrInfoByName(path);
        return element;
    }
    const SPtr<NBwRefDesc> reference = descriptor.getRefDesc(descriptor.getRefIndex(path.substr(0, dot)));
    if (reference->getTarget() == nullptr) reference->resolveTarget(descriptor);
    NBwClDesc* target = reference->getTarget();
    // Each step adds its own element, without looking for an existing one, so two paths through
    // the same class do not share a row.
    NBaSelFromElt* next = addFromElt(SPtr<NBwClDesc>(target), NBaSelFromElt::kindQuery);
    for (std::int32_t pair = 0; pair < reference->getPairCount(); ++pair) {
        const SPtr<NBwAttrInfo> from = descriptor.getAttrInfo(reference->getRefSrcAttrId(pair));
        const SPtr<NBwAttrInfo> to = target->getAttrInfo(reference->getRefDstAttrId(pair));
        // A pair with an attribute that is not persistent gives no join condition; the remaining
        // pairs still join.
        if (!from->isPersistent() || !to->isPersistent()) continue;
        addCondition(connectiveAnd, makeJoin(element->getAttrNode(from, -1), next->getAttrNode(to, -1), 0));
    }
    return joinPath(attribute, next, path.substr(dot + 1));
}

// Replaces an attribute that has a reference path by the attribute at the end of the path and
// returns the element that holds it. The path is either "ref.attr" or "Class:ref.attr"; an empty
// one leaves both as they are.
NBaSelFromElt* NBaSelInfo::addRefPathColumn(SPtr<NBwAttrInfo>& attribute, NBaSelFromElt* element)
{
    const NBaStringList parts(attribute->getRefPath(), ":;", NBaStringList::trim | NBaStringList::dropSeparators);
    if (parts.getCount() > 2) raiseError(VxMsgRefPathAttribute, attribute->getName());
    if (parts.getCount() == 0) return element;
    // The part before the separator names a class, to which the rows of the starting element are
    // limited.
    if (parts.getCount() == 2) addClassCondition(element, parts.getAt(0));
    // Kept apart from the parameter, so attribute changes only after the whole path has been
    // followed.
    SPtr<NBwAttrInfo> reached;
    NBaSelFromElt* last = joinPath(reached, element, parts.getAt(parts.getCount() - 1));
    attribute = reached;
    return last;
}

// Limits an element to the rows of one class by class id. Null means that no condition is needed
// or possible: the class has no class id, has no parent, or is the element's own class.
std::unique_ptr<NBaSelCond> NBaSelInfo::classCondition(NBaSelFromElt* element, NBwClDesc& descriptor)
{
    if (!descriptor.getHasClassId() || !descriptor.getParent() || &descriptor == element->getClassDesc().get()) {
        return nullptr;
    }
    const SPtr<NBwAttrInfo> classIdAttr = element->getClassDesc()->getAttrInfoByName(COL_CLASSID);
    NBaSelAttr* node = element->getAttrNode(classIdAttr, -1);
    // A class without subclasses is matched by its own name.
    if (descriptor.getSubClassKind() == NBwClDesc::noSubClasses) {
        return makeCompare(selOpEqual, node, descriptor.getName(), classIdAttr);
    }
    std::unique_ptr<NBaSelCond> condition;
    // With subclasses the condition excludes the ancestors instead. For Clerk below Employee below
    // Person it is classid <> 'Employee' AND classid <> 'Person', so rows of subclasses of Clerk
    // pass without being listed.
    for (const NBwClDesc* ancestor = descriptor.getParent().get(); ancestor != nullptr;
         ancestor = ancestor->getParent().get()) {
        std::unique_ptr<NBaSelCond> term = makeCompare(selOpNotEqual, node, ancestor->getName(), classIdAttr);
        if (condition) {
            condition = std::make_unique<NBaSelAndOr>(connectiveAnd, std::move(condition), std::move(term));
        } else {
            condition = std::move(term);
        }
    }
    return condition;
}

void NBaSelInfo::addClassCondition(NBaSelFromElt* element, const std::string& className)
{
    const SPtr<NBwClDesc> descriptor = classPool().getClassDescriptor(className);
    std::unique_ptr<NBaSelCond> condition = classCondition(element, *descriptor);
    if (condition) addCondition(connectiveAnd, std::move(condition));
}

void NBaSelInfo::addRefPathToken(NBwClDesc& descriptor, const NBwAttrInfo& attribute, NBaSelTokenList& tokens)
{
    NBaSelFromElt* texts = joinRefPath(descriptor, attribute);
    // The node must come from the joined class, so the attribute is looked up there by the same
    // name.
    const SPtr<NBwAttrInfo> textAttr = texts->getClassDesc()->getAttrInfoByName(attribute.getName());
    tokens.add(std::make_unique<NBaSelAttrToken>(texts->getAttrNode(textAttr, -1)));
}

// ---------------------------------------------------------------------------
// Conditions

void NBaSelInfo::addCondition(std::int32_t connective, std::unique_ptr<NBaSelNode> condition)
{
    if (!condition) return;
    // The first condition becomes the root and its connective is ignored. Later ones are combined
    // with the whole tree: A AND B followed by C with OR gives (A AND B) OR C.
    if (!where) {
        // The root is recognised by having no parent, so a link left from elsewhere is cleared.
        condition->parent = nullptr;
        where = std::move(condition);
        return;
    }
    where = std::make_unique<NBaSelAndOr>(connective, std::move(where), std::move(condition));
}

// Needs a session, unlike the connection helpers at the end, which have a default for a query
// without one.
NBwClPoolLink& NBaSelInfo::classPool() const { return session->getClassPool(); }

std::int32_t NBaSelInfo::hasSubsidiaryIds(NBwClDesc& descriptor) const
{
    return session != nullptr ? session->hasSubsidiaryIds(descriptor) : 0;
}

// Accepts an attribute by name, with attrIndex -1, or by a packed number.
SPtr<NBwAttrInfo> NBaSelInfo::checkedAttr(NBwClDesc& descriptor, std::int32_t attrIndex, const std::string& attrName,
                                          const char* operation, std::int32_t& index)
{
    if (attrIndex == -1) {
        index = descriptor.getAttrIndex(attrName, 1);
        return descriptor.getAttrInfo(index);
    }
    // The low 15 bits are the attribute's index, bits 16 to 30 a class id: 0x00030002 is attribute
    // 2 of class 3. The descriptor must be of that class kind, so a number made for an unrelated
    // class is refused.
    const std::int32_t low = attrIndex & 0x7FFF;
    const std::int32_t classId = (attrIndex >> 16) & 0x7FFF;
    if (low >= descriptor.getAttrCount() || !descriptor.isKindOf(classId)) {
        raiseError(VxMsgIllegalAttribute, operation, descriptor.getName(), fromLong(attrIndex));
    }
    index = low;
    return descriptor.getAttrInfo(low);
}

bool NBaSelInfo::isQueryableAttr(NBwClDesc& descriptor, const NBwAttrInfo& attribute)
{
    // Attributes that are not persistent are refused, with two exceptions: the class id of a class
    // that has one, and, in a class with subsidiary ids, any attribute but the two subsidiary
    // columns.
    if (!attribute.isPersistent()) {
        const std::string& name = attribute.getName();
        const bool classId = name == COL_CLASSID && descriptor.getHasClassId();
        const bool subsidiaryCase =
            hasSubsidiaryIds(descriptor) != 0 && name != COL_SUBSIDIARYID && name != COL_SUBSIDIARYGROUPID;
        if (!classId && !subsidiaryCase) return false;
    }
    if (!attribute.getRefPath().empty()) return false;
    return attribute.getDomainType() != domTypeBlob;
}

void NBaSelInfo::addSelection(NBwClDesc& descriptor, const NBaSelection* selection)
{
    if (selection == nullptr) return;
    const std::int32_t previousType = selectionType;
    selectionType = selection->getSelectionType();
    // Other selection types carry over just the type; their text and restrictions are not read.
    if (selectionType != VxSelectAll && selectionType != VxNonStandardSelect) return;

    if (selection->isWhereTextValid() && !selection->getWhereText().empty()) {
        // Text and restrictions may both be present; the text is added first and the restrictions
        // are combined with it at the end.
        if (addWhereText(descriptor, SQL_WHERE + " " + selection->getWhereText()) != 0) {
            // The status is queued; the query stays as it was.
            selectionType = previousType;
            throwException(VxMsgQueryNotUnderstood);
        }
    }

    const std::int32_t count = selection->getRestrictionCount();
    if (count == 0) return;

    using Marker = std::unique_ptr<NBaSelBracket>;
    // An operator stack. Each restriction pushes its connective, then a marker for brackets it
    // opens, then its expression. For a OR b AND c the last step first combines b AND c, then a OR
    // that result, and the closing bracket removes the opening marker.
    std::vector<Marker> stack;
    // Pops the connective on top with the expression below it and combines
    // them with the condition.
    auto reduceConnective = [&stack](std::unique_ptr<NBaSelNode> condition) {
        // A connective can be applied only with a finished expression directly below it; anything
        // else means that the brackets do not pair up.
        if (stack.size() < 2 || stack[stack.size() - 2]->marker != NBaSelBracket::expressionMarker) {
            raiseError(VxMsgUnbalancedBrackets);
        }
        const std::int32_t connective = stack.back()->value;
        stack.pop_back();
        std::unique_ptr<NBaSelNode> expression = std::move(stack.back()->expression);
        stack.pop_back();
        return std::unique_ptr<NBaSelNode>(
            std::make_unique<NBaSelAndOr>(connective, std::move(expression), std::move(condition)));
    };

    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t attrIndex = -1, orFlag = 0, opening = 0, closing = 0;
        std::string attrName, opText, value;
        selection->getRestriction(i, attrIndex, attrName, opText, value, orFlag, opening, closing);

        // The whole list is bracketed; brackets on one restriction cancel.
        if (i == 0) ++opening;
        if (i == count - 1) ++closing;
        // A single restriction gets one bracket on each side and both vanish. With 2 opening and 1
        // closing, 1 opening remains, so afterwards at most one of the two counts is above zero.
        const std::int32_t cancelled = std::min(opening, closing);
        opening -= cancelled;
        closing -= cancelled;

        std::int32_t index = -1;
        SPtr<NBwAttrInfo> attribute = checkedAttr(descriptor, attrIndex, attrName, "addSelection", index);
        if (!isQueryableAttr(descriptor, *attribute)) {
            raiseError(VxMsgQueryNotUnderstood, "'... WHERE " + attribute->getName() + " ...'");
        }

        // The connective of the first restriction stays at the bottom of the stack and finally
        // joins the whole list to the existing tree.
        stack.push_back(std::make_unique<NBaSelBracket>(NBaSelBracket::connectiveMarker,
                                                        orFlag != 0 ? connectiveOr : connectiveAnd));

        std::int32_t code = selectOperatorCode(opText);

        NBaSelFromElt* element = nullptr;
        // The comparison goes to the joined class's attribute of the same name, since that is
        // where the value is held.
        if (attribute->getMltfRefIndex() != -1) {
            element = joinRefPath(descriptor, *attribute);
            attribute = element->getClassDesc()->getAttrInfoByName(attribute->getName());
        } else {
            element = elementOf(descriptor);
        }
        NBaSelAttr* node = element->getAttrNode(attribute, -1);

        // An attribute with a nil text is tested for that text, so IS NULL turns into an equality
        // and IS NOT NULL into an inequality.
        if ((code == selOpIsNull || code == selOpIsNotNull) && attribute->getNilSetAllowed()) {
            code = code == selOpIsNull ? selOpEqual : selOpNotEqual;
            value = attribute->getNilText();
        }
        // A client's boolean reaches a selection as the text "True" or
        // "False": on a boolean attribute it stands for the domain's own
        // true or false text, which the rows hold.
        if (attribute->getDomainType() == domTypeBoolean && (value == "True" || value == "False")) {
            value = booleanToText(value == "True" ? 1 : 0, attribute.get());
        }

        std::unique_ptr<NBaSelNode> condition;
        if (attribute->getName() == COL_CLASSID) {
            if (code != selOpEqual) raiseError(VxMsgQueryNotUnderstood, "'... WHERE ... classid " + opText + " ...'");
            const SPtr<NBwClDesc> named = classPool().getClassDescriptor(value);
            condition = classCondition(element, *named);
            if (!condition) {
                // No limit by class is needed, but the stack must still get an expression for this
                // restriction, so one that holds for each row, 1 = 1, takes its place.
                condition = std::make_unique<NBaSelCompare>(selOpEqual, std::make_unique<NBaSelConst>("1", attribute),
                                                            std::make_unique<NBaSelConst>("1", attribute), 0);
            }
        } else {
            switch (code) {
            case selOpLike: condition = std::make_unique<NBaSelLike>(node, value, selection->getLikeEscape()); break;
            case selOpNotLike:
                condition = std::make_unique<NBaSelNot>(
                    std::make_unique<NBaSelLike>(node, value, selection->getLikeEscape()));
                break;
            case selOpEqual:
            case selOpNotEqual:
            case selOpGreater:
            case selOpGreaterEqual:
            case selOpLess:
            case selOpLessEqual: condition = makeCompare(code, node, value, attribute); break;
            case selOpIsNull: condition = std::make_unique<NBaSelIsNull>(node); break;
            case selOpIsNotNull: condition = std::make_unique<NBaSelNot>(std::make_unique<NBaSelIsNull>(node)); break;
            default: raiseError(VxMsgBadOperator, opText);
            }
        }

        if (opening > 0) {
            stack.push_back(std::make_unique<NBaSelBracket>(NBaSelBracket::openMarker, opening));
        } else {
            // Each closing bracket first applies the connectives inside it, then takes one off the
            // nearest opening marker. A marker of 2 met by one closing bracket stays with 1 for a
            // later restriction.
            while (closing > 0) {
                if (stack.empty()) raiseError(VxMsgUnbalancedBrackets);
                NBaSelBracket& top = *stack.back();
                if (top.marker == NBaSelBracket::openMarker) {
                    const std::int32_t given = std::min(top.value, closing);
                    top.value -= given;
                    closing -= given;
                    if (top.value == 0) stack.pop_back();
                } else if (top.marker == NBaSelBracket::connectiveMarker) {
                    condition = reduceConnective(std::move(condition));
                } else {
                    raiseError(VxMsgUnbalancedBrackets);
                }
            }
        }
        // AND binds tighter than OR.
        if (stack.size() > 1 && stack.back()->marker == NBaSelBracket::connectiveMarker &&
            stack.back()->value == connectiveAnd) {
            condition = reduceConnective(std::move(condition));
        }
        stack.push_back(std::make_unique<NBaSelBracket>(NBaSelBracket::expressionMarker, 0, std::move(condition)));
    }

    // Just the first connective and one expression may remain. An opening marker that was never
    // closed shows up here.
    if (stack.size() != 2 || stack[0]->marker != NBaSelBracket::connectiveMarker ||
        stack[1]->marker != NBaSelBracket::expressionMarker) {
        raiseError(VxMsgUnbalancedBrackets);
    }
    addCondition(stack[0]->value, std::move(stack[1]->expression));
}

void NBaSelInfo::addOrderBy(NBwClDesc& descriptor, const NBaOrderBy* orderBy)
{
    if (orderBy == nullptr) return;
    const std::int32_t type = orderBy->getOrderByType();
    if (type == VxOrderByKeyAscending || type == VxOrderByKeyDescending) {
        NBaSelFromElt* element = elementOf(descriptor);
        // The key attributes are the class's first ones, so their indexes run from 0 to the key
        // count.
        for (std::int32_t k = 0; k < descriptor.getKeyCount(); ++k) {
            addOrderElt(element, descriptor, descriptor.getAttrInfo(k), type == VxOrderByKeyAscending ? 1 : 0);
        }
    } else if (type == VxOrderByAttributes) {
        for (std::int32_t i = 0; i < orderBy->getCount(); ++i) {
            std::int32_t attrIndex = -1;
            std::string alias, name;
            bool ascending = true;
            orderBy->getOrderingAttr(i, attrIndex, alias, name, ascending);

            SPtr<NBwClDesc> orderClass(&descriptor);
            SPtr<NBwAttrInfo> attribute;
            std::int32_t index = -1;
            if (attrIndex == -1) {
                // An alias other than the class's own name is taken as the name of another class,
                // whose element is added to the query if it is missing.
                if (!alias.empty() && alias != descriptor.getName()) orderClass = classPool().getClassDescriptor(alias);
                index = orderClass->getAttrIndex(name, 1);
                attribute = orderClass->getAttrInfo(index);
            } else {
                attribute = checkedAttr(descriptor, attrIndex, name, "NBaSelInfo::addOrderBy", index);
            }

            const std::string& attrName = attribute->getName();
            if (!attribute->isPersistent()) {
                // In a class with subsidiary ids such an attribute is passed over silently;
                // elsewhere ordering by it raises.
                if (hasSubsidiaryIds(*orderClass) != 0 && attrName != COL_SUBSIDIARYID &&
                    attrName != COL_SUBSIDIARYGROUPID) {
                    continue;
                }
                raiseError(VxMsgQueryNotUnderstood, "'... ORDER BY " + attrName + " ...'");
            }
            if (!attribute->getRefPath().empty() || attribute->getDomainType() == domTypeBlob) {
                raiseError(VxMsgQueryNotUnderstood, "'... ORDER BY " + attrName + " ...'");
            }
            NBaSelFromElt* element = elementOf(*orderClass);
            addOrderElt(element, *orderClass, attribute, ascending ? 1 : 0);
        }
    } else if (type == VxNonStandardOrderBy) {
        if (orderBy->isOrderTextValid()) addOrderByText(orderBy->getOrderText());
    }
}

NBaSelOrderElt* NBaSelInfo::addOrderElt(NBaSelFromElt* element, NBwClDesc& descriptor, SPtr<NBwAttrInfo> attribute,
                                        std::int32_t ascending)
{
    // An attribute held behind a reference is ordered by the joined class's attribute of the same
    // name.
    if (attribute->getMltfRefIndex() != -1) {
        element = joinRefPath(descriptor, *attribute);
        attribute = element->getClassDesc()->getAttrInfoByName(attribute->getName());
    }
    // The order attribute is listed as a column too, because SELECT DISTINCT may order only by
    // what it selects. With columnsMode 1 addColumn can return without making a node, hence the
    // separate getAttrNode.
    addColumn(attribute, element, 0, -1);
    NBaSelAttr* node = element->getAttrNode(attribute, -1);
    orderElements.push_back(std::make_unique<NBaSelOrderElt>(node, ascending));
    lastOrderElement = orderElements.back().get();
    return lastOrderElement;
}

void NBaSelInfo::addAttrCompare(std::int32_t attrIndex, const std::string& value, std::int32_t compareKind)
{
    addCondition(connectiveAnd, makeAttrCompare(attrIndex, value, compareKind));
}

std::unique_ptr<NBaSelCond> NBaSelInfo::makeAttrCompare(std::int32_t attrIndex, const std::string& value,
                                                        std::int32_t compareKind)
{
    // A kind without an operator is refused before a node is made.
    const std::int32_t code = NBaSelCompare::operatorOfKind(compareKind);
    if (code == selOpNone) raiseError(VxMsgBadOperator, fromLong(compareKind));
    const SPtr<NBwAttrInfo> attribute = mainClass->getAttrInfo(attrIndex);
    return makeCompare(code, getMainFromElt()->getAttrNode(attribute, -1), value, attribute);
}

void NBaSelInfo::addAttrCompareByName(const std::string& attrName, const std::string& value,
                                      std::int32_t compareKind)
{
    // An unknown attribute name raises here, before the tree changes.
    addAttrCompare(mainClass->getAttrIndex(attrName, 1), value, compareKind);
}

void NBaSelInfo::addIsNullCondition(const std::string& attrName)
{
    const SPtr<NBwAttrInfo> attribute = mainClass->getAttrInfoByName(attrName);
    addCondition(connectiveAnd, std::make_unique<NBaSelIsNull>(getMainFromElt()->getAttrNode(attribute, -1)));
}

// ---------------------------------------------------------------------------
// Index checks

std::int32_t NBaSelInfo::indexedSelection()
{
    // Returns 1 when every FROM element is covered by an index of its table. A query without
    // conditions counts as covered.
    if (!where) {
        QYX_TRACE(2, "NBaSelInfo::indexedSelection(): No restriction, indexing not relevant (for selection!)");
        return 1;
    }
    std::string whereText;
    where->write(*this, whereText, 0);
    QYX_TRACE(2, "NBaSelInfo::indexedSelection(): " << whereText);

    NBwConnectionLink* connection = session != nullptr ? session->getConnection() : nullptr;
    for (const auto& element : fromElements) {
        const NBwClDesc& descriptor = *element->classDesc;
        const void* shown = element.get();
        // Without a connection there is no index information, so a query with conditions counts as
        // not covered.
        const NBwIndexInfoList* indexes =
            connection != nullptr ? connection->getIndexInfo(descriptor.getTable()) : nullptr;
        bool covered = false;
        if (indexes != nullptr) {
            for (const NBwIndexInfo& index : *indexes) {
                // Ordered by position, so the loop further down can look for gaps; a column used
                // twice takes one entry.
                std::map<std::int32_t, std::string> used;  // position -> column
                std::string failing;
                // Every node of the element counts, whether it came from a condition, a column or
                // the order. An element without nodes is covered by the first index of its table.
                for (const NBaSelAttr* node : element->nodes) {
                    const std::string& column = node->attribute->getColumn();
                    const std::int32_t position = index.getColumnPosition(column);
                    if (position <= 0) {
                        failing = column;
                        break;
                    }
                    used.emplace(position, column);
                }
                if (failing.empty()) {
                    std::int32_t expected = 1;
                    for (const auto& [position, column] : used) {
                        // The columns used must be the leading ones of the index. For an index on
                        // (a, b, c), a and b pass, while a and c fail at c, whose position is 3
                        // where 2 is expected.
                        if (position != expected++) {
                            failing = column;
                            break;
                        }
                    }
                }
                if (failing.empty()) {
                    QYX_TRACE(6, "\tFrom element: " << shown << descriptor.getName() << " matched by index: "
                                                    << index.name);
                    covered = true;
                    break;
                }
                QYX_TRACE(6, "\tFrom element: " << shown << descriptor.getName() << " NOT matched by index: "
                                                << index.name << ", because of column: " << failing);
            }
        }
        if (!covered) {
            QYX_TRACE(6, "\tFrom element: " << shown << descriptor.getName() << " NOT matched by any index.");
            return 0;
        }
    }
    QYX_TRACE(2, "\tCompletely indexed.");
    return 1;
}

std::int32_t NBaSelInfo::indexedOrderBy()
{
    // With no order there is nothing for an index to support, which counts as matched.
    if (orderElements.empty()) return 1;
    const std::string& table = orderElements.front()->valueNode->attribute->getTableName();
    std::string orderText;
    for (const auto& element : orderElements) {
        // An index belongs to one table, so an order across two tables cannot be matched.
        if (element->valueNode->attribute->getTableName() != table) return 0;
        if (!orderText.empty()) orderText += ',';
        element->write(*this, orderText, 0);
    }
    NBwConnectionLink* connection = session != nullptr ? session->getConnection() : nullptr;
    const NBwIndexInfoList* indexes = connection != nullptr ? connection->getIndexInfo(table) : nullptr;
    if (indexes != nullptr) {
        for (const NBwIndexInfo& index : *indexes) {
            if (index.columns.size() < orderElements.size()) continue;
            bool matches = true;
            for (std::size_t k = 0; k < orderElements.size() && matches; ++k) {
                const NBaSelOrderElt& element = *orderElements[k];
                // Column and direction must agree place by place, while further index columns do
                // no harm. An index on (a ascending, b descending) serves a, b DESC but not a
                // DESC, b.
                matches = index.columns[k].name == element.valueNode->attribute->getColumn() &&
                          index.columns[k].ascending == (element.ascending != 0);
            }
            if (matches) {
                QYX_TRACE(2, "NBaSelInfo::indexedOrderBy(): <" << orderText << "> matched by index: " << index.name);
                return 1;
            }
        }
    }
    QYX_TRACE(2, "NBaSelInfo::indexedOrderBy(): <" << orderText << "> not matched by any index.");
    return 0;
}

// ---------------------------------------------------------------------------
// Connection and session facts

char NBaSelInfo::identifierQuote() const
{
    const NBwConnectionLink* connection = session != nullptr ? session->getConnection() : nullptr;
    // '\0' means that names are written without quotes.
    return connection != nullptr ? connection->getIdentifierQuote() : '\0';
}

std::int32_t NBaSelInfo::databaseType() const
{
    const NBwConnectionLink* connection = session != nullptr ? session->getConnection() : nullptr;
    return connection != nullptr ? connection->getDatabaseType() : 0;
}

std::int32_t NBaSelInfo::likeEscapeForm() const
{
    const NBwConnectionLink* connection = session != nullptr ? session->getConnection() : nullptr;
    // Without a connection the ODBC escape form is used.
    return connection != nullptr ? connection->getLikeEscapeForm() : NBwConnectionLink::LikeEscapeOdbc;
}

std::int32_t NBaSelInfo::outerJoinType() const
{
    const NBwConnectionLink* connection = session != nullptr ? session->getConnection() : nullptr;
    return connection != nullptr ? connection->getOuterJoinType() : 0;
}

std::string NBaSelInfo::literalQuote() const
{
    return session != nullptr ? session->getLiteralQuote() : std::string("'");
}

std::string NBaSelInfo::sqlTableName(const std::string& table) const
{
    // Without a session the name is used as given.
    return session != nullptr ? session->getTableName(table, 1) : table;
}
