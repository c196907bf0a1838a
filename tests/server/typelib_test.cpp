// The type library QYX: its checked-in text, its types and the DISPIDs of
// the members.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "automation/bstr.h"
#include "automation/typelib_text.h"
#include "platform/resources.h"
#include "automation/object.h"
#include "server/typelib.h"

namespace {

using namespace qyx::server;

// A path that cannot be opened gives an empty string and no error, so a missing file shows up as a
// mismatch in the comparison below. Binary mode keeps line endings as they are, which makes that
// comparison one of exact bytes.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TypeLibraryText, CheckedInTextAndResourceAreTheWritersOutput)
{
    // The expected text is generated from the type tables in the program, so a change to a type or
    // member that appears in it must be matched by the checked-in file and by the embedded
    // resource.
    const std::string written = writeTypeLibraryText(describeTypeLibrary(qyxTypeLibrary()));
    const std::string checkedIn = readFile(QYX_SERVER_TLB);
    if (checkedIn != written) {
        // Written only on a mismatch, so the full output can be compared with the checked-in file.
        // The check that follows is an EXPECT, so the resource is still examined when the file
        // differs.
        std::ofstream(std::string(QYX_TEST_BINARY_DIR) + "/qyx.tlb.actual", std::ios::binary) << written;
    }
    EXPECT_EQ(checkedIn, written) << "the writer's output is in " << QYX_TEST_BINARY_DIR << "/qyx.tlb.actual";
    const auto resource = qyx::platform::findResource("TYPELIB", 1);
    ASSERT_TRUE(resource.has_value());
    EXPECT_EQ(std::string(*resource), written);
}

}  // namespace

namespace {

using namespace qyx::server;

// Entries without an interface pointer are passed over before the name is read. The result points
// into the library's own tables, so callers do not free it, and is nullptr when no entry has the
// name.
const InterfaceInfo* interfaceNamed(std::string_view name)
{
    for (const TypeEntry& entry : qyxTypeLibrary().types)
        if (entry.interface != nullptr && entry.interface->name == name) return entry.interface;
    return nullptr;
}

// The id starts as DISPID_UNKNOWN, which is -1 and which no test here expects, so a lookup that
// leaves it untouched fails the caller's comparison even though the HRESULT is dropped.
DISPID dispidOfName(const InterfaceInfo& info, const char* name)
{
    BSTR wide = bstrFromUtf8(name);
    DISPID id = DISPID_UNKNOWN;
    dispatchGetIDsOfNames(info, &wide, 1, &id);
    SysFreeString(wide);
    return id;
}

TEST(TypeLibrary, TypesComeInTheLibrarysOrderWithTheirKindsAndFlags)
{
    const TypeLibraryInfo& library = qyxTypeLibrary();
    EXPECT_EQ(library.name, "QYX");
    EXPECT_EQ(library.major, 1);
    EXPECT_EQ(library.minor, 0);
    EXPECT_EQ(library.lcid, 0x0409u);
    // 19 enumerations and 12 pairs of interface and coclass make 19 + 2 * 12 = 43. It is an ASSERT
    // because the fixed indices below would run past the end of a shorter list.
    ASSERT_EQ(library.types.size(), 43u);
    for (std::size_t i = 0; i < 19; ++i) EXPECT_EQ(library.types[i].kind, TypeKind::enumeration) << i;
    EXPECT_EQ(library.types[0].enumeration->name, "VxSelectionType");
    EXPECT_EQ(library.types[7].enumeration->name, "VxErrorMsg");
    EXPECT_EQ(library.types[18].enumeration->name, "VxLockCheck");
    const std::array<std::pair<const char*, TypeKind>, 12> interfaces{{
        {"IVxErrorObject", TypeKind::dispatch},
        {"IVxApp", TypeKind::dispatch},
        {"IVxObjectList", TypeKind::dispatch},
        {"IVxSession", TypeKind::dual},
        {"IVxSelection", TypeKind::dual},
        {"IVxOrderBy", TypeKind::dual},
        {"IVxDataContainer", TypeKind::dual},
        {"IVxDataDescriptor", TypeKind::dual},
        {"IVxReferenceDescriptor", TypeKind::dual},
        {"IVxDataFilter", TypeKind::dual},
        {"IVxDataObject", TypeKind::dual},
        {"IVxBcd", TypeKind::dual},
    }};
    // Each interface is directly followed by its coclass: i = 0 reads entries 19 and 20, i = 11
    // reads 41 and 42, the last. The kind is asserted before the matching pointer is used.
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        const TypeEntry& face = library.types[19 + 2 * i];
        const TypeEntry& coclass = library.types[20 + 2 * i];
        ASSERT_EQ(face.kind, interfaces[i].second) << i;
        EXPECT_EQ(face.interface->name, interfaces[i].first);
        const std::uint16_t flags =
            face.kind == TypeKind::dual ? (typeFlagHidden | typeFlagDual | typeFlagOleAutomation) : typeFlagHidden;
        EXPECT_EQ(face.interface->flags, flags) << interfaces[i].first;
        ASSERT_EQ(coclass.kind, TypeKind::coclass);
        // substr(1) drops the leading I, so IVxBcd belongs to the coclass VxBcd. The next check
        // compares addresses: the coclass has to refer to the very InterfaceInfo of the entry
        // before it, not to an equal copy.
        EXPECT_EQ(coclass.coclass->name, std::string_view(interfaces[i].first).substr(1));
        EXPECT_EQ(coclass.coclass->defaultInterface, face.interface);
        EXPECT_EQ(coclass.coclass->flags, typeFlagCanCreate);
    }
    EXPECT_EQ(library.types.back().coclass->help, "Vx Bcd");
}

