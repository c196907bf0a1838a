// VxObjectList through IDispatch, over business objects and a container of
// a session connected on SQLite and PostgreSQL, with a test wrapper maker;
// the session's scratch list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/object.h"
#include "dictionary/manager.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "metadata/domain.h"
#include "metadata/sel_info.h"
#include "objects/container.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "objects/session.h"
#include "odbc/odbc_support.h"
#include "server/frame.h"
#include "server/object_list.h"
#include "server/session_object.h"
#include "support/trace_capture.h"

namespace {

using namespace qyx::server;
using odbctest::TestDatabase;

// {5C0E8A31-7B44-4D2E-9A61-0F3B2C9D8E17}
constexpr IID IID_IEntryWrapper{0x5C0E8A31, 0x7B44, 0x4D2E, {0x9A, 0x61, 0x0F, 0x3B, 0x2C, 0x9D, 0x8E, 0x17}};

// The member list is a macro because it is expanded twice, for the declarations inside the class
// and for the interface description after it; both have to use this same list to agree.
#define IEntryWrapper_MEMBERS(M) M(get, kind, id(1), "", 0, Retval<Text, "value">)

// What the test maker wraps an entry in: the entry's kind and class.
class EntryWrapper final : public DispatchOnlyObject<EntryWrapper> {
public:
    QYX_DISPATCH_MEMBERS(IEntryWrapper_MEMBERS)
    EntryWrapper(NComClass& entry)
        : text((entry.isContainer() != 0 ? "container " : "object ") + entry.getClassDesc()->getName())
    {
    }
    // Public because kindOf reads it straight from the object, without going through the dispatch
    // member.
    std::string text;
};

QYX_DISPATCH_INTERFACE(EntryWrapper, IEntryWrapper, IEntryWrapper_MEMBERS, IID_IEntryWrapper, "")

HRESULT EntryWrapper::get_kind(BSTR* value)
{
    *value = bstrFromUtf8(text);
    return S_OK;
}

// Replaces the production wrappers, so the tests can tell which entry a result stands for by its
// text. The reference of the new object passes to the caller.
IDispatch* testMaker(VxSession&, NComClass& entry) { return new EntryWrapper(entry); }

// Finds the C++ object behind an interface pointer and gives its text. The caller's reference is
// left alone; the one released here came from ownObject. A pointer to something else gives "no
// wrapper" instead of a crash.
std::string kindOf(IUnknown* wrapper)
{
    EntryWrapper* own = ownObject<EntryWrapper>(wrapper);
    if (own == nullptr) return "no wrapper";
    // Copied before the release, as the object must not be read once the reference is given back.
    std::string text = own->text;
    own->Release();
    return text;
}

// Both codes are kept because a failing member answers DISP_E_EXCEPTION from Invoke and puts its
// actual error into the exception's scode.
struct Answer {
    HRESULT hr = S_OK;
    SCODE scode = 0;
};

// A member of the list by DISPID, with the result in `result`.
Answer invoke(IDispatch* list, DISPID member, std::uint16_t flags, VARIANT* argument, VARIANT& result)
{
    // At most one positional argument: a null pointer means a count of 0, which the property reads
    // use.
    DISPPARAMS params{argument, nullptr, argument != nullptr ? 1u : 0u, 0};
    EXCEPINFO exception{};
    VariantInit(&result);
    Answer answer;
    answer.hr = list->Invoke(member, IID_NULL, 0, flags, &params, &result, &exception, nullptr);
    answer.scode = exception.scode;
    // The caller of Invoke owns these strings. SysFreeString accepts null, so the calls also hold
    // when no exception was filled in.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return answer;
}

// The kind of the wrapper Item gives for the index, or the failure.
std::string itemKind(IDispatch* list, VARIANT index, DISPID member = 3)
{
    VARIANT result;
    // Both flags are passed together, as automation clients do when the syntax does not tell a
    // method call from a property read.
    const Answer answer = invoke(list, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &index, result);
    if (answer.hr != S_OK) return "failed";
    EXPECT_EQ(result.vt, VT_DISPATCH);
    std::string kind = kindOf(result.pdispVal);
    // Drops the reference the list handed out; the text was copied before that.
    VariantClear(&result);
    return kind;
}

VARIANT longIndex(std::int32_t n)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}

