/*
 * Breaks a value into rows of text under one id, writes them through the storage object and builds
 * the value again from those rows. Storing runs from elementRows, which cuts the value, through
 * writeRows, which draws an id, to writeRow. Reading depends on the order of the selection:
 * restoreValue puts the cursor on the first row, and readValue moves it forward as it consumes
 * them. Both directions use the same storage object, so a new selection or filter replaces the one
 * before. The type code kept with the rows decides how their text is turned back into a value.
 */
#include "bizlayer/store_variants.h"

#include <cfloat>
#include <cmath>

#include "automation/change_type.h"
#include "automation/safearray.h"
#include "bizlayer/application.h"
#include "bizlayer/application_call.h"
#include "bizlayer/member_frame.h"
#include "platform/utf8.h"

namespace qyx::bizlayer {

namespace {

// Added to the element type to mark an array; it equals VT_ARRAY. An array of VT_I4 is kept as
// 8192 + 3 = 8195, and restoreValue subtracts the flag again.
constexpr std::int16_t arrayFlag = 8192;
constexpr std::int32_t updateObjectFailed = 10033;
constexpr std::int32_t serializationFailure = 10121;
constexpr std::int32_t noStoredValue = 11100;

VariantValue call(IDispatch* object, std::string_view member, std::initializer_list<CallArgument> arguments = {})
{
    return callApplication(object, member, arguments);
}

VariantValue attributeOf(IDispatch* object, const char* name)
{
    VariantValue attribute = VariantValue::text(name);
    return call(object, "getAttribute", {CallArgument::byReference(attribute.get())});
}

void setAttributeOf(IDispatch* object, const char* name, VariantValue value)
{
    VariantValue attribute = VariantValue::text(name);
    call(object, "setAttribute",
         {CallArgument::byReference(attribute.get()), CallArgument::byValue(value.get()), CallArgument::missing()});
}

bool stepped(IDispatch* object, std::string_view member) { return booleanOf(call(object, member).get()); }

ObjectRef<IDispatch> baseOf(IDispatch* object)
{
    return objectOf(callApplication(object, "myBmBase", {}, DISPATCH_PROPERTYGET).get());
}

void doSelect(IDispatch* object, const std::string& selection)
{
    VariantValue text = VariantValue::text(selection);
    call(object, "doSelect", {CallArgument::byReference(text.get())});
}

BmAppClass& application()
{
    BmAppClass* app = currentBmApp();
    if (app == nullptr) raiseError(errObjectNotSet);
    return *app;
}

// The text of a number, a date or a Boolean in the user's locale.
std::string textForm(const VARIANT& value)
{
    VariantValue text;
    const HRESULT hr = VariantChangeType(text.out(), &value, 0, VT_BSTR);
    if (FAILED(hr)) raiseError(errorNumberOf(hr) == errOverflow ? errOverflow : errTypeMismatch);
    return utf8FromBstr(text.get().bstrVal);
}

// The row's text changed to `vt` in the user's locale.
VariantValue changedTo(const VARIANT& value, VARTYPE vt)
{
    // VariantChangeType reports Null as a type mismatch, so it is tested first to get an error
    // number of its own.
    if (value.vt == VT_NULL) raiseError(errInvalidUseOfNull);
    VariantValue result;
    const HRESULT hr = VariantChangeType(result.out(), &value, 0, vt);
    if (FAILED(hr)) raiseError(errorNumberOf(hr) == errOverflow ? errOverflow : errTypeMismatch);
    return result;
}

// A row's value converted by the type code (without the array flag).
VariantValue converted(const VARIANT& value, std::int16_t code)
{
    switch (code) {
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL: return changedTo(value, static_cast<VARTYPE>(code));
    // Changed to a double first so that the range can be tested: 1e39 is finite but beyond FLT_MAX
    // and raises overflow, while an infinity or a NaN goes on to the cast.
    case VT_R4: {
        const double number = changedTo(value, VT_R8).get().dblVal;
        if (std::isfinite(number) && std::fabs(number) > FLT_MAX) raiseError(errOverflow);
        VARIANT single;
        VariantInit(&single);
        single.vt = VT_R4;
        single.fltVal = static_cast<float>(number);
        return VariantValue::take(single);
    }
    // Goes through a 32-bit integer so that the range is tested before narrowing: 255 is kept,
    // while 256 and -1 raise overflow instead of wrapping to 0 and 255.
    case VT_UI1: {
        const std::int32_t number = changedTo(value, VT_I4).get().lVal;
        if (number < 0 || number > 255) raiseError(errOverflow);
        VARIANT byte;
        VariantInit(&byte);
        byte.vt = VT_UI1;
        byte.bVal = static_cast<std::uint8_t>(number);
        return VariantValue::take(byte);
    }
    default:
        // Text and every other code: the text as read.
        return VariantValue::text(value.vt == VT_NULL ? std::string() : textOf(value));
    }
}

// The element of a one-dimensional array at the index, as a VARIANT.
VariantValue elementAt(SAFEARRAY* array, VARTYPE elementType, std::int32_t index)
{
    VariantValue element;
    if (elementType == VT_VARIANT) {
        raiseOnFailure(SafeArrayGetElement(array, &index, element.out()));
        return element;
    }
    VARIANT typed;
    VariantInit(&typed);
    // The union's data members begin at the same address, so llVal can receive any of the plain
    // element types. The type is set after the copy has succeeded; from then on the VariantValue
    // owns the data, which matters for a BSTR, since SafeArrayGetElement hands out a copy.
    raiseOnFailure(SafeArrayGetElement(array, &index, &typed.llVal));
    typed.vt = elementType;
    return VariantValue::take(typed);
}

}  // namespace

ObjectRef<StoreVariantsClass> StoreVariantsClass::construct()
{
    ObjectRef<StoreVariantsClass> made = ObjectRef<StoreVariantsClass>::adopt(new StoreVariantsClass());
    TextArgument className("NFwVariants");
    raiseOnFailure(application().getNodeByName(className.address(), VariantValue::missing().get(),
                                               made->myBmObject_.out()));
    VariantValue attribute = VariantValue::text("value");
    VariantValue property = VariantValue::text("len");
    // The piece length is read once, from the object obtained above. Putting in another storage
    // object later does not change it, so texts are still cut and joined by this length.
    made->myValueLength_ = shortOf(call(baseOf(made->storage()).get(), "getProperty",
                                        {CallArgument::byReference(attribute.get()),
                                         CallArgument::byReference(property.get())})
                                       .get());
    return made;
}

IDispatch* StoreVariantsClass::storage() const
{
    if (!myBmObject_) raiseError(errObjectNotSet);
    return myBmObject_.get();
}

HRESULT StoreVariantsClass::get_myBmObject(IDispatch** value)
{
    *value = ObjectRef<IDispatch>(myBmObject_).detach();
    return S_OK;
}

HRESULT StoreVariantsClass::put_myBmObject(IDispatch* value)
{
    myBmObject_ = ObjectRef<IDispatch>::share(value);
    return S_OK;
}

HRESULT StoreVariantsClass::putref_myBmObject(IDispatch* value) { return put_myBmObject(value); }

std::string StoreVariantsClass::textOfElement(const VARIANT& given)
{
    const VARIANT element = valueBehind(given);
    switch (element.vt) {
    case VT_EMPTY:
    case VT_NULL: return std::string();
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_ERROR: raiseError(errTypeMismatch);
    default: return textForm(element);
    }
}

// Each text row carries the count left before its piece was taken. With a piece length of 10, a
// text of 25 characters gives rows with strlen 25, 15 and 5, so sorting strlen downwards restores
// their order. An empty text adds no row, while Empty and Null add one row with an empty text.
void StoreVariantsClass::elementRows(const VARIANT& given, std::int32_t ind, std::vector<Row>& rows) const
{
    const VARIANT element = valueBehind(given);
    switch (element.vt) {
    case VT_BSTR: {
        // Pieces of myValueLength characters; the count runs down from the
        // text's length.
        const std::string text = utf8FromBstr(element.bstrVal);
        // At least one character is taken per piece, since a length of zero would never bring the
        // count down and the loop would not end.
        const std::size_t pieceLength = myValueLength_ > 0 ? static_cast<std::size_t>(myValueLength_) : 1;
        std::int32_t remaining = static_cast<std::int32_t>(qyx::platform::utf8CharCount(text));
        std::size_t at = 0;
        while (remaining > 0) {
            const std::string_view rest = std::string_view(text).substr(at);
            // The column length counts characters but the text is UTF-8, so the cut has to be
            // worked out in bytes before the text is divided.
            const std::size_t bytes = qyx::platform::utf8PrefixChars(rest, pieceLength);
            rows.push_back({ind, remaining, std::string(rest.substr(0, bytes))});
            at += bytes;
            remaining -= static_cast<std::int32_t>(pieceLength);
        }
        return;
    }
    default: rows.push_back({ind, 0, textOfElement(element)}); return;
    }
}

// The result stays 0 unless all rows were written. It is also 0 when the value yields no rows, as
// for an empty text or an array without elements.
HRESULT StoreVariantsClass::store(VARIANT value, std::int32_t* result)
{
    *result = 0;
    return runMember(StoreVariantsMember::store, [&] {
        const VARIANT given = valueBehind(value);
        std::int16_t vtype = static_cast<std::int16_t>(given.vt & VT_TYPEMASK);
        std::vector<Row> rows;
        if ((given.vt & VT_ARRAY) != 0) {
            SAFEARRAY* array = given.parray;
            if (array == nullptr) raiseError(errSubscript);
            if (SafeArrayGetDim(array) != 1) raiseError(errSubscript);
            const VARTYPE elementType = static_cast<VARTYPE>(given.vt & VT_TYPEMASK);
            vtype = static_cast<std::int16_t>(arrayFlag + elementType);
            std::int32_t lower = 0;
            std::int32_t upper = -1;
            raiseOnFailure(SafeArrayGetLBound(array, 1, &lower));
            raiseOnFailure(SafeArrayGetUBound(array, 1, &upper));
            // Every element's rows are made before the first is written.
            for (std::int32_t i = lower; i <= upper; ++i) {
                VariantValue element = elementAt(array, elementType, i);
                // The first element settles the type of a whole VARIANT array. If it is a text,
                // the code becomes 8192 + 8 = 8200 and a later Long 5 is stored as the text "5";
                // otherwise the code stays 8192 + 12 = 8204.
                if (i == lower && elementType == VT_VARIANT && element.type() == VT_BSTR)
                    vtype = static_cast<std::int16_t>(arrayFlag + VT_BSTR);
                // An array that restores as texts keeps every element as a
                // text: a row of another value would not move the reading
                // on to the next element.
                if (vtype == arrayFlag + VT_BSTR && element.type() != VT_BSTR)
                    element = VariantValue::text(textOfElement(element.get()));
                // The index is kept relative to the lower bound, and the bound itself is not
                // stored: an array from 1 to 3 is written as 0 to 2 and comes back that way.
                elementRows(element.get(), i - lower, rows);
            }
        } else {
            elementRows(given, 0, rows);
        }
        *result = writeRows(rows, vtype);
    });
}

// All rows of a value share one id, drawn at the first row; without rows no number is used and 0
// is returned. Rows are confirmed one by one, so when a later row fails, the earlier ones are not
// taken back here.
std::int32_t StoreVariantsClass::writeRows(const std::vector<Row>& rows, std::int16_t vtype)
{
    std::int32_t id = 0;
    for (const Row& row : rows) {
        if (id == 0) {
            // The block is used up once the next number passes the last reserved one. The initial
            // values 1 and 0 make a new object reserve a block at its first write.
            if (myLastReservedId_ < myNextId_) reserveBlock();
            id = myNextId_++;
        }
        writeRow(id, row, vtype);
    }
    return id;
}

void StoreVariantsClass::writeRow(std::int32_t id, const Row& row, std::int16_t vtype)
{
    IDispatch* object = storage();
    call(object, "beginTransaction");
    call(object, "newObject", {CallArgument::missing()});
    setAttributeOf(object, "id", VariantValue::number(id));
    setAttributeOf(object, "ind", VariantValue::number(row.ind));
    setAttributeOf(object, "strlen", VariantValue::number(row.strlen));
    setAttributeOf(object, "vtype", VariantValue::shortNumber(vtype));
    setAttributeOf(object, "value", VariantValue::text(row.text));
    try {
        call(object, "confirm");
    } catch (const RuntimeError&) {
        // An error from cancel is swallowed so that the caller gets the error of confirm, which
        // tells why the row was not written.
        try {
            call(object, "cancel");
        } catch (const RuntimeError&) {
        }
        throw;
    }
}

// Claims a block of ids by moving the counter on. If the row reads 21, it is written back as 31,
// and this object hands out 21 to 30 without touching the row again. Numbers left unused when the
// object goes away are not handed out later, so gaps between ids are normal.
void StoreVariantsClass::reserveBlock()
{
    IDispatch* object = storage();
    for (;;) {
        // A conflict repeats everything from here, including the refill, because the counter must
        // be read afresh; the old value would claim numbers that the other writer already holds.
        call(object, "beginTransaction");
        call(object, "clearFilter");
        for (const char* key : {"id", "ind", "strlen"}) {
            VariantValue name = VariantValue::text(key);
            call(object, "addToFilter",
                 {CallArgument::byReference(name.get()), CallArgument::byValue(VariantValue::number(0).get()),
                  CallArgument::missing(), CallArgument::missing()});
        }
        call(object, "getFilterResult");
        call(baseOf(object).get(), "refill");
        if (!stepped(object, "firstObject")) {
            call(object, "newObject", {CallArgument::missing()});
            setAttributeOf(object, "id", VariantValue::number(0));
            setAttributeOf(object, "ind", VariantValue::number(0));
            setAttributeOf(object, "strlen", VariantValue::number(0));
            setAttributeOf(object, "vtype", VariantValue::shortNumber(0));
            setAttributeOf(object, "value", VariantValue::text("1"));
        }
        myNextId_ = longOf(attributeOf(object, "value").get());
        setAttributeOf(object, "value", VariantValue::text(std::to_string(myNextId_ + myIdBlockSize_)));
        ErrorStack* stack = application().errorStack();
        std::int16_t entriesBefore = 0;
        // Counted before confirm, so that the clean-up after a conflict removes the entries of
        // this try and leaves older ones in place.
        if (stack != nullptr) raiseOnFailure(stack->get_count(&entriesBefore));
        try {
            call(object, "confirm");
            break;
        } catch (const RuntimeError& e) {
            try {
                call(object, "cancel");
            } catch (const RuntimeError&) {
            }
            // The object server's own form of the number counts as well. A
            // database that finds the other writer's update as a conflict of
            // the confirm's transaction (PostgreSQL at serializable
            // isolation) fails it with a serialization failure after the
            // failed update.
            const std::int32_t number = e.number() & 0x7FFFFFFF;
            if (number != updateObjectFailed && number != serializationFailure) throw;
            // Another writer took the counter meanwhile: this try leaves
            // no entry, and the block is reserved from the new value. A
            // failure of the object server files each of its statuses.
            if (stack == nullptr) raiseError(errObjectNotSet);
            for (std::int16_t entries = 0; SUCCEEDED(stack->get_count(&entries)) && entries > entriesBefore;)
                raiseOnFailure(stack->clearLastError());
        }
    }
    // Set only after a confirmed update. If an error leaves the loop, the last number is still
    // below the next one, and the following write tries to reserve again.
    myLastReservedId_ = myNextId_ + myIdBlockSize_ - 1;
}

HRESULT StoreVariantsClass::restore(std::int32_t* Id, VARIANT* value)
{
    return runMember(StoreVariantsMember::restore, [&] {
        // The value is read completely before the target is touched, so a failed restore leaves
        // the caller's old value in place.
        VariantValue read = restoreValue(Id == nullptr ? 0 : *Id);
        VARIANT* target = value;
        // The caller may pass a VARIANT that refers to another one; the result then goes into the
        // inner one, so that the caller's own variable changes.
        if (target != nullptr && target->vt == (VT_BYREF | VT_VARIANT)) target = target->pvarVal;
        if (target == nullptr) return;
        VariantClear(target);
        *target = read.release();
    });
}

VariantValue StoreVariantsClass::restoreValue(std::int32_t id)
{
    IDispatch* object = storage();
    // Both sort keys matter. The highest index comes first and so gives the array's size, and the
    // larger strlen comes first so that the pieces of a text follow in reading order.
    doSelect(object, "id = " + std::to_string(id) + " ORDER BY ind DESC, strlen desc");
    call(baseOf(object).get(), "refill");
    if (!stepped(object, "firstObject")) raiseError(application().fileError(noStoredValue, nullptr));
    std::int16_t vtype = shortOf(attributeOf(object, "vtype").get());
    // storeSelectId writes -1 as the code; such rows are read as a plain text.
    if (vtype < 0) vtype = VT_BSTR;
    if (vtype < arrayFlag) return readValue(vtype);

    const std::int32_t top = longOf(attributeOf(object, "ind").get());
    const std::int16_t code = static_cast<std::int16_t>(vtype - arrayFlag);
    VARTYPE elementType = VT_VARIANT;
    // These types come back as an array of the same type. Other codes get an array of VARIANTs,
    // whose elements readValue delivers as texts.
    switch (code) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_BOOL:
    case VT_UI1: elementType = static_cast<VARTYPE>(code); break;
    default: break;
    }
    SAFEARRAY* made = SafeArrayCreateVector(elementType, 0, static_cast<std::uint32_t>(top + 1));
    if (made == nullptr) raiseError(errOutOfMemory);
    VARIANT holder;
    VariantInit(&holder);
    holder.vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
    holder.parray = made;
    // Takes ownership of the array before the loop can raise an error, so that a failure halfway
    // frees it; made is then just a pointer for filling it.
    VariantValue array = VariantValue::take(holder);
    // Runs downwards to match the order of the rows: with top 2 the elements are read as 2, 1, 0.
    for (std::int32_t i = top; i >= 0; --i) {
        const VariantValue element = readValue(vtype);
        if (elementType == VT_VARIANT) {
            raiseOnFailure(SafeArrayPutElement(made, &i, &element.get()));
        } else {
            const VariantValue typed = changedTo(element.get(), elementType);
            const VARIANT& v = typed.get();
            // SafeArrayPutElement expects the BSTR itself for a text but the address of the data
            // for the other types. It copies the data, so typed may free its own afterwards.
            const void* data = elementType == VT_BSTR ? static_cast<const void*>(v.bstrVal)
                                                      : static_cast<const void*>(&v.llVal);
            raiseOnFailure(SafeArrayPutElement(made, &i, data));
        }
    }
    return array;
}