TEST(TypeLibrary, InterfacesHaveTheirMemberCounts)
{
    const std::array<std::pair<const char*, std::size_t>, 12> counts{{
        {"IVxErrorObject", 13},
        {"IVxApp", 0},
        {"IVxObjectList", 4},
        {"IVxSession", 99},
        {"IVxSelection", 13},
        {"IVxOrderBy", 9},
        {"IVxDataContainer", 65},
        {"IVxDataDescriptor", 40},
        {"IVxReferenceDescriptor", 18},
        {"IVxDataFilter", 27},
        {"IVxDataObject", 88},
        {"IVxBcd", 25},
    }};
    for (const auto& [name, count] : counts) {
        const InterfaceInfo* info = interfaceNamed(name);
        ASSERT_NE(info, nullptr) << name;
        // An entry is left out only when it directly follows one with the same name and kind, so
        // an alias has to stand next to its member. Entries that share a name but differ in kind
        // count separately.
        std::size_t members = 0;
        // The alias of a member is no member of its own.
        for (std::size_t i = 0; i < info->members.size(); ++i)
            if (i == 0 || info->members[i].name != info->members[i - 1].name ||
                info->members[i].kind != info->members[i - 1].kind)
                ++members;
        EXPECT_EQ(members, count) << name;
    }
}

TEST(TypeLibrary, MembersCarryTheirOwnClassesTraceNames)
{
    for (const TypeEntry& entry : qyxTypeLibrary().types) {
        if (entry.kind != TypeKind::coclass) continue;
        const std::string prefix = std::string(entry.coclass->name) + "::";
        const InterfaceInfo& info = *entry.coclass->defaultInterface;
        // Stays empty for an interface the chain does not name. That fits IVxApp, which has no
        // members; an interface with members needs its own branch, or the size check after the
        // chain fails.
        std::span<const VxMemberUse> uses;
        if (info.name == "IVxSession")
            uses = IVxSession::memberUsers();
        else if (info.name == "IVxSelection")
            uses = IVxSelection::memberUsers();
        else if (info.name == "IVxOrderBy")
            uses = IVxOrderBy::memberUsers();
        else if (info.name == "IVxDataContainer")
            uses = IVxDataContainer::memberUsers();
        else if (info.name == "IVxDataDescriptor")
            uses = IVxDataDescriptor::memberUsers();
        else if (info.name == "IVxReferenceDescriptor")
            uses = IVxReferenceDescriptor::memberUsers();
        else if (info.name == "IVxDataFilter")
            uses = IVxDataFilter::memberUsers();
        else if (info.name == "IVxDataObject")
            uses = IVxDataObject::memberUsers();
        else if (info.name == "IVxBcd")
            uses = IVxBcd::memberUsers();
        else if (info.name == "IVxErrorObject")
            uses = IVxErrorObjectMembers::memberUsers();
        else if (info.name == "IVxObjectList")
            uses = IVxObjectListMembers::memberUsers();
        ASSERT_EQ(uses.size(), info.members.size()) << info.name;
        for (const VxMemberUse& use : uses) EXPECT_EQ(std::string(use.traceName).rfind(prefix, 0), 0u) << use.traceName;
    }
    EXPECT_EQ(memberUse<IVxSession>(IVxSessionMember::trigger).frame, VxFrame::none);
    EXPECT_EQ(memberUse<IVxSession>(IVxSessionMember::sqlGetInfo).traceName, std::string("VxSession::SQLGetInfo"));
    EXPECT_FALSE(memberUse<IVxSession>(IVxSessionMember::stopVxTrace).entryToSink);
    EXPECT_EQ(memberUse<IVxBcd>(IVxBcdMember::add).frame, VxFrame::bcd);
    EXPECT_EQ(memberUse<IVxBcd>(IVxBcdMember::toString).frame, VxFrame::none);
    EXPECT_EQ(memberUse<IVxSelection>(IVxSelectionMember::get_SelectionType).traceName,
              std::string("VxSelection::GetSelectionType"));
    EXPECT_EQ(memberUse<IVxDataContainer>(IVxDataContainerMember::Delete).traceName,
              std::string("VxDataContainer::deleteObject"));
    EXPECT_EQ(memberUse<IVxReferenceDescriptor>(IVxReferenceDescriptorMember::setRefIntegrity).frame, VxFrame::none);
    EXPECT_EQ(memberUse<IVxDataObject>(IVxDataObjectMember::get_attrEval).frame, VxFrame::none);
}

