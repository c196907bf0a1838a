// NBwRefDesc: one reference of a class: its name, the target class, simple
// or container, embedded or not, the rule checked when it is set and the
// rule applied when the referencing object is deleted (both in the type
// library's numbering, never the dictionary's), and the FROM/TO attribute
// pairs that connect the two classes. NBwRef is the slot that an object's
// data keeps per reference, caching what the reference reaches.
#pragma once

#include <cstdint>
#include <string>

#include "dictionary/attr_ref_elements.h"
#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "foundation/typed_collections.h"
#include "metadata/order_by.h"

class NBwClDesc;
class NBwSessionLink;

// The type library's VxUpdateReferentialIntegrity.
enum VxUpdateReferentialIntegrity : std::int32_t {
    VxMust = 0,
    VxMustOrNull = 1,
    VxNoCheck = 2,
};

// The type library's VxDeleteReferentialIntegrity.
enum VxDeleteReferentialIntegrity : std::int32_t {
    VxIgnore = 0,
    VxRestrict = 1,
    VxCascade = 2,
    VxNullify = 3,
};

// One FROM/TO pair of a reference.
class NBwRefAttr : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBwRefAttr)
public:
    NBwRefAttr(const std::string& source, const std::string& destination, bool keepOnNullify)
        : srcName(source), dstName(destination), noNullify(keepOnNullify)
    {
    }

    std::string srcName;      // the FROM attribute (owner class)
    std::string dstName;      // the TO attribute (target class)
    std::int32_t srcIndex = -1;  // set by resolveTarget
    std::int32_t dstIndex = -1;  // set by resolveTarget
    bool noNullify = false;   // NONULLIFY: nullifying leaves the FROM attribute alone
};

class NBwRefDesc : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NBwRefDesc)
public:
    // Kinds.
    static constexpr std::int32_t kindSimple = 1;
    static constexpr std::int32_t kindContainer = 2;
    // Values of embedded.
    static constexpr std::int32_t notEmbedded = 1;
    static constexpr std::int32_t isEmbeddedRef = 2;

    // From a reference element of the dictionary. ownerName points to the
    // owner class's name field, which outlives the descriptor.
    NBwRefDesc(NBwSessionLink* session, const NDdRefRef& element, const std::string* ownerName, bool mustCopy);
    // Built by code: one pair per attribute 0 .. pairCount - 1 of the owner,
    // that attribute's name on both sides, each NONULLIFY.
    NBwRefDesc(const std::string& name, NBwClDesc& owner, const std::string& targetName, std::int32_t kind,
               std::int32_t embedded, std::int32_t refCheck, std::int32_t deleteRule, bool mustCopy,
               std::int32_t pairCount, bool isMltfRef);
    // A copy for another owner class; the source is resolved first when it
    // has no target. The copy shares the source's order-by; its pairs have
    // no indexes and it has no target.
    NBwRefDesc(NBwSessionLink* session, NBwRefDesc& source, const std::string* ownerName);
    NBwRefDesc(const NBwRefDesc&) = delete;
    NBwRefDesc& operator=(const NBwRefDesc&) = delete;
    ~NBwRefDesc() override;

    // The target's descriptor from the class pool, the pair indexes (an
    // unknown attribute name raises 10039) and the notKeyRef and beyondKey
    // marks. owner is the descriptor of the class that holds the reference.
    void resolveTarget(NBwClDesc& owner);
    // The class pool's descriptor of the owner class.
    void getOwnerDesc(SPtr<NBwClDesc>& owner) const;
    // True when the target's subsidiary mode is 0 or the owner's.
    bool hasCompatibleSubsidiaryMode();

    // Pair accessors; an index outside 0 .. pair count - 1 raises 10063 with
    // the accessor's name, the index and "NBwRefDesc".
    const std::string& getRefSrcAttrName(std::int32_t pair) const;
    const std::string& getRefDstAttrName(std::int32_t pair) const;
    std::int32_t getAttrNullify(std::int32_t pair) const;
    std::int32_t getRefSrcAttrId(std::int32_t pair) const;
    std::int32_t getRefDstAttrId(std::int32_t pair) const;

    // ---- Fields ----
    NBwSessionLink* getSession() const noexcept { return session; }
    std::int32_t getEmbedded() const noexcept { return embedded; }
    bool isEmbedded() const noexcept { return embedded == isEmbeddedRef; }
    std::int32_t getKind() const noexcept { return kind; }
    bool isSimple() const noexcept { return kind == kindSimple; }
    bool isContainer() const noexcept { return kind == kindContainer; }
    std::int32_t getRefCheck() const noexcept { return refCheck; }
    std::int32_t getDeleteRule() const noexcept { return deleteRule; }
    NBwClDesc* getTarget() const noexcept { return target; }
    std::int32_t getPairCount() const noexcept { return pairs.GetSize(); }
    const NCoPtrArrayNBwRefAttr& getPairs() const noexcept { return pairs; }
    bool getNotKeyRef() const noexcept { return notKeyRef; }
    bool getBeyondKey() const noexcept { return beyondKey; }
    bool getMustCopy() const noexcept { return mustCopy; }
    bool getIsMltfRef() const noexcept { return isMltfRef; }
    bool getIgnoreNullKeys() const noexcept { return ignoreNullKeys; }
    void setIgnoreNullKeys(bool on) noexcept { ignoreNullKeys = on; }
    const SPtr<NBaOrderBy>& getOrderBy() const noexcept { return orderBy; }
    // Every later read of the reference's container takes this order.
    void setOrderBy(const SPtr<NBaOrderBy>& order) noexcept { orderBy = order; }
    const std::string& getName() const noexcept { return name; }
    const std::string& getTargetName() const noexcept { return targetName; }
    const std::string* getOwnerName() const noexcept { return ownerName; }

private:
    // The pair of index; raises 10063 naming the accessor otherwise.
    NBwRefAttr* pairAt(std::int32_t pair, const char* accessor) const;

    NBwSessionLink* session = nullptr;
    std::int32_t embedded = notEmbedded;
    std::int32_t kind = kindSimple;
    std::int32_t refCheck = VxNoCheck;
    std::int32_t deleteRule = VxIgnore;
    NBwClDesc* target = nullptr;
    NCoPtrArrayNBwRefAttr pairs;
    bool notKeyRef = false;
    bool beyondKey = false;
    bool mustCopy = false;
    bool isMltfRef = false;
    bool ignoreNullKeys = false;
    SPtr<NBaOrderBy> orderBy;
    std::string name;
    std::string targetName;
    const std::string* ownerName = nullptr;
};

// The reference slot of one object's data: the kind of the reference when
// the slot was made and the object or container reached through it.
class NBwRef : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBwRef)
public:
    explicit NBwRef(std::int32_t refKind = NBwRefDesc::kindSimple) noexcept : kind(refKind) {}
    NBwRef(const NBwRef& other) : NBaObject(other), kind(other.kind), cached(other.cached) {}
    NBwRef& operator=(const NBwRef&) = delete;
    ~NBwRef() override = default;

    std::int32_t kind;
    SPtr<NBaRefCount> cached;  // the business object or container, or none
};