// Runs every test once per database kind. SetUp builds the process-wide state and a connected
// session, and TearDown takes them down again; the wrapper maker and the dictionaries are shared
// by the whole program, so none may be left behind.
class VxObjectListTest : public testing::TestWithParam<TestDatabase::Kind> {
protected:
    void SetUp() override
    {
        database.emplace(GetParam());
        // Skipping leaves SetUp here, with the session still null. TearDown runs all the same,
        // which is one reason for its null check.
        if (!database->available()) GTEST_SKIP() << "QYX_TEST_PG is not set";
        database->runScript(GetParam() == TestDatabase::SQLite ? "sql/framework_sqlite.sql"
                                                                : "sql/framework_postgresql.sql");
        // The process's first session has loaded the built-in dictionaries;
        // they are loaded afresh, as other tests of the program replace them.
        (new VxSession)->Release();
        // Old domains and both dictionary libraries are dropped before loading, so the built-in
        // ones do not meet leftovers of an earlier test.
        NBwDomain::clearDomainMap();
        ddLibMain(0);
        ddLibMain(1);
        std::string messages;
        ASSERT_TRUE(loadBuiltInDictionaries(messages)) << messages;
        libfwInitialize(1);
        setWrapperMaker(&testMaker);
        session = new VxSession;
        // The connection settings must be in place before connectToDatabase, which uses them.
        put(&IVxSession::put_DataSource, "");
        put(&IVxSession::put_DatabaseConnectionString, database->getConnectString());
        put(&IVxSession::put_CompanyId, "000");
        ASSERT_EQ(session->connectToDatabase(), S_OK);
        // Borrowed from the session: it may be used as long as something keeps the session alive,
        // and is not released here.
        core = session->core();
    }
    void TearDown() override
    {
        // The session goes first, while the framework, class descriptions and domains it was built
        // on still exist. A test that has released it sets the pointer to null to avoid a second
        // release.
        if (session != nullptr) session->Release();
        setWrapperMaker(nullptr);
        makeCurrent(nullptr, nullptr);
        libfwInitialize(0);
        NBwClDesc::releaseStatics();
        NBwDomain::clearDomainMap();
        ddLibMain(0);
        ddLibMain(1);
    }

    // Takes the setter as a member pointer so that one helper serves all text properties. The
    // setter does not take over the BSTR, so it is freed here.
    void put(HRESULT (IVxSession::*setter)(BSTR), const std::string& text)
    {
        BSTR value = bstrFromUtf8(text);
        EXPECT_EQ((session->*setter)(value), S_OK);
        SysFreeString(value);
    }
    // A list of the session holding the company, the session record and a
    // container of the companies, in this order.
    VxObjectList* filledList()
    {
        // The new list carries one reference, which each caller must release. Tests rely on the
        // positions: 0 is the company, 1 the session record, 2 the container.
        auto* list = new VxObjectList(*session);
        list->add(core->getCompany());
        list->add(core->getSessionRecord());
        list->add(container());
        return list;
    }
    SPtr<NComClass> container()
    {
        // Selects all rows of the company's class, so the container's class description is that of
        // its elements. This is why containerKind() uses the company's class name too.
        SPtr<NBaSelInfo> selection(new NBaSelInfo(core->getCompany()->getClassDesc(), VxSelectAll, 1, 0));
        SPtr<NBwCont> made;
        NBwCont::select(selection, made, 0, "", "", 1, 0);
        return SPtr<NComClass>(made);
    }
    std::string companyKind() const { return "object " + core->getCompany()->getClassDesc()->getName(); }
    std::string recordKind() const { return "object " + core->getSessionRecord()->getClassDesc()->getName(); }
    std::string containerKind() const { return "container " + core->getCompany()->getClassDesc()->getName(); }