TEST(TypeLibrary, DispidsFollowTheRuleWithTheFixedOnes)
{
    for (const char* name :
         {"IVxSession", "IVxDataDescriptor", "IVxReferenceDescriptor", "IVxDataFilter", "IVxDataObject", "IVxBcd"}) {
        // Id holds 0, the DISPID of a default member, and both spellings reach it. The container
        // differs: its 0 belongs to Item, so its Id takes the first automatic number instead.
        EXPECT_EQ(dispidOfName(*interfaceNamed(name), "Id"), 0) << name;
        EXPECT_EQ(dispidOfName(*interfaceNamed(name), "id"), 0) << name;
    }
    const InterfaceInfo& container = *interfaceNamed("IVxDataContainer");
    EXPECT_EQ(dispidOfName(container, "Id"), firstAutoDispid);
    const int item = container.find(0, DISPATCH_METHOD);
    ASSERT_GE(item, 0);
    EXPECT_EQ(container.members[static_cast<std::size_t>(item)].name, "Item");
    // -4 is the standard DISPID_NEWENUM, through which Automation clients enumerate a collection,
    // and -5 below is DISPID_EVALUATE.
    EXPECT_EQ(dispidOfName(container, "_NewEnum"), -4);
    EXPECT_EQ(dispidOfName(*interfaceNamed("IVxDataObject"), "attrEval"), -5);
    EXPECT_EQ(dispidOfName(*interfaceNamed("IVxBcd"), "add"), 0x60020002);
    EXPECT_EQ(dispidOfName(*interfaceNamed("IVxBcd"), "getFractPart"), 0x60020018);
    const InterfaceInfo& list = *interfaceNamed("IVxObjectList");
    // The name leads to 3, while 0 leads to an entry that is also called Item: the alias makes it
    // the default member without changing the number its name gives.
    EXPECT_EQ(dispidOfName(list, "Item"), 3);
    const int alias = list.find(0, DISPATCH_METHOD);
    ASSERT_GE(alias, 0);
    EXPECT_EQ(list.members[static_cast<std::size_t>(alias)].name, "Item");
    // A put shares its get's number.
    const InterfaceInfo& session = *interfaceNamed("IVxSession");
    // The flag chooses between the entries that share one DISPID. The 3 is the index of the put in
    // members, not a DISPID.
    EXPECT_EQ(session.find(0x60020002, DISPATCH_PROPERTYPUT), 3);
}

TEST(TypeLibrary, MessageIdsComeFromTheListOfIds)
{
    const EnumerationInfo& ids = *qyxTypeLibrary().types[7].enumeration;
    ASSERT_EQ(ids.constants.size(), 147u);
    EXPECT_EQ(ids.constants.front().name, "VxMsgOk");
    EXPECT_EQ(ids.constants.back().name, "VxMsgModifyReadonly");
    EXPECT_EQ(ids.constants.back().value, 10145);
    for (const ConstantInfo& constant : ids.constants) {
        if (constant.name != "VxMsgBadObject") continue;
        EXPECT_EQ(constant.value, 10088);
        EXPECT_EQ(constant.help, "Bad object passed as argument $0.");
    }
}

}  // namespace
