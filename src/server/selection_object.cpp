/*
 * Lets automation clients read and edit the restrictions of an NBaSelection held by counted
 * reference. The short and full forms work on the same list: addRestriction adds an entry with
 * or-flag and bracket counts of zero, addRelation takes them from the caller, and getRestriction
 * and getRelation both read through readRelation. Values to add arrive as VARIANTs and become text
 * in restrictionValue before the selection is changed, whereas insertRelation takes text from the
 * start. Members run their bodies through framed, so that each call is made under its own member's
 * identity.
 */
#include "server/selection_object.h"

#include <cstdint>
#include <string>
#include <utility>

#include "automation/bstr.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/text_helpers.h"
#include "server/frame.h"
#include "server/member_results.h"
#include "server/value_conversion.h"

namespace qyx::server {

namespace {

using Member = IVxSelectionMember;

const std::string className = "VxSelection";

// The value of a restriction as text; a type that has none raises 10096
// with the attribute name and the member.
std::string restrictionValue(const VARIANT& value, const std::string& attrName, const char* member)
{
    std::string text;
    // Zero from VxVariantToString means that there is no text. The return below relies on
    // raiseError not coming back, so callers need no check of their own.
    if (VxVariantToString(value, text) == 0) raiseError(VxMsgBadVariantType, attrName, member);
    return text;
}

}  // namespace

VxSelection::VxSelection() : selection_(new NBaSelection(VxSelectAll))
{
    // The entry call is made here because construction does not pass through framed.
    VxMethodEntry(this, "VxSelection::VxSelection:");
}

// cloneSelection uses this with a copy it has just made; with an NBaSelection that has other
// holders, edits made through this object reach them as well.
VxSelection::VxSelection(const SPtr<NBaSelection>& shared) noexcept : selection_(shared) {}

VxSelection::~VxSelection() = default;

// The template is defined in this source file and not in the header, so only members implemented
// here can use it. As it is noexcept, an exception that got past vxFrame would end the process.
template <class Body>
HRESULT VxSelection::framed(IVxSelectionMember member, Body&& body) noexcept
{
    return vxFrame(memberUse<IVxSelection>(member), this, nullptr, std::forward<Body>(body));
}

HRESULT VxSelection::get_ObjectType(BSTR* value)
{
    return framed(Member::get_ObjectType, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        giveTexts({{value, className}});
        return S_OK;
    });
}

// Can give a type that put_SelectionType refuses, as a selection made from a where text is neither
// VxSelectNone nor VxSelectAll; a client cannot count on writing back what it has read.
HRESULT VxSelection::get_SelectionType(VxSelectionType* value)
{
    return framed(Member::get_SelectionType, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = static_cast<VxSelectionType>(selection_->getSelectionType());
        return S_OK;
    });
}

HRESULT VxSelection::put_SelectionType(VxSelectionType value)
{
    return framed(Member::put_SelectionType, [&]() -> HRESULT {
        // A non-standard selection is made from a where text, never here.
        if (value != VxSelectNone && value != VxSelectAll) raiseError(VxMsgBadOperator, fromLong(value));
        // Reached only for VxSelectNone and VxSelectAll, as raiseError does not return.
        selection_->setSelectionType(value);
        return S_OK;
    });
}

HRESULT VxSelection::get_likeEscape(BSTR* value)
{
    return framed(Member::get_likeEscape, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        giveTexts({{value, selection_->getLikeEscape()}});
        return S_OK;
    });
}

HRESULT VxSelection::put_likeEscape(BSTR value)
{
    return framed(Member::put_likeEscape, [&]() -> HRESULT {
        selection_->setLikeEscape(utf8FromBstr(value));
        return S_OK;
    });
}

HRESULT VxSelection::getRestrictionCount(std::int16_t* result)
{
    return framed(Member::getRestrictionCount, [&]() -> HRESULT {
        return giveShortCount(selection_->getRestrictionCount(), result, "getRestrictionCount", className);
    });
}

