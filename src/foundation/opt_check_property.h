// The standard class of the "optimistic" property: how the optimistic check
// of a business object judges one attribute whose value changed in the
// database since the object was read, and the merges some rules perform.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/std_property.h"

class NBaStdOptCheckProp : public NBaCachedStdProp<NBaStdOptCheckProp> {
    QYX_DECLARE_RUNTIME_CLASS(NBaStdOptCheckProp)
public:
    // The token table: the names a dictionary may write, in lookup order.
    static const std::span<const NBaPropToken> tokens;
    enum Token : std::int32_t {
        none = 0,                // "N_NONE": the check always passes
        takeDbVersion = 1,       // "N_TAKE_DB_VERSION": a changed value is replaced by the database's
        forceIdentical = 2,      // "N_FORCE_IDENTICAL": a changed value fails the check
        addDiffs = 3,            // "N_ADD_DIFFS": the database's change is added to the object's value
        noUpdateIfNoChange = 4,  // "N_NO_UPDATE_IF_NO_CHANGE": the database value when the object
                                 // kept the attribute, else the check fails
    };

    // Without an object there is nothing to check: 10026, unless the
    // property keeps the result of an earlier "N_NONE" evaluation.
    std::int32_t evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute* attribute, const std::string& value) override;
    // Checks the attribute of index of a business object whose latest
    // database version is present; result becomes a boolean (0: the check
    // failed). Only the result of "N_NONE" is kept.
    std::int32_t evaluateForObject(NBaPropObject* object, std::int32_t index, SPtr<NBaPropRes>& result,
                                   const std::string& value) override;

private:
    friend class NBaCachedStdProp<NBaStdOptCheckProp>;

    NBaStdOptCheckProp(const std::string& text, std::int32_t code, SPtr<NBaPropTextList> args);

    std::int32_t check(NBaPropObject& object, NBaOptCheckObject& target, std::int32_t index);
    std::int32_t takeDatabaseValue(NBaOptCheckObject& target, std::int32_t index);
    std::int32_t addDifference(NBaOptCheckObject& target, std::int32_t index);
    std::int32_t reportFailure(std::int32_t messageId, NBaPropObject& object, NBaOptCheckObject& target,
                               std::int32_t index);
};