VariantValue StoreVariantsClass::readValue(std::int16_t vtype)
{
    IDispatch* object = storage();
    const std::int16_t code = static_cast<std::int16_t>(vtype >= arrayFlag ? vtype - arrayFlag : vtype);
    if (code != VT_BSTR) {
        VariantValue value = converted(valueBehind(attributeOf(object, "value").get()), code);
        stepped(object, "nextObject");
        return value;
    }
    const std::int32_t length = myValueLength_;
    std::string text;
    // The strlen of the first piece decides how many rows belong to the text. With length 10 and
    // strlen 25 the count runs 25, 15, 5, -5, so three rows are read and the cursor has moved past
    // the last of them.
    for (std::int32_t remaining = longOf(attributeOf(object, "strlen").get()); remaining > 0;
         remaining -= length) {
        const VariantValue piece = attributeOf(object, "value");
        std::string part = piece.type() == VT_NULL ? std::string() : textOf(piece.get());
        if (length < remaining) {
            // More pieces follow: the database may have cut the blanks at
            // the end of this one.
            const std::size_t count = qyx::platform::utf8CharCount(part);
            // A piece of length 10 that comes back with 7 characters gets 3 blanks; without them
            // the following pieces would join too early.
            if (count < static_cast<std::size_t>(length)) part.append(static_cast<std::size_t>(length) - count, ' ');
            text += part;
        } else {
            text += part.substr(0, qyx::platform::utf8PrefixChars(part, static_cast<std::size_t>(remaining)));
        }
        stepped(object, "nextObject");
    }
    return VariantValue::text(text);
}

