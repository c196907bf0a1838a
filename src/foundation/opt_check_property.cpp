/*
 * Settles what happens when an attribute's database value has moved since the object was read:
 * pass, merge or fail. evaluateForObject answers N_NONE itself and otherwise runs check, which
 * compares the images of the attribute and then hands on to takeDatabaseValue, addDifference or
 * reportFailure. Their code becomes both the answer and the boolean result, so a merge whose
 * setAttribute fails counts as a failed check too.
 */
#include "foundation/opt_check_property.h"

#include <array>

#include "foundation/message_ids.h"
#include "foundation/status.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaStdOptCheckProp, NBaStdProp, 0xFFFF)

namespace {

constexpr std::array<NBaPropToken, 5> optCheckTokens{{
    {"N_NONE", 0, NBaStdOptCheckProp::none},
    {"N_TAKE_DB_VERSION", 0, NBaStdOptCheckProp::takeDbVersion},
    {"N_FORCE_IDENTICAL", 0, NBaStdOptCheckProp::forceIdentical},
    {"N_ADD_DIFFS", 0, NBaStdOptCheckProp::addDiffs},
    {"N_NO_UPDATE_IF_NO_CHANGE", 0, NBaStdOptCheckProp::noUpdateIfNoChange},
}};

std::int32_t codeOf(const SPtr<NBaStatus>& status) { return static_cast<std::int32_t>(status->getCode()); }

}  // namespace

const std::span<const NBaPropToken> NBaStdOptCheckProp::tokens = optCheckTokens;

NBaStdOptCheckProp::NBaStdOptCheckProp(const std::string& text, std::int32_t code, SPtr<NBaPropTextList> args)
    : NBaCachedStdProp(propIdOptimistic, text, code, std::move(args))
{
}

std::int32_t NBaStdOptCheckProp::evaluate(SPtr<NBaPropRes>& result, NBaPropAttribute*, const std::string&)
{
    if (giveCachedResult(result)) return 0;
    return codeOf(createStatus(VxError, VxMsgAfterAssertion));
}

std::int32_t NBaStdOptCheckProp::evaluateForObject(NBaPropObject* object, std::int32_t index,
                                                   SPtr<NBaPropRes>& result, const std::string&)
{
    if (giveCachedResult(result)) return 0;
    if (getTokenCode() == none) {
        SPtr<NBaPropRes> made(new NBaPropResBool(1));
        // Can be kept because it depends on neither object nor index; later calls then end at
        // giveCachedResult.
        keepResult(made);
        result = std::move(made);
        return 0;
    }
    const std::int32_t code = guardEvaluation([&]() -> std::int32_t {
        // Without the object's latest database version there is nothing to
        // compare with: reported like a check without an object.
        NBaOptCheckObject* target = object != nullptr ? object->getOptCheckObject() : nullptr;
        if (target == nullptr) return codeOf(createStatus(VxError, VxMsgAfterAssertion));
        return check(*object, *target, index);
    });
    // Made anew for each call and not kept: it belongs to one object and index, while the property
    // object is shared by text.
    result = new NBaPropResBool(code >= 0 ? 1 : 0);
    return code;
}

std::int32_t NBaStdOptCheckProp::check(NBaPropObject& object, NBaOptCheckObject& target, std::int32_t index)
{
    // An object that is deleted or that did not change must be identical.
    std::int32_t rule = getTokenCode();
    // Switches the merging rules off. With N_ADD_DIFFS, a deleted object whose value went from 5
    // to 7 in the database is reported as not identical instead of being set.
    if (target.isDeleted() || !target.isModified()) rule = forceIdentical;

    // Equal before and latest images mean that the database value did not move, so the check
    // passes whatever the object's current value is.
    if (target.valuesEqual(NBaObjectImage::before, NBaObjectImage::latest, index)) return 0;

    switch (rule) {
    case takeDbVersion: return takeDatabaseValue(target, index);
    case addDiffs: return addDifference(target, index);
    case noUpdateIfNoChange:
        // Has to come before the comparison, which reads the current image of this attribute.
        object.ensureLoaded(index);
        // With before 5 and latest 7, a current value of 5 was left alone and becomes 7; a current
        // value of 6 is the object's own change and fails.
        if (target.valuesEqual(NBaObjectImage::before, NBaObjectImage::current, index)) {
            return takeDatabaseValue(target, index);
        }
        return reportFailure(VxMsgCheckFailedDidChange, object, target, index);
    default: return reportFailure(VxMsgCheckFailedIdentical, object, target, index);
    }
}

std::int32_t NBaStdOptCheckProp::takeDatabaseValue(NBaOptCheckObject& target, std::int32_t index)
{
    // The undo record comes first, while the attribute still has the value that setAttribute is
    // about to replace.
    target.addUndoRecord(index);
    const std::int32_t code = target.setAttribute(index, target.getImageText(NBaObjectImage::latest, index));
    // The session is marked as changed only when the value was really set.
    if (code >= 0) target.setSessionChanged();
    return code;
}

std::int32_t NBaStdOptCheckProp::addDifference(NBaOptCheckObject& target, std::int32_t index)
{
    target.addUndoRecord(index);
    const G_Bcd latest = target.getImageBcd(NBaObjectImage::latest, index);
    const G_Bcd before = target.getImageBcd(NBaObjectImage::before, index);
    const G_Bcd current = target.getImageBcd(NBaObjectImage::current, index);
    // With before 10, latest 12 and current 15 the merged value is (12 - 10) + 15 = 17, so both
    // changes survive. The images are read before setAttribute because it changes the current one.
    const G_Bcd merged = (latest - before) + current;
    const std::int32_t code = target.setAttribute(index, merged.toPlainString());
    if (code >= 0) target.setSessionChanged();
    return code;
}

std::int32_t NBaStdOptCheckProp::reportFailure(std::int32_t messageId, NBaPropObject& object,
                                               NBaOptCheckObject& target, std::int32_t index)
{
    // Without a descriptor the status is still created, with empty attribute and class names but
    // with the object's key text.
    NBaPropAttribute* attribute = object.getAttribute(index);
    const std::string attributeName = attribute != nullptr ? attribute->getName() : std::string();
    const std::string className = attribute != nullptr ? attribute->getClassName() : std::string();
    return codeOf(createStatus(VxError, messageId, attributeName, className, target.getKeyText()));
}
