// NBwClDesc: the class descriptor, what the object server knows at run time
// about one persistent class of the dictionary: identity and table, place in
// the class tree, attributes (inherited ones numbered first) and references,
// key count, lock mode, logging descriptor, subsidiary mode, and the lookups
// by name and index that the other layers use.
//
// Numbering: attribute indexes count over the chain of ancestors, the
// root's attributes first; a class's own attributes follow its inherited
// ones. References are numbered the same way. An attribute id is the index
// in the low 16 bits and the class id of the defining class above.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/class_elements.h"
#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "foundation/sptr_array.h"
#include "metadata/attr_info.h"
#include "metadata/ref_desc.h"
#include "metadata/session_services.h"

class NBwClassData;
class NBwKey;

// The type library's VxLockMode values of a class.
enum VxLockMode : std::int32_t {
    VxNotLockable = 0,
    VxLockBySelf = 1,
    VxLockByParent = 2,
};

// The type library's VxSubsidiarySupportType.
enum VxSubsidiarySupportType : std::int32_t {
    VxNoSubsidiaries = 0,
    VxLeafOnlySubsidiaries = 1,
    VxGroupOnlySubsidiaries = 2,
    VxSingleLevelSubsidiaries = 3,
    VxMultiLevelSubsidiaries = 4,
};

// What the builder asks of the logging and language-text descriptors, which
// are built from descriptors that exist already. By default the derived
// descriptors' own builder (derived_desc.h) answers; tests may install
// another one to watch the calls.
class NBwClDescExtensions {
public:
    virtual ~NBwClDescExtensions() = default;

    // Builds the logging descriptor of the logged class and stores it into
    // slot (the logged class's loggingDesc).
    virtual void buildLoggingDesc(const std::string& logClassName, const std::string& logTable, NBwClDesc& logged,
                                  SPtr<NBwClDesc>& slot) = 0;
    // Adds the language-text class of the MLTF name for the owner's
    // attributes that name it, and the owner's reference to it.
    virtual void addMltfClass(NBwClDesc& owner, const std::string& mltfName, NBwAttrInfoSPtrArray& attributes) = 0;
};

// The default answer to the builder's questions (derived_desc.cpp).
NBwClDescExtensions& derivedDescBuilder() noexcept;

class NBwClDesc : public NBaRefCount, public NBwAttrOwner {
    QYX_DECLARE_RUNTIME_CLASS(NBwClDesc)
public:
    // Values of subClassKind.
    static constexpr std::int32_t noSubClasses = 0;
    static constexpr std::int32_t onlyViewSubClasses = 1;
    static constexpr std::int32_t someClassSubClasses = 2;
    // Values of defaultTo.
    static constexpr std::int32_t defaultToSubsidiary = 0;
    static constexpr std::int32_t defaultToGroup = 1;
    static constexpr std::int32_t defaultToCompany = 2;

    // The framework classes whose attributes the builder copies.
    static inline const std::string classIdAttrClass = "NFwClassIdAttr";
    static inline const std::string subsidiaryAttrsClass = "NFwSubsidiaryAttrs";
    static inline const std::string optimisticCountAttrClass = "NFwOptimisticCountAttr";