// Does the work of both getters, with `member` deciding the form. getRestriction passes null for
// the last three pointers, so these are checked and written only when `whole` is set. The needed
// pointers are all checked before the selection is read, each reported by its position: a null
// endBrackets in getRelation gives "7".
HRESULT VxSelection::readRelation(IVxSelectionMember member, std::int16_t index, BSTR* attrName, BSTR* oper,
                                  BSTR* value, std::int32_t* orRelation, std::int32_t* beginBrackets,
                                  std::int32_t* endBrackets)
{
    const bool whole = member == Member::getRelation;
    return framed(member, [&]() -> HRESULT {
        if (attrName == nullptr) return reportStatus(VxMsgBadObject, "2");
        if (oper == nullptr) return reportStatus(VxMsgBadObject, "3");
        if (value == nullptr) return reportStatus(VxMsgBadObject, "4");
        if (whole && orRelation == nullptr) return reportStatus(VxMsgBadObject, "5");
        if (whole && beginBrackets == nullptr) return reportStatus(VxMsgBadObject, "6");
        if (whole && endBrackets == nullptr) return reportStatus(VxMsgBadObject, "7");
        std::int32_t attrIndex = -1, orFlag = 0, opening = 0, closing = 0;
        std::string name, opText, valueText;
        // Filling locals first means that a raise in this call leaves the caller's outputs as they
        // were.
        selection_->getRestriction(index, attrIndex, name, opText, valueText, orFlag, opening, closing);
        giveTexts({{attrName, name}, {oper, opText}, {value, valueText}});
        // Any nonzero or-flag becomes VARIANT_TRUE, so a stored 1 is given as -1; the bracket
        // counts go out unchanged.
        if (whole) {
            *orRelation = orFlag != 0 ? VARIANT_TRUE : VARIANT_FALSE;
            *beginBrackets = opening;
            *endBrackets = closing;
        }
        return S_OK;
    });
}

HRESULT VxSelection::getRestriction(std::int16_t index, BSTR* attrName, BSTR* oper, BSTR* value)
{
    return readRelation(Member::getRestriction, index, attrName, oper, value, nullptr, nullptr, nullptr);
}

HRESULT VxSelection::addRestriction(BSTR attrName, BSTR oper, VARIANT value)
{
    return framed(Member::addRestriction, [&]() -> HRESULT {
        // The name is converted first because restrictionValue needs it for the message it raises
        // when the value has no text form.
        const std::string name = utf8FromBstr(attrName);
        const std::string text = restrictionValue(value, name, "VxSelection::addRestriction");
        // The three zeros are the or-flag, the opening brackets and the closing brackets, in the
        // order in which addRelation passes them.
        selection_->addRestriction(name, utf8FromBstr(oper), text, 0, 0, 0);
        return S_OK;
    });
}

HRESULT VxSelection::cloneSelection(IVxSelection** result)
{
    return framed(Member::cloneSelection, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        // The copy is made from the NBaSelection itself, so the new object does not share this
        // one's. Its SPtr releases it if creating the VxSelection throws.
        const SPtr<NBaSelection> copy(new NBaSelection(*selection_));
        *result = new VxSelection(copy);
        return S_OK;
    });
}

HRESULT VxSelection::addRelation(BSTR attrName, BSTR relOper, VARIANT value, VARIANT_BOOL orRelation,
                                 std::int32_t beginBrackets, std::int32_t endBrackets)
{
    return framed(Member::addRelation, [&]() -> HRESULT {
        const std::string name = utf8FromBstr(attrName);
        // Converting before addRestriction means that a value without a text form raises while the
        // selection is still unchanged.
        const std::string text = restrictionValue(value, name, "VxSelection::addRelation");
        // Any nonzero orRelation is stored as 1, so VARIANT_TRUE (-1) and 1 have the same effect.
        // The bracket counts are passed on as given, with no check here that they balance across
        // the list.
        selection_->addRestriction(name, utf8FromBstr(relOper), text, orRelation != 0 ? 1 : 0, beginBrackets,
                                   endBrackets);
        return S_OK;
    });
}

HRESULT VxSelection::getRelation(std::int16_t index, BSTR* attrName, BSTR* relOper, BSTR* value,
                                 std::int32_t* orRelation, std::int32_t* beginBrackets, std::int32_t* endBrackets)
{
    return readRelation(Member::getRelation, index, attrName, relOper, value, orRelation, beginBrackets,
                        endBrackets);
}

HRESULT VxSelection::dropRelation(std::int16_t index)
{
    return framed(Member::dropRelation, [&]() -> HRESULT {
        // With three restrictions, indexes 0 to 2 pass, while -1 and 3 raise VxMsgBadIndex with
        // the index in the message, before anything is removed.
        if (index < 0 || index >= selection_->getRestrictionCount())
            raiseError(VxMsgBadIndex, "dropRelation", fromLong(index), className);
        selection_->removeRestriction(index);
        return S_OK;
    });
}

// The value is a BSTR here and not a VARIANT, so it needs only the change to UTF-8 and cannot
// raise VxMsgBadVariantType through restrictionValue as addRelation can.
HRESULT VxSelection::insertRelation(std::int16_t index, BSTR attrName, BSTR relOper, BSTR value,
                                    VARIANT_BOOL orRelation, std::int32_t beginBrackets, std::int32_t endBrackets)
{
    return framed(Member::insertRelation, [&]() -> HRESULT {
        selection_->insertRestriction(index, utf8FromBstr(attrName), utf8FromBstr(relOper), utf8FromBstr(value),
                                      orRelation != 0 ? 1 : 0, beginBrackets, endBrackets);
        return S_OK;
    });
}

}  // namespace qyx::server
