#include "bizlayer/variant_storage.h"

#include <vector>

#include "automation/change_type.h"
#include "automation/safearray.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/member_frame.h"
#include "platform/utf8.h"

namespace qyx::bizlayer {

namespace {

constexpr std::int32_t idBlockSize = 10;
// The update of the counter row failed: another process moved it.
constexpr std::int32_t updateObjectFailed = 10033;
constexpr std::int16_t selectIdType = -1;
constexpr std::int16_t arrayFlag = 8192;

// A text by characters.
std::string piece(const std::string& text, std::size_t firstChar, std::size_t chars)
{
    const std::size_t from = platform::utf8PrefixChars(text, firstChar);
    const std::string_view rest = std::string_view(text).substr(from);
    return std::string(rest.substr(0, platform::utf8PrefixChars(rest, chars)));
}

// The row's text converted by the type code (the array flag taken off).
VariantValue converted(const std::string& text, std::int16_t code)
{
    const VariantValue read = VariantValue::text(text);
    VARTYPE target = VT_EMPTY;
    switch (code) {
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BOOL: target = static_cast<VARTYPE>(code); break;
    case VT_R4: target = VT_R8; break;
    case VT_UI1: target = VT_I4; break;
    default: return read;
    }
    VariantValue made;
    const HRESULT hr = VariantChangeType(made.out(), &read.get(), 0, target);
    if (FAILED(hr)) raiseFailure(hr);
    if (code == VT_R4) {
        const double wide = made.get().dblVal;
        VariantClear(made.out());
        made.get().vt = VT_R4;
        made.get().fltVal = static_cast<float>(wide);
    } else if (code == VT_UI1) {
        const std::int32_t wide = made.get().lVal;
        if (wide < 0 || wide > 255) raiseError(errOverflow);
        VariantClear(made.out());
        made.get().vt = VT_UI1;
        made.get().bVal = static_cast<std::uint8_t>(wide);
    }
    return made;
}

class FwVariantsStorage final : public VariantStorage {
public:
    FwVariantsStorage()
    {
        TextArgument className("NFwVariants");
        check(bmApp().getNodeByName(className.address(), VariantValue::missing().get(), myBmObject_.out()));
        valueLength_ = shortOf(call(base().get(), "getProperty",
                                    {CallArgument::byValue(VariantValue::text("value").get()),
                                     CallArgument::byValue(VariantValue::text("len").get())})
                                   .get());
        if (valueLength_ <= 0) raiseError(errInvalidCall);
    }

    std::int32_t store(const VARIANT& given) override
    {
        const VARIANT value = valueBehind(given);
        std::int32_t id = 0;
        if ((value.vt & VT_ARRAY) == 0) {
            storeElement(id, 0, static_cast<std::int16_t>(value.vt), value);
            return id;
        }
        SAFEARRAY* array = arrayOf(value);
        std::int32_t lo = 0;
        std::int32_t hi = -1;
        if (array == nullptr || FAILED(SafeArrayGetLBound(array, 1, &lo)) || FAILED(SafeArrayGetUBound(array, 1, &hi)))
            raiseError(errTypeMismatch);
        const VARTYPE elementType = value.vt & VT_TYPEMASK;
        auto vtype = static_cast<std::int16_t>(arrayFlag + elementType);
        std::vector<VariantValue> elements;
        for (std::int32_t i = lo; i <= hi; ++i)
            elements.push_back(VariantValue(valueBehind(arrayElement(array, i).get())));
        for (const VariantValue& each : elements) checkStorable(each.get());
        if (elementType == VT_VARIANT && !elements.empty() && elements.front().type() == VT_BSTR)
            vtype = static_cast<std::int16_t>(arrayFlag + VT_BSTR);
        for (std::size_t i = 0; i < elements.size(); ++i)
            storeElement(id, static_cast<std::int16_t>(i), vtype, elements[i].get());
        return id;
    }

