// Domain (kind 6), property (kind 8) and string (kind 26) elements.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dictionary/dict.h"

class NDdDom;
class NDdProp;
class NDdString;
class NDdCluster;

using NDdDomRef = NDdDictRefT<NDdDom>;
using NDdPropRef = NDdDictRefT<NDdProp>;
using NDdStringRef = NDdDictRefT<NDdString>;
using NDdDomIter = NDdElemIterT<NDdDom>;
using NDdPropIter = NDdElemIterT<NDdProp>;
using NDdStringIter = NDdElemIterT<NDdString>;

// Body of a domain: its parent domain is the base's domain reference.
class NDdDomI : public NDdDictI {
    QYX_DECLARE_RUNTIME_CLASS(NDdDomI)
public:
    static constexpr std::uint32_t primitiveFlag = 0x01;
    static constexpr std::uint32_t flag2 = 0x02;  // accessors only; no clause sets it
    static constexpr std::uint32_t flag4 = 0x04;  // accessors only; no clause sets it

    NDdDomI() noexcept = default;
    NDdDomI(const NDdDomI&) = delete;
    NDdDomI& operator=(const NDdDomI&) = delete;
    ~NDdDomI() override;

    // Drops the base references and the sub-domain list; the cluster stays.
    void releaseRefs() override;
    int getKind() const noexcept override { return DD_KIND_DOM; }

    std::uint32_t domFlags = 0;
    NDdElemIter subDomains;

    const NDdDictRef& getCluster() const noexcept { return cluster; }
    void setCluster(const NDdDictRef& value) { assignSlot(cluster, value); }

private:
    NDdDictRef cluster;
};

class NDdDom : public NDdHandle<NDdDom, NDdDomI, DD_KIND_DOM> {
    QYX_DECLARE_RUNTIME_CLASS(NDdDom)
public:
    using NDdHandle::NDdHandle;

    NDdDomRef getParent();
    void setParent(const NDdDictRef& parent);
    bool isPrimitive();
    void setPrimitive();
    bool isFlag2();
    void setFlag2();
    bool isFlag4();
    void setFlag4();
    NDdDomIter getSubDomains();
    NDdDomRef findSubDomain(std::string_view name);
    void setSubDomains(const NDdElemIter& list);
    int addSubDomain(const NDdDictRef& domain);
    NDdDictRefT<NDdCluster> getCluster();
    void setCluster(const NDdDictRef& cluster);
};

// Body of a property: flags, id from the property-name table and value.
class NDdPropI : public NDdDictI {
    QYX_DECLARE_RUNTIME_CLASS(NDdPropI)
public:
    static constexpr std::uint32_t concatenatingFlag = 0x01;  // written with "+="
    static constexpr std::uint32_t mergedFlag = 0x02;         // inherited value appended

    NDdPropI() noexcept = default;
    NDdPropI(const NDdPropI&) = delete;
    NDdPropI& operator=(const NDdPropI&) = delete;

    int getKind() const noexcept override { return DD_KIND_PROP; }

    const std::string& getValue() const noexcept { return value; }
    // The value before the first character with code 1.
    std::string getOwnValue() const;
    void setValue(const std::string& text) { value = text; }
    bool isConcatenating() const noexcept { return (propFlags & concatenatingFlag) != 0; }
    void setConcatenating() noexcept { propFlags |= concatenatingFlag; }
    bool isMerged() const noexcept { return (propFlags & mergedFlag) != 0; }
    void setMerged() noexcept { propFlags |= mergedFlag; }

    std::uint32_t propFlags = 0;
    std::int32_t propId = 0;
    std::string value;
};

class NDdProp : public NDdHandle<NDdProp, NDdPropI, DD_KIND_PROP> {
    QYX_DECLARE_RUNTIME_CLASS(NDdProp)
public:
    using NDdHandle::NDdHandle;

    std::string getValue();
    std::string getOwnValue();
    void setValue(const std::string& text);
    std::int32_t getId();
    void setId(std::int32_t id);
    bool isConcatenating();
    void setConcatenating();
    bool isMerged();
    void setMerged();
};

// Body of a string element: one named text.
class NDdStringI : public NDdDictI {
    QYX_DECLARE_RUNTIME_CLASS(NDdStringI)
public:
    NDdStringI() noexcept = default;
    NDdStringI(const NDdStringI&) = delete;
    NDdStringI& operator=(const NDdStringI&) = delete;

    int getKind() const noexcept override { return DD_KIND_STRING; }

    std::string text;
};

class NDdString : public NDdHandle<NDdString, NDdStringI, DD_KIND_STRING> {
    QYX_DECLARE_RUNTIME_CLASS(NDdString)
public:
    using NDdHandle::NDdHandle;

    std::string getText();
    void setText(const std::string& text);
};