HRESULT StoreVariantsClass::Delete(std::int32_t* Id)
{
    return runMember(StoreVariantsMember::Delete, [&] {
        IDispatch* object = storage();
        // reserveBlock leaves conditions on id, ind and strlen on this same object. They must go
        // first, because the filter here is on the id alone, to cover all elements and pieces of
        // the value.
        call(object, "clearFilter");
        VariantValue name = VariantValue::text("id");
        call(object, "addToFilter",
             {CallArgument::byReference(name.get()), CallArgument::byValue(VariantValue::number(Id == nullptr ? 0 : *Id).get()),
              CallArgument::missing(), CallArgument::missing()});
        call(object, "getFilterResult");
        call(baseOf(object).get(), "containerDelete");
    });
}

// Cut into pieces like any other text, but stored with the code -1. The codes from store are not
// negative, and findSelectId tells the two kinds apart by that.
HRESULT StoreVariantsClass::storeSelectId(BSTR* selectid, std::int32_t* result)
{
    *result = 0;
    return runMember(StoreVariantsMember::storeSelectId, [&] {
        std::vector<Row> rows;
        const VariantValue text = VariantValue::text(selectid == nullptr ? std::string() : textOf(*selectid));
        elementRows(text.get(), 0, rows);
        *result = writeRows(rows, -1);
    });
}

