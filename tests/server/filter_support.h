// What the filter tests share: a client that calls the filter's members,
// puts and putrefs by name in either binding, the connected fixture over
// the filter dictionary and its rows, the keys plain SQL reads, and the
// statements the server's trace shows.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/connected_client.h"

namespace clienttest {

// A VARIANT of a type the Value class does not make.
inline Value variantOf(VARTYPE vt, double number)
{
    Value value;
    // The tag is set for whatever type is asked, but a number is stored just for the three types
    // below; another type keeps the payload that Value started with.
    value.get().vt = vt;
    // The cast drops the fraction, so 2.9 is stored as 2; the number has to fit a signed 16-bit
    // integer.
    if (vt == VT_I2) value.get().iVal = static_cast<std::int16_t>(number);
    if (vt == VT_R8) value.get().dblVal = number;
    // An automation date counts days from 30 December 1899, with the time of day as the fraction:
    // 1.5 is noon on 31 December 1899.
    if (vt == VT_DATE) value.get().date = number;
    return value;
}

// A VT_BSTR without a string.
inline Value nullText()
{
    Value value;
    // The type says string while the pointer stays null, which automation permits. text() hands
    // that null on unchanged, so a filter member called early gets a null BSTR and not an empty
    // one.
    value.get().vt = VT_BSTR;
    value.get().bstrVal = nullptr;
    return value;
}

// The filter's members called by name: early-bound through IVxDataFilter,
// or late-bound through IDispatch (a failure's exception answered as its
// code). Other objects' members go to the common client.
class FilterClient {
public:
    // The common client gets the same binding, so objects a filter hands out are called in the
    // same way as the filter itself.
    explicit FilterClient(Binding binding) : binding_(binding), client_(binding) {}

    Binding binding() const { return binding_; }

    // Calls one member and leaves its answer in result, or drops it when result is null. An early
    // call on an object with IVxDataFilter goes through early(); a late call, or one on another
    // object, goes to the common client.
    HRESULT call(IDispatch* object, const std::string& member, std::initializer_list<Value> arguments = {},
                 Value* result = nullptr)
    {
        Value ignored;
        Value& out = result != nullptr ? *result : ignored;
        // Emptying first releases what the caller's variable still held, so one Value can serve
        // several calls. It also means that a text, flag or number member that fails leaves an
        // empty VARIANT instead of the previous answer.
        VariantClear(&out.get());
        // Asking for the interface is how a filter is told from other objects: an empty Ref here
        // means that the object has none.
        const Ref<IVxDataFilter> filter = interfaceOf<IVxDataFilter>(object);
        if (binding_ == Binding::late || !filter) return client_.call(object, member, arguments, &out);
        const std::vector<Value> a(arguments);
        return early(*filter.get(), member, a, out.get());
    }
    // The member's answer, which must be S_OK.
    Value value(IDispatch* object, const std::string& member, std::initializer_list<Value> arguments = {})
    {
        Value result;
        // The check does not stop the test: after a failure the caller still gets the result,
        // which may be empty, so code that uses it has to cope with that.
        EXPECT_EQ(call(object, member, arguments, &result), S_OK) << member;
        return result;
    }
    HRESULT put(IDispatch* object, const std::string& property, const Value& value)
    {
        return assign(object, property, value, false);
    }
    HRESULT putref(IDispatch* object, const std::string& property, const Value& value)
    {
        return assign(object, property, value, true);
    }

private:
    // Lends the string without copying it, so the Value must outlive the call. A value of another
    // type gives null, the same as a VT_BSTR without a string.
    static BSTR text(const Value& v) { return v.type() == VT_BSTR ? v.get().bstrVal : nullptr; }
    template <class I>
    static Ref<I> objectAs(const Value& v)
    {
        // The returned Ref holds the interface for as long as the caller keeps it; callers here
        // keep it until the filter member has returned.
        return interfaceOf<I>(v.object());
    }
    // The string made by the member now belongs to the VARIANT, and VariantClear frees it. Nothing
    // else may free it afterwards.
    static void giveText(VARIANT& out, BSTR made)
    {
        out.vt = VT_BSTR;
        out.bstrVal = made;
    }
    static void giveBool(VARIANT& out, VARIANT_BOOL b)
    {
        out.vt = VT_BOOL;
        out.boolVal = b;
    }
    // The object as its IDispatch, taking over the member's reference.
    template <class I>
    static void giveObject(VARIANT& out, I* made)
    {
        // No AddRef is made, because the reference the member returned moves into the VARIANT. A
        // null pointer is stored as VT_DISPATCH too, so a getter that fails without setting its
        // pointer leaves a null object and not VT_EMPTY.
        out.vt = VT_DISPATCH;
        out.pdispVal = made;
    }

