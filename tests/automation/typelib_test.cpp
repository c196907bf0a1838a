/*
 * Checks that the compiled type library tables, their text form and the ITypeLib built from them
 * agree, and that a text which differs is turned down. The tables come from qyxTestLibrary;
 * describeTypeLibrary makes a comparable description of them, which the tests write, read back,
 * alter and load. A small dispatch-only class then covers calls through Invoke with explicit
 * DISPIDs and the way thrown exceptions reach EXCEPINFO. Many checks use indexes that follow the
 * row order in test_server.h, so a change there must be carried over here and into
 * test_server.tlb.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "automation/object.h"
#include "automation/server/test_server.h"
#include "automation/test_objects.h"
#include "automation/typelib_text.h"
#include "platform/exceptions.h"

namespace {

using namespace qyx::test;
using namespace qyx::automation;

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty text, which then fails the comparison in the test.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string resourceFile = std::string(QYX_FIXTURES_DIR) + "/../automation/server/test_server.tlb";

TEST(TypeLibraryText, ReadsBackEqualToTheTables)
{
    const TypeLibraryDescription tables = describeTypeLibrary(qyxTestLibrary());
    const std::string text = writeTypeLibraryText(tables);
    const auto read = readTypeLibraryText(text);
    ASSERT_TRUE(read.has_value());
    // Nothing may be lost on the way through the text: the description read back must equal the
    // one it was written from.
    EXPECT_EQ(*read, tables);
    // The server's TYPELIB resource is this text.
    EXPECT_EQ(fileText(resourceFile), text);
    // The same text must also pass the check that ADifferingDescriptionIsRefused expects to fail
    // for altered texts.
    EXPECT_TRUE(matchesCompiledTables(text, qyxTestLibrary()));

    ASSERT_EQ(read->types.size(), 3u);
    // Spot checks by position: type 0 is the enumeration and type 2 the class. They would catch an
    // error that the tables and the text share, which the comparison above cannot see.
    EXPECT_EQ(read->types[0].constants[1].name, "QyxKindSpecial");
    EXPECT_EQ(read->types[0].constants[1].value, 7);
    EXPECT_EQ(read->types[0].constants[1].help, "A special one");
    EXPECT_EQ(read->types[2].defaultInterface, "IQyxTest");
}

TEST(MemberList, TheUserColumnFollowsTheMembers)
{
    const auto users = IQyxTest::memberUsers();
    // One user entry per member, in row order, so an index into one list fits the other. Index 2
    // is the put row of name, and the last entry is Id with frame 0.
    ASSERT_EQ(users.size(), IQyxTest::interfaceInfo().members.size());
    EXPECT_STREQ(users[0].traceName, "QyxTest::concat");
    EXPECT_STREQ(users[2].traceName, "QyxTest::SetName");
    EXPECT_EQ(users[2].frame, 1);
    EXPECT_EQ(users.back().frame, 0);
}

TEST(TypeLibraryText, ADifferingDescriptionIsRefused)
{
    const std::string text = writeTypeLibraryText(describeTypeLibrary(qyxTestLibrary()));
    // One member moved: describe and fail change places.
    TypeLibraryDescription moved = *readTypeLibraryText(text);
    auto& members = moved.types[1].members;
    // The entries change places, then the slots and DISPIDs are swapped back. Position 7 thus
    // keeps its old numbers but now holds fail, so the numbering still runs in order and only the
    // members differ.
    std::swap(members[7], members[8]);
    std::swap(members[7].slot, members[8].slot);
    std::swap(members[7].dispid, members[8].dispid);
    const std::string movedText = writeTypeLibraryText(moved);
    // The altered text must still be readable, so that the refusal below comes from the comparison
    // with the tables and not from a syntax error.
    ASSERT_TRUE(readTypeLibraryText(movedText).has_value());
    EXPECT_FALSE(matchesCompiledTables(movedText, qyxTestLibrary()));
    // A non-null start value, never dereferenced, shows that a failed load sets the pointer to
    // null instead of leaving it alone.
    ITypeLib* library = reinterpret_cast<ITypeLib*>(&moved);
    EXPECT_EQ(loadTypeLibraryText(movedText, qyxTestLibrary(), &library), E_FAIL);
    EXPECT_EQ(library, nullptr);
    ASSERT_EQ(loadTypeLibraryText(fileText(resourceFile), qyxTestLibrary(), &library), S_OK);
    EXPECT_EQ(library->GetTypeInfoCount(), 3u);
    library->Release();

    // In turn: no text at all, a type without a library line, a text cut in half with a stray
    // quote, a member line where no interface is open (the last type is a class), an unknown line,
    // and a member with two kinds.
    const std::string refused[] = {
        "",
        "enum X \"no library line\"\n",
        text.substr(0, text.size() / 2) + "\"",
        text + "member 1 2 method m \"member outside an interface\"\n",
        text + "unknown line\n",
        text + "  member 23 5 method,get x \"two kinds\"\n",
    };
    for (const std::string& t : refused) EXPECT_FALSE(matchesCompiledTables(t, qyxTestLibrary())) << t;
}

// Covers quotes and a backslash inside a help text, a help text made of two quotes only, and a
// negative constant, all of which must survive writing and reading.
TEST(TypeLibraryText, QuotedTextsKeepQuotesAndBackslashes)
{
    TypeLibraryDescription library;
    library.name = "L";
    library.help = "say \"hi\" \\ there";
    TypeDescription e;
    e.name = "E";
    e.constants.push_back({"C", -5, "\"\""});
    library.types.push_back(e);
    const auto read = readTypeLibraryText(writeTypeLibraryText(library));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, library);
}

TEST(TypeLibrary, AnswersItsTypesByIndexAndIdentity)
{
    ITypeLib* library = nullptr;
    ASSERT_EQ(typeLibraryOf(qyxTestLibrary(), &library), S_OK);
    TLIBATTR attributes{};
    ASSERT_EQ(library->GetLibAttr(&attributes), S_OK);
    EXPECT_EQ(attributes.guid, LIBID_QyxTest);
    EXPECT_EQ(attributes.lcid, 0x0409u);
    EXPECT_EQ(attributes.wMajorVerNum, 1);
    EXPECT_EQ(library->GetTypeInfoCount(), 3u);
    BSTR name = nullptr;
    BSTR doc = nullptr;
    // Index -1 asks for the documentation of the library itself rather than of one of its types.
    ASSERT_EQ(library->GetDocumentation(-1, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(utf8FromBstr(name), "QYXTEST");
    EXPECT_EQ(utf8FromBstr(doc), "Objects for the automation tests");
    SysFreeString(name);
    SysFreeString(doc);

    ITypeInfo* enumeration = nullptr;
    ASSERT_EQ(library->GetTypeInfo(0, &enumeration), S_OK);
    TYPEATTR a{};
    ASSERT_EQ(enumeration->GetTypeAttr(&a), S_OK);
    EXPECT_EQ(a.kind, TypeKind::enumeration);
    EXPECT_EQ(a.cVars, 2);
    VARDESC constant{};
    ASSERT_EQ(enumeration->GetVarDesc(1, &constant), S_OK);
    // The constant at index 1 has the value 7, so index and value cannot be confused.
    EXPECT_EQ(constant.value, 7);
    ASSERT_EQ(enumeration->GetDocumentation(1, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(utf8FromBstr(name), "QyxKindSpecial");
    EXPECT_EQ(utf8FromBstr(doc), "A special one");
    SysFreeString(name);
    SysFreeString(doc);
    enumeration->Release();

    ITypeInfo* coclass = nullptr;
    // Goes from the class to its default interface and from there back to the library, which must
    // report index 1, the interface's place in the type table.
    ASSERT_EQ(library->GetTypeInfoOfGuid(CLSID_QyxTest, &coclass), S_OK);
    ASSERT_EQ(coclass->GetTypeAttr(&a), S_OK);
    EXPECT_EQ(a.kind, TypeKind::coclass);
    EXPECT_EQ(a.flags, typeFlagCanCreate);
    ITypeInfo* defaultInterface = nullptr;
    ASSERT_EQ(coclass->GetDefaultInterface(&defaultInterface), S_OK);
    ASSERT_EQ(defaultInterface->GetTypeAttr(&a), S_OK);
    EXPECT_EQ(a.guid, IID_IQyxTest);
    std::uint32_t index = 0;
    ITypeLib* containing = nullptr;
    ASSERT_EQ(defaultInterface->GetContainingTypeLib(&containing, &index), S_OK);
    EXPECT_EQ(index, 1u);
    // Each pointer obtained on the way holds its own reference and is released separately.
    containing->Release();
    defaultInterface->Release();
    coclass->Release();

    ITypeInfo* none = nullptr;
    // With three types, 3 is the first index past the end; the out pointer must stay null.
    EXPECT_EQ(library->GetTypeInfo(3, &none), DISP_E_BADINDEX);
    EXPECT_EQ(none, nullptr);
    library->Release();
}

// A dispatch-only class: explicit DISPIDs, a default member by alias, and a
// DispatchException that fills the exception information.
// {33B16624-52AA-4900-A4C2-DD967EECB5F0}
constexpr IID IID_INotes{0x33B16624, 0x52AA, 0x4900, {0xA4, 0xC2, 0xDD, 0x96, 0x7E, 0xEC, 0xB5, 0xF0}};

#define INotes_MEMBERS(M)                                                                            \
    M(get, text, id(1), "The text", 0, Retval<Text, "value">)                                        \
    M(alias_get, text, id(0), "The text, as the default member", 0, Retval<Text, "value">)           \
    M(method, raise, id(2), "Throws a dispatch exception", 0, In<Long, "status">)                    \
    M(method, throwOther, id(3), "Throws something else", 0)

// The member list declares the methods, and their bodies follow below. The alias_get row has no
// body of its own: DISPID 0 reaches the same get_text as DISPID 1.
class Notes final : public DispatchOnlyObject<Notes> {
public:
    QYX_DISPATCH_MEMBERS(INotes_MEMBERS)
};

QYX_DISPATCH_INTERFACE(Notes, INotes, INotes_MEMBERS, IID_INotes, "Notes")

HRESULT Notes::get_text(BSTR* value)
{
    *value = bstrFromUtf8("noted");
    return S_OK;
}

HRESULT Notes::raise(std::int32_t status)
{
    // The arguments after the text come out as help context 9 and error code 3 in EXCEPINFO.
    qyx::platform::DispatchException e("raised on purpose", 9, 3);
    e.source = "Notes";
    e.statusCode = status;
    throw e;
}

HRESULT Notes::throwOther() { throw std::runtime_error("not a dispatch exception"); }

TEST(DispatchOnly, ExplicitDispidsAliasesAndDispatchExceptions)
{
    auto* notes = new Notes();
    void* dispatch = nullptr;
    ASSERT_EQ(notes->QueryInterface(IID_INotes, &dispatch), S_OK);
    EXPECT_EQ(dispatch, static_cast<IDispatch*>(notes));
    static_cast<IDispatch*>(dispatch)->Release();

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // 0 is the alias and 1 the property itself; both must give the same text.
    for (DISPID member : {0, 1}) {
        VARIANT result;
        ASSERT_EQ(notes->Invoke(member, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
        EXPECT_EQ(utf8FromBstr(result.bstrVal), "noted");
        VariantClear(&result);
    }

    VARIANT status = i4(0x1234);
    DISPPARAMS one{&status, nullptr, 1, 0};
    EXCEPINFO exception{};
    EXPECT_EQ(notes->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, &exception, nullptr), DISP_E_EXCEPTION);
    // The status 0x1234 is reported as the failure code 0x80001234.
    EXPECT_EQ(exception.scode, static_cast<SCODE>(0x80001234u));
    EXPECT_EQ(exception.wCode, 3);
    EXPECT_EQ(exception.dwHelpContext, 9u);
    EXPECT_EQ(utf8FromBstr(exception.bstrDescription), "raised on purpose");
    EXPECT_EQ(utf8FromBstr(exception.bstrSource), "Notes");
    // The caller owns the strings in EXCEPINFO and frees them.
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);

    // Clears the freed string pointers and old codes, so the checks below see only what the second
    // call wrote.
    exception = EXCEPINFO{};
    EXPECT_EQ(notes->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &exception, nullptr), DISP_E_EXCEPTION);
    // An exception of another type is reported as E_UNEXPECTED, and its message is not passed on.
    EXPECT_EQ(exception.scode, E_UNEXPECTED);
    EXPECT_EQ(exception.bstrDescription, nullptr);

    ITypeInfo* info = nullptr;
    ASSERT_EQ(notes->GetTypeInfo(0, 0, &info), S_OK);
    TYPEATTR a{};
    ASSERT_EQ(info->GetTypeAttr(&a), S_OK);
    EXPECT_EQ(a.kind, TypeKind::dispatch);
    // The alias counts as a function of its own, which makes four.
    EXPECT_EQ(a.cFuncs, 4);
    FUNCDESC d{};
    ASSERT_EQ(info->GetFuncDesc(2, &d), S_OK);
    EXPECT_EQ(d.memid, 2);
    // raise is reached through Invoke alone, so it has no vtable offset, and -1 says so.
    EXPECT_EQ(d.oVft, -1);
    info->Release();
    // Zero here and in liveObjects shows that neither the calls nor the two exceptions left a
    // reference behind.
    EXPECT_EQ(notes->Release(), 0u);
    EXPECT_EQ(Notes::liveObjects(), 0u);
}

}  // namespace
