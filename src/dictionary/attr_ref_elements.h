// Attribute (kind 4) and reference (kind 5) elements of a class.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dictionary/dict.h"

// Declared only, as the aliases and signatures below need no more than the names. The
// implementation includes the headers of the class and domain elements.
class NDdAttr;
class NDdRef;
class NDdQyx;
class NDdString;

using NDdAttrRef = NDdDictRefT<NDdAttr>;
using NDdRefRef = NDdDictRefT<NDdRef>;
using NDdAttrIter = NDdElemIterT<NDdAttr>;
using NDdRefIter = NDdElemIterT<NDdRef>;

// The body of an attribute, which holds the data while NDdAttr handles read and change it. A new
// body has no flags, empty texts and log mode 0, and so describes a persistent attribute stored
// under its own name.
class NDdAttrI : public NDdDictI {
    QYX_DECLARE_RUNTIME_CLASS(NDdAttrI)
public:
    // One bit each, so that they combine in attrFlags: a unique key has 0x01 | 0x08 = 0x09.
    static constexpr std::uint32_t keyFlag = 0x01;
    // Stored as the negative, so that persistence is the default; isPersistent turns it round.
    static constexpr std::uint32_t nonPersistentFlag = 0x02;
    static constexpr std::uint32_t noCopyFlag = 0x04;
    static constexpr std::uint32_t uniqueFlag = 0x08;
    static constexpr std::uint32_t surrogateFlag = 0x10;
    static constexpr std::uint32_t readOnlyFlag = 0x20;

    NDdAttrI() noexcept = default;
    NDdAttrI(const NDdAttrI&) = delete;
    NDdAttrI& operator=(const NDdAttrI&) = delete;

    int getKind() const noexcept override { return DD_KIND_ATTR; }

    std::uint32_t attrFlags = 0;
    // Empty while no column is set. Code that reads the body directly has to fall back to the
    // element's name itself, as getColumn does.
    std::string column;
    std::string alias;
    std::string mltf;
    std::string refPath;
    std::int32_t logMode = 0;
};

// The handle through which attributes are used. It adds no data members here; the values are in
// the NDdAttrI body.
class NDdAttr : public NDdHandle<NDdAttr, NDdAttrI, DD_KIND_ATTR> {
    QYX_DECLARE_RUNTIME_CLASS(NDdAttr)
public:
    using NDdHandle::NDdHandle;

    // The column named by COLUMN, else the attribute's own name.
    std::string getColumn();
    std::string getAlias();
    std::string getMltf();
    std::string getRefPath();
    std::int32_t getLogMode();
    std::uint32_t getAttrFlags();
    bool isKey();
    // True unless setNonPersistent was called; there is no setter that turns it back.
    bool isPersistent();
    bool isNoCopy();
    bool isUnique();
    bool isSurrogate();
    bool isReadOnly();

    void setColumn(const std::string& text);
    void setAlias(const std::string& text);
    void setMltf(const std::string& text);
    void setRefPath(const std::string& text);
    void setLogMode(std::int32_t mode);
    // The flag setters add a bit, and this handle offers nothing to clear one.
    void setKey();
    void setNonPersistent();
    void setNoCopy();
    void setUnique();
    void setSurrogate();
    void setReadOnly();

private:
    void orFlag(std::uint32_t bit);
};

// The body of a reference: the class it points to, the attribute pairs and the rules. The class is
// reached through accessors because its slot needs care; the other fields can be assigned
// directly.
class NDdRefI : public NDdDictI {
    QYX_DECLARE_RUNTIME_CLASS(NDdRefI)
public:
    // These bits belong to refFlags and must not be mixed with the attribute's. 0x04 is local here
    // but no-copy there, and no-copy is 0x20 here, which is read-only there.
    static constexpr std::uint32_t simpleFlag = 0x01;
    static constexpr std::uint32_t containerFlag = 0x02;
    static constexpr std::uint32_t localFlag = 0x04;
    static constexpr std::uint32_t embeddedFlag = 0x08;
    static constexpr std::uint32_t externalFlag = 0x10;
    static constexpr std::uint32_t noCopyFlag = 0x20;

    NDdRefI() noexcept = default;
    NDdRefI(const NDdRefI&) = delete;
    NDdRefI& operator=(const NDdRefI&) = delete;
    // Unregisters the address of refClass, so that no fixup is left pointing into a destroyed
    // body.
    ~NDdRefI() override;

    // The base's release, then the referenced class is dropped (the pair
    // lists stay).
    void releaseRefs() override;
    int getKind() const noexcept override { return DD_KIND_REF; }

    // Gives a reference to the slot itself, which changes with the next setRefClass and ends with
    // the body.
    const NDdDictRef& getRefClass() const noexcept { return refClass; }
    void setRefClass(const NDdDictRef& value) { assignSlot(refClass, value); }

    std::uint32_t refFlags = 0;

private:
    // Private so that outside code assigns it through setRefClass. Its address is what the
    // destructor unregisters.
    NDdDictRef refClass;

public:
    // Two views of the same pairs, one for lookup from each side. Nothing in the body ties them
    // together, so a change to one needs the matching change to the other.
    NDdElemIter fromAttrs;
    NDdElemIter toAttrs;
    std::int32_t refCheck = 0;
    std::int32_t deleteRule = 0;
};

class NDdRef : public NDdHandle<NDdRef, NDdRefI, DD_KIND_REF> {
    QYX_DECLARE_RUNTIME_CLASS(NDdRef)
public:
    using NDdHandle::NDdHandle;

    NDdDictRefT<NDdQyx> getRefClass();
    // Attribute pairs: per FROM a TO b clause a string named a with text b
    // in the FROM list and one named b with text a in the TO list.
    NDdElemIterT<NDdString> getFromAttrs();
    NDdElemIterT<NDdString> getToAttrs();
    // Finds by the attribute's own name on the FROM side; the text of the string found names its
    // partner.
    NDdDictRefT<NDdString> findFrom(std::string_view name);
    NDdDictRefT<NDdString> findTo(std::string_view name);
    std::int32_t getRefCheck();
    std::int32_t getDeleteRule();
    std::uint32_t getRefFlags();
    bool isSimple();
    bool isContainer();
    bool isLocal();
    bool isEmbedded();
    bool isExternal();
    bool isNoCopy();

    void setRefClass(const NDdDictRef& cls);
    void setFromAttrs(const NDdElemIter& list);
    void setToAttrs(const NDdElemIter& list);
    // Takes one half of a pair. A full pair also needs addTo with the string that has name and
    // text exchanged.
    int addFrom(const NDdDictRef& str);
    int addTo(const NDdDictRef& str);
    void setRefCheck(std::int32_t mode);
    void setDeleteRule(std::int32_t rule);
    void setSimple();
    void setContainer();
    void setLocal();
    void setEmbedded();
    void setExternal();
    void setNoCopy();

private:
    // Shared by the six flag setters above; it adds bits and does not clear any.
    void orFlag(std::uint32_t bit);
};