    VariantValue restore(std::int32_t id) override
    {
        const VariantValue where =
            VariantValue::text("id = " + std::to_string(id) + " ORDER BY ind DESC, strlen desc");
        call(myBmObject_.get(), "doSelect", {CallArgument::byValue(where.get())});
        call(base().get(), "refill");
        if (!booleanOf(call(myBmObject_.get(), "firstObject").get())) {
            raiseFiledError(11100, VariantValue::missing().get());
        }
        std::int16_t vtype = shortOf(attribute("vtype").get());
        if (vtype < 0) vtype = VT_BSTR;
        if (vtype < arrayFlag) return readValue(vtype);
        const std::int32_t top = longOf(attribute("ind").get());
        const auto elementType = static_cast<std::int16_t>(vtype - arrayFlag);
        VARTYPE kept = VT_VARIANT;
        switch (elementType) {
        case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR: case VT_BOOL:
        case VT_UI1: kept = static_cast<VARTYPE>(elementType); break;
        default: break;
        }
        SAFEARRAY* made = SafeArrayCreateVector(kept, 0, static_cast<std::uint32_t>(top + 1));
        if (made == nullptr) raiseError(errOutOfMemory);
        VARIANT holder;
        VariantInit(&holder);
        holder.vt = static_cast<VARTYPE>(VT_ARRAY | kept);
        holder.parray = made;
        VariantValue result = VariantValue::take(holder);
        for (std::int32_t i = top; i >= 0; --i) {
            VariantValue each = readValue(elementType);
            if (kept != VT_VARIANT) {
                VariantValue typed;
                if (FAILED(VariantChangeType(typed.out(), &each.get(), 0, kept))) raiseError(errTypeMismatch);
                each = typed;
            }
            const void* place = kept == VT_VARIANT ? static_cast<const void*>(&each.get()) : putAddress(each.get());
            if (FAILED(SafeArrayPutElement(made, &i, place))) raiseError(errSubscript);
        }
        return result;
    }

    void remove(std::int32_t id) override
    {
        call(myBmObject_.get(), "clearFilter");
        call(myBmObject_.get(), "addToFilter",
             {CallArgument::byValue(VariantValue::text("id").get()),
              CallArgument::byValue(VariantValue::number(id).get()), CallArgument::missing()});
        call(myBmObject_.get(), "getFilterResult");
        call(base().get(), "containerDelete");
    }

    std::int32_t storeSelectId(const std::string& text) override
    {
        std::int32_t id = 0;
        storeElement(id, 0, selectIdType, VariantValue::text(text).get());
        return id;
    }

    std::int16_t findSelectId(const std::string& text, std::int32_t& id) override
    {
        const VariantValue where = VariantValue::text("ind = 0 AND strlen = " +
                                                      std::to_string(platform::utf8CharCount(text)) + " AND vtype < 0");
        call(myBmObject_.get(), "doSelect", {CallArgument::byValue(where.get())});
        call(base().get(), "refill");
        // Collected first: restoring selects into the same container.
        std::vector<std::int32_t> ids;
        for (bool more = booleanOf(call(myBmObject_.get(), "firstObject").get()); more;
             more = booleanOf(call(myBmObject_.get(), "nextObject").get()))
            ids.push_back(longOf(attribute("id").get()));
        std::int16_t count = 0;
        for (const std::int32_t each : ids) {
            const VariantValue stored = restore(each);
            if (stored.type() == VT_BSTR && textOf(stored.get()) == text) {
                id = each;
                ++count;
            }
        }
        return count;
    }

    ObjectRef<IDispatch> storageObject() const override { return myBmObject_; }

private:
    ObjectRef<IDispatch> base() const { return objectOf(propertyOf(myBmObject_.get(), "myBmBase").get()); }

    VariantValue attribute(const char* name)
    {
        return call(myBmObject_.get(), "getAttribute", {CallArgument::byValue(VariantValue::text(name).get())});
    }

    static void checkStorable(const VARIANT& value)
    {
        if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN || value.vt == VT_ERROR || (value.vt & VT_ARRAY) != 0)
            raiseError(errTypeMismatch);
    }

    // What an element of the value's type is put from (the text itself for
    // a BSTR element).
    static const void* putAddress(VARIANT& value)
    {
        return value.vt == VT_BSTR ? static_cast<const void*>(value.bstrVal) : static_cast<const void*>(&value.lVal);
    }

    void storeElement(std::int32_t& id, std::int16_t ind, std::int16_t vtype, const VARIANT& value)
    {
        checkStorable(value);
        if (value.vt == VT_BSTR) {
            const std::string text = textOf(value);
            std::int32_t remaining = static_cast<std::int32_t>(platform::utf8CharCount(text));
            std::size_t start = 0;
            while (remaining > 0) {
                writeRow(id, ind, static_cast<std::int16_t>(remaining), vtype, piece(text, start, valueLength_));
                remaining -= valueLength_;
                start += static_cast<std::size_t>(valueLength_);
            }
            return;
        }
        writeRow(id, ind, 0, vtype, value.vt == VT_NULL ? std::string() : textOf(value));
    }

