// Test doubles of what property evaluations reach of attribute descriptors
// and business objects: an attribute with its own property container and a
// business object with current, before and latest values kept as texts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/date_text.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/property_container.h"
#include "foundation/property_targets.h"

// Answers from public fields that a test sets directly, and records what it was asked. Property
// requests go to its own container, so tests control the results through what they put into
// properties.
class TestAttribute : public NBaPropAttribute {
public:
    explicit TestAttribute(std::string attributeName = "Amount", std::string ownerName = "Order")
        : name(std::move(attributeName)), className(std::move(ownerName))
    {
    }

    const std::string& getName() const override { return name; }
    const std::string& getClassName() const override { return className; }
    std::int32_t getDomainType() const override { return domainType; }
    std::int32_t getDomainSubtype() const override { return domainSubtype; }
    std::int32_t getLength() const override { return length; }

    // The id is recorded before a possible raise, so a request that ended in an error still shows
    // up in askedIds.
    std::int32_t getProperty(std::int32_t id, SPtr<NBaPropRes>& result, const std::string& value) override
    {
        askedIds.push_back(id);
        if (raiseOnProperty != 0) raiseError(raiseOnProperty, name);
        return properties.evaluate(id, this, result, value);
    }
    // Hands the container the object and index instead of this attribute. raiseOnProperty has no
    // effect on this path.
    std::int32_t getObjectProperty(std::int32_t id, NBaPropObject* object, std::int32_t index,
                                   SPtr<NBaPropRes>& result, const std::string& value) override
    {
        askedIds.push_back(id);
        return properties.evaluateForObject(id, object, index, result, value);
    }

    // By the dbformat property's text, the standard formats without one.
    std::string formatDateTime(std::int32_t typeCode, const qyx::platform::DateTime& value) override
    {
        std::string format;
        // Asked first so that format stays empty when there is no such property; the empty text
        // selects the standard format.
        if (properties.has(53)) {
            SPtr<NBaPropRes> text;
            properties.getResult(53, text);
            text->getString(format);
        }
        formattedTypes.push_back(typeCode);
        // Type 5 gives a date and 6 a time; other codes fall back to a full timestamp. The code
        // itself is recorded in either case.
        switch (typeCode) {
        case 5: return dateToText(value, format);
        case 6: return timeToText(value, format);
        default: return timestampToText(value, format);
        }
    }

    std::string name;
    std::string className;
    std::int32_t domainType = 4;
    std::int32_t domainSubtype = 2;
    std::int32_t length = -1;
    NBaPropCont properties;
    // Zero raises nothing.
    std::int32_t raiseOnProperty = 0;  // a message id that getProperty raises
    std::vector<std::int32_t> askedIds;
    std::vector<std::int32_t> formattedTypes;
};

// One business object with one value per attribute in each image.
class TestObject : public NBaPropObject, public NBaOptCheckObject {
public:
    // Keeps plain pointers and deletes none of them, so the attributes must outlive this object.
    // The index of an attribute is also the index of its text in each image; current and latest
    // start with empty texts.
    explicit TestObject(std::vector<TestAttribute*> attrs) : attributes(std::move(attrs))
    {
        current.resize(attributes.size());
        latest.resize(attributes.size());
    }

    // --- NBaPropObject
    NBaPropAttribute* getAttribute(std::int32_t index) override
    {
        // With two attributes, 0 and 1 are valid while -1 and 2 raise an error.
        if (index < 0 || index >= static_cast<std::int32_t>(attributes.size())) raiseError(VxMsgBadIndex, "index");
        return attributes[static_cast<std::size_t>(index)];
    }
    std::int32_t getAttrIndex(const std::string& attributeName) override
    {
        // Compares names exactly and returns the first match. An unknown name raises an error, so
        // callers get no "not found" index.
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            if (attributes[i]->name == attributeName) return static_cast<std::int32_t>(i);
        }
        raiseError(VxMsgNoTranslationFound, attributeName);
    }
    // Just notes the index; the texts are in memory from the start.
    void ensureLoaded(std::int32_t index) override { loaded.push_back(index); }
    std::string getText(std::int32_t index) override { return current.at(static_cast<std::size_t>(index)); }
    // The same object plays both roles. Clearing hasLatest makes the result null, as if there were
    // nothing to check against.
    NBaOptCheckObject* getOptCheckObject() override { return hasLatest ? this : nullptr; }

    // --- NBaOptCheckObject
    bool isModified() const override { return modified; }
    bool isDeleted() const override { return deleted; }
    // Compares texts, not numbers: "1.0" and "1" count as different.
    bool valuesEqual(NBaObjectImage a, NBaObjectImage b, std::int32_t index) override
    {
        return imageText(a, index) == imageText(b, index);
    }
    std::string getImageText(NBaObjectImage image, std::int32_t index) override { return imageText(image, index); }
    G_Bcd getImageBcd(NBaObjectImage image, std::int32_t index) override { return G_Bcd(imageText(image, index)); }
    // The attempt is recorded first, even if it is refused. A negative setCode leaves the value
    // and the modified flag alone; zero or a positive code stores the text and is returned as it
    // is.
    std::int32_t setAttribute(std::int32_t index, const std::string& text) override
    {
        sets.emplace_back(index, text);
        if (setCode < 0) return setCode;
        current.at(static_cast<std::size_t>(index)) = text;
        modified = true;
        return setCode;
    }
    // Saves the text that is current at the time of the call, so it holds the old value only when
    // called before setAttribute.
    void addUndoRecord(std::int32_t index) override
    {
        undoRecords.emplace_back(index, current.at(static_cast<std::size_t>(index)));
    }
    void setSessionChanged() override { sessionChanged = true; }
    std::string getKeyText() override { return keyText; }

    std::string imageText(NBaObjectImage image, std::int32_t index) const
    {
        const auto i = static_cast<std::size_t>(index);
        switch (image) {
        case NBaObjectImage::current: return current.at(i);
        // Without a before image the current text stands in, so before and current compare equal
        // even after a change: set "5" to "8" and both read "8".
        case NBaObjectImage::before: return before ? before->at(i) : current.at(i);
        default: return latest.at(i);
        }
    }

    std::vector<TestAttribute*> attributes;
    std::vector<std::string> current;
    std::optional<std::vector<std::string>> before;  // no before image when empty
    std::vector<std::string> latest;
    bool hasLatest = true;
    // Starts as modified; a test of an untouched object has to clear this first.
    bool modified = true;
    bool deleted = false;
    std::string keyText = "Order/4711";
    std::int32_t setCode = 0;  // what setAttribute answers
    std::vector<std::pair<std::int32_t, std::string>> sets;
    std::vector<std::pair<std::int32_t, std::string>> undoRecords;
    std::vector<std::int32_t> loaded;
    bool sessionChanged = false;
};
