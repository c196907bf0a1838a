// The statuses of a business-object base: an attribute's status word lives
// in the object server; a name that is no attribute of the class (a button,
// a menu entry, an action), and every name while the base has no current
// object, keeps a BmMethod record in myMethods. Every change is announced
// to the registered forms.
#include "automation/safearray.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/bm_method.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"

namespace qyx::bizlayer {

namespace {

// The bits have the same place in the object server's status word and in a BmMethod record, so one
// test serves both.
constexpr std::int32_t validBit = 0x10000;
constexpr std::int32_t enabledBit = 0x20000;
constexpr std::int32_t errorBit = 0x100000;
// The events of the whole object: while one is collected, attribute details
// are not kept.
constexpr std::int16_t objectEvents = 0x1B1;
// The object server's answer for a name that is no attribute of the class. The methods that catch
// it go on with the name's BmMethod record; other errors are passed on.
constexpr std::int32_t noSuchAttribute = 10039;

std::string nameOf(BSTR* name) { return name == nullptr ? std::string() : textOf(*name); }

bool isUnknownAttribute(const RuntimeError& e) { return messageNumber(e.number()) == noSuchAttribute; }

std::int32_t statusOf(BmMethod& record)
{
    std::int32_t status = 0;
    check(record.get_methodStatus(&status));
    return status;
}

// VARIANT_TRUE is -1, so a C++ bool cannot simply be converted.
VARIANT_BOOL truth(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// ---- The records and the word ----

ObjectRef<BmMethod> BmBaseClass::methodRecord(const std::string& name)
{
    // Only looks up and creates nothing: the result is empty when there is no dictionary yet or no
    // entry for the name. Use getMethodObject where a record is required.
    if (!myMethods_) return {};
    TextArgument key(name);
    ObjectRef<IDispatch> found;
    check(myMethods_->item(key, found.out()));
    if (!found) return {};
    ObjectRef<BmMethod> record = queryObject<BmMethod>(found.get());
    if (!record) raiseError(errTypeMismatch);
    return record;
}

// Finds the record of a name or creates it on first use. A failure is thrown by the outer check,
// so the returned reference is never empty and callers use it directly.
ObjectRef<BmMethod> BmBaseClass::getMethodObject(const std::string& name)
{
    ObjectRef<BmMethod> record;
    check(trappedAs("BmBase::getMethodObject", [&] {
        // The dictionary is made with the first record and is stored in the member only after it
        // has been set to ignore case. "Save" and "SAVE" therefore share one record.
        if (!myMethods_) {
            ObjectRef<ObjectDictionary> made;
            check(layerState().allBmObjects->newInstance(made.out()));
            check(made->put_ignoreCase(VARIANT_TRUE));
            myMethods_ = made;
        }
        record = methodRecord(name);
        if (record) return;
        auto made = ObjectRef<BmMethodClass>::adopt(new BmMethodClass(name));
        TextArgument key(name);
        // The record goes into the dictionary before it is handed out, so bits set on it are found
        // again by the next lookup.
        check(myMethods_->add(key, made.get()));
        record = ObjectRef<BmMethod>::share(made.get());
    }));
    return record;
}

// Stops a method that cannot work without a current object. The assertion and the trace depend on
// their switches; the error 11004, which carries objectId_, is thrown in any case.
void BmBaseClass::requireObject(const char* traceName)
{
    if (myBdDataObject_) return;
    const std::string member(traceName);
    if (layerState().asserting) bmAssert(false, member + ": Only allowed with VxDataObject" + traceSuffix());
    if (layerState().globalHaveToTrace) layerTrace(1, 32, member + ": Error 11004" + traceSuffix());
    throw FiledError{fileError("BM:", 11004, VariantValue::text(objectId_).get())};
}

// Reads the word as the attribute's "status" property. A current object is a precondition, as the
// pointer is not tested here; an unknown name comes out as a RuntimeError that the callers sort
// out.
std::int32_t BmBaseClass::statusWord(const std::string& name)
{
    const VariantValue attribute = VariantValue::text(name);
    const VariantValue property = VariantValue::text("status");
    const VariantValue value = VariantValue::text("");
    return longOf(call(myBdDataObject_.get(), "evalProperty",
                       {CallArgument::byValue(attribute.get()), CallArgument::byValue(property.get()),
                        CallArgument::byValue(value.get())})
                      .get());
}

void BmBaseClass::announce(std::int16_t eventType, const std::string& name, const VARIANT& value,
                           const VARIANT& status)
{
    // Nothing is collected while no form is registered.
    if (!isRegistered_) return;
    // notifyAttributeChange wants the address of a BSTR; this object supplies it and has to live
    // until the call returns.
    TextArgument attribute(name);
    check(notifyAttributeChange(eventType, attribute.address(), value, status));
}

// Reading and writing both end at the master, so a member changes the common count. Outside a
// transaction put_errorCount would assert, which is why setAttributeStatus tests myMasterId_
// first.
void BmBaseClass::countError(std::int32_t delta)
{
    std::int32_t count = 0;
    check(get_errorCount(&count));
    count += delta;
    check(put_errorCount(&count));
}

// ---- Attribute statuses ----

HRESULT BmBaseClass::setAttributeStatus(BSTR* attributeName, std::int32_t attributeStatus)
{
    return trapped(BmBaseMember::setAttributeStatus, [&] {
        // A lazy base first fetches its object; otherwise the next line would refuse a base that
        // has merely not loaded it yet.
        if (isBeingLazy_) resolveObject();
        requireObject("BmBase::setAttributeStatus");
        const std::string name = nameOf(attributeName);
        const VariantValue attribute = VariantValue::text(name);
        // The word replaces the error bit too: the master counts it when it
        // comes or goes.
        const std::int32_t current = statusWord(name);
        // The old word has to be read before this call, since the error bit is compared with it
        // below. If the write fails, the count is not touched.
        call(myBdDataObject_.get(), "setBwStatus",
             {CallArgument::byValue(attribute.get()), CallArgument::byValue(VariantValue::number(attributeStatus).get())});
        // The exclusive or keeps the bits that differ: going from 0x30000 to 0x130000 leaves
        // 0x100000, and the count rises by 1. From 0x130000 to 0x100000 the error bit is equal on
        // both sides and nothing is counted.
        if (((current ^ attributeStatus) & errorBit) != 0 && myMasterId_)
            countError((attributeStatus & errorBit) != 0 ? 1 : -1);
        announce(8, name, missingArgument(), VariantValue::number(attributeStatus).get());
    });
}

// Asks in this order: an existing record, the plain status for filter mode or a missing object,
// the object server, and finally a new record for a name the server does not know.
HRESULT BmBaseClass::getAttributeStatus(BSTR* attributeName, std::int32_t* result)
{
    *result = 0;
    return trapped(BmBaseMember::getAttributeStatus, [&] {
        if (isBeingLazy_) resolveObject();
        const std::string name = nameOf(attributeName);
        // A record wins over an attribute of the same name.
        if (const ObjectRef<BmMethod> record = methodRecord(name)) {
            *result = statusOf(*record);
            return;
        }
        if (inFilterMode_ || !myBdDataObject_) {
            *result = plainStatus;
            return;
        }
        try {
            *result = statusWord(name);
        } catch (const RuntimeError& e) {
            // The record made here stays in myMethods_, so the next query for this name is
            // answered by the lookup above without a call to the server.
            if (!isUnknownAttribute(e)) throw;
            *result = statusOf(*getMethodObject(name));
        }
    });
}

// True if at least one of the given bits is set: a mask of 0x30000 matches a word of 0x10000.
// Unlike getAttributeStatus it does not consult the method records, so an unknown name is an
// error.
HRESULT BmBaseClass::hasAttributeStatus(BSTR* attributeName, std::int32_t attributeStatus, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return trapped(BmBaseMember::hasAttributeStatus, [&] {
        if (isBeingLazy_) resolveObject();
        requireObject("BmBase::hasAttributeStatus");
        *result = truth((statusWord(nameOf(attributeName)) & attributeStatus) != 0);
    });
}

// ---- Method statuses ----

void BmBaseClass::changeMethodStatus(const std::string& name, std::int32_t bits, bool set)
{
    // Creates the record if needed, so the status of a name can be changed before anyone has asked
    // for it.
    const ObjectRef<BmMethod> record = getMethodObject(name);
    const std::int32_t status = statusOf(*record);
    std::int32_t changed = 0;
    if (set) {
        // Adding no bits ends here, without an announcement.
        if (bits == 0) return;
        changed = status | bits;
    } else {
        if (status == 0 || status == ~bits) return;
        // For example a status of 0x30000 without 0x20000 becomes 0x10000.
        changed = status & ~bits;
    }
    check(record->put_methodStatus(changed));
    // Announced also when no bit changed.
    announce(0x808, name, missingArgument(), VariantValue::number(changed).get());
}

// Asking for a name without a record creates one and returns the status a new record starts with.
HRESULT BmBaseClass::getMethodStatus(BSTR* methodName, std::int32_t* result)
{
    *result = 0;
    return trapped(BmBaseMember::getMethodStatus, [&] { *result = statusOf(*getMethodObject(nameOf(methodName))); });
}

HRESULT BmBaseClass::addMethodStatus(BSTR* methodName, std::int32_t methodStatus)
{
    return trapped(BmBaseMember::addMethodStatus,
                   [&] { changeMethodStatus(nameOf(methodName), methodStatus, true); });
}

HRESULT BmBaseClass::subMethodStatus(BSTR* methodName, std::int32_t methodStatus)
{
    return trapped(BmBaseMember::subMethodStatus,
                   [&] { changeMethodStatus(nameOf(methodName), methodStatus, false); });
}

// ---- Validity ----

void BmBaseClass::changeValidity(const std::string& name, bool valid)
{
    // Has to come first, because the choice between object server and method record depends on
    // whether there is a current object.
    if (isBeingLazy_) resolveObject();
    if (!myBdDataObject_) {
        // Without a current object no name can be checked against the class, so even an
        // attribute's name keeps its validity in a record.
        changeMethodStatus(name, validBit, valid);
        return;
    }
    const VariantValue attribute = VariantValue::text(name);
    try {
        call(myBdDataObject_.get(), valid ? "setValid" : "setInvalid", {CallArgument::byValue(attribute.get())});
    } catch (const RuntimeError& e) {
        // changeMethodStatus makes its own announcement, which is why this way returns before the
        // one below.
        if (!isUnknownAttribute(e)) throw;
        changeMethodStatus(name, validBit, valid);
        return;
    }
    // Spares the status query when no form would hear of the result.
    if (!isRegistered_) return;
    std::int32_t status = 0;
    TextArgument key(name);
    // The server call only changes validity; the forms are sent the whole word, so it is read
    // again.
    check(getAttributeStatus(key.address(), &status));
    announce(8, name, missingArgument(), VariantValue::number(status).get());
}

HRESULT BmBaseClass::setValid(BSTR* attributeName)
{
    return trapped(BmBaseMember::setValid, [&] { changeValidity(nameOf(attributeName), true); });
}

HRESULT BmBaseClass::setInvalid(BSTR* attributeName)
{
    return trapped(BmBaseMember::setInvalid, [&] { changeValidity(nameOf(attributeName), false); });
}

// Needs a current object, unlike setValid and setInvalid. A name the server does not know is
// answered from its record, where changeValidity stores the bit for such names.
HRESULT BmBaseClass::isValid(BSTR* attributeName, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return trapped(BmBaseMember::isValid, [&] {
        if (isBeingLazy_) resolveObject();
        requireObject("BmBase::isValid");
        const std::string name = nameOf(attributeName);
        const VariantValue attribute = VariantValue::text(name);
        try {
            *result = truth(booleanOf(call(myBdDataObject_.get(), "isValid", {CallArgument::byValue(attribute.get())}).get()));
        } catch (const RuntimeError& e) {
            if (!isUnknownAttribute(e)) throw;
            *result = truth((statusOf(*getMethodObject(name)) & validBit) != 0);
        }
    });
}

// ---- Enabling ----

void BmBaseClass::changeEnabling(const VARIANT& attributeName, bool enable)
{
    // With a name, one attribute changes and is announced. Without one the whole object changes,
    // and the forms are told of each attribute whose enabled bit flips, worked out from the status
    // words read beforehand.
    if (isBeingLazy_) resolveObject();
    const VARIANT given = valueBehind(attributeName);
    const bool named = !isMissing(given);
    // Without a name the empty text stands for the whole object.
    const std::string name = named ? variantToString(given) : std::string();
    if (!myBdDataObject_) {
        changeMethodStatus(name, enabledBit, enable);
        return;
    }
    const char* member = enable ? "enable" : "disable";
    const VariantValue attribute = VariantValue::text(name);
    try {
        if (named) {
            // False means that the server changed nothing, so there is nothing to announce.
            if (!booleanOf(call(myBdDataObject_.get(), member, {CallArgument::byValue(attribute.get())}).get())) return;
            if (!isRegistered_) return;
            // Enabling is announced without a status; only disabling reads the new word from the
            // server and sends it along.
            announce(8, name, missingArgument(),
                     enable ? missingArgument() : VariantValue::number(statusWord(name)).get());
            return;
        }
        // The words before the change tell which attributes change.
        std::vector<std::int32_t> before;
        ObjectRef<IDispatch> described;
        // The words are fetched only if details will be kept. Otherwise before stays empty and the
        // loop at the end does nothing.
        if (myForms_ && (myNotifications_ & objectEvents) == 0) {
            described = descriptor();
            const std::int32_t n = longOf(call(described.get(), "getNrOfAttributes").get());
            SAFEARRAY* ids = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(n));
            if (ids == nullptr) raiseError(errOutOfMemory);
            VARIANT idArray;
            VariantInit(&idArray);
            idArray.vt = VT_ARRAY | VT_VARIANT;
            idArray.parray = ids;
            // Takes over the array, so it is released even if one of the calls below throws. The
            // plain pointer ids remains usable for filling it.
            const VariantValue idValue = VariantValue::take(idArray);
            // attributeIndexTable sets the limit: beyond its entries the ids
            // stay Empty, which the object server refuses.
            SAFEARRAY* table = layerState().attributeIndexTable.get().parray;
            // Starting at -1 makes the loop copy nothing when there is no table.
            std::int32_t last = -1;
            if (table != nullptr) SafeArrayGetUBound(table, 1, &last);
            // Stops at the shorter of the two: with 5 attributes and a last table index of 2, the
            // entries 0 to 2 are filled.
            for (std::int32_t i = 0; i < n && i <= last; ++i) {
                VariantValue id;
                check(SafeArrayGetElement(table, &i, id.out()));
                // SafeArrayPutElement stores a copy, so id can be released at the end of each
                // pass.
                check(SafeArrayPutElement(ids, &i, &id.get()));
            }
            VariantValue words;
            VariantValue values = VariantValue::null();
            call(myBdDataObject_.get(), "getInfoAttributeArray",
                 {CallArgument::byValue(idValue.get()), CallArgument::byReference(words.get()),
                  CallArgument::byReference(values.get())});
            before.assign(static_cast<std::size_t>(n), 0);
            for (std::int32_t i = 0; i < n; ++i) {
                VariantValue word;
                check(SafeArrayGetElement(words.get().parray, &i, word.out()));
                // An attribute for which no word came back keeps 0 and so counts as disabled.
                if (word.type() != VT_EMPTY) before[static_cast<std::size_t>(i)] = longOf(word.get());
            }
        }
        // Must follow the reading above: after this call the server's words would no longer show
        // which attributes were different.
        if (!booleanOf(call(myBdDataObject_.get(), member, {CallArgument::byValue(attribute.get())}).get())) return;
        if (!isRegistered_ || (myNotifications_ & objectEvents) != 0) return;
        if (!myForms_) {
            // Only form bases watch: one status change of the whole object.
            notify(8);
            return;
        }
        for (std::size_t i = 0; i < before.size(); ++i) {
            const std::int32_t word = before[i];
            // Skips attributes already in the wanted state. When enabling, 0x30000 is passed over,
            // while 0x10000 is announced as 0x30000.
            if (((word & enabledBit) != 0) == enable) continue;
            // The position in before is the attribute's id, as the ids were requested in that
            // order.
            const VariantValue id = VariantValue::number(static_cast<std::int32_t>(i));
            const std::string changed =
                textOf(call(described.get(), "getNameFromAttributeId", {CallArgument::byValue(id.get())}).get());
            // The new word is derived from the old one by changing the enabled bit alone, which
            // saves a server call for each attribute.
            announce(8, changed, missingArgument(),
                     VariantValue::number(enable ? (word | enabledBit) : (word & ~enabledBit)).get());
        }
    } catch (const RuntimeError& e) {
        // Covers both forms of the call; without a name the record is the one kept under the empty
        // text.
        if (!isUnknownAttribute(e)) throw;
        changeMethodStatus(name, enabledBit, enable);
    }
}

HRESULT BmBaseClass::enable(VARIANT attributeName)
{
    return trapped(BmBaseMember::enable, [&] { changeEnabling(attributeName, true); });
}

HRESULT BmBaseClass::disable(VARIANT attributeName)
{
    return trapped(BmBaseMember::disable, [&] { changeEnabling(attributeName, false); });
}

// Works like isValid: a current object is required, the server answers for attributes, and a name
// it does not know is looked up in the record that enable and disable write.
HRESULT BmBaseClass::isEnabled(BSTR* attributeName, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return trapped(BmBaseMember::isEnabled, [&] {
        if (isBeingLazy_) resolveObject();
        requireObject("BmBase::isEnabled");
        const std::string name = nameOf(attributeName);
        const VariantValue attribute = VariantValue::text(name);
        try {
            *result =
                truth(booleanOf(call(myBdDataObject_.get(), "isEnabled", {CallArgument::byValue(attribute.get())}).get()));
        } catch (const RuntimeError& e) {
            if (!isUnknownAttribute(e)) throw;
            *result = truth((statusOf(*getMethodObject(name)) & enabledBit) != 0);
        }
    });
}

}  // namespace qyx::bizlayer
