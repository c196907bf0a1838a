// VxDataFilter's queries: the restrictions written into a query
// description's where tree, and the container, count, existence and first
// object of the matching objects.
#include <memory>
#include <string>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "metadata/attr_info.h"
#include "metadata/data.h"
#include "metadata/selection.h"
#include "metadata/where_tree.h"
#include "objects/confirm.h"
#include "objects/session.h"
#include "server/data_container.h"
#include "server/data_filter.h"
#include "server/data_object.h"
#include "server/descriptor_support.h"

namespace qyx::server {

namespace {

using Member = IVxDataFilterMember;

// One character long: the count constructor takes the backslash as a single char.
const std::string backslashEscape(1, '\\');

// The column of an attribute in a query: the FROM element that holds it
// and the attribute as that element's class has it. A language text
// is read from its language-text class, joined to the element's class
// along the attribute's reference; an attribute with a reference path
// from the class the path reaches.
struct Column {
    NBaSelFromElt* element;
    SPtr<NBwAttrInfo> attribute;
};

Column textColumn(NBaSelInfo& query, NBwClDesc& owner, const SPtr<NBwAttrInfo>& attribute)
{
    // The new element, not the one the caller had, then holds the column, so the attribute is
    // looked up by name in that element's own class.
    NBaSelFromElt* texts = query.joinRefPath(owner, *attribute);
    return Column{texts, texts->getClassDesc()->getAttrInfoByName(attribute->getName())};
}

Column columnOf(NBaSelInfo& query, NBwClDesc& owner, NBaSelFromElt* element, const SPtr<NBwAttrInfo>& attribute)
{
    // Language texts are tested first, so one with a reference path also goes through its text
    // class.
    if (attribute->getMltfRefIndex() != -1) return textColumn(query, owner, attribute);
    if (attribute->getRefPath().empty()) return Column{element, attribute};
    // A copy of the pointer, because addRefPathColumn replaces it with the attribute of the class
    // the path reaches; the descriptor's own attribute has to stay as it is.
    SPtr<NBwAttrInfo> reached = attribute;
    NBaSelFromElt* holder = query.addRefPathColumn(reached, element);
    // The path may end at an attribute that is itself a language text. It then takes a second
    // join, starting from the class reached and not from the filter's class.
    if (holder != element && reached->getMltfRefIndex() != -1)
        return textColumn(query, *holder->getClassDesc(), reached);
    return Column{holder, reached};
}

}  // namespace

bool VxDataFilter::restricts(const NBwAttrInfo& attribute) const
{
    // An attribute with a reference path counts although it is not stored here, because columnOf
    // can find its column in another class.
    if (attribute.isPersistent() || !attribute.getRefPath().empty()) return true;
    // The container functions apply the subsidiary condition themselves;
    // any other attribute that is not stored has no column to restrict.
    return attribute.getName() == "classid" && descriptor_->getHasClassId();
}

void VxDataFilter::addRestrictions(NBaSelInfo& query, NBaSelFromElt* element)
{
    NBaSession& sessionCore = core();
    // The connection's wildcards are those of SQL, except on Access, whose
    // own wildcards are "*" and "?".
    const bool convertWildcards = sessionCore.getDatabaseType() != VxAccess;
    // Starts as the filter's own escape and can change in the loop; the value it has at the end
    // also goes to the selection.
    std::string escape = likeEscape_;
    for (std::int32_t index = 0; index < descriptor_->getAttrCount(); ++index) {
        const std::uint8_t restriction = state(index);
        if (restriction == stateEmpty) continue;
        const SPtr<NBwAttrInfo> attribute = descriptor_->getAttrInfo(index);
        if (!restricts(*attribute)) continue;

        const std::string& opText = operatorText(index);
        std::string text = value(index);
        // In SQL a LIKE with % alone matches any text but no NULL, so leaving the condition out
        // also keeps the objects whose column is NULL.
        if (opText == "LIKE" && text == "%") continue;
        // A value without an operator means equality. A text that selectOperatorCode does not know
        // gives selOpNone and ends the query with an error, so a restriction is not dropped
        // silently.
        std::int32_t code = opText.empty() ? selOpEqual : selectOperatorCode(opText);
        if (code == selOpNone) raiseError(VxMsgBadOperator, opText);

        if (convertWildcards && (code == selOpEqual || code == selOpNotEqual) && restriction == stateValue) {
            std::int32_t escapedWithBackslash = 0;
            // Only an answer of 1 turns the comparison into a pattern match: selOpEqual becomes
            // selOpLike and selOpNotEqual becomes selOpNotLike. An explicit LIKE does not come
            // here and keeps its text as given.
            if (wildcardToLikePattern(text, escapedWithBackslash, escape) == 1)
                code = code == selOpEqual ? selOpLike : selOpNotLike;
            if (escapedWithBackslash != 0) escape = backslashEscape;
        }

        const Column column = columnOf(query, *descriptor_, element, attribute);
        NBaSelAttr* node = column.element->getAttrNode(column.attribute, -1);

        // A null restriction allows only the equality and null operators. Without an operator,
        // code goes from selOpEqual to selOpIsNull, and for an attribute with a nil text back to
        // selOpEqual, now with that nil text to compare with.
        if (restriction == stateNull) {
            if (code == selOpEqual) code = selOpIsNull;
            else if (code == selOpNotEqual) code = selOpIsNotNull;
            else if (code != selOpIsNull && code != selOpIsNotNull) raiseError(VxMsgBadOperator, opText);
            // Such a NULL is stored as the nil text.
            if (attribute->getNilSetAllowed()) {
                code = code == selOpIsNull ? selOpEqual : selOpNotEqual;
                text = attribute->getNilText();
            }
        } else if (code == selOpIsNull || code == selOpIsNotNull) {
            // A null test has no use for a value, so the combination is refused.
            raiseError(VxMsgBadOperator, opText);
        } else if (code != selOpLike && code != selOpNotLike) {
            // Checked by the domain, then in the form the connection
            // compares with (dates in its date form).
            const SPtr<NBwData> typed = NBwData::make(column.attribute);
            // Patterns skip this step, since a text such as 12% need not be a valid value of the
            // attribute's domain. The nil text skips it too and is compared as it stands.
            typed->setText(text);
            text = sessionCore.valueAsQueryText(typed);
        }

        std::unique_ptr<NBaSelNode> condition;
        switch (code) {
        case selOpLike: condition = std::make_unique<NBaSelLike>(node, text, escape); break;
        case selOpNotLike:
            condition = std::make_unique<NBaSelNot>(std::make_unique<NBaSelLike>(node, text, escape));
            break;
        case selOpIsNull: condition = std::make_unique<NBaSelIsNull>(node); break;
        case selOpIsNotNull: condition = std::make_unique<NBaSelNot>(std::make_unique<NBaSelIsNull>(node)); break;
        default:
            condition = std::make_unique<NBaSelCompare>(code, std::make_unique<NBaSelAttrExpr>(node),
                                                        std::make_unique<NBaSelConst>(text, column.attribute), 0);
            break;
        }
        // Joined with AND, so each further restriction can only narrow the result.
        query.addCondition(selKindAnd, std::move(condition));
    }
    if (!selection_) return;
    if (!convertWildcards) {
        query.addSelection(*descriptor_, selection_.get());
        return;
    }
    // The patterns go into a new selection built from the filter's own, with the escape as the
    // loop left it. On Access the filter's selection is used directly.
    const SPtr<NBaSelection> withPatterns(new NBaSelection(*selection_, escape));
    query.addSelection(*descriptor_, withPatterns.get());
}

const std::string& VxDataFilter::subsidiaryText(const char* attributeName) const
{
    // Static because the function returns a reference, which must outlive the call when the class
    // lacks the attribute.
    static const std::string none;
    const std::int32_t index = descriptor_->getAttrIndex(attributeName, 0);
    return index < 0 ? none : value(index);
}

// The callers pass one pointer and leave the others null. A count is answered before an existence
// test, and with neither given, container must not be null. Failures are raised, so an output is
// usable only after a normal return.
void VxDataFilter::runSelect(SPtr<NBwCont>* container, std::int32_t* count, std::int32_t* found)
{
    NBaSession& sessionCore = core();
    const SPtr<NBaSelInfo> query(new NBaSelInfo(descriptor_, VxNonStandardSelect, 1, 0));
    addRestrictions(*query, query->getMainFromElt());
    // Any other setting leaves the mode the query was built with; getTreeSelect treats an unset
    // mode differently.
    if (distinct_ == distinctTrue) query->setDistinctMode(NBaSelInfo::distinctDistinct);
    std::string groupId;
    std::string subsidiaryId;
    subsidiaryArguments(groupId, subsidiaryId);
    if (count != nullptr) {
        if (countForSelection(sessionCore, *query, *count, subsidiaryMode_, groupId, subsidiaryId, 0) != 1)
            sessionCore.raiseLastStatus();
        return;
    }
    if (found != nullptr) {
        std::int32_t exists = 0;
        if (existsForSelection(sessionCore, *query, exists, subsidiaryMode_, groupId, subsidiaryId, 0) != 1)
            sessionCore.raiseLastStatus();
        *found = exists != 0 ? 1 : 0;
        return;
    }
    // Only the container has an order.
    query->addOrderBy(*descriptor_, orderBy_.get());
    if (selectPooled(query, *container) < 0) sessionCore.raiseLastStatus();
}

void VxDataFilter::subsidiaryArguments(std::string& groupId, std::string& subsidiaryId) const
{
    // In mode 0 both texts stay as the caller passed them, which is empty for the callers here.
    if (subsidiaryMode_ == 0) return;
    groupId = subsidiaryText("subsidiarygroupid");
    subsidiaryId = subsidiaryText("subsidiaryid");
}

// Answers a negative number on failure instead of raising, so that runSelect can raise the status
// while getTreeSelect and massUpdate return it as their result.
std::int32_t VxDataFilter::selectPooled(const SPtr<NBaSelInfo>& query, SPtr<NBwCont>& container) const
{
    std::string groupId;
    std::string subsidiaryId;
    subsidiaryArguments(groupId, subsidiaryId);
    return NBwCont::select(query, container, subsidiaryMode_, groupId, subsidiaryId, 0, -1);
}

HRESULT VxDataFilter::getContainer(IVxDataContainer** result)
{
    return framed(Member::getContainer, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = nullptr;
        SPtr<NBwCont> container;
        runSelect(&container, nullptr, nullptr);
        *result = new VxDataContainer(session(), container);
        return S_OK;
    });
}

