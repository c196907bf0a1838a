// NBaSelInfo: the query description of one persistent class: the classes
// that take part (FROM elements, each with its table aliases and attribute
// nodes), the further columns read, the where tree, the order elements and
// the distinct mode. Restriction lists, order-bys, external query texts and
// programmatic conditions are entered into it; it writes SQL or logical text
// and tells whether an object in memory fits.
//
// A query description is used by one caller at a time and keeps no
// process-wide state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "metadata/cl_desc.h"
#include "metadata/order_by.h"
#include "metadata/selection.h"
#include "metadata/session_services.h"
#include "metadata/where_tree.h"

class NBaSelInfo;
class NBwClassData;

// One class taking part in a query, with the aliases of its tables and the
// attribute nodes used through it.
class NBaSelFromElt : public qyx::platform::RtObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelFromElt)
public:
    // Element kinds.
    static constexpr std::int32_t kindQuery = 0;      // a class of the query itself
    static constexpr std::int32_t kindSubSelect = 1;  // a class of a sub-select in a query text

    NBaSelFromElt(NBaSelInfo* owner, const SPtr<NBwClDesc>& descriptor, std::int32_t elementKind);
    NBaSelFromElt(const NBaSelFromElt&) = delete;
    NBaSelFromElt& operator=(const NBaSelFromElt&) = delete;
    ~NBaSelFromElt() override;

    const SPtr<NBwClDesc>& getClassDesc() const noexcept { return classDesc; }
    std::int32_t getKind() const noexcept { return kind; }
    NBaSelInfo* getOwner() const noexcept { return owner; }

    // The element's node for the attribute; made on first use (resolved,
    // with the attribute's index in its defining class and the column
    // number, -1 for none).
    NBaSelAttr* getAttrNode(const SPtr<NBwAttrInfo>& attribute, std::int32_t columnNumber);
    // The node for the attribute, or null.
    NBaSelAttr* findAttrNode(const NBwAttrInfo* attribute) const;
    // Registers a node made elsewhere (a resolved column) under its
    // attribute; the element does not own it.
    void addAttrNode(NBaSelAttr* node);
    std::int32_t getAttrNodeCount() const noexcept { return static_cast<std::int32_t>(nodes.size()); }
    NBaSelAttr* getAttrNodeAt(std::int32_t index) const { return nodes.at(static_cast<std::size_t>(index)); }

    // The alias of the class's table in this element; made from the query's
    // alias counter on the first request and kept.
    const std::string& getAlias(NBaSelInfo& query, const NBwClDesc& descriptor);
    // Stores the alias for the class's table, replacing one made before.
    void setAlias(const NBwClDesc& descriptor, const std::string& alias);
    // True when some table of this element has the alias (exact comparison).
    bool hasAlias(const std::string& alias) const;
    // The same without regard to case.
    bool hasAliasIgnoringCase(const std::string& alias) const;
    // The alias given to the table, if any.
    const std::string* findTableAlias(const std::string& table) const;

private:
    friend class NBaSelInfo;

    NBaSelInfo* owner;
    SPtr<NBwClDesc> classDesc;
    std::int32_t kind;
    std::map<std::string, std::string> aliases;       // table name -> alias
    std::vector<std::unique_ptr<NBaSelAttr>> ownedNodes;
    std::vector<NBaSelAttr*> nodes;                   // every node, in the order added
};

