/*
 * Holds one record of a persistent class: a value per attribute and a slot per reference, placed
 * at the indexes the class descriptor gives them. Access by index goes through valueAt, which
 * raises on an empty slot; readers add the validity check of readableValue, and a null value then
 * reads as its attribute's nil text. The plain setters store directly, while setValidated runs the
 * attribute's validation first and applyDefault passes defaults through it. Status flags, user
 * bits and a counter travel with each value and can be copied between records of the same layout.
 * Reference slots are raw pointers owned by the record, so constructors that fail must free them
 * themselves.
 */
#include "metadata/class_data.h"

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/nil_const.h"
#include "foundation/property.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"
#include "metadata/data_kinds.h"
#include "metadata/key.h"
#include "metadata/session_services.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBwClassData, NBaRefCount, 0xFFFF)

namespace keytext = qyx::metadata::keytext;

namespace {

// The result holder of every setValidated. An evaluation changes a result
// in place only while this holder is its sole owner; otherwise it puts a
// new one here.
SPtr<NBaPropRes>& validationResult()
{
    static SPtr<NBaPropRes> result;
    return result;
}

// The bits of the status word that the value keeps itself.
constexpr std::uint32_t internalStatusBits =
    NBwData::statusValid | NBwData::statusEnabled | NBwData::statusHifDisabled | NBwData::statusDisallowed;

}  // namespace

// ---------------------------------------------------------------------------
// Construction and copies

NBwClassData::NBwClassData() = default;

// Needs a descriptor that is not empty, since it is dereferenced at once. The two ids are used
// only when the class has subsidiaries; an empty id leaves its attribute as NBwData::make created
// it.
NBwClassData::NBwClassData(const SPtr<NBwClDesc>& classDesc, const std::string& subsidiaryId,
                           const std::string& subsidiaryGroupId)
    : desc(classDesc)
{
    const NBwClDesc& cls = *classDesc;
    const std::int32_t count = cls.getAttrCount();
    values.setSize(count);
    // The position in values is the attribute index of the whole class chain, inherited attributes
    // first. Every method here relies on that match.
    for (std::int32_t index = 0; index < count; ++index) values.setAt(index, NBwData::make(cls.getAttrInfo(index)));

    if (cls.getSubsidiaryMode() != VxNoSubsidiaries) {
        // Goes through desc because getAttrIndex remembers its last hit and so cannot be called on
        // the const cls. With raise set, a class that has subsidiaries but lacks the attribute
        // ends in 10039.
        if (!subsidiaryId.empty()) valueAt(desc->getAttrIndex(keySubsidiaryIdName, 1)).setText(subsidiaryId);
        if (!subsidiaryGroupId.empty()) {
            valueAt(desc->getAttrIndex(keySubsidiaryGroupIdName, 1)).setText(subsidiaryGroupId);
        }
    }

    const std::int32_t refCount = cls.getRefCount();
    if (refCount == 0) return;
    try {
        for (std::int32_t index = 0; index < refCount; ++index) refs.Add(new NBwRef(cls.getRefDesc(index)->getKind()));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the slots added
        // so far are deleted here before the exception goes on.
        deleteRefs();
        throw;
    }
}

// With share, both records point at the same value objects, so a change through one shows in the
// other. Without it, values and reference slots are copied. In both cases the owning object is not
// taken over from the source.
NBwClassData::NBwClassData(const NBwClassData& source, bool share) : NBaRefCount(), desc(source.desc)
{
    const std::int32_t count = source.values.getSize();
    values.setSize(count);
    try {
        for (std::int32_t index = 0; index < count; ++index) {
            const SPtr<NBwData> value = source.values.getAt(index);
            if (share || !value) {
                values.setAt(index, value);
            } else if (value->attribute->getDomainType() != domTypeBlob) {
                // A blob is not copied: its slot stays empty, and a later valueAt on that index
                // raises. Loops over all values must therefore allow for empty slots.
                values.setAt(index, value->clone());
            }
            countGetAttribute();
        }
        // A sharing record gets no reference slots at all, so the reference methods have nothing
        // to work on there.
        if (!share) {
            for (std::int32_t index = 0; index < source.refs.GetSize(); ++index) {
                refs.Add(new NBwRef(*source.refs.GetAt(index)));
            }
        }
    } catch (...) {
        deleteRefs();
        throw;
    }
}

