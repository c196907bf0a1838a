// The test server's interface, as its early-bound clients see it: one
// creatable dual class QyxTest (ProgID "QyxTest.Object") with the interface
// IQyxTest, an enumeration, and the type library QYXTEST holding them.
#pragma once

#include <array>

#include "automation/members.h"
#include "automation/typeinfo.h"

namespace qyx::test {

using namespace qyx::automation;

// The user column: what the members trace, and their frame.
struct TestMemberUse {
    // Written as class and accessor, such as "QyxTest::GetName", which differs from the method
    // name get_name.
    const char* traceName;
    // 1 for the rows from concat to callBack and 0 from isOwn on; the member list test reads back
    // one value of each sort.
    int frame;
};

// Each row gives a constant's name, value and help text. The value 7 differs from the row's index
// 1, so a test that reads it cannot pass by mistaking the index for the value.
#define QYX_TEST_KINDS(C)                  \
    C(QyxKindPlain, 0, "A plain object")   \
    C(QyxKindSpecial, 7, "A special one")

// Also yields QyxTestKind_info, which qyxTestLibrary puts into its type table.
QYX_ENUMERATION(QyxTestKind, QYX_TEST_KINDS, "Kinds of test objects")

// {36BACBD0-742F-4C28-BB6B-80359FE5AB12}
inline constexpr IID IID_IQyxTest{0x36BACBD0, 0x742F, 0x4C28, {0xBB, 0x6B, 0x80, 0x35, 0x9F, 0xE5, 0xAB, 0x12}};
// {8C52CF2F-ED07-4361-81B6-7909C786A4AF}
inline constexpr CLSID CLSID_QyxTest{0x8C52CF2F, 0xED07, 0x4361, {0x81, 0xB6, 0x79, 0x09, 0xC7, 0x86, 0xA4, 0xAF}};
// {C4207DE5-E187-4720-87E5-36200FDEAEA6}
inline constexpr GUID LIBID_QyxTest{0xC4207DE5, 0xE187, 0x4720, {0x87, 0xE5, 0x36, 0x20, 0x0F, 0xDE, 0xAE, 0xA6}};

// Needed before the member list, because describe takes an Interface<IQyxTest> parameter. Each row
// there gives the kind, name, DISPID, help text, user column and parameters. The class implements
// a get row as get_name, a put row as put_name and a putref row as putref_item, with Retval as a
// trailing pointer. Row order matters: the type library tests address members by index, with
// concat at 0, describe at 7 and fail at 8, and the text in test_server.tlb must match these rows.
// Id has the fixed DISPID 0, which makes it the default member.
struct IQyxTest;

// clang-format off
#define IQyxTest_MEMBERS(M)                                                                                      \
    M(method, concat, autoId, "Joins a text, a number and a described value", (TestMemberUse{"QyxTest::concat", 1}), \
      In<Text, "first">, In<Long, "second">, Optional<Variant, "third">, Retval<Text, "joined">)                 \
    M(get, name, autoId, "The object's name", (TestMemberUse{"QyxTest::GetName", 1}), Retval<Text, "value">)     \
    M(put, name, autoId, "The object's name", (TestMemberUse{"QyxTest::SetName", 1}), In<Text, "value">)         \
    M(get, item, autoId, "A value or an object", (TestMemberUse{"QyxTest::GetItem", 1}), Retval<Variant, "value">) \
    M(put, item, autoId, "A value or an object", (TestMemberUse{"QyxTest::SetItem", 1}), In<Variant, "value">)   \
    M(putref, item, autoId, "A value or an object", (TestMemberUse{"QyxTest::SetRefItem", 1}),                   \
      In<Dispatch, "value">)                                                                                     \
    M(method, setIndex, autoId, "Stores twice the index through the VARIANT", (TestMemberUse{"QyxTest::setIndex", 1}), \
      In<Long, "index">, InOut<Variant, "realIndex">)                                                            \
    M(method, describe, autoId, "The name of another test object", (TestMemberUse{"QyxTest::describe", 1}),     \
      In<Interface<IQyxTest>, "other">, Retval<Text, "name">)                                                   \
    M(method, fail, autoId, "Fails with the code after setting the error record",                               \
      (TestMemberUse{"QyxTest::fail", 1}), In<Long, "code">)                                                     \
    M(method, crash, autoId, "Touches memory it may not", (TestMemberUse{"QyxTest::crash", 1}))                  \
    M(method, callBack, autoId, "Calls a member of a client object by name", (TestMemberUse{"QyxTest::callBack", 1}), \
      In<Dispatch, "target">, In<Text, "member">, Retval<Variant, "result">)                                    \
    M(method, isOwn, autoId, "Whether an object is a test object of this module", (TestMemberUse{"QyxTest::isOwn", 0}), \
      In<Unknown, "object">, Retval<Bool, "own">)                                                                \
    M(get, kind, autoId, "The kind of the object", (TestMemberUse{"QyxTest::GetKind", 0}),                       \
      Retval<Enumeration<QyxTestKind>, "value">)                                                                \
    M(get, startUps, autoId, "How often the module started", (TestMemberUse{"QyxTest::GetStartUps", 0}),        \
      Retval<Long, "count">)                                                                                     \
    M(get, liveCount, autoId, "The live test objects of the module", (TestMemberUse{"QyxTest::GetLiveCount", 0}), \
      Retval<Long, "count">)                                                                                     \
    M(get, Id, id(0), "The default member: the name", (TestMemberUse{"QyxTest::GetId", 0}), Retval<Text, "value">)
// clang-format on

QYX_DUAL_INTERFACE(IQyxTest, IQyxTest_MEMBERS, IID_IQyxTest, "A test object", TestMemberUse)

inline const TypeLibraryInfo& qyxTestLibrary()
{
    // Static, like the tables below, because the library description refers to them after this
    // function has returned. The interface named here is the one the class reports as its default.
    static const ClassInfo testClass{"QyxTest", &CLSID_QyxTest, "A test object", typeFlagCanCreate,
                                     &IQyxTest::interfaceInfo()};
    // The order fixes the type indexes that clients and tests use: 0 for the enumeration, 1 for
    // the interface, 2 for the class. Moving an entry also changes the library's text form.
    static const std::array<TypeEntry, 3> types{typeEntry(QyxTestKind_info), typeEntry(IQyxTest::interfaceInfo()),
                                                typeEntry(testClass)};
    // Version 1.0, with locale 0x0409, US English.
    static const TypeLibraryInfo library{"QYXTEST", &LIBID_QyxTest, 1, 0, 0x0409, "Objects for the automation tests",
                                         types};
    // Each call returns the same object, so its address can be kept, as testModule does.
    return library;
}

}  // namespace qyx::test
