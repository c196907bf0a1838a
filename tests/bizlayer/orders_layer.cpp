#include "orders_layer.h"

#include <cstdio>

#include "automation/safearray.h"

namespace qyx::test {

void OrdersLayer::SetUp()
{
    SessionLayer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    boxes.emplace();
    database->runScript(std::string(QYX_ORDERS_DIR) +
                        (GetParam() == TestDatabase::SQLite ? "/orders_sqlite.sql" : "/orders_postgresql.sql"));
    ASSERT_EQ(sessionCall("addDictionary", {textArg(std::string(QYX_ORDERS_DIR) + "/orders.dd").release()}), S_OK)
        << server->trace();
}

void OrdersLayer::TearDown()
{
    releaseLiveBases(app.get());
    SessionLayer::TearDown();
    boxes.reset();
}

ObjectRef<IDispatch> OrdersLayer::reference(const std::string& className, const std::string& referenceName)
{
    return referenceOf(session.get(), className, referenceName);
}

HRESULT OrdersLayer::initBusiness(IDispatch* business, IDispatch* parent, const VariantValue& aReference)
{
    IDispatch* passed = parent;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_DISPATCH;
    byRef.ppdispVal = &passed;
    VariantValue result;
    const HRESULT hr = lateBound(business, "init", DISPATCH_METHOD, {byRef, aReference.get()}, result.out());
    if (SUCCEEDED(hr) && !booleanOf(result.get())) return S_FALSE;
    return hr;
}

ObjectRef<IDispatch> OrdersLayer::stored(const std::string& className,
                                         const std::vector<std::pair<std::string, std::int32_t>>& keys)
{
    VariantValue probe;
    EXPECT_EQ(sessionCall("getObject", {textArg(className).release()}, probe.out()), S_OK);
    for (const auto& [name, value] : keys)
        EXPECT_EQ(lateBound(probe.get().pdispVal, "setAttribute", DISPATCH_METHOD,
                            {textArg(name).get(), VariantValue::number(value).get()}),
                  S_OK);
    VariantValue found;
    EXPECT_EQ(lateBound(probe.get().pdispVal, "getObject", DISPATCH_METHOD, {}, found.out()), S_OK);
    return objectOf(found.get());
}

HRESULT OrdersLayer::attach(BmBase& base, IDispatch* object)
{
    IDispatch* passed = object;
    if (passed != nullptr) passed->AddRef();
    VARIANT_BOOL updateParent = VARIANT_FALSE;
    const HRESULT hr = base.attachDataObject(&passed, &updateParent);
    if (passed != nullptr) passed->Release();
    return hr;
}

std::vector<StackEntry> OrdersLayer::stack() { return stackEntries(*app->errorStack()); }

std::string OrdersLayer::datasheetLength(std::int32_t article)
{
    const char* length = GetParam() == TestDatabase::SQLite ? "length" : "octet_length";
    return database->queryText(std::string("SELECT coalesce(") + length + "(datasheet), 0) FROM article WHERE id = " +
                               std::to_string(article));
}

std::string OrdersLayer::datasheetHex(std::int32_t article)
{
    // A hundred bytes at a time: a query answers a short text only.
    const std::int32_t length = std::stoi(datasheetLength(article));
    std::string hex;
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
        const std::int32_t index = lowerBound + static_cast<std::int32_t>(i);
        VariantValue text = VariantValue::text(texts[i]);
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
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

std::string hexOf(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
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
    std::int32_t upper = -1;
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    void* data = nullptr;
    if (upper < lower || FAILED(SafeArrayAccessData(value.parray, &data))) return bytes;
    const auto* first = static_cast<const std::uint8_t*>(data);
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
        SafeArrayUnaccessData(array);
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = array;
    return VariantValue::take(value);
}

}  // namespace qyx::test