    // The newest status's id and parameters.
    std::vector<std::string> newestStatus() const
    {
        if (core->statusQueue().getCount() == 0) return {};
        const SPtr<NBaStatus>& status = core->statusQueue().getStatuses().getHead();
        // Removes the top bit that marks the code as a failure: 0x80002743 becomes 0x2743, which
        // is 10051, the number the tests compare with.
        std::vector<std::string> out{std::to_string(status->getCode() & 0x7FFFFFFFu)};
        for (const std::string& p : status->getParameters()) out.push_back(p);
        return out;
    }
    // The kinds the enumerator's Next gives, one at a time, up to S_FALSE.
    std::vector<std::string> drain(IEnumVARIANT& enumerator)
    {
        // Leaves the enumerator at its end, so a second drain gives nothing until Reset. The call
        // that ends it must also report 0 fetched.
        std::vector<std::string> out;
        for (;;) {
            VARIANT v;
            ULONG got = 0;
            if (enumerator.Next(1, &v, &got) != S_OK) {
                EXPECT_EQ(got, 0u);
                return out;
            }
            out.push_back(kindOf(v.pdispVal));
            VariantClear(&v);
        }
    }
    IEnumVARIANT* newEnum(IDispatch* list)
    {
        VARIANT result;
        // -4 is the standard DISPID of the enumerator member that For Each loops use. The result
        // is a plain IUnknown, so the enumerator interface is queried from it.
        EXPECT_EQ(invoke(list, -4, DISPATCH_PROPERTYGET, nullptr, result).hr, S_OK);
        EXPECT_EQ(result.vt, VT_UNKNOWN);
        void* enumerator = nullptr;
        EXPECT_EQ(result.punkVal->QueryInterface(IID_IEnumVARIANT, &enumerator), S_OK);
        // Drops the result's reference; the one from QueryInterface keeps the enumerator alive and
        // passes to the caller.
        VariantClear(&result);
        return static_cast<IEnumVARIANT*>(enumerator);
    }

    // Declared first and so destroyed last, after the other members.
    std::optional<TestDatabase> database;
    odbctest::DriverLeaksIgnored driverLeaks;
    VxSession* session = nullptr;
    NBaSession* core = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Databases, VxObjectListTest, testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return odbctest::kindName(info.param); });

