// Helpers of the tests of the data objects' BLOB, array, image and language
// members: sessions by ProgID connected to the order-entry fixture with the
// seed language and a business-layer session, stored objects by key, the
// newest error of a session, byte arrays, and what the database stores.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "objects/framework_script.h"
#include "objects/session.h"
#include "odbc/connection.h"
#include "server/connected_client.h"

namespace clienttest {

// The ErrorId and the parameters of a status.
struct ErrorSeen {
    std::string id;
    std::vector<std::string> parameters;
    bool operator==(const ErrorSeen&) const = default;
};

inline void PrintTo(const ErrorSeen& error, std::ostream* out)
{
    *out << error.id << " " << testing::PrintToString(error.parameters);
}

// A VT_ARRAY|VT_UI1 of the bytes, lower bound 0.
inline Value byteArray(const std::string& bytes)
{
    Value value;
    SAFEARRAY* made = SafeArrayCreateVector(VT_UI1, 0, static_cast<std::uint32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(made->pvData, bytes.data(), bytes.size());
    value.get().vt = VT_ARRAY | VT_UI1;
    value.get().parray = made;
    return value;
}

// The bytes of a VT_ARRAY|VT_UI1.
inline std::string bytesOf(const Value& value)
{
    if (value.type() != (VT_ARRAY | VT_UI1)) return "(no bytes)";
    const SAFEARRAY* array = value.get().parray;
    return std::string(static_cast<const char*>(array->pvData), array->rgsabound[0].cElements);
}

// Texts of a VT_ARRAY|VT_VARIANT of texts.
inline std::vector<std::string> textsOf(const Value& value)
{
    std::vector<std::string> texts;
    if (value.type() != (VT_ARRAY | VT_VARIANT)) return texts;
    SAFEARRAY* array = value.get().parray;
    for (std::uint32_t k = 0; k < array->rgsabound[0].cElements; ++k) {
        const VARIANT& element = static_cast<const VARIANT*>(array->pvData)[k];
        texts.push_back(element.vt == VT_BSTR ? utf8FromBstr(element.bstrVal) : "(type " + std::to_string(element.vt) + ")");
    }
    return texts;
}

class MemberTest : public ConnectedClientTest {
protected:
    MemberTest() : ConnectedClientTest("order_entry") {}

    // A connected session in the seed language, master `master` current.
    Ref<IDispatch> openSession(std::int32_t master = 7)
    {
        Ref<IDispatch> session = connectedSession();
        if (!session) return session;
        EXPECT_EQ(client.put(session.get(), "languageArray", Value(frameworkSeedLanguage)), S_OK);
        EXPECT_EQ(client.call(session.get(), "startBwSession", {master, 1}), S_OK);
        return session;
    }
    // The first status of the session's newest call.
    ErrorSeen errorOf(IDispatch* session)
    {
        IDispatch* error = nullptr;
        std::int32_t set = 0;
        if (interfaceOf<IVxSession>(session)->getErrorObject(1, &error, &set) != S_OK || error == nullptr) return {};
        const Ref<IDispatch> held(error);
        ErrorSeen seen{client.value(error, "ErrorId").text(), {}};
        const Value parameters = client.value(error, "getErrorParameters");
        if (parameters.type() == (VT_ARRAY | VT_BSTR)) {
            SAFEARRAY* array = parameters.get().parray;
            for (std::uint32_t k = 0; k < array->rgsabound[0].cElements; ++k)
                seen.parameters.push_back(utf8FromBstr(static_cast<BSTR*>(array->pvData)[k]));
        }
        return seen;
    }
    // The ErrorIds of every status queued on the session, oldest first; the
    // queue is empty afterwards.
    std::vector<std::string> drainErrors(IDispatch* session)
    {
        std::vector<std::string> ids;
        IDispatch* error = nullptr;
        std::int32_t set = 0;
        while (interfaceOf<IVxSession>(session)->getErrorObject(0, &error, &set) == S_OK && error != nullptr) {
            const Ref<IDispatch> held(std::exchange(error, nullptr));
            ids.push_back(client.value(held.get(), "ErrorId").text());
        }
        return ids;
    }
    // Whether a BLOB transfer is open on the session's connection.
    static bool transferOpen(IDispatch* session)
    {
        const Ref<IVxSession> typed = interfaceOf<IVxSession>(session);
        return static_cast<VxSession*>(typed.get())->core()->getDbConnection()->isBlobTransferOpen();
    }
    // The stored column of a row as lower-case hexadecimal, "NULL" for null.
    std::string storedHex(const std::string& table, const std::string& column, const std::string& where)
    {
        const std::string hex = sqlite() ? "lower(hex(" + column + "))" : "encode(" + column + ", 'hex')";
        return database->queryText("SELECT CASE WHEN " + column + " IS NULL THEN 'NULL' ELSE " + hex + " END FROM " +
                                   table + " WHERE " + where);
    }
};

}  // namespace clienttest
