/*
 * Supplies the answers a result gives for forms its type does not override, and lets a boolean
 * outcome reuse an existing result object when nobody else can see the change.
 */
#include "foundation/property_result.h"

#include "foundation/text_helpers.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaPropTextList, NBaRefCount, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaPropRes, NBaRefCount, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaPropResBool, NBaPropRes, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaPropResInt32, NBaPropRes, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaPropResString, NBaPropRes, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaPropResStringArray, NBaPropRes, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaPropResNil, NBaPropRes, 0xFFFF)

std::int32_t NBaPropRes::getBool() const { return 1; }
std::int32_t NBaPropRes::getInt32() const { return 0; }
void NBaPropRes::getString(std::string&) const {}
const NBaStringList* NBaPropRes::getStringArray() const { return nullptr; }
void NBaPropRes::getNil(SPtr<NBwNilConst>&) const {}

void NBaPropResBool::setOutcome(SPtr<NBaPropRes>& holder, std::int32_t flag)
{
    // The type test makes the cast valid. A count of 2, say holder plus a property's cache, rules
    // out reuse, since set would change the other owner's answer too.
    if (holder && holder->getType() == typeBool && holder->refCount() == 1) {
        static_cast<NBaPropResBool*>(holder.get())->set(flag);
        return;
    }
    // Assigning drops only this holder's reference.
    holder = new NBaPropResBool(flag);
}

void NBaPropResInt32::getString(std::string& text) const { text = fromLong(value); }
