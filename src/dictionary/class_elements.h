// Persistent class and view elements (kind 3).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dictionary/dict.h"

class NDdQyx;
// An incomplete type is enough to name the typed references below; calling get() or -> on one
// needs the full class, since that reads its kindCode.
class NDdAttr;
class NDdRef;
class NDdCluster;

using NDdQyxRef = NDdDictRefT<NDdQyx>;
using NDdQyxIter = NDdElemIterT<NDdQyx>;

class NDdQyxI : public NDdDictI {
    QYX_DECLARE_RUNTIME_CLASS(NDdQyxI)
public:
    // classFlags bits.
    static constexpr std::uint32_t pureEmbeddedFlag = 0x01;
    static constexpr std::uint32_t nonPersistentFlag = 0x02;
    static constexpr std::uint32_t tableOwnerFlag = 0x04;
    static constexpr std::uint32_t noClassIdFlag = 0x08;
    static constexpr std::uint32_t viewFlag = 0x10;
    static constexpr std::uint32_t optimisticCountFlag = 0x20;
    static constexpr std::uint32_t extendedFlag = 0x40;

    NDdQyxI() noexcept = default;
    // A member-wise copy would put cluster and parent into new slots that are on no fix-up list,
    // so a redirect of their placeholder would miss them.
    NDdQyxI(const NDdQyxI&) = delete;
    NDdQyxI& operator=(const NDdQyxI&) = delete;
    ~NDdQyxI() override;

    // Kind 4 attributes, 5 references; other kinds go to the base.
    NDdDictRef findChild(std::string_view name, int kind, int flag) override;
    // Gives 1 when stored and 0 for an empty reference, a name already in the list or a kind that
    // has no list here.
    int addChild(const NDdDictRef& child, int flag) override;
    // Walk: properties, attributes, references, end.
    int getChildList(int kind, NDdElemIter& list, int& nextKind) override;
    // The base's release; cluster, parent and sub classes dropped; then
    // every attribute and reference defined here releases its references.
    void releaseRefs() override;
    int getKind() const noexcept override { return DD_KIND_QYX; }

    // Returns the stored slot itself, so the result is valid only while this body lives.
    const NDdDictRef& getCluster() const noexcept { return cluster; }
    void setCluster(const NDdDictRef& value) { assignSlot(cluster, value); }
    const NDdDictRef& getParent() const noexcept { return parent; }
    void setParent(const NDdDictRef& value) { assignSlot(parent, value); }

    bool isPersistent() const noexcept;

    // These defaults are also what the handle reports for an element that could not be resolved,
    // through the shared empty body.
    std::int32_t chunkSize = 0;
    std::uint32_t classFlags = 0;
    std::int32_t lockPolicy = 0;
    std::int32_t subsidiarySupport = 0;
    std::int32_t defaultTo = 0;
    std::int32_t logMode = 0;
    std::string table;
    std::string logTable;
    std::string logClass;

private:
    // Write these two only through their setters. While the target is a placeholder its fix-up
    // list holds the slot's address, and a plain assignment would leave that registration with the
    // wrong element.
    NDdDictRef cluster;
    NDdDictRef parent;

public:
    // Not part of the child protocol: findChild with kind 3 reaches the base and finds nothing, so
    // sub classes are reached through getSubClasses and findSubClass.
    NDdElemIter subClasses;
    NDdElemIter refs;
    NDdElemIter attrs;
};

// The getters are not const because a call may resolve the element and parse its definition. A
// setter does the same first, so its value replaces the parsed one.
class NDdQyx : public NDdHandle<NDdQyx, NDdQyxI, DD_KIND_QYX> {
    QYX_DECLARE_RUNTIME_CLASS(NDdQyx)
public:
    using NDdHandle::NDdHandle;

    std::string getTable();
    std::string getLogClass();
    std::string getLogTable();
    NDdDictRefT<NDdCluster> getCluster();
    NDdQyxRef getParent();
    NDdQyxIter getSubClasses();
    NDdElemIterT<NDdAttr> getAttrs();
    NDdElemIterT<NDdRef> getRefs();
    NDdDictRefT<NDdAttr> findAttr(std::string_view name);
    NDdDictRefT<NDdRef> findRef(std::string_view name);
    NDdQyxRef findSubClass(std::string_view name);
    std::int32_t getChunkSize();
    std::int32_t getLockPolicy();
    std::int32_t getSubsidiarySupport();
    std::int32_t getDefaultTo();
    std::int32_t getLogMode();
    std::uint32_t getClassFlags();
    bool isPureEmbedded();
    // False when NONPERSISTENT; otherwise true when it names a table or is
    // pure embedded.
    bool isPersistent();
    bool isTableOwner();
    // From the NOCLASSID bit alone (a view sets it).
    bool hasClassId();
    bool isView();
    bool hasOptimisticCount();
    bool isExtendedLogging();

    void setChunkSize(std::int32_t n);
    void setLockPolicy(std::int32_t n);
    void setSubsidiarySupport(std::int32_t n);
    void setDefaultTo(std::int32_t n);
    void setLogMode(std::int32_t n);
    void setTable(const std::string& text);
    void setLogTable(const std::string& text);
    void setLogClass(const std::string& text);
    void setPureEmbedded();
    void setNonPersistent();
    void setTableOwner();
    void setNoClassId();
    void setView();
    void setOptimisticCount();
    void setExtendedLogging();
    void setCluster(const NDdDictRef& cluster);
    void setParent(const NDdDictRef& parent);
    void setAttrs(const NDdElemIter& list);
    void setRefs(const NDdElemIter& list);
    void setSubClasses(const NDdElemIter& list);
    int addAttr(const NDdDictRef& attr);
    int addRef(const NDdDictRef& ref);
    int addSubClass(const NDdDictRef& cls);

private:
    // Bits can only be added through the handle; no method here clears one.
    void orFlag(std::uint32_t bit);
};
