/*
 * Holds one nil text with two permission flags; a constant built without a text answers empty, so
 * getText overwrites whatever the caller's string held.
 */
#include "foundation/nil_const.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBwNil, NBaRefCount, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwNilConst, NBwNil, 0xFFFF)

NBwNilConst::NBwNilConst(const std::string& nilText, std::int32_t setAllowed, std::int32_t getSetAllowed)
    : hasText(1), setAllowedFlag(setAllowed), getSetAllowedFlag(getSetAllowed), text(nilText)
{
}

void NBwNilConst::getText(std::string& out) const
{
    if (hasText == 1) {
        out = text;
    } else {
        out.clear();
    }
}