class NBaSelInfo : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelInfo)
public:
    // Distinct modes: bit 1 DISTINCT, bit 0 not SLICED.
    static constexpr std::int32_t distinctSliced = 0;
    static constexpr std::int32_t distinctPlain = 1;
    static constexpr std::int32_t distinctDistinctSliced = 2;
    static constexpr std::int32_t distinctDistinct = 3;
    // The deepest nesting of brackets and sub-selects a query text may have.
    static constexpr std::int32_t maxQueryNesting = 64;

    // The main FROM element is made for the main class. A derived class's
    // query text is parsed over its base (columns mode 0); a text the parser
    // refuses raises 10136.
    NBaSelInfo(const SPtr<NBwClDesc>& mainClassDesc, std::int32_t selType, std::int32_t colsMode,
               std::int32_t noDistinctFlag);
    // A copy with the same FROM elements and aliases, a clone of the where
    // tree, the same order elements and the alias counter continued.
    NBaSelInfo(const NBaSelInfo& other);
    NBaSelInfo& operator=(const NBaSelInfo&) = delete;
    ~NBaSelInfo() override;

    // ---- Table aliases ----
    // The next alias (base 20 over "BCDFGHJKLMNPQRSTVWXZ", lowest digit
    // first) that no table of the query uses yet, compared without regard to
    // case as SQL compares identifiers; advances the counter past it. The
    // counter is unsigned and wraps after 4294967295.
    std::string newTableAlias();
    // True when some table of the query has the alias, compared without
    // regard to case.
    bool isAliasInUse(const std::string& alias) const;

    // ---- FROM elements ----
    NBaSelFromElt* addFromElt(const SPtr<NBwClDesc>& descriptor, std::int32_t elementKind);
    NBaSelFromElt* addFromEltWithAlias(const SPtr<NBwClDesc>& descriptor, const std::string& alias,
                                       std::int32_t elementKind);
    // The first element whose class is the given one or a relative (one
    // derives from the other; views compare through their base class). With
    // the flag, sub-select elements are searched first; then the elements of
    // the query itself.
    NBaSelFromElt* findFromElt(const NBwClDesc* descriptor, std::int32_t flag) const;
    NBaSelFromElt* findFromEltByAlias(const std::string& alias, std::int32_t flag) const;
    // The element for the class of the name (the class pool raises 10064 for
    // a name that is no class).
    NBaSelFromElt* findFromEltByClassName(const std::string& className, std::int32_t flag);
    NBaSelFromElt* getMainFromElt() const { return fromElements.front().get(); }
    std::int32_t getFromEltCount() const noexcept { return static_cast<std::int32_t>(fromElements.size()); }
    NBaSelFromElt* getFromElt(std::int32_t index) const
    {
        return fromElements.at(static_cast<std::size_t>(index)).get();
    }
    // The element of this query that stands where the given element of
    // another query stands (same position, class and kind), else the one
    // findFromElt gives, else a new one.
    NBaSelFromElt* correspondingFromElt(const NBaSelFromElt& element);

    // ---- Columns ----
    // Adds the element's node of the attribute to the extra columns, except
    // for the main class's own attributes of an ordinary query. Without the
    // count flag a node already listed is not added again.
    void addColumn(const SPtr<NBwAttrInfo>& attribute, NBaSelFromElt* element, std::int32_t countFlag,
                   std::int32_t columnNumber);
    NBaSelAttr* addUnresolvedColumn(const std::string& alias, const std::string& name);
    // 1 when every extra column resolves, 0 at the first that does not.
    std::int32_t resolveColumns();
    // The n-th extra column node, null past the end.
    NBaSelAttr* getColumnNode(std::int32_t n) const;
    std::int32_t getColumnCount() const noexcept { return static_cast<std::int32_t>(extraColumns.size()); }

    // ---- Joins and classes ----
    // The FROM element of the language-text class of the attribute, joined
    // to the class's element by the reference's pairs (and the current
    // language); an existing element is reused.
    NBaSelFromElt* joinRefPath(NBwClDesc& descriptor, const NBwAttrInfo& attribute);
    // Follows a dotted path of references from the element, adding a new
    // element per reference; the attribute at the end comes back in
    // attribute. Unknown names raise 10044 (reference) and 10039 (attribute).
    NBaSelFromElt* joinPath(SPtr<NBwAttrInfo>& attribute, NBaSelFromElt* element, const std::string& path);
    // For an attribute with a REFPATH: the class condition of its class part
    // and the join of its path; the attribute reached replaces attribute.
    // More than two parts raise 10137.
    NBaSelFromElt* addRefPathColumn(SPtr<NBwAttrInfo>& attribute, NBaSelFromElt* element);
    // The condition that restricts the element's class to class K, or none.
    std::unique_ptr<NBaSelCond> classCondition(NBaSelFromElt* element, NBwClDesc& descriptor);
    void addClassCondition(NBaSelFromElt* element, const std::string& className);
    // Joins the language-text attribute and appends an attribute token for
    // the language-text class's attribute of the same name.
    void addRefPathToken(NBwClDesc& descriptor, const NBwAttrInfo& attribute, NBaSelTokenList& tokens);

    // ---- Conditions and order ----
    // The condition becomes the tree, or the tree becomes connective(tree,
    // condition).
    void addCondition(std::int32_t connective, std::unique_ptr<NBaSelNode> condition);
    // Converts a restriction list (and its where text) into the tree.
    void addSelection(NBwClDesc& descriptor, const NBaSelection* selection);
    // Converts an order-by into order elements.
    void addOrderBy(NBwClDesc& descriptor, const NBaOrderBy* orderBy);
    NBaSelOrderElt* addOrderElt(NBaSelFromElt* element, NBwClDesc& descriptor, SPtr<NBwAttrInfo> attribute,
                                std::int32_t ascending);
    // ANDs a comparison (kinds 10 to 15) of a main class attribute with a
    // constant typed by it; another kind raises 10087.
    void addAttrCompare(std::int32_t attrIndex, const std::string& value, std::int32_t compareKind);
    // The same comparison as a condition of its own, for a caller that
    // combines it (under a NOT) before it enters the tree.
    std::unique_ptr<NBaSelCond> makeAttrCompare(std::int32_t attrIndex, const std::string& value,
                                                std::int32_t compareKind);
    void addAttrCompareByName(const std::string& attrName, const std::string& value, std::int32_t compareKind);
    void addIsNullCondition(const std::string& attrName);
    // 1 when indexes of the connection cover every FROM element's attributes
    // (or the order), else 0; traced.
    std::int32_t indexedSelection();
    std::int32_t indexedOrderBy();

    // ---- External query texts ----
    // Parses the text over the class and ANDs what it says into the query.
    // 0 when understood; otherwise the code of the 10136 status queued with
    // the text, and the query is left as it was. Exceptions of the lookups
    // (10064, 10039, 10044, 10063, 10137) propagate; the query is left as it
    // was then too.
    std::int32_t addWhereText(NBwClDesc& descriptor, const std::string& text);
    // 1 understood, 0 not; position ends on the last item handled.
    std::int32_t parseQuery(NBwClDesc& descriptor, NBaSelTokenList& tokens, const std::vector<std::string>& items,
                            std::int32_t& position);
    // The class of the first entry, or null when the list is malformed;
    // position ends on the last item of the list.
    NBwClDesc* parseFromList(NBaSelTokenList* tokens, const std::vector<std::string>& items, std::int32_t& position,
                             std::int32_t subFlag);
    // Reads a stored or non-standard order text (Class.attribute [ASC|DESC],
    // separated by commas) into order elements; a malformed text, or a class
    // without a FROM element in the query, raises 10136 with the text and
    // adds nothing.
    void addOrderByText(const std::string& text);

    // ---- Texts of the query ----
    // Each writer appends to the text and never clears it; mode 0 is SQL,
    // any other value logical. A value that cannot be written raises 10136
    // and nothing is appended.
    // The extra columns of FROM elements other than the main one, each
    // after "," once something was written (the flag is set then).
    void writeColumnList(std::string& text, std::int32_t& written, std::int32_t mode);
    // The class names of the query's FROM elements (not of language-text
    // classes), each after its separator (" INNER JOIN " for outer-join
    // type 4, else ",").
    void writeFromJoins(std::string& text);
    // The where tree; in SQL mode after " AND " (append set) or " WHERE ".
    // Nothing without a tree or when its root is a join condition.
    void writeWhere(std::string& text, std::int32_t append, std::int32_t mode);
    // The order elements separated by ",", after " ORDER BY " when asked.
    void writeOrderBy(std::string& text, std::int32_t keyword, std::int32_t mode);
    // alias.subsidiarygroupid and (unless the mode is 2) alias.subsidiaryid;
    // an empty alias stands for the main class's alias.
    void appendSubsidiaryColumns(std::int32_t subsidiaryMode, std::string& text, std::int32_t& written,
                                 const std::string& alias);
    // The literal of a value of the kind: numbers (2, 3, 4, 9, 10) only when
    // the text is one, "{d ...}", "{t ...}", "{ts ...}" only in their exact
    // forms, everything else between quotes with every quote doubled.
    // Raises 10136 naming the value before anything is appended.
    static void writeLiteral(std::string& text, const std::string& value, std::int32_t kind, const std::string& quote);
    // The literal kind of the connection's SQL text of an attribute value:
    // the number kinds of the domain subtype, the escape form of a clock
    // value that the connection wrote as one, else a quoted text.
    static std::int32_t literalKindOf(const NBwAttrInfo& attribute, const std::string& sqlValue);

    // A new selection of the where part (type 0, type 1 or type 2 with the
    // logical where text) and a new order-by (type 0 or type 4).
    SPtr<NBaSelection> getSelection();
    SPtr<NBaOrderBy> getOrderBy();

    // ---- Stored texts ----
    // ",Class,Class..." as writeFromJoins writes it with commas; a malformed
    // text raises 10136 with the text.
    void addFromClassList(const std::string& text);
    // The classes of the FROM elements after the main one in the form that
    // addFromClassList reads, whatever the connection's join syntax.
    void writeFromClassList(std::string& text);
    // ",Class.attribute,..." into the extra columns; a malformed text, or a
    // class without a FROM element in the query, raises 10136 with the text
    // and adds nothing.
    void addColumnText(const std::string& text);

    // ---- Paging ----
    // ANDs the condition that a row comes after (direction 1) or before
    // (direction 0) the object of the data in the query's order. Without
    // order elements 10143 "getIndexOf"; a null value without nil text 10107;
    // the tree is unchanged when it raises.
    void addBeyondObjectCondition(NBwClassData& data, std::int32_t direction = 1);
    // ANDs first order attribute <= value (10143 "getIndexOf" without order).
    void addUpToValueCondition(const std::string& value);
    // 10143 "reverseOrderBy" without order elements; the order stays as it is.
    void reverseOrderBy();

    // ---- In-memory fit ----
    // 1 when the object of the data fits the where tree, else 0: from memory
    // while the tree allows it, else by the connection's match test.
    std::int32_t doesFitOptim(NBwClassData& data);
    // 1 when the current data fit and the before image did not, -1 for the
    // opposite, else 0. Without before image the current data stand for it.
    std::int32_t fitChange(NBwClassData& current, NBwClassData* beforeImage);
    // 1 when the node could be evaluated from the data (result in result).
    std::int32_t evalInMemory(NBaSelNode* node, NBwClassData& data, std::int32_t& result);
    std::int32_t evalCompareInMemory(NBaSelCompare* compare, std::int32_t& result, NBwClassData& data);

    // ---- Connection and session facts ----
    NBwConnectionLink* connection() const { return session != nullptr ? session->getConnection() : nullptr; }
    char identifierQuote() const;
    std::int32_t databaseType() const;
    std::int32_t outerJoinType() const;
    // The connection's form of the LIKE escape clause; the ODBC escape
    // clause without a connection.
    std::int32_t likeEscapeForm() const;
    std::string literalQuote() const;
    std::string sqlTableName(const std::string& table) const;

    // ---- Fields ----
    std::int32_t getInMemory() const noexcept { return inMemory; }
    void setInMemory(std::int32_t value) noexcept { inMemory = value; }
    std::uint32_t getAliasCounter() const noexcept { return aliasCounter; }
    // Continues the alias sequence from the number (as a copy does).
    void setAliasCounter(std::uint32_t value) noexcept { aliasCounter = value; }
    const SPtr<NBwClDesc>& getMainClass() const noexcept { return mainClass; }
    NBwSessionLink* getSession() const noexcept { return session; }
    std::int32_t getDistinctMode() const noexcept { return distinctMode; }
    // The derive type (distinctSliced .. distinctDistinct).
    void setDistinctMode(std::int32_t mode) noexcept { distinctMode = mode; }
    // The key-condition index: the number of leading key conditions - 1,
    // -1 for an ordinary selection.
    std::int32_t getReserved() const noexcept { return reserved; }
    void setReserved(std::int32_t value) noexcept { reserved = value; }
    // 1 when the selection looks up keys of the class (the key-condition
    // index, taken unsigned, lies below its number of key attributes):
    // changes of pooled objects cannot change its answer.
    std::int32_t isKeyLookup(const NBwClDesc& descriptor) const noexcept
    {
        return static_cast<std::uint32_t>(reserved) < static_cast<std::uint32_t>(descriptor.getKeyCount()) ? 1 : 0;
    }
    NBaSelNode* getWhere() const noexcept { return where.get(); }
    std::int32_t getOrderEltCount() const noexcept { return static_cast<std::int32_t>(orderElements.size()); }
    NBaSelOrderElt* getOrderElt(std::int32_t index) const
    {
        return orderElements.at(static_cast<std::size_t>(index)).get();
    }
    std::int32_t getSelectionType() const noexcept { return selectionType; }
    std::int32_t getColumnsMode() const noexcept { return columnsMode; }
    std::int32_t getNoDistinct() const noexcept { return noDistinct; }
    std::int32_t getExtraColumnCount() const noexcept { return extraColumnCount; }
    NBaSelOrderElt* getLastOrderElement() const noexcept { return lastOrderElement; }

