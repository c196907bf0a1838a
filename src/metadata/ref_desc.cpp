/*
 * Builds the references of a class from a dictionary element, from code or from another reference,
 * and ties them to their target class. Construction stores names only; resolveTarget must run
 * before the target pointer or the pair indexes are used, and it also works out whether the pairs
 * match the target's key. Copying a reference and comparing subsidiary modes trigger that step
 * themselves when the target is still missing. Each descriptor owns its pair objects and deletes
 * them in its destructor, while the owner class is known just by a pointer to its name.
 */
#include "metadata/ref_desc.h"

#include "dictionary/class_elements.h"
#include "dictionary/domain_elements.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/text_helpers.h"
#include "metadata/cl_desc.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBwRefAttr, NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwRefDesc, NBaRefCount, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwRef, NBaObject, 0xFFFF)

namespace {

const std::string refDescClassName = "NBwRefDesc";

// Dictionary codes of the check and delete clauses.
constexpr std::int32_t ddRefMust = 1;
constexpr std::int32_t ddRefMustOrNil = 2;
constexpr std::int32_t ddRefCascade = 1;
constexpr std::int32_t ddRefRestrict = 2;
constexpr std::int32_t ddRefNullify = 3;

// The two numberings are one apart: must is 1 in the dictionary and 0 here, must-or-nil 2 and 1. A
// code passed on unmapped would turn must into must-or-null. Any other code means no check.
std::int32_t refCheckOf(std::int32_t ddCheck)
{
    switch (ddCheck) {
    case ddRefMust: return VxMust;
    case ddRefMustOrNil: return VxMustOrNull;
    default: return VxNoCheck;
    }
}

// The dictionary numbers cascade 1 and restrict 2; the type library the
// other way round.
std::int32_t deleteRuleOf(std::int32_t ddRule)
{
    // Nullify is 3 on both sides, while 1 and 2 swap places. Any other code, 0 included, gives
    // VxIgnore.
    switch (ddRule) {
    case ddRefCascade: return VxCascade;
    case ddRefRestrict: return VxRestrict;
    case ddRefNullify: return VxNullify;
    default: return VxIgnore;
    }
}

}  // namespace

NBwRefDesc::NBwRefDesc(NBwSessionLink* sessionCore, const NDdRefRef& element, const std::string* owner,
                       bool copyTarget)
    : session(sessionCore), mustCopy(copyTarget), orderBy(new NBaOrderBy(VxOrderByKeyAscending)), ownerName(owner)
{
    NDdRef* ref = element.get();
    // A null element leaves a reference without name, target name or pairs, with the default kind
    // and rules.
    if (ref == nullptr) return;
    name = ref->getName();
    const NDdQyxRef targetClass = ref->getRefClass();
    if (targetClass.get() != nullptr) targetName = targetClass->getName();
    // A reference that names neither SIMPLE nor CONTAINER leads to one object.
    kind = !ref->isSimple() && ref->isContainer() ? kindContainer : kindSimple;
    embedded = ref->isEmbedded() ? isEmbeddedRef : notEmbedded;
    refCheck = refCheckOf(ref->getRefCheck());
    deleteRule = deleteRuleOf(ref->getDeleteRule());

    const NDdStringIter from = ref->getFromAttrs();
    for (std::int32_t i = 0; i < from.getCount(); ++i) {
        const NDdStringRef pair = from.getAt(i);
        NDdString* text = pair.get();
        // Null entries are skipped, so a pair's number can be lower than its position in the
        // dictionary list.
        if (text == nullptr) continue;
        // The entry's name is the FROM attribute, its text the TO attribute, and nonzero flags
        // mean NONULLIFY.
        pairs.Add(new NBwRefAttr(text->getName(), text->getText(), text->getFlags() != 0));
    }
}

NBwRefDesc::NBwRefDesc(const std::string& refName, NBwClDesc& owner, const std::string& target,
                       std::int32_t refKind, std::int32_t refEmbedded, std::int32_t check, std::int32_t rule,
                       bool copyTarget, std::int32_t pairCount, bool mltf)
    : session(owner.getSession()),
      embedded(refEmbedded),
      kind(refKind),
      refCheck(check),
      deleteRule(rule),
      mustCopy(copyTarget),
      isMltfRef(mltf),
      orderBy(new NBaOrderBy(VxOrderByKeyAscending)),
      name(refName),
      targetName(target),
      ownerName(&owner.getName())
{
    // pairCount must not exceed the owner's attribute count, as each number is used directly as an
    // attribute index.
    for (std::int32_t i = 0; i < pairCount; ++i) {
        const std::string& attrName = owner.getAttrName(i);
        pairs.Add(new NBwRefAttr(attrName, attrName, true));
    }
}