    // Shared by put and putref. Late-bound, the two differ in the DISPATCH flag; early-bound, they
    // differ in the interface member called, and just orderBy and selection have both forms.
    HRESULT assign(IDispatch* object, const std::string& property, const Value& value, bool byReference)
    {
        const Ref<IVxDataFilter> filter = interfaceOf<IVxDataFilter>(object);
        if (binding_ == Binding::late || !filter) {
            // This copies the VARIANT structure and not what it points to. The caller's value
            // stays the owner, and it outlives the call.
            std::vector<VARIANT> args{value.get()};
            return sessiontest::lateCall(object, property, byReference ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                                         args, nullptr);
        }
        IVxDataFilter& f = *filter.get();
        // distinct and likeEscape have no by-reference form here, so an early putref of either one
        // ends in the plain put.
        if (property == "distinct") return f.put_distinct(static_cast<std::int16_t>(value.number()));
        if (property == "likeEscape") return f.put_likeEscape(text(value));
        if (property == "orderBy") {
            // The Ref is a named variable so that the interface stays held until the put has
            // returned.
            const Ref<IVxOrderBy> given = objectAs<IVxOrderBy>(value);
            return byReference ? f.putref_orderBy(given.get()) : f.put_orderBy(given.get());
        }
        if (property == "selection") {
            const Ref<IVxSelection> given = objectAs<IVxSelection>(value);
            return byReference ? f.putref_selection(given.get()) : f.put_selection(given.get());
        }
        // An unknown name is recorded as a test failure as well as answered with E_NOTIMPL, so a
        // misspelt property cannot pass for a refusal by the filter.
        ADD_FAILURE() << "no early put of " << property;
        return E_NOTIMPL;
    }

    // Maps the name to the interface member and packs its typed result into out, which call() has
    // emptied. Arguments are read by position without a check of their count, so a test must pass
    // as many as the member takes.
    static HRESULT early(IVxDataFilter& f, const std::string& m, const std::vector<Value>& a, VARIANT& out)
    {
        BSTR t = nullptr;
        VARIANT_BOOL b = VARIANT_FALSE;
        HRESULT hr = E_NOTIMPL;
        // These four return a string through the same local. It is handed to out after success
        // alone; a failure leaves out empty.
        if (m == "Id" || m == "ObjectType" || m == "likeEscape" || m == "getAttribute") {
            hr = m == "Id"           ? f.get_Id(&t)
                 : m == "ObjectType" ? f.get_ObjectType(&t)
                 : m == "likeEscape" ? f.get_likeEscape(&t)
                                     : f.getAttribute(text(a[0]), &t);
            if (SUCCEEDED(hr)) giveText(out, t);
        } else if (m == "distinct") {
            std::int16_t mode = 0;
            hr = f.get_distinct(&mode);
            // The comma keeps both assignments under the one condition, so the type and the number
            // are set together or not at all.
            if (SUCCEEDED(hr)) out.vt = VT_I2, out.iVal = mode;
        } else if (m == "getCount") {
            std::int32_t count = 0;
            hr = f.getCount(&count);
            if (SUCCEEDED(hr)) out.vt = VT_I4, out.lVal = count;
        } else if (m == "isAttributeNull" || m == "isAttributeEmpty" || m == "exists") {
            // These three share one VARIANT_BOOL result. exists takes no argument, so a[0] is read
            // just in the other two branches.
            hr = m == "exists"            ? f.exists(&b)
                 : m == "isAttributeNull" ? f.isAttributeNull(text(a[0]), &b)
                                          : f.isAttributeEmpty(text(a[0]), &b);
            if (SUCCEEDED(hr)) giveBool(out, b);
        } else if (m == "setAttribute") {
            // The name goes as a plain string, but the value goes as the whole VARIANT, so the
            // types made by variantOf and nullText reach the filter unconverted.
            hr = f.setAttribute(text(a[0]), a[1].get());
        } else if (m == "setAttributeNull") {
            hr = f.setAttributeNull(text(a[0]));
        } else if (m == "setAttributeEmpty") {
            hr = f.setAttributeEmpty(text(a[0]));
        } else if (m == "setOperator") {
            hr = f.setOperator(text(a[0]), text(a[1]));
        } else if (m == "getAttributeArray") {
            // The member fills a VARIANT itself, so out is passed straight on; it must be empty by
            // then, or its old content would be lost without being freed.
            hr = f.getAttributeArray(a[0].get(), &out);
        } else if (m == "orderBy") {
            IVxOrderBy* made = nullptr;
            hr = f.get_orderBy(&made);
            giveObject(out, made);
        } else if (m == "selection") {
            IVxSelection* made = nullptr;
            hr = f.get_selection(&made);
            giveObject(out, made);
        } else if (m == "getDescriptor") {
            IVxDataDescriptor* made = nullptr;
            hr = f.getDescriptor(&made);
            giveObject(out, made);
        } else if (m == "getContainer") {
            IVxDataContainer* made = nullptr;
            hr = f.getContainer(&made);
            giveObject(out, made);
        } else if (m == "getObject") {
            IVxDataObject* made = nullptr;
            hr = f.getObject(&made);
            giveObject(out, made);
        } else if (m == "getTreeSelect") {
            IVxDataContainer* made = nullptr;
            // Both arguments go on as VARIANTs, and the answer is a container, as with
            // getContainer.
            hr = f.getTreeSelect(a[0].get(), a[1].get(), &made);
            giveObject(out, made);
        } else if (m == "massUpdate") {
            // The temporary Ref lives to the end of the full statement, which keeps the selection
            // held while massUpdate runs.
            hr = f.massUpdate(objectAs<IVxSelection>(a[0]).get());
        } else {
            ADD_FAILURE() << "no early binding for VxDataFilter " << m;
        }
        return hr;
    }

