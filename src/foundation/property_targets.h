// What property evaluations need of the attribute and of the business object
// they are evaluated for. The attribute descriptor and the business object
// of the layers above implement these interfaces; the properties reach
// nothing else of them.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/bcd.h"
#include "foundation/sptr.h"
#include "platform/datetime.h"

class NBaPropRes;
class NBaPropObject;

// The attribute (descriptor) for which a property is evaluated.
class NBaPropAttribute {
public:
    virtual ~NBaPropAttribute() = default;

    // The attribute's name and the name of the class that owns it: the
    // parameters that name the attribute in a status.
    virtual const std::string& getName() const = 0;
    virtual const std::string& getClassName() const = 0;

    // The domain's type code (0 action, 2 text, ..., 10 currency) and subtype.
    virtual std::int32_t getDomainType() const = 0;
    virtual std::int32_t getDomainSubtype() const = 0;
    // The length the attribute keeps from its "len" property; -1 without one.
    virtual std::int32_t getLength() const = 0;

    // Evaluates another property of this attribute, by id, without an object
    // or for the attribute of index of one object. 0, or the negative code of
    // the status that the evaluation queued.
    virtual std::int32_t getProperty(std::int32_t id, SPtr<NBaPropRes>& result, const std::string& value) = 0;
    virtual std::int32_t getObjectProperty(std::int32_t id, NBaPropObject* object, std::int32_t index,
                                           SPtr<NBaPropRes>& result, const std::string& value) = 0;

    // The value text of a date (5), time (6) or timestamp (7) as the
    // attribute formats its values (its "dbformat"), not the SQL form.
    virtual std::string formatDateTime(std::int32_t typeCode, const qyx::platform::DateTime& value) = 0;
};

// The object data images of a business object that the optimistic check
// compares.
enum class NBaObjectImage : std::int32_t {
    current,  // the current data
    before,   // the before image when the object has one, else the current data
    latest,   // the latest version read from the database for the check
};

// A business object while its optimistic check runs (its latest database
// version is present).
class NBaOptCheckObject {
public:
    virtual ~NBaOptCheckObject() = default;

    virtual bool isModified() const = 0;
    virtual bool isDeleted() const = 0;

    // Whether the values of the attribute in two images are equal (the
    // value classes' equality).
    virtual bool valuesEqual(NBaObjectImage a, NBaObjectImage b, std::int32_t index) = 0;
    // The value of the attribute in an image, as text and as a decimal number.
    virtual std::string getImageText(NBaObjectImage image, std::int32_t index) = 0;
    virtual G_Bcd getImageBcd(NBaObjectImage image, std::int32_t index) = 0;

    // Sets the attribute from text (saving the before image, marking the
    // object modified): 0, or the negative code of the status that the
    // validation or the master check queued.
    virtual std::int32_t setAttribute(std::int32_t index, const std::string& text) = 0;
    // Records on the object's session the undo step that restores the
    // attribute's current value when the confirm's transaction fails.
    virtual void addUndoRecord(std::int32_t index) = 0;
    // Sets the session's changed flag: the confirm changed an object.
    virtual void setSessionChanged() = 0;
    // The key text of the current data, with "/" as separator.
    virtual std::string getKeyText() = 0;
};

// A business object for which a property of one of its attributes is
// evaluated.
class NBaPropObject {
public:
    virtual ~NBaPropObject() = default;

    // The attribute descriptor of an index (inherited ones included) from
    // the object's class descriptor.
    virtual NBaPropAttribute* getAttribute(std::int32_t index) = 0;
    // The index of the attribute of that name; raises 10039 for an unknown one.
    virtual std::int32_t getAttrIndex(const std::string& name) = 0;
    // Loads the object's data from the database when they are not loaded.
    virtual void ensureLoaded(std::int32_t index) = 0;
    // The current value text of the attribute.
    virtual std::string getText(std::int32_t index) = 0;
    // The object as its optimistic check sees it, or null while no latest
    // database version is present.
    virtual NBaOptCheckObject* getOptCheckObject() = 0;
};