NBwClassData::~NBwClassData() { deleteRefs(); }

void NBwClassData::deleteRefs() noexcept
{
    // Most records have no reference slots.
    if (refs.GetSize() == 0) return;
    for (std::int32_t index = 0; index < refs.GetSize(); ++index) delete refs.GetAt(index);
    // Drops the deleted pointers, so that a second call finds an empty array and deletes nothing
    // twice.
    refs.RemoveAll();
}

// The copy is complete before out is assigned, so if copying throws, out still holds what it held
// before.
void NBwClassData::clone(SPtr<NBwClassData>& out) const { out = new NBwClassData(*this, false); }

void NBwClassData::shareValues(SPtr<NBwClassData>& out) const { out = new NBwClassData(*this, true); }

// Lets go of the result kept from the last validation. The holder itself stays usable, and the
// next setValidated starts with it empty.
void NBwClassData::releaseStatics() { validationResult().reset(); }

void NBwClassData::countGetAttribute() const
{
    // A default-constructed record has no descriptor, and a descriptor may have no session;
    // nothing is counted then.
    if (desc && desc->getSession() != nullptr) desc->getSession()->countStatistic(VxTotalGetAttributes);
}

// Must not return: valueAt dereferences the slot right after calling it.
void NBwClassData::raiseEmptySlot(std::int32_t index) const
{
    raiseError(VxMsgImproperIndex, desc ? desc->getName() : std::string(), fromLong(index));
}

// Const guards the slots but not the values in them, so setters and const methods alike can use
// the reference for changes.
NBwData& NBwClassData::valueAt(std::int32_t index) const
{
    NBwData* value = values.elementAt(index).get();
    if (value == nullptr) raiseEmptySlot(index);
    return *value;
}

// The check before reading. Setters, nilTextOf and getBeforeText use valueAt instead, so they also
// work on a value marked invalid.
NBwData& NBwClassData::readableValue(std::int32_t index) const
{
    NBwData& value = valueAt(index);
    if (!value.isValid()) value.validError();
    return value;
}

// ---------------------------------------------------------------------------
// Keys

void NBwClassData::makeKey(SPtr<NBwKey>& out) { out = new NBwKey(desc, &values); }

// Builds the class part, then the key parts, then the subsidiary parts, each of these led by the
// separator. The layout may be the parent's while the values are this record's: inherited
// attributes are numbered first, so an index of the parent means the same attribute here.
void NBwClassData::keyText(std::string& out, char separator, bool useParent, bool nullPartsOmitted)
{
    const NBwClDesc* layout = desc.get();
    // Goes up one level only; a root class keeps its own layout.
    if (useParent && layout->getParent()) layout = layout->getParent().get();

    keytext::begin(out);
    keytext::appendClassPart(out, *layout, separator);

    // A derived query descriptor may have no key count; all its attributes then identify the
    // record.
    const bool everyAttribute = layout->getKeyCount() == 0 && layout->getDerivedBase();
    const std::int32_t parts = everyAttribute ? layout->getAttrCount() : layout->getKeyCount();
    for (std::int32_t index = 0; index < parts; ++index) {
        // An omitted part loses its separator too. With separator ',' and the parts A, null, C the
        // text gains ",A,C", so later parts move up. When nulls are not omitted, getText gives the
        // nil text, or raises if the attribute has none.
        if (nullPartsOmitted && readableValue(index).isNull()) continue;
        out += separator;
        out += getText(index);
    }

    const std::int32_t mode = layout->getSubsidiaryMode();
    // The layout decides which subsidiary parts appear, but this record's own class decides
    // whether there are ids to fill them. Without ids only the separator is written, which keeps
    // the number of parts the same.
    const bool withIds = desc->getSubsidiaryMode() != VxNoSubsidiaries;
    const auto appendPart = [&](const std::string& attributeName) {
        out += separator;
        if (!withIds) return;
        const std::int32_t index = desc->getAttrIndex(attributeName, 1);
        // Reads the value directly, without the validity check and nil text that getText would
        // apply.
        out += valueAt(index).getText(0);
        countGetAttribute();
    };
    // The group part comes before the subsidiary part; changing the order would change the key
    // text.
    if (keytext::hasGroupPart(mode)) appendPart(keySubsidiaryGroupIdName);
    if (keytext::hasSubsidiaryPart(mode)) appendPart(keySubsidiaryIdName);
}