NBwRefDesc::NBwRefDesc(NBwSessionLink* sessionCore, NBwRefDesc& source, const std::string* owner)
    : session(sessionCore), ownerName(owner)
{
    // notKeyRef and beyondKey are worked out by resolveTarget. Copied from an unresolved source,
    // they would still hold their initial false.
    if (source.target == nullptr) {
        SPtr<NBwClDesc> sourceOwner;
        source.getOwnerDesc(sourceOwner);
        source.resolveTarget(*sourceOwner);
    }
    notKeyRef = source.notKeyRef;
    beyondKey = source.beyondKey;
    mustCopy = source.mustCopy;
    isMltfRef = source.isMltfRef;
    ignoreNullKeys = source.ignoreNullKeys;
    orderBy = source.orderBy;
    name = source.name;
    targetName = source.targetName;
    kind = source.kind;
    embedded = source.embedded;
    refCheck = source.refCheck;
    deleteRule = source.deleteRule;
    for (std::int32_t i = 0; i < source.getPairCount(); ++i) {
        // New pair objects are made because each descriptor deletes its own; sharing them would
        // delete them twice.
        pairs.Add(new NBwRefAttr(source.getRefSrcAttrName(i), source.getRefDstAttrName(i),
                                 source.getAttrNullify(i) != 0));
    }
}

NBwRefDesc::~NBwRefDesc()
{
    for (int i = 0; i < pairs.GetSize(); ++i) delete pairs.GetAt(i);
    pairs.RemoveAll();
}

// target is a plain pointer that keeps no count on the descriptor, so something else has to keep
// that descriptor alive.
void NBwRefDesc::resolveTarget(NBwClDesc& owner)
{
    const SPtr<NBwClDesc> resolved = session->getClassPool().getClassDescriptor(targetName);
    target = resolved.get();
    if (target == nullptr) raiseError(VxMsgBadClassName, targetName);
    // A simple reference must give the whole key to name one object: one pair against a key of two
    // attributes sets the mark. Containers are not tested.
    if (!notKeyRef && kind == kindSimple && getPairCount() != target->getKeyCount()) notKeyRef = true;
    for (int i = 0; i < pairs.GetSize(); ++i) {
        NBwRefAttr* pair = pairs.GetAt(i);
        pair->srcIndex = owner.getAttrIndex(pair->srcName, 1);
        pair->dstIndex = target->getAttrIndex(pair->dstName, 1);
        // Key attributes come first, so with a key of two, index 2 is already beyond it. This mark
        // is set for containers as well.
        if (pair->dstIndex >= target->getKeyCount()) beyondKey = true;
        // The right number of pairs is not enough: a pair that leads to an attribute of another
        // kind than key also sets the mark.
        if (!notKeyRef && kind == kindSimple && target->getAttrInfo(pair->dstIndex)->getKind() != attrKindKey) {
            notKeyRef = true;
        }
    }
}

void NBwRefDesc::getOwnerDesc(SPtr<NBwClDesc>& owner) const
{
    owner = session->getClassPool().getClassDescriptor(ownerName != nullptr ? *ownerName : std::string());
}

// Resolves the target on first use, which can raise and is why the method is not const.
bool NBwRefDesc::hasCompatibleSubsidiaryMode()
{
    SPtr<NBwClDesc> owner;
    getOwnerDesc(owner);
    if (target == nullptr) resolveTarget(*owner);
    const std::int32_t mode = target->getSubsidiaryMode();
    return mode == VxNoSubsidiaries || mode == owner->getSubsidiaryMode();
}

// The one range check behind the pair accessors; the accessor name serves only the message.
NBwRefAttr* NBwRefDesc::pairAt(std::int32_t pair, const char* accessor) const
{
    if (pair < 0 || pair >= pairs.GetSize()) {
        raiseError(VxMsgBadReferenceIndex, accessor, fromLong(pair), refDescClassName);
    }
    return pairs.GetAt(pair);
}

const std::string& NBwRefDesc::getRefSrcAttrName(std::int32_t pair) const
{
    return pairAt(pair, "getRefSrcAttrName")->srcName;
}

const std::string& NBwRefDesc::getRefDstAttrName(std::int32_t pair) const
{
    return pairAt(pair, "getRefDstAttrName")->dstName;
}

std::int32_t NBwRefDesc::getAttrNullify(std::int32_t pair) const
{
    return pairAt(pair, "getAttrNullify")->noNullify ? 1 : 0;
}

// Gives -1 until resolveTarget has run, as does getRefDstAttrId.
std::int32_t NBwRefDesc::getRefSrcAttrId(std::int32_t pair) const { return pairAt(pair, "getRefSrcAttrId")->srcIndex; }

std::int32_t NBwRefDesc::getRefDstAttrId(std::int32_t pair) const { return pairAt(pair, "getRefDstAttrId")->dstIndex; }