    Binding binding_;
    Client client_;
};

// The first column of every row of a plain SQL query, as text ("NULL" for
// a null), on a connection of its own. On SQLite LIKE is made to compare
// case-sensitively, as the server's connection does.
inline std::vector<std::string> plainColumn(const std::string& connectString, const std::string& sql, bool sqlite)
{
    std::vector<std::string> values;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    // ODBC declares its text parameters without const, hence the casts. SQL_DRIVER_NOPROMPT makes
    // an incomplete connect string fail instead of opening a dialog.
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectString.c_str())),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
        ADD_FAILURE() << "no plain connection";
    } else {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocStmt(dbc, &stmt);
        if (sqlite) {
            // The setting belongs to this connection, so it has to be made here, before the query,
            // even if the server has made it on its own connection.
            SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>("PRAGMA case_sensitive_like = ON")),
                          SQL_NTS);
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS))) {
            ADD_FAILURE() << "plain SQL failed: " << sql;
        } else {
            // The loop ends at the end of the rows, but also at a fetch error, in which case the
            // rows read so far are returned.
            while (SQL_SUCCEEDED(SQLFetch(stmt))) {
                // Room for 255 characters and the ending zero: a longer value is cut to its first
                // 255.
                char buffer[256] = {};
                SQLLEN indicator = 0;
                SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
                // The indicator tells a null from an empty string. A column that really holds the
                // text NULL looks the same as a null in the result.
                values.emplace_back(indicator == SQL_NULL_DATA ? "NULL" : buffer);
            }
        }
        SQLFreeStmt(stmt, SQL_DROP);
        // Ends any open transaction, since SQLDisconnect refuses to close a connection that still
        // has one.
        SQLTransact(env, dbc, SQL_COMMIT);
        SQLDisconnect(dbc);
    }
    // ODBC wants the connection handle freed before its environment. After a failed connect there
    // is nothing to disconnect, so that path comes straight here.
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    return values;
}