    // The builder: the class the pool numbers classId, from its class
    // element in the dictionary, below the given parent descriptor (empty
    // for a root class). Raises what the lookups raise (10039 for an unknown
    // FROM attribute, 10130 for an unknown domain, 10064 for a class the
    // dictionary lacks); the half-built descriptor is then destroyed.
    NBwClDesc(NBwSessionLink* session, std::int32_t classId, const SPtr<NBwClDesc>& parent);
    // ---- The descriptors built from existing ones (derived_desc.cpp) ----
    // The logging descriptor of the logged class for the LOGGING clause's
    // class and table; stores itself into slot (the logged class's
    // loggingDesc) and is registered with the class pool.
    NBwClDesc(const std::string& logClassName, const std::string& logTable, NBwClDesc& logged,
              SPtr<NBwClDesc>& slot);
    // The language-text descriptor of the MLTF name for the owner's
    // attributes that name it, with its reference back to the owner;
    // registered with the class pool.
    NBwClDesc(NBwClDesc& owner, const std::string& mltfName, const NBwAttrInfoSPtrArray& attributes);
    // The view descriptor A|B of the class pool's number classId.
    NBwClDesc(std::int32_t classId, const SPtr<NBwClDesc>& a, const SPtr<NBwClDesc>& b);
    // A derived descriptor of a query over base: a copy of base's key to
    // which the query's attributes are added. Unnamed ones get the next
    // negative id; named ones are registered with the class pool.
    NBwClDesc(const SPtr<NBwClDesc>& base, std::int32_t deriveType, const std::string& derivedName,
              const std::string& query);
    // Builds the language-text descriptor of the MLTF name and this class's
    // container reference to it.
    void addMltfClass(const std::string& mltfName, const NBwAttrInfoSPtrArray& attributes);
    // Adds a language-text reference to the named class for one attribute,
    // over the first pairCount attributes, resolved at once.
    void addMltfReference(const std::string& mltfClassName, NBwAttrInfo& attribute, std::int32_t pairCount);
    NBwClDesc(const NBwClDesc&) = delete;
    NBwClDesc& operator=(const NBwClDesc&) = delete;
    ~NBwClDesc() override;

    // ---- Attribute lookups (names compared exactly) ----
    // The index of a name (alias first when the class has aliases); -1 for
    // an unknown one when raise is 0, else 10039 with the name. An empty
    // name always raises 10039 with "''". Remembers the last hit.
    std::int32_t getAttrIndex(const std::string& name, std::int32_t raise = 1);
    // The index of a column; as getAttrIndex without aliases and memory; an
    // empty column gives -1, or 10039 with "''" when raise is set.
    std::int32_t getAttrIndexByColumn(const std::string& column, std::int32_t raise = 1) const;
    // The attribute and its index; for an unknown name index -1 and an
    // empty pointer, or 10039 when raise is set.
    SPtr<NBwAttrInfo> findAttrInfo(const std::string& name, std::int32_t& index, std::int32_t raise) const;
    // The attribute of a name; 10039 for an unknown one.
    SPtr<NBwAttrInfo> getAttrInfoByName(const std::string& name) const;
    // The attribute of an index; 10051 (class name, index) out of range.
    // The pointer is the one the defining class keeps: valid while that
    // class holds its attributes.
    const SPtr<NBwAttrInfo>& getAttrInfo(std::int32_t index) const;
    const std::string& getAttrName(std::int32_t index) const;
    // The descriptor (this one or an ancestor) that holds the attribute.
    NBwClDesc* getAttrOwner(std::int32_t index);
    // The index of the given attribute object (not an equal one), or -1.
    std::int32_t getAttrIndexOf(const NBwAttrInfo* attribute) const;
    // The index or-ed with the defining class's id shifted left by 16.
    std::int32_t makeAttrId(std::int32_t index) const;
    // Appends a copy of the attribute, owned by owner (this descriptor when
    // null); for descriptors without inherited attributes.
    SPtr<NBwAttrInfo> addAttrInfo(const NBwAttrInfo& attribute, NBwClDesc* owner = nullptr);
    // Appends a reference of its own (a derived descriptor's copy of its
    // base's reference).
    void addOwnRefDesc(const SPtr<NBwRefDesc>& reference);
    // Replaces the attribute of index by one built from the source.
    void mergeAttrInfo(std::int32_t index, const NBwAttrInfo& source);

    // ---- Reference lookups ----
    // The index of a reference name; 10044 with the name for an unknown one.
    std::int32_t getRefIndex(const std::string& name) const;
    // The reference of an index; 10063 ("getRefDesc", index, class name)
    // out of range.
    SPtr<NBwRefDesc> getRefDesc(std::int32_t index) const;
    void getRefName(std::int32_t index, std::string& text) const;

