/*
 * Sets up and tears down a session with the example data loaded, and gives its tests late-bound
 * initialisation, stored objects found by keys, and the BLOB column read past the business layer.
 * The free functions build and unpack the arrays that such tests pass as attribute values. The
 * live bases go before the session is torn down, because releasing them still takes the
 * application object.
 */
#include "orders_layer.h"

#include <cstdio>

#include "automation/safearray.h"

namespace qyx::test {

void OrdersObjectsLayer::SetUp()
{
    SessionLayer::SetUp();
    // A skip or fatal failure inside the called function returns from that function alone, so the
    // flags are asked again here before anything is built on a half-made session.
    if (IsSkipped() || HasFatalFailure()) return;
    boxes.emplace();
    loadExample();
    if (HasFatalFailure()) return;
}

void OrdersObjectsLayer::TearDown()
{
    releaseLiveBases(app.get());
    SessionLayer::TearDown();
    boxes.reset();
}

ObjectRef<IDispatch> OrdersObjectsLayer::reference(const std::string& className, const std::string& referenceName)
{
    return referenceOf(session.get(), className, referenceName);
}

// The parent travels by reference through a local copy, so a callee that writes to it leaves the
// caller's pointer alone.
HRESULT OrdersObjectsLayer::initBusiness(IDispatch* business, IDispatch* parent, const VariantValue& aReference)
{
    IDispatch* passed = parent;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_DISPATCH;
    byRef.ppdispVal = &passed;
    VariantValue result;
    const HRESULT hr = lateBound(business, "init", DISPATCH_METHOD, {byRef, aReference.get()}, result.out());
    // A call that succeeds but answers False becomes S_FALSE, so one comparison with S_OK catches
    // both a failure and a refusal.
    if (SUCCEEDED(hr) && !booleanOf(result.get())) return S_FALSE;
    return hr;
}

ObjectRef<IDispatch> OrdersObjectsLayer::stored(const std::string& className,
                                                const std::vector<std::pair<std::string, std::int32_t>>& keys)
{
    std::vector<std::pair<std::string, VariantValue>> values;
    for (const auto& [name, value] : keys) values.emplace_back(name, VariantValue::number(value));
    return storedObject(className, values);
}

HRESULT OrdersObjectsLayer::attach(BmBase& base, IDispatch* object) { return attachObject(base, object); }

std::vector<StackEntry> OrdersObjectsLayer::stack() { return stackEntries(*app->errorStack()); }

// Counts bytes on both servers, since SQLite's length of a BLOB is its byte count. A NULL column
// reads as 0, the same as an empty one.
std::string OrdersObjectsLayer::datasheetLength(std::int32_t article)
{
    const char* length = GetParam() == TestDatabase::SQLite ? "length" : "octet_length";
    return database->queryText(std::string("SELECT coalesce(") + length + "(datasheet), 0) FROM article WHERE id = " +
                               std::to_string(article));
}

std::string OrdersObjectsLayer::datasheetHex(std::int32_t article)
{
    // A hundred bytes at a time: a query answers a short text only.
    const std::int32_t length = std::stoi(datasheetLength(article));
    std::string hex;
    // SQL substrings count from 1. A BLOB of 250 bytes is read at 1, 101 and 201, the last slice
    // giving 50 bytes; a length of 0 runs no query and leaves the text empty.
    for (std::int32_t start = 1; start <= length; start += 100) {
        const std::string slice = GetParam() == TestDatabase::SQLite
                                      ? "hex(substr(datasheet, " + std::to_string(start) + ", 100))"
                                      : "upper(encode(substring(datasheet from " + std::to_string(start) +
                                            " for 100), 'hex'))";
        hex += database->queryText("SELECT " + slice + " FROM article WHERE id = " + std::to_string(article));
    }
    return hex;
}

VariantValue textArray(const std::vector<std::string>& texts, std::int32_t lowerBound)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, lowerBound, static_cast<std::uint32_t>(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // With a lower bound of 1, two texts land at indexes 1 and 2.
        const std::int32_t index = lowerBound + static_cast<std::int32_t>(i);
        VariantValue text = VariantValue::text(texts[i]);
        // The array stores its own copy of the element, so the local text may end with this pass.
        SafeArrayPutElement(array, &index, &text.get());
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array;
    return VariantValue::take(value);
}

std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint8_t seed)
{
    std::vector<std::uint8_t> bytes(count);
    // Steps by 7 and wraps at 256: seed 3 gives 3, 10, 17, and so on, reaching 255 at index 36 and
    // 6 at index 37. The pattern repeats after 256 bytes.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

std::string hexOf(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    // Two digits and the terminator; a byte never needs more than FF.
    char pair[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

std::vector<std::uint8_t> bytesOf(const VARIANT& value)
{
    std::vector<std::uint8_t> bytes;
    if (value.vt != (VT_ARRAY | VT_UI1) || value.parray == nullptr) return bytes;
    std::int32_t lower = 0;
    // An upper bound below the lower one means empty, so bounds that could not be read also give
    // no bytes.
    std::int32_t upper = -1;
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    void* data = nullptr;
    if (upper < lower || FAILED(SafeArrayAccessData(value.parray, &data))) return bytes;
    const auto* first = static_cast<const std::uint8_t*>(data);
    // The upper bound is inclusive: bounds 0 and 3 make four bytes.
    bytes.assign(first, first + (upper - lower + 1));
    SafeArrayUnaccessData(value.parray);
    return bytes;
}

VariantValue byteArray(const std::vector<std::uint8_t>& bytes)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<std::uint32_t>(bytes.size()));
    void* data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
        std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(data));
        // Ends the lock that the access took; a locked array cannot be destroyed.
        SafeArrayUnaccessData(array);
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = array;
    return VariantValue::take(value);
}

}  // namespace qyx::test
