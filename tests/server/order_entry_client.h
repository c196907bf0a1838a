// The fixture of the tests of reference descriptors and data-object
// queries: the order-entry tables with a few agents, customers, orders and
// lines, sessions connected in the seed language with the business-layer
// session (7, 1), and what those tests read back: stored objects, reference
// descriptors, and the statuses of a call as error objects.
//
// Seeded rows:
//   agent     1 A1/R1 "North", 2 NULL/R1 "Nocode", 3 A2/R2 "South"
//   customer  C1 Baker (A1, R1), C2 Carter (A1, R1), C3 Brown (no agent, R1),
//             C4 Adams (A2, R2)
//   orders    10 and 11 of C1, 12 of C2, 13 of the unknown C9, 14 of nobody
//   orderline 10/1 (article 5, which is not stored, qty 2), 10/2 (qty 1),
//             11/1 (qty 3)
//   prospect  P1 Pat (A1), without orders
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "objects/framework_script.h"
#include "server/connected_client.h"

namespace clienttest {

// The seeded rows (see above).
inline std::vector<const char*> orderEntryRows()
{
    return {
        "INSERT INTO agent (agentno, code, region, name) VALUES (1, 'A1', 'R1', 'North')",
        "INSERT INTO agent (agentno, code, region, name) VALUES (2, NULL, 'R1', 'Nocode')",
        "INSERT INTO agent (agentno, code, region, name) VALUES (3, 'A2', 'R2', 'South')",
        "INSERT INTO customer (custno, name, city, agentcode, region) VALUES ('C1', 'Baker', 'Ghent', 'A1', 'R1')",
        "INSERT INTO customer (custno, name, city, agentcode, region) VALUES ('C2', 'Carter', 'Bruges', 'A1', 'R1')",
        "INSERT INTO customer (custno, name, city, agentcode, region) VALUES ('C3', 'Brown', 'Ghent', NULL, 'R1')",
        "INSERT INTO customer (custno, name, city, agentcode, region) VALUES ('C4', 'Adams', 'Paris', 'A2', 'R2')",
        "INSERT INTO orders (orderno, custno, note) VALUES (10, 'C1', 'first')",
        "INSERT INTO orders (orderno, custno, note) VALUES (11, 'C1', 'second')",
        "INSERT INTO orders (orderno, custno, note) VALUES (12, 'C2', 'third')",
        "INSERT INTO orders (orderno, custno, note) VALUES (13, 'C9', 'lost')",
        "INSERT INTO orders (orderno, custno, note) VALUES (14, NULL, 'nobody')",
        "INSERT INTO orderline (orderno, lineno, artno, qty) VALUES (10, 1, 5, 2)",
        "INSERT INTO orderline (orderno, lineno, artno, qty) VALUES (10, 2, NULL, 1)",
        "INSERT INTO orderline (orderno, lineno, artno, qty) VALUES (11, 1, NULL, 3)",
        "INSERT INTO prospect (custno, name, agentcode) VALUES ('P1', 'Pat', 'A1')",
    };
}

// A status read back as an error object: its ErrorId and parameters.
struct ErrorStatus {
    std::string id;
    std::vector<std::string> parameters;
    bool operator==(const ErrorStatus&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ErrorStatus& status)
{
    out << status.id << " (";
    for (const std::string& p : status.parameters) out << '"' << p << "\" ";
    return out << ")";
}

class OrderEntryClientTest : public ConnectedClientTest {
protected:
    OrderEntryClientTest() : ConnectedClientTest("order_entry") {}

    void SetUp() override
    {
        ConnectedClientTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* row : orderEntryRows()) database->exec(row);
    }

    // A session connected in the seed language, with master 7.
    Ref<IDispatch> session()
    {
        Ref<IDispatch> made = connectedSession();
        if (!made) return made;
        EXPECT_EQ(client.put(made.get(), "languageArray", frameworkSeedLanguage), S_OK);
        EXPECT_EQ(client.call(made.get(), "startBwSession", {7, 1}), S_OK) << server.trace();
        return made;
    }

    // The stored object of the key values, read through the session.
    Ref<IDispatch> stored(IDispatch* session, const char* className, std::initializer_list<Value> names,
                          std::initializer_list<Value> keys)
    {
        Value found;
        EXPECT_EQ(client.call(session, "getObjectByDataArray", {className, Value::array(keys), Value::array(names)},
                              &found),
                  S_OK)
            << className << server.trace();
        return objectOf(found);
    }
    Ref<IDispatch> stored(IDispatch* session, const char* className, const char* keyName, const Value& key)
    {
        return stored(session, className, {keyName}, {key});
    }

    // The reference descriptor of the class's reference, through the
    // class's descriptor.
    Ref<IDispatch> reference(IDispatch* session, const char* className, const char* name)
    {
        Ref<IDispatch> descriptor = objectOf(client.value(session, "getDescriptor", {className}));
        if (!descriptor) return Ref<IDispatch>();
        const Value index = client.value(descriptor.get(), "getReferenceIdFromName", {name});
        return objectOf(client.value(descriptor.get(), "getReferenceDescriptor", {index}));
    }

    std::string text(IDispatch* object, const char* attribute)
    {
        return client.value(object, "getAttribute", {attribute}).text();
    }

    // The statuses the session's call before this one left: each one's
    // ErrorId and parameters, oldest first.
    std::vector<ErrorStatus> statuses(IDispatch* session)
    {
        std::vector<ErrorStatus> out;
        const Ref<IVxSession> early = interfaceOf<IVxSession>(session);
        std::int32_t set = 1;
        for (int guard = 0; early && guard < 20; ++guard) {
            IDispatch* error = nullptr;
            std::int32_t next = 0;
            EXPECT_EQ(early->getErrorObject(set, &error, &next), S_OK);
            if (next == 0 || error == nullptr) break;
            const Ref<IDispatch> held(error);
            ErrorStatus status{client.value(error, "ErrorId").text(), {}};
            Value parameters;
            EXPECT_EQ(sessiontest::lateCall(error, "getErrorParameters", DISPATCH_METHOD, {}, &parameters.get()),
                      S_OK);
            if (parameters.type() == (VT_ARRAY | VT_BSTR)) {
                SAFEARRAY* array = parameters.get().parray;
                std::int32_t lower = 0;
                std::int32_t upper = -1;
                SafeArrayGetLBound(array, 1, &lower);
                SafeArrayGetUBound(array, 1, &upper);
                for (std::int32_t at = lower; at <= upper; ++at) {
                    BSTR item = nullptr;
                    SafeArrayGetElement(array, &at, &item);
                    status.parameters.push_back(utf8FromBstr(item));
                    SysFreeString(item);
                }
            }
            out.push_back(std::move(status));
            set = next;
        }
        return out;
    }
    // The first status of the call before.
    ErrorStatus firstStatus(IDispatch* session)
    {
        const std::vector<ErrorStatus> all = statuses(session);
        return all.empty() ? ErrorStatus{} : all.front();
    }
};

}  // namespace clienttest