    // ---- Other operations ----
    // True when this class or an ancestor has the id.
    bool isKindOf(std::int32_t id) const;
    // A new empty key object for the class.
    void newKey(SPtr<NBwKey>& key);
    // The names of the classes that embed the root class (class pool).
    std::vector<std::string> getEmbedderNames() const;
    // The descriptor whose objects carry the lock for objects of this
    // class, or none.
    void getLockHolderDesc(SPtr<NBwClDesc>& holder);
    // A new business object of the class over the data record (a new
    // record without one); counted in the statistics when the class pool
    // makes it.
    void createInstance(SPtr<NBwClass>& object);
    void createInstance(SPtr<NBwClass>& object, const SPtr<NBwClassData>& data);
    // Whether a unique index of the database covers the key (or the
    // attributes marked UNIQUE); asked at most once per descriptor.
    bool isKeyUniquelyIndexed();
    bool areUniquesIndexed();

    // Releases the process-wide state: the cached framework descriptors of
    // the logging and language-text classes.
    static void releaseStatics();
    // The cached descriptors of "NFwLogging" and "NFwMltf".
    static SPtr<NBwClDesc>& loggingTemplate();
    static SPtr<NBwClDesc>& mltfTemplate();

    // The builder's hooks for logging and language-text descriptors.
    // Null puts the default builder back.
    static void setExtensions(NBwClDescExtensions* extensions) noexcept;
    static NBwClDescExtensions* getExtensions() noexcept;

    // ---- NBwAttrOwner ----
    const std::string& getClassName() const override { return name; }
    const std::string& getTableName() const override { return table; }
    NBwClDesc* getClassDesc() noexcept override { return this; }

    // ---- Fields ----
    std::int32_t getClassId() const noexcept { return classId; }
    const std::string& getName() const noexcept { return name; }
    const std::string& getTable() const noexcept { return table; }
    const std::string& getCluster() const noexcept { return cluster; }
    const SPtr<NBwClDesc>& getParent() const noexcept { return parent; }
    const SPtr<NBwClDesc>& getLoggingDesc() const noexcept { return loggingDesc; }
    NBwClDesc* getDescribedDesc() const noexcept { return describedDesc; }
    NBwClDesc* getViewMainDesc() const noexcept { return viewMainDesc; }
    NBwClDesc* getRoot() const noexcept { return root; }
    std::int32_t getChunkSize() const noexcept { return chunkSize; }
    bool isPersistent() const noexcept { return persistent; }
    bool isTableOwner() const noexcept { return tableOwner; }
    bool getHasClassId() const noexcept { return hasClassId; }
    bool getHasMltf() const noexcept { return hasMltf; }
    bool getHasRefPath() const noexcept { return hasRefPath; }
    bool getIsMltfDesc() const noexcept { return isMltfDesc; }
    bool getIsLoggingDesc() const noexcept { return isLoggingDesc; }
    bool getHasAliases() const noexcept { return hasAliases; }
    bool getHasUniques() const noexcept { return hasUniques; }
    std::int32_t getSubClassKind() const noexcept { return subClassKind; }
    std::int32_t getOptimisticCountIndex() const noexcept { return optimisticCountIndex; }
    std::int32_t getLockMode() const noexcept { return lockMode; }
    // Sets the lock mode directly (the object server's debugging switch).
    void setLockMode(std::int32_t mode) noexcept { lockMode = mode; }
    std::int32_t getKeyCount() const noexcept { return keyCount; }
    NBwSessionLink* getSession() const noexcept { return session; }
    std::int32_t getLastLookupIndex() const noexcept { return lastLookupIndex; }
    const std::string& getLastLookupName() const noexcept { return lastLookupName; }
    std::int32_t getInheritedAttrCount() const noexcept { return inheritedAttrCount; }
    std::int32_t getOwnAttrCount() const noexcept { return ownAttrCount; }
    // inheritedAttrCount + ownAttrCount.
    std::int32_t getAttrCount() const noexcept { return inheritedAttrCount + ownAttrCount; }
    const NBwAttrInfoSPtrArray& getOwnAttrs() const noexcept { return attrs; }
    std::int32_t getInheritedRefCount() const noexcept { return inheritedRefCount; }
    std::int32_t getOwnRefCount() const noexcept { return ownRefCount; }
    std::int32_t getRefCount() const noexcept { return inheritedRefCount + ownRefCount; }
    const NBwRefDescSPtrArray& getOwnRefs() const noexcept { return refs; }
    std::int32_t getSubsidiaryMode() const noexcept { return subsidiaryMode; }
    std::int32_t getDefaultTo() const noexcept { return defaultTo; }
    bool getIsDerived() const noexcept { return isDerived; }
    const std::string& getQueryText() const noexcept { return queryText; }
    const SPtr<NBwClDesc>& getDerivedBase() const noexcept { return derivedBase; }
    std::int32_t getDeriveType() const noexcept { return deriveType; }
    std::int32_t getKeyIndexedState() const noexcept { return keyIndexedState; }
    std::int32_t getUniquesIndexedState() const noexcept { return uniquesIndexedState; }
    // The class element the descriptor was built from.
    const NDdQyxRef& getElement() const noexcept { return element; }

private:
    // The builder's steps for the framework attributes.
    void addClassIdAttr();
    void addSubsidiaryAttrs(std::int32_t offset);
    std::int32_t addOptimisticCountAttr();
    // A copy of attribute 0 (or d) of a framework class for this class.
    SPtr<NBwAttrInfo> copyFrameworkAttr(const NBwAttrInfo& source, std::int32_t kind, bool attrPersistent,
                                        std::int32_t attrLogMode);
    void buildAttributes(NCoMapStringToPtrNBwAttrInfoSPtrArray& mltfMap);
    // Traces at level 1 each default or validation text of the attribute
    // (its own or its domain's) that reads as a token but is none, so that
    // it checks nothing.
    void traceUnreadTokens(NBwAttrInfo& attribute, const NBwDomain& domain) const;
    void buildReferences();
    void chooseLockMode();
    NBwClPoolLink& pool() const;