// ---------------------------------------------------------------------------
// Values

std::string NBwClassData::nilTextOf(std::int32_t index, bool forObject)
{
    NBwData& value = valueAt(index);
    NBwAttrInfo& attribute = *value.attribute;
    // A fixed nil text wins. The marker means there is none, and only then is the nil property
    // evaluated, for the owning object if asked for and present, else for the attribute alone.
    if (attribute.getNilText() != nilMarker) return attribute.getNilText();

    SPtr<NBaPropRes> result;
    const std::int32_t status = forObject && object != nullptr
                                    ? attribute.getObjectProperty(propIdNil, object, index, result, std::string())
                                    : attribute.getProperty(propIdNil, result, std::string());
    if (status == 0 && result) {
        SPtr<NBwNilConst> nil;
        result->getNil(nil);
        if (nil) {
            std::string text;
            nil->getText(text);
            return text;
        }
    }
    // A failed evaluation, or one without a nil constant, gives the marker back as the sign for
    // "no nil text". readsNil raises on it; getBeforeText passes it on.
    return nilMarker;
}

const std::string& NBwClassData::getText(std::int32_t index)
{
    NBwData& value = readableValue(index);
    if (value.isNull()) {
        // The method returns a reference, so it uses the string the attribute keeps. The nil
        // property is not evaluated here, unlike in the typed getters, which go through readsNil.
        const std::string& nilText = value.attribute->getNilText();
        if (nilText == nilMarker) raiseError(VxMsgNoNullRepresentation, value.attribute->getName(), desc->getName());
        return nilText;
    }
    return value.getText(0);
}

// Returns false with text untouched when there is a real value. Returns true when the value is
// null, with the nil text the caller then converts: a nil text of "0" makes getInt32 return 0.
bool NBwClassData::readsNil(std::int32_t index, std::string& text)
{
    NBwData& value = readableValue(index);
    if (!value.isNull()) return false;
    text = nilTextOf(index, false);
    // An attribute without a nil value has nothing to convert.
    if (text == nilMarker) raiseError(VxMsgNoNullRepresentation, value.attribute->getName(), desc->getName());
    return true;
}

G_Bcd NBwClassData::getBCD(std::int32_t index)
{
    std::string text;
    if (readsNil(index, text)) return G_Bcd(text);
    // readsNil has already checked validity, so plain valueAt is enough here and in the other
    // typed getters.
    return valueAt(index).getBCD(0);
}

std::int32_t NBwClassData::getInt32(std::int32_t index)
{
    std::string text;
    if (readsNil(index, text)) return toLong(text);
    return valueAt(index).getInt32(0);
}

qyx::platform::DateTime NBwClassData::getDate(std::int32_t index)
{
    std::string text;
    if (readsNil(index, text)) return NBwDate::textToDate(text, valueAt(index).attribute.get());
    return valueAt(index).getDate(0);
}

qyx::platform::DateTime NBwClassData::getTime(std::int32_t index)
{
    std::string text;
    if (readsNil(index, text)) return NBwTime::textToTime(text, valueAt(index).attribute.get());
    return valueAt(index).getTime(0);
}

qyx::platform::DateTime NBwClassData::getTimestamp(std::int32_t index)
{
    std::string text;
    if (readsNil(index, text)) return NBwTimestamp::textToTimestamp(text, valueAt(index).attribute.get());
    return valueAt(index).getTimestamp(0);
}

std::int32_t NBwClassData::getBoolean(std::int32_t index)
{
    std::string text;
    if (readsNil(index, text)) return textToBoolean(text, valueAt(index).attribute.get());
    return valueAt(index).getBoolean(0);
}

// Stores without running the validation, unlike setValidated. The result is 0 whenever this and
// the other typed setters return; a failure can show only as an exception.
std::int32_t NBwClassData::setText(std::int32_t index, const std::string& text)
{
    valueAt(index).setText(text);
    return 0;
}

std::int32_t NBwClassData::setBCD(std::int32_t index, const G_Bcd& value)
{
    valueAt(index).setBCD(value);
    return 0;
}

std::int32_t NBwClassData::setInt32(std::int32_t index, std::int32_t value)
{
    valueAt(index).setInt32(value);
    return 0;
}

std::int32_t NBwClassData::setDate(std::int32_t index, const qyx::platform::DateTime& value)
{
    valueAt(index).setDate(value);
    return 0;
}