    void setAttributes(std::initializer_list<std::pair<const char*, VariantValue>> values)
    {
        for (const auto& [name, value] : values)
            call(myBmObject_.get(), "setAttribute",
                 {CallArgument::byValue(VariantValue::text(name).get()), CallArgument::byValue(value.get())});
    }

    void writeRow(std::int32_t& id, std::int16_t ind, std::int16_t strlen, std::int16_t vtype, const std::string& text)
    {
        if (id == 0) {
            if (myLastReservedId_ < myNextId_) reserveBlock();
            id = myNextId_++;
        }
        call(myBmObject_.get(), "beginTransaction");
        try {
            call(myBmObject_.get(), "newObject", {CallArgument::missing()});
            setAttributes({{"id", VariantValue::number(id)},
                           {"ind", VariantValue::shortNumber(ind)},
                           {"strlen", VariantValue::shortNumber(strlen)},
                           {"vtype", VariantValue::shortNumber(vtype)},
                           {"value", VariantValue::text(text)}});
            call(myBmObject_.get(), "confirm");
        } catch (const RuntimeError&) {
            cancelQuietly();
            throw;
        }
    }

    void reserveBlock()
    {
        for (;;) {
            call(myBmObject_.get(), "beginTransaction");
            try {
                call(myBmObject_.get(), "clearFilter");
                for (const char* key : {"id", "ind", "strlen"})
                    call(myBmObject_.get(), "addToFilter",
                         {CallArgument::byValue(VariantValue::text(key).get()),
                          CallArgument::byValue(VariantValue::number(0).get()), CallArgument::missing()});
                call(myBmObject_.get(), "getFilterResult");
                call(base().get(), "refill");
                if (!booleanOf(call(myBmObject_.get(), "firstObject").get())) {
                    call(myBmObject_.get(), "newObject", {CallArgument::missing()});
                    setAttributes({{"id", VariantValue::number(0)},
                                   {"ind", VariantValue::shortNumber(0)},
                                   {"strlen", VariantValue::shortNumber(0)},
                                   {"vtype", VariantValue::shortNumber(0)},
                                   {"value", VariantValue::text("1")}});
                }
                myNextId_ = longOf(attribute("value").get());
                setAttributes({{"value", VariantValue::text(std::to_string(myNextId_ + idBlockSize))}});
                call(myBmObject_.get(), "confirm");
            } catch (const RuntimeError& e) {
                cancelQuietly();
                if ((e.number() & 0x7FFFFFFF) != updateObjectFailed) throw;
                const ObjectRef<IDispatch> stack =
                    objectOf(propertyOf(static_cast<BmApp*>(&bmApp()), "theErrorStack").get());
                call(stack.get(), "clearLastError");
                continue;
            }
            myLastReservedId_ = myNextId_ + idBlockSize - 1;
            return;
        }
    }

    void cancelQuietly() noexcept
    {
        try {
            call(myBmObject_.get(), "cancel");
        } catch (...) {
        }
    }

    // Reads the value at the current row and moves past it.
    VariantValue readValue(std::int16_t vtype)
    {
        const std::int16_t code = static_cast<std::int16_t>(vtype & ~arrayFlag);
        if (code != VT_BSTR) {
            VariantValue value = converted(textOf(attribute("value").get()), code);
            call(myBmObject_.get(), "nextObject");
            return value;
        }
        std::int32_t remaining = shortOf(attribute("strlen").get());
        std::string text;
        while (remaining > 0) {
            std::string part = textOf(attribute("value").get());
            if (valueLength_ < remaining) {
                // More pieces follow: the database may have cut its blanks.
                const auto chars = static_cast<std::int32_t>(platform::utf8CharCount(part));
                if (chars < valueLength_) part.append(static_cast<std::size_t>(valueLength_ - chars), ' ');
            } else {
                part = piece(part, 0, static_cast<std::size_t>(remaining));
            }
            text += part;
            call(myBmObject_.get(), "nextObject");
            remaining -= valueLength_;
        }
        return VariantValue::text(text);
    }

    ObjectRef<IDispatch> myBmObject_;
    std::int16_t valueLength_ = 0;
    std::int32_t myNextId_ = 1;
    std::int32_t myLastReservedId_ = 0;
};

}  // namespace

std::unique_ptr<VariantStorage> newVariantStorage() { return std::make_unique<FwVariantsStorage>(); }

}  // namespace qyx::bizlayer