// The statements the trace shows (at level 5 and above) after `from`,
// each joined from the pieces the trace writes it in.
inline std::vector<std::string> tracedStatements(const std::string& trace, std::size_t from)
{
    std::vector<std::string> statements;
    const std::string markers[] = {"Prepared statement: ", "Executing statement: "};
    std::size_t at = from;
    while (at < trace.size()) {
        // Starting from npos, the largest value, lets a hit on either marker win, and the smaller
        // position replaces the larger. Statements therefore come out in trace order, whichever
        // marker they carry.
        std::size_t found = std::string::npos;
        std::size_t markerLength = 0;
        for (const std::string& marker : markers) {
            const std::size_t here = trace.find(marker, at);
            if (here < found) found = here, markerLength = marker.size();
        }
        if (found == std::string::npos) break;
        std::size_t line = trace.find('\n', found);
        // A marker line without its line end has no pieces after it yet, so it ends the search and
        // adds no statement.
        if (line == std::string::npos) break;
        std::string statement;
        // The pieces follow, one per line, up to the line of the cursor.
        for (std::size_t start = line + 1; start < trace.size();) {
            const std::size_t end = trace.find('\n', start);
            const std::string piece = trace.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // An empty line or one that names NDbClass:: closes the statement. Pieces are joined
            // without a separator, so \"SELECT a\" and \" FROM t\" become \"SELECT a FROM t\".
            if (piece.find("NDbClass::") != std::string::npos || piece.empty()) break;
            statement += piece;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        statements.push_back(statement);
        // The search goes on just behind the marker and not behind the pieces, so the next marker
        // is found wherever it stands. A statement both prepared and executed is listed once for
        // each marker.
        at = found + markerLength;
    }
    return statements;
}

// The session, its filters and the plain SQL over the filter dictionary's
// tables and rows, on a fresh database of the test's kind, with a session
// of subsidiary 001 whose status texts are English.
class FilterTest : public ConnectedClientTest {
protected:
    FilterTest() : ConnectedClientTest("filter") {}

    void SetUp() override
    {
        ConnectedClientTest::SetUp();
        // A skip or a fatal failure in the base leaves just the base's SetUp, so it has to be
        // asked for here before the database and the server are used.
        if (IsSkipped() || HasFatalFailure()) return;
        database->runScript("sql/filter_rows.sql");
        // Level 6 is above the level 5 that tracedStatements needs to find its statements.
        server.setTrace(6);
    }

    Ref<IDispatch> readySession()
    {
        Ref<IDispatch> session = connectedSession();
        // Without a session the puts would go to a null object, so the empty Ref goes back for the
        // test to check.
        if (!session) return session;
        EXPECT_EQ(client.put(session.get(), "SubsidiaryId", "001"), S_OK);
        EXPECT_EQ(client.put(session.get(), "languageArray", "en"), S_OK);
        return session;
    }
    Ref<IDispatch> filterOf(IDispatch* session, const char* className)
    {
        // The session is no filter, so this call passes through to the common client and creates
        // the filter under the binding being tested.
        Ref<IDispatch> made = objectOf(filters.value(session, "getFilter", {className}));
        EXPECT_TRUE(made) << className << server.trace();
        return made;
    }
    // The first status of the session's previous call: its code and
    // parameters.
    struct Reported {
        // S_OK without parameters is also what comes back when there was no status, so a test can
        // compare with a default Reported.
        HRESULT result = S_OK;
        std::vector<std::string> parameters;
        bool operator==(const Reported&) const = default;
        // Used by googletest when a comparison fails; a result of 0x80002768 with one parameter
        // abc prints as 0x80002768 (\"abc\" ). The stream is set back to decimal afterwards.
        friend void PrintTo(const Reported& r, std::ostream* out)
        {
            *out << std::hex << "0x" << static_cast<std::uint32_t>(r.result) << std::dec << " (";
            for (const std::string& p : r.parameters) *out << "\"" << p << "\" ";
            *out << ")";
        }
    };
    Reported previousStatus(IDispatch* session)
    {
        IDispatch* error = nullptr;
        std::int32_t set = 0;
        Reported out;
        // 1 asks for the first status; the position handed back in set is not needed here.
        if (interfaceOf<IVxSession>(session)->getErrorObject(1, &error, &set) != S_OK || error == nullptr) return out;
        const Ref<IDispatch> held(error);
        out.result = static_cast<HRESULT>(client.value(error, "errorResult").number());
        const Value count = client.value(error, "errorParameterCount");
        for (std::int32_t i = 0; i < count.number(); ++i)
            out.parameters.push_back(client.value(error, "getErrorParameter", {i}).text());
        return out;
    }
    // Every status of the session's previous call, oldest first.
    std::vector<Reported> statusesOfPreviousCall(IDispatch* session)
    {
        std::vector<Reported> statuses;
        std::int32_t set = 1;
        for (;;) {
            IDispatch* error = nullptr;
            std::int32_t taken = 0;
            // The way out of the loop: an answer other than S_OK, or no object, means that there
            // are no further statuses.
            if (interfaceOf<IVxSession>(session)->getErrorObject(set, &error, &taken) != S_OK || error == nullptr) break;
            const Ref<IDispatch> held(error);
            Reported out;
            out.result = static_cast<HRESULT>(client.value(error, "errorResult").number());
            const Value count = client.value(error, "errorParameterCount");
            for (std::int32_t i = 0; i < count.number(); ++i)
                out.parameters.push_back(client.value(error, "getErrorParameter", {i}).text());
            statuses.push_back(std::move(out));
            // The position handed back selects the status asked for in the next round; without
            // this step the loop would ask for the first one again and again.
            set = taken;
        }
        return statuses;
    }
    std::vector<std::string> plain(const std::string& sql)
    {
        return plainColumn(database->getConnectString(), sql, sqlite());
    }
    // The position the next trace lines start at.
    std::size_t traceMark() const { return server.trace().size(); }
    std::vector<std::string> statementsSince(std::size_t mark) const
    {
        return tracedStatements(server.trace(), mark);
    }
    // The statement that counted, among those since the mark.
    std::vector<std::string> countsSince(std::size_t mark) const
    {
        std::vector<std::string> counts;
        for (const std::string& statement : statementsSince(mark))
            if (statement.starts_with("SELECT COUNT(")) counts.push_back(statement);
        return counts;
    }

    // The first test parameter is the binding, so each parameterised test runs its filter calls in
    // the binding it was given.
    FilterClient filters{std::get<0>(GetParam())};
};

}  // namespace clienttest