std::int32_t NBwClassData::setTime(std::int32_t index, const qyx::platform::DateTime& value)
{
    valueAt(index).setTime(value);
    return 0;
}

std::int32_t NBwClassData::setTimestamp(std::int32_t index, const qyx::platform::DateTime& value)
{
    valueAt(index).setTimestamp(value);
    return 0;
}

std::int32_t NBwClassData::setBoolean(std::int32_t index, std::int32_t value)
{
    valueAt(index).setBoolean(value);
    return 0;
}

void NBwClassData::getBeforeText(std::string& out, std::int32_t index)
{
    NBwData& value = valueAt(index);
    if (value.isBeforeNull()) {
        // Asks for the nil text with the owning object, so a nil property can depend on that
        // object. The text may be the marker, as no error is raised here.
        out = nilTextOf(index, true);
        return;
    }
    out = value.beforeTextValue();
}

bool NBwClassData::wasNull(std::int32_t index) { return valueAt(index).isBeforeNull(); }

void NBwClassData::markAllChanged()
{
    for (std::int32_t index = 0; index < values.getSize(); ++index) {
        NBwData* value = values.elementAt(index).get();
        if (value == nullptr) continue;
        // Clears the old change state before setting the new one, so the two do not mix; the other
        // bits of state are kept.
        value->state = (value->state & ~NBwData::changeStateMask) | NBwData::changedOnce;
    }
}

std::int32_t NBwClassData::setValidated(std::int32_t index, const std::string& text)
{
    NBwData& value = valueAt(index);
    NBwAttrInfo& attribute = *value.attribute;
    SPtr<NBaPropRes>& result = validationResult();
    // Without an owning object the validation still runs for the attribute.
    const std::int32_t status = object != nullptr
                                    ? attribute.getObjectProperty(propIdValidation, object, index, result, text)
                                    : attribute.getProperty(propIdValidation, result, text);
    // A nonzero status goes back to the caller and the old value stays. What is stored is the text
    // passed in, not anything the evaluation left in result.
    if (status == 0) value.setText(text);
    return status;
}

// Fills in a null value only. Returns 0 also when there was nothing to apply; a nonzero status
// comes from the validation in setValidated.
std::int32_t NBwClassData::applyDefault(NBwSessionLink* session, std::int32_t index)
{
    NBwData& value = readableValue(index);
    if (!value.isNull()) return 0;
    NBwAttrInfo& attribute = *value.attribute;
    if (attribute.getDomainType() == domTypeAction) return 0;

    SPtr<NBaPropRes> result;
    // A default that cannot be evaluated counts as no default, and its status is not reported.
    if (attribute.getProperty(propIdDefault, result, std::string()) != 0 || !result) return 0;
    std::string text;
    result->getString(text);

    if (text.starts_with(clientDefaultPrefix)) {
        // What follows the prefix is handed to the hook in answer, and answer is also what gets
        // stored afterwards.
        std::string answer = text.substr(clientDefaultPrefix.size());
        bool failed = false;
        // Without a call-back object to answer, the attribute stays null.
        if (session == nullptr) return 0;
        if (session->callVbHook(attribute.getClassName(), attribute.getName(), answer, attribute.getDomainType(), failed) ==
                0 ||
            failed) {
            // An unanswered or failed call is not an error for the caller: the attribute stays
            // null.
            return 0;
        }
        return setValidated(index, answer);
    }

    // The nil text of an attribute whose nil constant allows setting it is
    // no default.
    if (attribute.getNilSetAllowed() && text == attribute.getNilText()) return 0;
    return setValidated(index, text);
}

// ---------------------------------------------------------------------------
// Status of a value

std::int32_t NBwClassData::setValid(std::int32_t index)
{
    valueAt(index).setValid(true);
    return 0;
}

void NBwClassData::setInvalid(std::int32_t index) { valueAt(index).setValid(false); }

void NBwClassData::enable(std::int32_t index) { valueAt(index).setEnabled(true); }

void NBwClassData::disable(std::int32_t index) { valueAt(index).setEnabled(false); }

void NBwClassData::incCounter(std::int32_t index)
{
    NBwData& value = valueAt(index);
    value.counter = static_cast<std::int16_t>(value.counter + 1);
}