HRESULT StoreVariantsClass::findSelectId(BSTR* str, std::int32_t* Id, std::int16_t* result)
{
    *result = 0;
    return runMember(StoreVariantsMember::findSelectId, [&] {
        IDispatch* object = storage();
        const std::string wanted = str == nullptr ? std::string() : textOf(*str);
        // Narrows the candidates by total length, which the first piece carries. That is not
        // enough: with pieces of 10, a text of 35 characters has rows 35, 25, 15 and 5 and so also
        // turns up in a search for 25. Each candidate is therefore restored and compared in full
        // below.
        doSelect(object, "ind = 0 AND strlen = " + std::to_string(qyx::platform::utf8CharCount(wanted)) +
                             " AND vtype < 0");
        call(baseOf(object).get(), "refill");
        // The ids first: each restore selects into the same container.
        std::vector<std::int32_t> ids;
        for (bool found = stepped(object, "firstObject"); found; found = stepped(object, "nextObject"))
            ids.push_back(longOf(attributeOf(object, "id").get()));
        std::int16_t matches = 0;
        for (const std::int32_t id : ids) {
            const VariantValue value = restoreValue(id);
            if (value.type() == VT_BSTR && textOf(value.get()) == wanted) {
                // With several matches Id ends up as the last one, and the result gives their
                // number; without a match Id is left as it was.
                if (Id != nullptr) *Id = id;
                ++matches;
            }
        }
        *result = matches;
    });
}

}  // namespace qyx::bizlayer