    // The own attribute of a name (alias first when the class has aliases);
    // the position in attrs or -1.
    std::int32_t findOwnAttr(const std::string& attrName) const;
    // The class whose own range holds the index (no range test at the top).
    const NBwClDesc* definingClass(std::int32_t index) const;

    std::int32_t classId = 0;
    std::string name;
    std::string table;
    std::string cluster;
    SPtr<NBwClDesc> parent;
    SPtr<NBwClDesc> loggingDesc;
    NBwClDesc* describedDesc = nullptr;
    NBwClDesc* viewMainDesc = nullptr;
    NBwClDesc* root = nullptr;
    std::int32_t chunkSize = 0;
    bool persistent = false;
    bool tableOwner = false;
    bool hasClassId = false;
    bool hasMltf = false;
    bool hasRefPath = false;
    bool isMltfDesc = false;
    bool isLoggingDesc = false;
    bool hasAliases = false;
    bool hasUniques = false;
    std::int32_t subClassKind = noSubClasses;
    std::int32_t optimisticCountIndex = -1;
    std::int32_t lockMode = VxNotLockable;
    std::int32_t keyCount = 0;
    NBwSessionLink* session = nullptr;
    std::int32_t lastLookupIndex = 0;
    std::string lastLookupName;
    std::int32_t inheritedAttrCount = 0;
    std::int32_t ownAttrCount = 0;
    NBwAttrInfoSPtrArray attrs;
    std::int32_t inheritedRefCount = 0;
    std::int32_t ownRefCount = 0;
    NBwRefDescSPtrArray refs;
    std::int32_t subsidiaryMode = VxNoSubsidiaries;
    std::int32_t defaultTo = defaultToSubsidiary;
    bool isDerived = false;
    std::string queryText;
    SPtr<NBwClDesc> derivedBase;
    std::int32_t deriveType = 0;
    std::int32_t keyIndexedState = -1;
    std::int32_t uniquesIndexedState = -1;
    NDdQyxRef element;
};