// The counter is not held at zero. One decCounter too many takes it from 0 to -1, and the next
// incCounter only brings it back to 0, so hasCounter stays false. Calls must be paired.
void NBwClassData::decCounter(std::int32_t index)
{
    NBwData& value = valueAt(index);
    value.counter = static_cast<std::int16_t>(value.counter - 1);
}

bool NBwClassData::hasCounter(std::int32_t index) { return valueAt(index).counter > 0; }

bool NBwClassData::isValid(std::int32_t index) { return valueAt(index).isValid(); }

bool NBwClassData::isEnabled(std::int32_t index) { return valueAt(index).isEnabled(); }

std::uint32_t NBwClassData::getUserStatus(std::int32_t index) { return valueAt(index).userStatus; }

// The valid and enabled bits can only switch on; when missing they leave the flags alone. A
// missing statusHifDisabled clears the counter, but a set one does not raise it. A word of 0 thus
// keeps both flags and sets the counter and the user status to 0.
void NBwClassData::setStatus(std::int32_t index, std::uint32_t word)
{
    NBwData& value = valueAt(index);
    if ((word & internalStatusBits) != 0) QYX_TRACE(1, "QYX internal status changed...");
    if ((word & NBwData::statusValid) != 0) value.setValid(true);
    if ((word & NBwData::statusEnabled) != 0) value.setEnabled(true);
    if ((word & NBwData::statusHifDisabled) == 0) value.counter = 0;
    // The value's own bits are stripped, so the user status never repeats flags that are kept
    // elsewhere.
    value.userStatus = word & ~internalStatusBits;
}

namespace {

// Copies the flags, user bits and counter, but not the content of the value.
void takeStatus(NBwData& value, const NBwData& from)
{
    value.setValid(from.isValid());
    value.setEnabled(from.isEnabled());
    value.userStatus = from.userStatus;
    value.counter = from.counter;
}

}  // namespace

// Both records must have the same layout, since slots are paired by index over this record's size.
// A pair with an empty slot on either side is skipped but still counted.
void NBwClassData::copyStatusFrom(NBwClassData& other)
{
    for (std::int32_t index = 0; index < values.getSize(); ++index) {
        NBwData* value = values.getAt(index).get();
        NBwData* from = other.values.getAt(index).get();
        if (value != nullptr && from != nullptr) takeStatus(*value, *from);
        countGetAttribute();
    }
}

// Persistent attributes keep their own content and take over only the status. The others take the
// value object itself.
void NBwClassData::takeValuesFrom(NBwClassData& other)
{
    for (std::int32_t index = 0; index < values.getSize(); ++index) {
        countGetAttribute();
        const SPtr<NBwData> from = other.values.getAt(index);
        if (desc->getAttrInfo(index)->isPersistent()) {
            NBwData* value = values.getAt(index).get();
            if (value != nullptr && from) takeStatus(*value, *from);
        } else {
            // The slot now shares its value with the other record, so later changes show in both.
            // An empty slot there empties this one.
            values.setAt(index, from);
        }
    }
}

// ---------------------------------------------------------------------------
// Reference slots

NBwRef* NBwClassData::getRef(std::int32_t index) const { return refs.GetAt(index); }

// Returns whatever is cached, even an object that has since gone; getValidRefObject makes that
// check.
void NBwClassData::getRefObject(std::int32_t index, SPtr<NBaRefCount>& out) const { out = getRef(index)->cached; }

void NBwClassData::getValidRefObject(std::int32_t index, SPtr<NBaRefCount>& out)
{
    NBwRef* slot = getRef(index);
    out = slot->cached;
    if (!out) return;
    // Only a business object can have gone; a cached container stays usable.
    const auto* state = dynamic_cast<const NBwObjectState*>(out.get());
    if (state != nullptr && !state->isPersistent() && !state->isInserted()) {
        // The slot is emptied as well as out, so getRefObject stops returning the object too. An
        // object that is not persistent but is inserted is kept.
        slot->cached.reset();
        out.reset();
    }
}

void NBwClassData::setRefObject(std::int32_t index, const SPtr<NBaRefCount>& cachedObject)
{
    NBwRef* slot = getRef(index);
    // With incompatible subsidiary modes nothing is cached and the caller is not told. The slot
    // keeps its earlier content, even when the call was meant to clear it with an empty pointer.
    if (!desc->getRefDesc(index)->hasCompatibleSubsidiaryMode()) return;
    slot->cached = cachedObject;
}