HRESULT VxDataFilter::getCount(std::int32_t* result)
{
    return framed(Member::getCount, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        // A local takes the count first, so the client's variable is written only when the query
        // succeeded.
        std::int32_t count = 0;
        runSelect(nullptr, &count, nullptr);
        *result = count;
        return S_OK;
    });
}

HRESULT VxDataFilter::exists(VARIANT_BOOL* result)
{
    return framed(Member::exists, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        std::int32_t found = 0;
        runSelect(nullptr, nullptr, &found);
        *result = descriptor_support::truth(found == 1);
        return S_OK;
    });
}

// The first object of the container in the filter's order; Nothing when
// the filter selects none.
HRESULT VxDataFilter::getObject(IVxDataObject** result)
{
    return framed(Member::getObject, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = nullptr;
        SPtr<NBwCont> container;
        runSelect(&container, nullptr, nullptr);
        SPtr<NBwClass> first;
        const std::int32_t answer = container->firstObject(first);
        // An answer of 1 means there is no object. This is a success, and the client gets the null
        // already stored.
        if (answer == 1) return S_OK;
        if (answer == 2) raiseError(VxMsgImproperIndex, descriptor_->getName(), "0");
        *result = new VxDataObject(session(), first);
        return S_OK;
    });
}

}  // namespace qyx::server
