// Property expressions: one property (id and text) of a domain or attribute,
// evaluated on demand into a result, and the factory that picks the class of
// a property by its id. Texts are plain values ("10", "%Y-%m-%d") or token
// expressions ‹NAME#a;b› that name a built-in behaviour; the standard classes
// that interpret them keep one shared property object per text.
//
// Evaluations never raise: they answer 0 or the negative code of the status
// that they queued on the current session.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/exception.h"
#include "foundation/property_result.h"
#include "foundation/property_targets.h"
#include "foundation/sptr.h"

// Property ids of the dictionary's property-name table that this layer reads.
enum NBaPropertyId : std::int32_t {
    propIdLen = 6,
    propIdPrecision = 7,
    propIdScale = 8,
    propIdDefault = 10,
    propIdValueSet = 11,
    propIdValidation = 12,
    propIdOptimistic = 15,
    propIdNil = 16,
    propIdMandatory = 23,
    propIdKey = 25,
    propIdFormat = 28,
    propIdChunkSize = 50,
    propIdTrueMap = 51,
    propIdFalseMap = 52,
    propIdDbFormat = 53,
    propIdTrim = 54,
};

class NBaProperty : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NBaProperty)
public:
    // An empty property: no cached result, id 0, empty text.
    NBaProperty() = default;
    NBaProperty(const NBaProperty&) = delete;
    NBaProperty& operator=(const NBaProperty&) = delete;

    std::int32_t getId() const noexcept { return propertyId; }
    const std::string& getText() const noexcept { return text; }

    // Evaluates the property for the attribute of index of one business
    // object. The plain form gives the cached result, made from the text on
    // first use; object, index and value are not used.
    virtual std::int32_t evaluateForObject(NBaPropObject* object, std::int32_t index, SPtr<NBaPropRes>& result,
                                           const std::string& value);
    // Evaluates the property for an attribute; value is the text under test
    // for the validations. The plain form is that of evaluateForObject.
    virtual std::int32_t evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute* attribute, const std::string& value);

    // The cached result, or the plain result of the text, which then becomes
    // the cached result (also for the standard classes). Returns 0.
    std::int32_t getResult(SPtr<NBaPropRes>& result);

    // The plain result of the text by the property id: an integer for len,
    // precision, scale and chunksize, a boolean for key, else the text.
    SPtr<NBaPropRes> makePlainResult() const;

    // True for a plain property that the factory made because the standard
    // class of its id did not take its text (unknown token name or wrong
    // argument count).
    bool isFallback() const noexcept { return fallback; }

protected:
    // For the standard classes: a property of the id and text.
    NBaProperty(std::int32_t id, const std::string& propertyText) : propertyId(id), text(propertyText) {}

    bool hasCachedResult() const noexcept { return static_cast<bool>(cachedResult); }
    // Puts the cached result into result; false when there is none.
    bool giveCachedResult(SPtr<NBaPropRes>& result) const;
    // Makes the result the cached result (once; it is never replaced).
    void keepResult(const SPtr<NBaPropRes>& result);

private:
    friend void makeProperty(std::int32_t id, const std::string& text, SPtr<NBaProperty>& property);

    SPtr<NBaPropRes> cachedResult;
    std::int32_t propertyId = 0;
    std::string text;
    bool fallback = false;
};

// The factory: the standard class of the id makes (or finds in its text
// cache) the property of the text; any other id, or a text that the class
// does not take, gives a new plain property. The property's id and text are
// then those given.
void makeProperty(std::int32_t id, const std::string& text, SPtr<NBaProperty>& property);

// The texts of a default or validation property (an item of a validation
// list included) that read as a token, beginning "N_", but that the factory
// made a plain property of: such a validation passes every value and such a
// default is its text. The texts that the attribute descriptors and the
// client read ("N_ATTR#", "N_VB#") are plain by design and not named.
std::vector<std::string> unreadTokenTexts(const NBaProperty& property);
// The same for the property that the factory makes of the id and text.
std::vector<std::string> unreadTokenTexts(std::int32_t id, const std::string& text);
// What such a text of the id does: ‹validation 'N_X' names no known token;
// every value passes unchecked›.
std::string unreadTokenWarning(std::int32_t id, const std::string& text);
// The token names (‹NAME› of ‹NAME#a;b›) that the factory's standard class
// of the id takes, in the order it looks them up; none for an id whose
// texts are always plain.
std::vector<std::string> propertyTokenNames(std::int32_t id);

// Empties the text caches of the standard classes (default, value set,
// optimistic check, boolean, nil) when the layers shut down or reset.
// Properties still held elsewhere stay alive.
void cleanupStdProperties();

// The answer of an evaluation for an error raised inside it: the code of the
// status that the raise queued (negative).
std::int32_t evaluationCode(const NBaException& raised) noexcept;

// Runs an evaluation body; an error raised inside it becomes its answer.
template <class Body>
std::int32_t guardEvaluation(Body&& body)
{
    try {
        return body();
    } catch (const NBaException& raised) {
        return evaluationCode(raised);
    }
}
