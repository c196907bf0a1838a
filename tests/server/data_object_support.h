// Helpers of the data-object tests: a session of a fresh server copy,
// connected to a fresh SQLite or PostgreSQL database that holds the
// framework tables and those of the order-entry fixture, and data objects
// called early-bound through IVxDataObject or late-bound by member name.
// Internals (the business object, the scratch list) are read through the
// classes of the static library, whose layout the server copy shares.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "automation/members.h"
#include "odbc/odbc_support.h"
#include "server/data_object.h"
#include "server/session_object.h"
#include "server/session_support.h"
#include "server/value_support.h"

namespace dataobjecttest {

using namespace sessiontest;
using odbctest::TestDatabase;
using servertest::Value;

constexpr HRESULT answerOf(std::uint32_t messageId) { return static_cast<HRESULT>(0x80000000u | messageId); }

inline std::string orderEntryDictionary()
{
    return std::string(QYX_FIXTURES_DIR) + "/dictionary/order_entry.dd";
}

// VARIANT arguments.
inline VARIANT text(const std::string& value) { return servertest::textVariant(value); }
inline VARIANT number(std::int32_t value) { return qyx::automation::variantOf<qyx::automation::Long>(value); }
inline VARIANT dateValue(double day) { return qyx::automation::variantOf<qyx::automation::Date>(day); }
inline VARIANT realValue(double value) { return qyx::automation::variantOf<qyx::automation::Double>(value); }
inline VARIANT boolValue(bool value)
{
    return qyx::automation::variantOf<qyx::automation::Bool>(value ? VARIANT_TRUE : VARIANT_FALSE);
}
inline VARIANT nullValue()
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_NULL;
    return v;
}

// Arguments that free what they hold.
class Arguments {
public:
    Arguments(std::initializer_list<VARIANT> values) : values_(values) {}
    ~Arguments()
    {
        for (VARIANT& v : values_) VariantClear(&v);
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    std::vector<VARIANT>& values() { return values_; }

private:
    std::vector<VARIANT> values_;
};

// One data object called through one binding; the result of a member goes
// into a VARIANT (VT_BOOL, VT_I4, VT_BSTR or what the member answers).
class DataObject {
public:
    DataObject(IVxDataObject* object, Binding binding) : object_(object), binding_(binding) {}
    ~DataObject() { release(); }
    DataObject(const DataObject&) = delete;
    DataObject& operator=(const DataObject&) = delete;

    IVxDataObject* object() const { return object_; }
    ULONG release()
    {
        ULONG left = 0;
        if (object_ != nullptr) left = object_->Release();
        object_ = nullptr;
        return left;
    }
    // The wrapper as the server's own class, and its business object.
    qyx::server::VxDataObject& wrapper() const { return *static_cast<qyx::server::VxDataObject*>(object_); }
    NBwClass& business() const { return *wrapper().businessObject(); }

    // A member by name with its arguments in their order; out parameters
    // come back in `outs`, the last out (the result) in `result`.
    HRESULT call(const std::string& name, std::vector<VARIANT> arguments, VARIANT* result,
                 VARIANT* extra = nullptr);

    HRESULT setAttribute(const std::string& name, VARIANT value, VARIANT_BOOL* changed = nullptr)
    {
        Value result;
        const HRESULT hr = call("setAttribute", {text(name), value}, &result.v);
        if (changed != nullptr && SUCCEEDED(hr)) *changed = result.v.boolVal;
        return hr;
    }
    HRESULT getAttribute(const std::string& name, VARIANT* result)
    {
        return call("getAttribute", {text(name)}, result);
    }

private:
    HRESULT late(const std::string& name, std::uint16_t flags, std::vector<VARIANT>& arguments, VARIANT* result);

    IVxDataObject* object_;
    Binding binding_;
};

// A connected session of a fresh server copy with the fixture dictionary,
// the seed language and the business-layer session (7, 1).
class DataObjectTest : public testing::TestWithParam<std::tuple<Binding, TestDatabase::Kind>> {
protected:
    void SetUp() override;
    void TearDown() override;

    Binding binding() const { return std::get<0>(GetParam()); }
    bool onSqlite() const { return std::get<1>(GetParam()) == TestDatabase::SQLite; }
    IVxSession* sessionObject() const { return session->object(); }
    qyx::server::VxSession& serverSession() const
    {
        return *static_cast<qyx::server::VxSession*>(session->object());
    }
    // A new object of the class through getObject; null when that fails.
    std::unique_ptr<DataObject> getObject(const std::string& className, HRESULT* hr = nullptr);
    // The session's language list through the binding.
    HRESULT putLanguages(const VARIANT& value);
    // The ErrorId and the parameters of the first status of the newest
    // call (getErrorObject with set 1); empty when there is none.
    using Error = ErrorSeen;
    Error lastError();
    // Runs a statement on the test's database.
    void exec(const std::string& sql) { database->exec(sql); }
    std::string query(const std::string& sql) { return database->queryText(sql); }

    FreshServer server;
    std::optional<TestDatabase> database;
    std::unique_ptr<Session> session;
    odbctest::DriverLeaksIgnored driverLeaks;
};

std::string testName(const testing::TestParamInfo<std::tuple<Binding, TestDatabase::Kind>>& info);

}  // namespace dataobjecttest