private:
    // What a failed query text must not leave behind.
    struct Snapshot;
    Snapshot takeSnapshot() const;
    void restore(const Snapshot& snapshot);

    // Reads one text into tokens: 1 understood, 0 not. Undoing what a text
    // that failed added is the caller's business.
    // The database path of doesFitOptim.
    std::int32_t fitByDatabase(NBwClassData& data);
    // The comparison of a main-class order attribute with a constant.
    std::unique_ptr<NBaSelCompare> orderCompare(std::int32_t orderIndex, std::int32_t operatorCode,
                                                const std::string& value);

    // The class names of the query's FROM elements, each after the
    // separator; with furtherOnly not the main one.
    void writeClassNames(std::string& text, const std::string& separator, bool furtherOnly);

    std::int32_t parseWhereText(NBwClDesc& descriptor, const std::string& text,
                                std::unique_ptr<NBaSelTokenList>& tokens);

    NBwClPoolLink& classPool() const;
    // The attribute's index by name or by id in the class, checked for
    // addSelection and addOrderBy (10039, 10060).
    SPtr<NBwAttrInfo> checkedAttr(NBwClDesc& descriptor, std::int32_t attrIndex, const std::string& attrName,
                                  const char* operation, std::int32_t& index);
    // The 10136 refusals of restrictions and ordering attributes.
    bool isQueryableAttr(NBwClDesc& descriptor, const NBwAttrInfo& attribute);
    std::int32_t hasSubsidiaryIds(NBwClDesc& descriptor) const;
    NBaSelFromElt* elementOf(NBwClDesc& descriptor);
    void copyFromElts(const NBaSelInfo& other);
    void copyWhere(const NBaSelInfo& other);
    void copyOrderElts(const NBaSelInfo& other);

    std::int32_t inMemory = 1;
    std::uint32_t aliasCounter = 0;
    SPtr<NBwClDesc> mainClass;
    NBwSessionLink* session = nullptr;
    std::int32_t distinctMode = distinctPlain;
    std::int32_t reserved = -1;
    std::vector<NBaSelAttr*> extraColumns;
    std::vector<std::unique_ptr<NBaSelFromElt>> fromElements;
    std::unique_ptr<NBaSelNode> where;
    std::vector<std::unique_ptr<NBaSelOrderElt>> orderElements;
    std::int32_t selectionType = VxSelectAll;
    std::int32_t columnsMode = 1;
    std::int32_t noDistinct = 0;
    std::int32_t extraColumnCount = 0;
    NBaSelOrderElt* lastOrderElement = nullptr;
    // The brackets and sub-selects around the part of a text being parsed.
    std::int32_t parseNesting = 0;
    // Unresolved column nodes belong to the query, also after they resolved.
    std::vector<std::unique_ptr<NBaSelAttr>> unresolvedNodes;
};