TEST_P(VxObjectListTest, ItemWrapsEachEntryKindAndRefusesBadIndexes)
{
    auto* empty = new VxObjectList(*session);
    const std::uint32_t improperIndex = 0x80000000u | VxMsgImproperIndex;
    VARIANT result;
    // The temporary array lives until the end of the full statement, so the pointer stays valid
    // during the call.
    Answer answer = invoke(empty, 3, DISPATCH_METHOD, std::array{longIndex(0)}.data(), result);
    EXPECT_EQ(answer.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(static_cast<std::uint32_t>(answer.scode), improperIndex);
    // The last parameter is the refused index. In an empty list even 0 is out of range.
    EXPECT_EQ(newestStatus(), (std::vector<std::string>{"10051", "???", "0"}));
    empty->Release();

    VxObjectList* list = filledList();
    // The by-reference index reads 1 and selects the session record. The chained one points to a
    // variant that holds the short 2 and selects the container, so two steps must be followed.
    std::int32_t position = 1;
    VARIANT byReference;
    byReference.vt = VT_BYREF | VT_I4;
    byReference.plVal = &position;
    VARIANT small;
    small.vt = VT_I2;
    small.iVal = 2;
    VARIANT byte;
    byte.vt = VT_UI1;
    byte.bVal = 0;
    VARIANT chain;
    chain.vt = VT_BYREF | VT_VARIANT;
    chain.pvarVal = &small;
    struct Case {
        VARIANT index;
        DISPID member;
        std::string kind;
    };
    // Members 0 and 3 both give an entry: 0 is the DISPID of an object's default member, which
    // lets a script index the list directly.
    const Case cases[] = {
        {longIndex(0), 3, companyKind()}, {byReference, 3, recordKind()}, {small, 0, containerKind()},
        {byte, 0, companyKind()},         {chain, 3, containerKind()},
    };
    for (const Case& c : cases) EXPECT_EQ(itemKind(list, c.index, c.member), c.kind) << c.index.vt;

    VARIANT real;
    // The value 1 would be a good position, so the refusal is due to the type alone:
    // floating-point indexes are not converted.
    real.vt = VT_R8;
    real.dblVal = 1;
    struct Refused {
        VARIANT index;
        std::vector<std::string> status;
    };
    // With three entries, 3 is the first position past the end and -1 the first before the start.
    const Refused refused[] = {
        {real, {"10051", "???", "bad index type"}},
        {longIndex(3), {"10051", "???", "3"}},
        {longIndex(-1), {"10051", "???", "-1"}},
    };
    for (const Refused& r : refused) {
        // Invoke takes a pointer to a variant that may be changed, so the constant case is copied
        // first.
        VARIANT index = r.index;
        answer = invoke(list, 0, DISPATCH_METHOD, &index, result);
        EXPECT_EQ(answer.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(static_cast<std::uint32_t>(answer.scode), improperIndex);
        EXPECT_EQ(newestStatus(), r.status);
    }

    VARIANT count;
    EXPECT_EQ(invoke(list, 1, DISPATCH_PROPERTYGET, nullptr, count).hr, S_OK);
    EXPECT_EQ(count.lVal, 3);
    VARIANT id;
    EXPECT_EQ(invoke(list, 2, DISPATCH_PROPERTYGET, nullptr, id).hr, S_OK);
    EXPECT_EQ(utf8FromBstr(id.bstrVal), "VxObjectList");
    VariantClear(&id);
    list->Release();
}

TEST_P(VxObjectListTest, EnumeratorFetchesSkipsAndClones)
{
    auto* list = new VxObjectList(*session);
    list->add(core->getCompany());
    list->add(core->getSessionRecord());
    IEnumVARIANT* enumerator = newEnum(list);

    VARIANT values[3];
    // A start value that cannot be the right answer, so the 2 below must have been written by
    // Next.
    ULONG got = 7;
    // The count pointer may be null only when a single element is asked for. The refused call must
    // not move the position: the next call still gives both entries.
    EXPECT_EQ(enumerator->Next(3, values, nullptr), E_INVALIDARG);
    EXPECT_EQ(enumerator->Next(3, values, &got), S_FALSE);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(kindOf(values[0].pdispVal), companyKind());
    EXPECT_EQ(kindOf(values[1].pdispVal), recordKind());
    // The unfilled slot must be set to empty, since the array starts uninitialised and every slot
    // is cleared afterwards.
    EXPECT_EQ(values[2].vt, VT_EMPTY);
    for (VARIANT& v : values) VariantClear(&v);

    // Skips beyond the end, also by counts that would wrap the position.
    for (ULONG skip : {ULONG{3}, ULONG{0xFFFFFFFFu}}) {
        SCOPED_TRACE(skip);
        EXPECT_EQ(enumerator->Reset(), S_OK);
        EXPECT_EQ(enumerator->Skip(1), S_OK);
        // From position 1, adding 0xFFFFFFFF in 32 bits would wrap to 0 and make the first entry
        // appear again. The empty drain shows that the position stays at the end.
        EXPECT_EQ(enumerator->Skip(skip), S_FALSE);
        EXPECT_EQ(drain(*enumerator), std::vector<std::string>{});
    }

    // A clone keeps its entries and position when the original changes.
    EXPECT_EQ(enumerator->Reset(), S_OK);
    EXPECT_EQ(enumerator->Skip(1), S_OK);
    IEnumVARIANT* clone = nullptr;
    ASSERT_EQ(enumerator->Clone(&clone), S_OK);
    list->clear();
    EXPECT_EQ(drain(*clone), std::vector<std::string>{recordKind()});
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(drain(*clone), (std::vector<std::string>{companyKind(), recordKind()}));
    // The original reads the list itself and not a copy: it stood at position 1 with the record
    // still to come, and yields nothing once the list is cleared.
    EXPECT_EQ(drain(*enumerator), std::vector<std::string>{});
    clone->Release();
    enumerator->Release();
    list->Release();
}

// Each request for an enumerator must give one with its own position. If the loops shared one, the
// first inner loop would run to the end and the outer would see a single entry.
TEST_P(VxObjectListTest, NestedLoopsOverOneListEachSeeEveryEntry)
{
    VxObjectList* list = filledList();
    const std::vector<std::string> all{companyKind(), recordKind(), containerKind()};
    IEnumVARIANT* outer = newEnum(list);
    std::vector<std::string> seen;
    for (;;) {
        VARIANT v;
        // A null count is allowed here because just one element is requested.
        if (outer->Next(1, &v, nullptr) != S_OK) break;
        seen.push_back(kindOf(v.pdispVal));
        VariantClear(&v);
        IEnumVARIANT* inner = newEnum(list);
        EXPECT_EQ(drain(*inner), all);
        inner->Release();
    }
    EXPECT_EQ(seen, all);
    outer->Release();
    list->Release();
}

TEST_P(VxObjectListTest, MembersTraceTheirEntry)
{
    VxObjectList* list = filledList();
    // Opened after the list is filled and before the members are called, so their entries fall
    // within the capture.
    qyx::test::TraceCapture trace(1);
    VARIANT result;
    for (DISPID member : {1, 2}) {
        EXPECT_EQ(invoke(list, member, DISPATCH_PROPERTYGET, nullptr, result).hr, S_OK);
        VariantClear(&result);
    }
    EXPECT_EQ(itemKind(list, longIndex(0)), companyKind());
    IEnumVARIANT* enumerator = newEnum(list);
    EXPECT_EQ(drain(*enumerator).size(), 3u);
    enumerator->Release();
    for (const char* name : {"GetCount", "GetId", "GetItem", "_NewEnum", "XEnumVARIANT::Next"})
        EXPECT_TRUE(trace.contains(std::string(">>> VxObjectList::") + name + " for: 0x")) << name << trace.text();
    list->Release();
}

// remove searches from the end and answers 0 for a removal and -1 when the object is not there;
// the result is not a position.
TEST_P(VxObjectListTest, RemoveTakesTheLastEntryOfTheObject)
{
    auto* list = new VxObjectList(*session);
    list->add(core->getCompany());
    list->add(core->getSessionRecord());
    list->add(core->getCompany());
    EXPECT_EQ(list->remove(core->getCompany().get()), 0);
    // From company, record, company the last one goes, which leaves company, record. Removing the
    // first instead would leave record, company and fail these two checks.
    EXPECT_EQ(itemKind(list, longIndex(0)), companyKind());
    EXPECT_EQ(itemKind(list, longIndex(1)), recordKind());
    EXPECT_EQ(list->entries().getSize(), 2);
    EXPECT_EQ(list->remove(core->getCompany().get()), 0);
    EXPECT_EQ(list->remove(core->getCompany().get()), -1);
    EXPECT_EQ(itemKind(list, longIndex(0)), recordKind());
    list->Release();
}

TEST_P(VxObjectListTest, CapacityGrowsByAnEighthBetweenFourAnd1024)
{
    auto* list = new VxObjectList(*session);
    std::vector<int> capacities;
    for (int i = 0; i < 13; ++i) {
        list->add(core->getCompany());
        // Notes a capacity only when it changes, so the list shows the growth steps and not one
        // number per add.
        if (capacities.empty() || capacities.back() != list->entries().getCapacity())
            capacities.push_back(list->entries().getCapacity());
    }
    // The first add allocates 1. An eighth of such small sizes is below the minimum step of 4, so
    // the 2nd, 6th and 10th adds give 5, 9 and 13, and 13 entries just fit.
    EXPECT_EQ(capacities, (std::vector<int>{1, 5, 9, 13}));
    list->clear();
    list->entries().setSize(8192);
    list->add(core->getCompany());
    // An eighth of 8192 is 1024, exactly the largest step.
    EXPECT_EQ(list->entries().getCapacity(), 8192 + 1024);
    list->Release();
}

TEST_P(VxObjectListTest, ListKeepsItsSessionAndItsRowUntilItGoes)
{
    auto* list = filledList();
    // Counts the session rows in the database, which shows from outside whether the session has
    // really ended.
    const auto rows = [&] { return database->queryText("SELECT COUNT(*) FROM fwsession"); };
    EXPECT_EQ(rows(), "1");
    session->Release();
    session = nullptr;
    EXPECT_EQ(rows(), "1");
    // Must come before the list is released: the core pointer behind companyKind() is now kept
    // valid by the list alone.
    EXPECT_EQ(itemKind(list, longIndex(0)), companyKind());
    list->Release();
    // The list held the last reference to the session, so releasing it ends the session and
    // removes the row.
    EXPECT_EQ(rows(), "0");
}

// An ordinary list holds a reference to its session. The session's own scratch list must not, as
// the two would then keep each other alive; the counts 2, 1 and finally 0 show that there is no
// hidden reference.
TEST_P(VxObjectListTest, ScratchListDoesNotKeepItsSessionAlive)
{
    auto* fresh = new VxSession;
    EXPECT_EQ(fresh->AddRef(), 2u);
    EXPECT_EQ(fresh->Release(), 1u);
    fresh->scratchList().add(core->getCompany());
    fresh->scratchList().add(core->getSessionRecord());
    fresh->scratchList().add(core->getCompany());
    // Takes away the later of the two company entries, so the session record stays at position 1.
    fresh->removeScratchObject(core->getCompany().get());
    EXPECT_EQ(fresh->scratchList().entries().getSize(), 2);
    EXPECT_EQ(fresh->scratchList().entries().getAt(1).get(), core->getSessionRecord().get());
    // Read while the session still exists. The search below compares numbers and not pointers,
    // because the object may no longer be touched.
    const std::int32_t id = fresh->serialNumber();
    EXPECT_EQ(fresh->Release(), 0u);
    const auto& sessions = VxSession::sessions();
    EXPECT_TRUE(std::none_of(sessions.begin(), sessions.end(), [&](VxSession* s) { return s->serialNumber() == id; }));
}

}  // namespace

namespace {

// The language list's generation grows with each change and never takes
// the value -1.
TEST_P(VxObjectListTest, LanguageGenerationSkipsMinusOne)
{
    // One step up from -2 would be -1, so the next accepted change must land on 0.
    core->setLanguageGeneration(-2);
    VARIANT language;
    language.vt = VT_BSTR;
    language.bstrVal = bstrFromUtf8("en");
    EXPECT_EQ(session->put_languageArray(language), S_OK);
    EXPECT_EQ(core->getLanguageGeneration(), 0);
    VARIANT refused;
    refused.vt = VT_I4;
    refused.lVal = 1;
    EXPECT_EQ(session->put_languageArray(refused), static_cast<HRESULT>(0x80000000u | VxMsgBadObject));
    // A refused value leaves the generation as it was, so a failed call does not count as a change
    // of the language list.
    EXPECT_EQ(core->getLanguageGeneration(), 0);
    VARIANT none;
    none.vt = VT_EMPTY;
    // An empty variant is accepted and counts as a change, moving the generation from 0 to 1.
    EXPECT_EQ(session->put_languageArray(none), S_OK);
    EXPECT_EQ(core->getLanguageGeneration(), 1);
    // The text still belongs to the test after the call and is freed here.
    VariantClear(&language);
}

}  // namespace
