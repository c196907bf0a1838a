// The automation interface of the object server: the identities of the
// type library QYX, the member lists of its nine dual interfaces and three
// dispatch interfaces, and the early-bound dual interfaces made from them.
//
// Each member's user column names its entry trace and the variant of the
// method frame it runs in, so the frame of a member is taken from the one
// list that also makes its vtable slot and its DISPID.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "automation/members.h"
#include "server/enumerations.h"

namespace qyx::server {

using namespace qyx::automation;

// clang-format off
// {DFA0709F-1E21-4CE2-9505-A0961BC1DE9F}
inline constexpr GUID LIBID_QYX{0xDFA0709F, 0x1E21, 0x4CE2, {0x95, 0x05, 0xA0, 0x96, 0x1B, 0xC1, 0xDE, 0x9F}};
// {4F5632B5-B4C4-4DF4-A9E0-960C14D20AA1}
inline constexpr GUID IID_IVxErrorObject{0x4F5632B5, 0xB4C4, 0x4DF4, {0xA9, 0xE0, 0x96, 0x0C, 0x14, 0xD2, 0x0A, 0xA1}};
// {F6D61EF2-9EC7-4673-864D-3FE6E358F43F}
inline constexpr GUID IID_IVxApp{0xF6D61EF2, 0x9EC7, 0x4673, {0x86, 0x4D, 0x3F, 0xE6, 0xE3, 0x58, 0xF4, 0x3F}};
// {1EE50448-50BF-418F-8352-935DDE35A6F0}
inline constexpr GUID IID_IVxObjectList{0x1EE50448, 0x50BF, 0x418F, {0x83, 0x52, 0x93, 0x5D, 0xDE, 0x35, 0xA6, 0xF0}};
// {C88C43D4-6A9E-40FE-9F7D-F40E1BDE5CED}
inline constexpr GUID IID_IVxSession{0xC88C43D4, 0x6A9E, 0x40FE, {0x9F, 0x7D, 0xF4, 0x0E, 0x1B, 0xDE, 0x5C, 0xED}};
// {A18B86D6-1B2B-45B8-AFCA-D77D5926FA3C}
inline constexpr GUID IID_IVxSelection{0xA18B86D6, 0x1B2B, 0x45B8, {0xAF, 0xCA, 0xD7, 0x7D, 0x59, 0x26, 0xFA, 0x3C}};
// {A078FFBC-9B0B-49AD-88BF-198AD7509DFD}
inline constexpr GUID IID_IVxOrderBy{0xA078FFBC, 0x9B0B, 0x49AD, {0x88, 0xBF, 0x19, 0x8A, 0xD7, 0x50, 0x9D, 0xFD}};
// {7A874D5A-3445-4753-AB71-183B91D062AF}
inline constexpr GUID IID_IVxDataContainer{0x7A874D5A, 0x3445, 0x4753, {0xAB, 0x71, 0x18, 0x3B, 0x91, 0xD0, 0x62, 0xAF}};
// {4B245918-0A95-4162-82F5-FF921BB44DC0}
inline constexpr GUID IID_IVxDataDescriptor{0x4B245918, 0x0A95, 0x4162, {0x82, 0xF5, 0xFF, 0x92, 0x1B, 0xB4, 0x4D, 0xC0}};
// {6F745CE6-C738-4588-A0BC-C18F84C90026}
inline constexpr GUID IID_IVxReferenceDescriptor{0x6F745CE6, 0xC738, 0x4588, {0xA0, 0xBC, 0xC1, 0x8F, 0x84, 0xC9, 0x00, 0x26}};
// {AE195B1F-C6E0-410D-A617-435E2D5E0C5B}
inline constexpr GUID IID_IVxDataFilter{0xAE195B1F, 0xC6E0, 0x410D, {0xA6, 0x17, 0x43, 0x5E, 0x2D, 0x5E, 0x0C, 0x5B}};
// {B6940FFD-8185-41D4-8D70-1A7EFE8DB090}
inline constexpr GUID IID_IVxDataObject{0xB6940FFD, 0x8185, 0x41D4, {0x8D, 0x70, 0x1A, 0x7E, 0xFE, 0x8D, 0xB0, 0x90}};
// {58C2BBF6-8C06-431D-B689-F11CF4E12DCD}
inline constexpr GUID IID_IVxBcd{0x58C2BBF6, 0x8C06, 0x431D, {0xB6, 0x89, 0xF1, 0x1C, 0xF4, 0xE1, 0x2D, 0xCD}};
// {8C36C6BF-1D51-42BB-8078-82D87793D426}
inline constexpr GUID CLSID_VxErrorObject{0x8C36C6BF, 0x1D51, 0x42BB, {0x80, 0x78, 0x82, 0xD8, 0x77, 0x93, 0xD4, 0x26}};
// {B851F70F-C117-4A3F-8B35-83B804CBF23F}
inline constexpr GUID CLSID_VxApp{0xB851F70F, 0xC117, 0x4A3F, {0x8B, 0x35, 0x83, 0xB8, 0x04, 0xCB, 0xF2, 0x3F}};
// {3D2FC8C8-FC0E-439C-A5CC-A8D17840D36F}
inline constexpr GUID CLSID_VxObjectList{0x3D2FC8C8, 0xFC0E, 0x439C, {0xA5, 0xCC, 0xA8, 0xD1, 0x78, 0x40, 0xD3, 0x6F}};
// {1304544C-B94F-48DD-932E-74D1E646EA1A}
inline constexpr GUID CLSID_VxSession{0x1304544C, 0xB94F, 0x48DD, {0x93, 0x2E, 0x74, 0xD1, 0xE6, 0x46, 0xEA, 0x1A}};
// {42913611-67BD-40E0-9C45-4A0D75C4C1B3}
inline constexpr GUID CLSID_VxSelection{0x42913611, 0x67BD, 0x40E0, {0x9C, 0x45, 0x4A, 0x0D, 0x75, 0xC4, 0xC1, 0xB3}};
// {08D36BEA-D8E3-418A-A6E7-909DBC66B681}
inline constexpr GUID CLSID_VxOrderBy{0x08D36BEA, 0xD8E3, 0x418A, {0xA6, 0xE7, 0x90, 0x9D, 0xBC, 0x66, 0xB6, 0x81}};
// {7A7C0800-92D3-438D-B8D1-23E96E8F316B}
inline constexpr GUID CLSID_VxDataContainer{0x7A7C0800, 0x92D3, 0x438D, {0xB8, 0xD1, 0x23, 0xE9, 0x6E, 0x8F, 0x31, 0x6B}};
// {DF60118D-783A-41BC-B6FA-63F681F429A0}
inline constexpr GUID CLSID_VxDataDescriptor{0xDF60118D, 0x783A, 0x41BC, {0xB6, 0xFA, 0x63, 0xF6, 0x81, 0xF4, 0x29, 0xA0}};
// {F637B4B3-2D36-47EF-A0BD-A1C934F862B5}
inline constexpr GUID CLSID_VxReferenceDescriptor{0xF637B4B3, 0x2D36, 0x47EF, {0xA0, 0xBD, 0xA1, 0xC9, 0x34, 0xF8, 0x62, 0xB5}};
// {EBE3DA37-8EFD-44D9-8FB5-E01D347A0713}
inline constexpr GUID CLSID_VxDataFilter{0xEBE3DA37, 0x8EFD, 0x44D9, {0x8F, 0xB5, 0xE0, 0x1D, 0x34, 0x7A, 0x07, 0x13}};
// {C69B6DD9-6C15-41D7-84B6-47A375F005F6}
inline constexpr GUID CLSID_VxDataObject{0xC69B6DD9, 0x6C15, 0x41D7, {0x84, 0xB6, 0x47, 0xA3, 0x75, 0xF0, 0x05, 0xF6}};
// {D4A7D299-AF9E-4281-8802-FD9FD443249C}
inline constexpr GUID CLSID_VxBcd{0xD4A7D299, 0xAF9E, 0x4281, {0x88, 0x02, 0xFD, 0x9F, 0xD4, 0x43, 0x24, 0x9C}};
// clang-format on

// The variants of the method frame.
enum class VxFrame : std::uint8_t {
    // vxFrame switches only when it is given a session that isn't null and isn't current already.
    // It then takes the session's core with coreOf, so createStatus queues on that core and the
    // entry hook counts the call there. The switch stays in force after an outermost member ends;
    // a frame entered inside another one puts the outer member's session back. The switch comes
    // before the entry hook, because the hook would otherwise count the call on the session that
    // was current before.
    switching,     // makes the object's session current first
    // Takes the same path as switching, with the fault guard, the entry hook, the catch and the
    // end line, but vxFrame ignores the session argument. Statuses and call counts therefore go to
    // whichever core is current at the time of the call. With no current core nothing is counted,
    // and a thrown failure answers 10091 with bit 31 set, 0x8000276B.
    nonSwitching,  // leaves the current session as it is
    // vxFrame doesn't run VxMethodEntry here, so such a call writes no entry line, isn't counted
    // and doesn't raise the call number. There is no fault guard and no nested scope either, and
    // the current session is left alone. What the body throws is turned into an HRESULT by
    // caught(), without the exceptional end line.
    bcd,           // catch and HRESULT rule only
    // The one variant whose failures leave vxFrame as exceptions: vxDispatchOnly fills in the
    // description of a DispatchException and throws it on, and lets other exceptions pass
    // untouched. It therefore suits only members that are called through the dispatch layer, which
    // makes the exception the caller's error. Because the hook runs first, an attempt that fails
    // is traced and counted too.
    entryOnly,     // entry hook only (dispatch-only classes)
    // Shares its case with bcd in vxFrame, so a member that is run through vxFrame with this value
    // still has its exceptions caught. Others don't call vxFrame at all: getErrorParameter of the
    // error object goes straight to vxDispatchOnly and its count getter just answers. In those the
    // value records the fact and switches nothing.
    none,          // no frame at all
};

// The user column of the member lists.
struct VxMemberUse {
    // The text between ">>> " and " for: 0x" in the entry line. It is written out for each entry
    // and need not match the member's name: Id and _Id of the error object both trace as
    // VxErrorObject::GetId, and Delete of a container as VxDataContainer::deleteObject. Only the
    // pointer is kept, so it has to be a literal or something else that lives as long as the
    // program. vxFrame doesn't read it for none and bcd.
    const char* traceName;
    // Read by the switch in vxFrame at each call. For a member that passes its memberUse() to
    // vxFrame, changing this column in the list changes the session switch, the tracing and the
    // way failures leave, with no edit in the member itself.
    VxFrame frame;
    // False for the member that removes the trace sink: its entry line does
    // not go to the sink it removes.
    bool entryToSink = true;
};

// A parameter of one of the server's interfaces, which may be declared
// further down: it travels as VT_DISPATCH and is asked for the interface.
template <class I, Name name_>
struct Iface {
    using type = I*;
    using interface = I;
    // Fixed without looking into I, which may still be an incomplete type here; only a pointer to
    // it is formed. That lets a list name an interface that is defined later, or the very one it
    // describes, as cloneSelection does.
    static constexpr VARTYPE vt = VT_DISPATCH;
    static constexpr std::string_view name = name_.view();
};
// An object of a dispatch-only class of the library, as its IDispatch.
template <Name name_>
struct ClassObject {
    using type = IDispatch*;
    using interface = IDispatch;
    // A dispatch-only class has no vtable interface of its own to ask for: its member struct
    // doesn't derive from IDispatch. The parameter therefore travels as a plain IDispatch*, and a
    // C++ caller gets no more type than that.
    static constexpr VARTYPE vt = VT_DISPATCH;
    // The class name is all that tells two such parameters apart: ClassObject<"VxErrorObject"> and
    // ClassObject<"VxObjectList"> have the same type, interface and VARTYPE.
    static constexpr std::string_view name = name_.view();
};

// The interfaces are declared ahead because their lists name each other, in circles in places.
// IVxSession is the first dual interface to be expanded below, and its members already answer
// IVxDataObject, IVxDataFilter, IVxDataContainer and IVxDataDescriptor pointers. A pointer to an
// incomplete type is enough for a virtual function's signature; the type information, which needs
// the complete types, follows after the last definition.
struct IVxSession;
// Named by the lists of the container, the data descriptor, the filter and the data object, and by
// its own for cloneSelection.
struct IVxSelection;
// Named by the lists of the container, both descriptors and the filter, and by its own for
// cloneOrderBy.
struct IVxOrderBy;
// Forms a circle with IVxDataObject: getAt answers an object, and the object's getContainer
// answers a container. No order of definition would do without one of these declarations.
struct IVxDataContainer;
// Forms a circle with IVxReferenceDescriptor: getReferenceDescriptor leads from a class to one of
// its references, getReferencedDataDescriptor from the reference to the class at its other end.
struct IVxDataDescriptor;
// Besides the data descriptor, the data object's list names it as the argument of
// getRefObjectWithCheck, getRefContainerWithCheck and doesReferenceExist.
struct IVxReferenceDescriptor;
// Needed by the session's getFilter, whose struct is expanded well before this one.
struct IVxDataFilter;
// Answered by session, container and filter members, all of which are expanded before its own
// definition.
struct IVxDataObject;
// Only its own list names it, as the answer of the arithmetic members.
struct IVxBcd;

// clang-format off
#define IVxErrorObject_MEMBERS(M) \
    M(get, ErrorId, id(1), "", (VxMemberUse{"VxErrorObject::GetErrorId", VxFrame::entryOnly}), Retval<Text, "value">) \
    M(get, errorTitle, id(2), "", (VxMemberUse{"VxErrorObject::GetErrorTitle", VxFrame::entryOnly}), Retval<Text, "value">) \
    M(get, errorText, id(3), "", (VxMemberUse{"VxErrorObject::GetErrorText", VxFrame::entryOnly}), Retval<Text, "value">) \
    M(get, errorHelpId, id(4), "", (VxMemberUse{"VxErrorObject::GetErrorHelpId", VxFrame::entryOnly}), Retval<Text, "value">) \
    M(get, errorResult, id(5), "", (VxMemberUse{"VxErrorObject::GetErrorResult", VxFrame::entryOnly}), Retval<Long, "value">) \
    M(get, errorSeverity, id(6), "", (VxMemberUse{"VxErrorObject::GetErrorSeverity", VxFrame::entryOnly}), Retval<Long, "value">) \
    M(get, ObjectType, id(7), "", (VxMemberUse{"VxErrorObject::GetObjectType", VxFrame::entryOnly}), Retval<Text, "value">) \
    M(get, Id, id(8), "", (VxMemberUse{"VxErrorObject::GetId", VxFrame::entryOnly}), Retval<Text, "value">) \
    M(get, _Id, id(0), "", (VxMemberUse{"VxErrorObject::GetId", VxFrame::entryOnly}), Retval<Text, "value">) \
    M(get, errorParameterCount, id(9), "", (VxMemberUse{"VxErrorObject::errorParameterCount", VxFrame::none}), Retval<Long, "value">) \
    M(method, getError, id(10), "", (VxMemberUse{"VxErrorObject::getError", VxFrame::entryOnly}), Retval<Long, "result">) \
    M(method, getErrorParameter, id(11), "", (VxMemberUse{"VxErrorObject::getErrorParameter", VxFrame::none}), In<Long, "index">, Retval<Text, "result">) \
    M(method, getErrorParameters, id(12), "", (VxMemberUse{"VxErrorObject::getErrorParameters", VxFrame::none}), Retval<Variant, "result">)

// The members of the dispatch-only list object. Two DISPIDs have a fixed meaning in automation: -4
// is the enumerator that a For Each loop asks for, and 0 is the default member. Item appears twice
// for that reason, once under its own id 3 and once as an alias under 0, so list.Item(x) and
// list(x) reach the same function. The alias is an entry of its own: the enumerators run get_Count
// 0, get_Id 1, get__NewEnum 2, Item 3, alias_Item 4, and both Item rows carry the same trace name
// and frame. Unlike in most lists here, Id isn't the default member.
#define IVxObjectList_MEMBERS(M) \
    M(get, Count, id(1), "", (VxMemberUse{"VxObjectList::GetCount", VxFrame::entryOnly}), Retval<Long, "value">) \
    M(get, Id, id(2), "", (VxMemberUse{"VxObjectList::GetId", VxFrame::entryOnly}), Retval<Text, "value">) \
    M(get, _NewEnum, id(-4), "", (VxMemberUse{"VxObjectList::_NewEnum", VxFrame::entryOnly}), Retval<Unknown, "value">) \
    M(method, Item, id(3), "", (VxMemberUse{"VxObjectList::GetItem", VxFrame::entryOnly}), In<Variant, "index">, Retval<Dispatch, "result">) \
    M(alias_method, Item, id(0), "", (VxMemberUse{"VxObjectList::GetItem", VxFrame::entryOnly}), In<Variant, "index">, Retval<Dispatch, "result">)

// The members of a session. The order of the entries fixes the enumerators and the vtable slots,
// so an entry added in the middle moves those after it and breaks clients bound early to this IID.
// Id alone states its DISPID, 0. Members switch to the session before they run, except trigger,
// resetExplorer, traceOut and reScanTracing, which have no frame. stopVxTrace passes false as the
// third value of its use. startVxTrace needs no such mark: the entry hook runs before the body, so
// when no sink is set yet its line can't go to the new one.
#define IVxSession_MEMBERS(M) \
    M(get, Id, id(0), "Get id of object", (VxMemberUse{"VxSession::GetId", VxFrame::switching}), Retval<Long, "value">) \
    M(get, ObjectType, autoId, "Get object type", (VxMemberUse{"VxSession::GetObjectType", VxFrame::switching}), Retval<Text, "value">) \
    M(get, CompanyId, autoId, "Set the companyId for this session", (VxMemberUse{"VxSession::GetCompanyId", VxFrame::switching}), Retval<Text, "value">) \
    M(put, CompanyId, autoId, "", (VxMemberUse{"VxSession::SetCompanyId", VxFrame::switching}), In<Text, "value">) \
    M(get, DataSource, autoId, "Set the data source for this session", (VxMemberUse{"VxSession::GetDataSource", VxFrame::switching}), Retval<Text, "value">) \
    M(put, DataSource, autoId, "", (VxMemberUse{"VxSession::SetDataSource", VxFrame::switching}), In<Text, "value">) \
    M(get, DatabaseLogin, autoId, "Set the database login for this session", (VxMemberUse{"VxSession::GetDatabaseLogin", VxFrame::switching}), Retval<Text, "value">) \
    M(put, DatabaseLogin, autoId, "", (VxMemberUse{"VxSession::SetDatabaseLogin", VxFrame::switching}), In<Text, "value">) \
    M(get, DatabasePassword, autoId, "Set the database password for this session", (VxMemberUse{"VxSession::GetDatabasePassword", VxFrame::switching}), Retval<Text, "value">) \
    M(put, DatabasePassword, autoId, "", (VxMemberUse{"VxSession::SetDatabasePassword", VxFrame::switching}), In<Text, "value">) \
    M(get, DatabaseConnectionString, autoId, "Set the database connection string for this session", (VxMemberUse{"VxSession::GetDatabaseConnectionString", VxFrame::switching}), Retval<Text, "value">) \
    M(put, DatabaseConnectionString, autoId, "", (VxMemberUse{"VxSession::SetDatabaseConnectionString", VxFrame::switching}), In<Text, "value">) \
    M(get, DatabaseTableOwner, autoId, "Set the database table owner for this session", (VxMemberUse{"VxSession::GetDatabaseTableOwner", VxFrame::switching}), Retval<Text, "value">) \
    M(put, DatabaseTableOwner, autoId, "", (VxMemberUse{"VxSession::SetDatabaseTableOwner", VxFrame::switching}), In<Text, "value">) \
    M(get, languageArray, autoId, "Define the language array settings", (VxMemberUse{"VxSession::GetLanguageArray", VxFrame::switching}), Retval<Variant, "value">) \
    M(put, languageArray, autoId, "", (VxMemberUse{"VxSession::SetLanguageArray", VxFrame::switching}), In<Variant, "value">) \
    M(get, SubsidiaryId, autoId, "Set the subsidiaryId", (VxMemberUse{"VxSession::GetSubsidiaryId", VxFrame::switching}), Retval<Text, "value">) \
    M(put, SubsidiaryId, autoId, "", (VxMemberUse{"VxSession::SetSubsidiaryId", VxFrame::switching}), In<Text, "value">) \
    M(get, serializationRetryCount, autoId, "Set the lock retry count", (VxMemberUse{"VxSession::GetSerializationRetryCount", VxFrame::switching}), Retval<Short, "value">) \
    M(put, serializationRetryCount, autoId, "", (VxMemberUse{"VxSession::SetSerializationRetryCount", VxFrame::switching}), In<Short, "value">) \
    M(get, explorer, autoId, "Set the explorer object", (VxMemberUse{"VxSession::getExplorer", VxFrame::switching}), Retval<Dispatch, "value">) \
    M(put, explorer, autoId, "", (VxMemberUse{"VxSession::setExplorer", VxFrame::switching}), In<Dispatch, "value">) \
    M(get, context, autoId, "Set the current context", (VxMemberUse{"VxSession::getContext", VxFrame::switching}), Retval<Text, "value">) \
    M(put, context, autoId, "", (VxMemberUse{"VxSession::setContext", VxFrame::switching}), In<Text, "value">) \
    M(get, userName, autoId, "Set the username for this session", (VxMemberUse{"VxSession::getUserName", VxFrame::switching}), Retval<Text, "value">) \
    M(put, userName, autoId, "", (VxMemberUse{"VxSession::setUserName", VxFrame::switching}), In<Text, "value">) \
    M(get, fwSessionId, autoId, "The NFwSession id", (VxMemberUse{"VxSession::GetFwSessionId", VxFrame::switching}), Retval<Long, "value">) \
    M(get, objectPoolLimit, autoId, "Set object pool high water mark", (VxMemberUse{"VxSession::getObjectPoolLimit", VxFrame::switching}), Retval<Long, "value">) \
    M(put, objectPoolLimit, autoId, "", (VxMemberUse{"VxSession::setObjectPoolLimit", VxFrame::switching}), In<Long, "value">) \
    M(get, containerPoolLimit, autoId, "Set container pool high water mark", (VxMemberUse{"VxSession::getContainerPoolLimit", VxFrame::switching}), Retval<Long, "value">) \
    M(put, containerPoolLimit, autoId, "", (VxMemberUse{"VxSession::setContainerPoolLimit", VxFrame::switching}), In<Long, "value">) \
    M(get, totalScrollWindowSize, autoId, "Set total scroll window size", (VxMemberUse{"VxSession::getTotalScrollWindowSize", VxFrame::switching}), Retval<Long, "value">) \
    M(put, totalScrollWindowSize, autoId, "", (VxMemberUse{"VxSession::setTotalScrollWindowSize", VxFrame::switching}), In<Long, "value">) \
    M(get, refScrollWindowSize, autoId, "Set reference scroll window size", (VxMemberUse{"VxSession::getRefScrollWindowSize", VxFrame::switching}), Retval<Long, "value">) \
    M(put, refScrollWindowSize, autoId, "", (VxMemberUse{"VxSession::setRefScrollWindowSize", VxFrame::switching}), In<Long, "value">) \
    M(get, nrOfCursorsOnContainer, autoId, "Set maximum cursors on container", (VxMemberUse{"VxSession::getNrOfCursorsOnContainer", VxFrame::switching}), Retval<Long, "value">) \
    M(put, nrOfCursorsOnContainer, autoId, "", (VxMemberUse{"VxSession::setNrOfCursorsOnContainer", VxFrame::switching}), In<Long, "value">) \
    M(method, getObject, autoId, "return an empty (scratch) object of the given classname", (VxMemberUse{"VxSession::getObject", VxFrame::switching}), In<Text, "className">, Retval<Iface<IVxDataObject, "IVxDataObject">, "obj">) \
    M(method, getDefaultObject, autoId, "return an (scratch) object of the given classname with all defaults set", (VxMemberUse{"VxSession::getDefaultObject", VxFrame::switching}), In<Text, "className">, In<Dispatch, "notifyObj">, Retval<Iface<IVxDataObject, "IVxDataObject">, "obj">) \
    M(method, getFilter, autoId, "return an empty filter for the given classname", (VxMemberUse{"VxSession::getFilter", VxFrame::switching}), In<Text, "className">, Retval<Iface<IVxDataFilter, "IVxDataFilter">, "obj">) \
    M(method, getContainer, autoId, "return an empty (scratch) container for the given classname", (VxMemberUse{"VxSession::getContainer", VxFrame::switching}), In<Text, "className">, Retval<Iface<IVxDataContainer, "IVxDataContainer">, "obj">) \
    M(method, getDescriptor, autoId, "return the descriptor for the given classname", (VxMemberUse{"VxSession::getDescriptor", VxFrame::switching}), In<Text, "className">, Retval<Iface<IVxDataDescriptor, "IVxDataDescriptor">, "obj">) \
    M(method, startBwSession, autoId, "(re-)start a session with the identifiers", (VxMemberUse{"VxSession::startBwSession", VxFrame::switching}), In<Long, "bwMaster">, In<Long, "bwSessionId">) \
    M(method, stopBwSession, autoId, "stop the current session", (VxMemberUse{"VxSession::stopBwSession", VxFrame::switching})) \
    M(method, getBwMaster, autoId, "return the current master of the session", (VxMemberUse{"VxSession::getBwMaster", VxFrame::switching}), Retval<Long, "value">) \
    M(method, getBwSessionId, autoId, "return the current sessionId of the session", (VxMemberUse{"VxSession::getBwSessionId", VxFrame::switching}), Retval<Long, "value">) \
    M(method, getSession, autoId, "get a session associated with the sessionId", (VxMemberUse{"VxSession::getSession", VxFrame::switching}), In<Long, "value">, Retval<Iface<IVxSession, "IVxSession">, "obj">) \
    M(method, connectToDatabase, autoId, "make a connection to the database", (VxMemberUse{"VxSession::connectToDatabase", VxFrame::switching})) \
    M(method, addDictionary, autoId, "add the definitions of the given datadictionary file", (VxMemberUse{"VxSession::addDictionary", VxFrame::switching}), In<Text, "dictName">) \
    M(method, openDataFile, autoId, "open the definitions of the given datadictionary file", (VxMemberUse{"VxSession::openDataFile", VxFrame::switching}), In<Text, "dictName">) \
    M(method, getErrorObject, autoId, "get an error from the stack for the given errorSetId", (VxMemberUse{"VxSession::getErrorObject", VxFrame::switching}), In<Long, "errorSetId">, Out<ClassObject<"VxErrorObject">, "obj">, Retval<Long, "setId">) \
    M(method, getObjectById, autoId, "retrieve an object using it's id", (VxMemberUse{"VxSession::getObjectById", VxFrame::switching}), In<Text, "Id">, Retval<Iface<IVxDataObject, "IVxDataObject">, "obj">) \
    M(method, getContainerById, autoId, "retrieve a container using it's id", (VxMemberUse{"VxSession::getContainerById", VxFrame::switching}), In<Text, "Id">, Retval<Iface<IVxDataContainer, "IVxDataContainer">, "obj">) \
    M(method, getObjectPoolList, autoId, "retrieve a list of all pool objects", (VxMemberUse{"VxSession::getObjectPoolList", VxFrame::switching}), Retval<ClassObject<"VxObjectList">, "obj">) \
    M(method, getContainerPoolList, autoId, "retrieve a list of all pool containers", (VxMemberUse{"VxSession::getContainerPoolList", VxFrame::switching}), Retval<ClassObject<"VxObjectList">, "obj">) \
    M(method, getConfirmList, autoId, "retrieve a list of objects to be confirmed", (VxMemberUse{"VxSession::getConfirmList", VxFrame::switching}), In<Long, "theMaster">, Retval<ClassObject<"VxObjectList">, "obj">) \
    M(method, getScratchList, autoId, "retrieve a list of scratch objects", (VxMemberUse{"VxSession::getScratchList", VxFrame::switching}), Retval<ClassObject<"VxObjectList">, "obj">) \
    M(method, getNewObjectList, autoId, "retrieve a list of new objects for the given master", (VxMemberUse{"VxSession::getNewObjectList", VxFrame::switching}), In<Long, "theMaster">, Retval<ClassObject<"VxObjectList">, "obj">) \
    M(method, trigger, autoId, "", (VxMemberUse{"VxSession::trigger", VxFrame::none})) \
    M(method, resetExplorer, autoId, "", (VxMemberUse{"VxSession::resetExplorer", VxFrame::none})) \
    M(method, getRefCount, autoId, "", (VxMemberUse{"VxSession::getRefCount", VxFrame::switching}), In<Dispatch, "obj">, Retval<Long, "value">) \
    M(method, traceOut, autoId, "", (VxMemberUse{"VxSession::traceOut", VxFrame::none}), In<Text, "str">) \
    M(method, getQyxRefCount, autoId, "", (VxMemberUse{"VxSession::getQyxRefCount", VxFrame::switching}), In<Dispatch, "obj">, Retval<Long, "value">) \
    M(method, callBack, autoId, "", (VxMemberUse{"VxSession::callBack", VxFrame::switching}), In<Dispatch, "obj">, In<Text, "method">, In<Variant, "arg">, Retval<Variant, "value">) \
    M(method, getMessage, autoId, "retrieve a list of new objects for the given master", (VxMemberUse{"VxSession::getMessage", VxFrame::switching}), In<Text, "prefix">, In<Long, "msgId">, In<Long, "perfIndicator">, In<Variant, "arg1">, Optional<Variant, "arg2">, Optional<Variant, "arg3">, Optional<Variant, "arg4">, Optional<Variant, "arg5">, OptionalRetval<ClassObject<"VxErrorObject">, "obj">) \
    M(method, startVxTrace, autoId, "start tracing, direct it to passed object", (VxMemberUse{"VxSession::startVxTrace", VxFrame::switching}), In<Dispatch, "obj">) \
    M(method, stopVxTrace, autoId, "stop tracing", (VxMemberUse{"VxSession::stopVxTrace", VxFrame::switching, false})) \
    M(method, getFailingConfirmObject, autoId, "retrieve the object which caused the confirm to fail", (VxMemberUse{"VxSession::getFailingConfirmObject", VxFrame::switching}), Retval<Iface<IVxDataObject, "IVxDataObject">, "obj">) \
    M(method, startLogging, autoId, "start logging in this session", (VxMemberUse{"VxSession::startLoging", VxFrame::switching})) \
    M(method, stopLogging, autoId, "stop logging in this session", (VxMemberUse{"VxSession::stopLogging", VxFrame::switching})) \
    M(method, getObjectByDataArray, autoId, "retrieve an object of the passed class matching the given data", (VxMemberUse{"VxSession::getObjectByDataArray", VxFrame::switching}), In<Text, "className">, In<Variant, "dataArray">, In<Variant, "nameArray">, OptionalRetval<Iface<IVxDataObject, "IVxDataObject">, "obj">) \
    M(method, cancel, autoId, "cancel all modifications belonging to the masterId", (VxMemberUse{"VxSession::cancel", VxFrame::switching}), In<Long, "master">) \
    M(method, confirm, autoId, "confirm all modifications belonging to the masterId", (VxMemberUse{"VxSession::confirm", VxFrame::switching}), In<Long, "master">, Retval<Bool, "change">) \
    M(method, refresh, autoId, "lazy refresh all objects and containers", (VxMemberUse{"VxSession::refresh", VxFrame::switching})) \
    M(method, retrieveContainerByQuery, autoId, "retrieve a container by means of the query", (VxMemberUse{"VxSession::retrieveContainerByQuery", VxFrame::switching}), In<Text, "Id">, Retval<Iface<IVxDataContainer, "IVxDataContainer">, "obj">) \
    M(method, retrieveContainerByContentIds, autoId, "retrieve a container by means of contents ids", (VxMemberUse{"VxSession::retrieveContainerByContentIds", VxFrame::switching}), In<Text, "Id">, Retval<Iface<IVxDataContainer, "IVxDataContainer">, "obj">) \
    M(method, deleteQuery, autoId, "delete a query associated with the given id", (VxMemberUse{"VxSession::deleteQuery", VxFrame::switching}), In<Text, "Id">) \
    M(method, reset, autoId, "reset the session", (VxMemberUse{"VxSession::reset", VxFrame::switching})) \
    M(method, describeCheck, autoId, "check the given classname for database/datadictionary consistency", (VxMemberUse{"VxSession::describeCheck", VxFrame::switching}), In<Text, "Id">) \
    M(method, checkMandatoryFields, autoId, "check whether any mandatory attributes are NULL for given masterId", (VxMemberUse{"VxSession::checkMandatoryFields", VxFrame::switching}), In<Long, "masterId">) \
    M(method, getAllClasses, autoId, "retrieve an array of all classnames parsed", (VxMemberUse{"VxSession::getAllClasses", VxFrame::switching}), Retval<Variant, "vp">) \
    M(method, getDerivedClasses, autoId, "retrieve an array of derived classnames of the class", (VxMemberUse{"VxSession::getDerivedClasses", VxFrame::switching}), In<Text, "className">, Retval<Variant, "vp">) \
    M(method, getParentClass, autoId, "retrieve classname of the parent of this class", (VxMemberUse{"VxSession::getParentClass", VxFrame::switching}), In<Text, "className">, Retval<Variant, "vp">) \
    M(method, getStandardDomains, autoId, "retrieve the standard domains from the VxDataLayer", (VxMemberUse{"VxSession::getStandardDomains", VxFrame::switching}), Retval<Text, "value">) \
    M(method, getStandardDefinitions, autoId, "retrieve the standard definitions from the VxDataLayer", (VxMemberUse{"VxSession::getStandardDefinitions", VxFrame::switching}), Retval<Text, "value">) \
    M(method, getDatabaseType, autoId, "retrieve the underlying database type of this connection", (VxMemberUse{"VxSession::getDatabaseType", VxFrame::switching}), Retval<Enumeration<VxDatabaseType>, "value">) \
    M(method, sqlGetInfo, autoId, "retrieve ODBC info from this connection", (VxMemberUse{"VxSession::SQLGetInfo", VxFrame::switching}), In<Long, "fInfoType">, Out<Text, "sqlState">, Retval<Variant, "fInfoValue">) \
    M(method, getInfoArray, autoId, "retrieve read-only values from a class", (VxMemberUse{"VxSession::getInfoArray", VxFrame::switching}), In<Text, "className">, In<Text, "query">, In<Variant, "checkPool">, OptionalRetval<Variant, "values">) \
    M(method, dumpStatistics, autoId, "retrieve statistics and dump them in the trace", (VxMemberUse{"VxSession::dumpStatistics", VxFrame::switching}), In<Long, "flags">) \
    M(method, setDebugValue, autoId, "general debugging call (development only)", (VxMemberUse{"VxSession::setDebugValue", VxFrame::switching}), In<Long, "Id">, In<Variant, "value">, Optional<Variant, "obj">) \
    M(method, getNewKey, autoId, "retrieve a next unique key", (VxMemberUse{"VxSession::getNewKey", VxFrame::switching}), Retval<Text, "value">) \
    M(method, retrieveStatistics, autoId, "retrieve statistics in array", (VxMemberUse{"VxSession::retrieveStatistics", VxFrame::switching}), Retval<Variant, "vp">) \
    M(method, reScanTracing, autoId, "", (VxMemberUse{"VxSession::reScanTracing", VxFrame::none})) \
    M(method, purge, autoId, "TEMP!!! Purge object and container pools", (VxMemberUse{"VxSession::purge", VxFrame::switching})) \
    M(method, getContainerByDataArray, autoId, "retrieve a container of the passed class matching the given data", (VxMemberUse{"VxSession::getContainerByDataArray", VxFrame::switching}), In<Text, "className">, In<Variant, "dataArray">, In<Variant, "nameArray">, OptionalRetval<Iface<IVxDataContainer, "IVxDataContainer">, "obj">) \
    M(get, productName, autoId, "Set product name for this session", (VxMemberUse{"VxSession::getProductName", VxFrame::switching}), Retval<Text, "value">) \
    M(put, productName, autoId, "", (VxMemberUse{"VxSession::setProductName", VxFrame::switching}), In<Text, "value">) \
    M(get, lockPolicy, autoId, "Set the lock check policy", (VxMemberUse{"VxSession::getLockPolicy", VxFrame::switching}), Retval<Enumeration<VxLockCheck>, "value">) \
    M(put, lockPolicy, autoId, "", (VxMemberUse{"VxSession::setLockPolicy", VxFrame::switching}), In<Enumeration<VxLockCheck>, "value">)

// The members of a selection, all non-switching: they work under whichever session is current.
// Indexes and the restriction count are Short, so 32767 is the highest that can be passed. Some
// types differ between writing and reading: addRelation takes the value as a Variant and
// orRelation as a Bool, while getRelation gives back a Text and a Long; insertRelation takes the
// value as Text. getRestriction and getRelation have no Retval and answer through their Out
// parameters only. The thirteen entries get the enumerators 0 for get_ObjectType to 12 for
// insertRelation; none of them asks for DISPID 0.
#define IVxSelection_MEMBERS(M) \
    M(get, ObjectType, autoId, "Get object type", (VxMemberUse{"VxSelection::GetObjectType", VxFrame::nonSwitching}), Retval<Text, "value">) \
    M(get, SelectionType, autoId, "Set the selection type", (VxMemberUse{"VxSelection::GetSelectionType", VxFrame::nonSwitching}), Retval<Enumeration<VxSelectionType>, "value">) \
    M(put, SelectionType, autoId, "", (VxMemberUse{"VxSelection::SetSelectionType", VxFrame::nonSwitching}), In<Enumeration<VxSelectionType>, "value">) \
    M(get, likeEscape, autoId, "Set LIKE escape character", (VxMemberUse{"VxSelection::GetLikeEscape", VxFrame::nonSwitching}), Retval<Text, "value">) \
    M(put, likeEscape, autoId, "", (VxMemberUse{"VxSelection::SetLikeEscape", VxFrame::nonSwitching}), In<Text, "value">) \
    M(method, getRestrictionCount, autoId, "return the number of relations in this selection", (VxMemberUse{"VxSelection::getRestrictionCount", VxFrame::nonSwitching}), Retval<Short, "result">) \
    M(method, getRestriction, autoId, "get the restriction on the indicated index", (VxMemberUse{"VxSelection::getRestriction", VxFrame::nonSwitching}), In<Short, "index">, Out<Text, "attrName">, Out<Text, "oper">, Out<Text, "value">) \
    M(method, addRestriction, autoId, "add a restriction to the selection", (VxMemberUse{"VxSelection::addRestriction", VxFrame::nonSwitching}), In<Text, "attrName">, In<Text, "oper">, In<Variant, "value">) \
    M(method, cloneSelection, autoId, "clone a selection and return the copy", (VxMemberUse{"VxSelection::cloneSelection", VxFrame::nonSwitching}), Retval<Iface<IVxSelection, "IVxSelection">, "result">) \
    M(method, addRelation, autoId, "add a relation to the selection", (VxMemberUse{"VxSelection::addRelation", VxFrame::nonSwitching}), In<Text, "attrName">, In<Text, "relOper">, In<Variant, "value">, In<Bool, "orRelation">, In<Long, "beginBrackets">, In<Long, "endBrackets">) \
    M(method, getRelation, autoId, "get the relation on the indicated index", (VxMemberUse{"VxSelection::getRelation", VxFrame::nonSwitching}), In<Short, "index">, Out<Text, "attrName">, Out<Text, "relOper">, Out<Text, "value">, Out<Long, "orRelation">, Out<Long, "beginBrackets">, Out<Long, "endBrackets">) \
    M(method, dropRelation, autoId, "remove the relation on the indicated index", (VxMemberUse{"VxSelection::dropRelation", VxFrame::nonSwitching}), In<Short, "index">) \
    M(method, insertRelation, autoId, "insert a relation on the indicated index", (VxMemberUse{"VxSelection::insertRelation", VxFrame::nonSwitching}), In<Short, "index">, In<Text, "attrName">, In<Text, "relOper">, In<Text, "value">, In<Bool, "orRelation">, In<Long, "beginBrackets">, In<Long, "endBrackets">)

// The members of an ordering, all non-switching like those of a selection. A position is a Short.
// The direction goes in as a Bool and comes back from getOrderingAttribute as a Long. Only
// addOrderingAttribute has the optional replaceExisting; insertOrderingAttribute takes the
// position first and offers no such choice. As an Optional parameter it may be left out by a
// late-bound caller, but a C++ caller through the vtable still has to pass something for it. The
// enumerators run from get_ObjectType 0 to insertOrderingAttribute 8.
#define IVxOrderBy_MEMBERS(M) \
    M(get, ObjectType, autoId, "Get object type", (VxMemberUse{"VxOrderBy::GetObjectType", VxFrame::nonSwitching}), Retval<Text, "value">) \
    M(get, OrderByType, autoId, "Set the order by type", (VxMemberUse{"VxOrderBy::GetOrderByType", VxFrame::nonSwitching}), Retval<Enumeration<VxOrderByType>, "value">) \
    M(put, OrderByType, autoId, "", (VxMemberUse{"VxOrderBy::SetOrderByType", VxFrame::nonSwitching}), In<Enumeration<VxOrderByType>, "value">) \
    M(method, addOrderingAttribute, autoId, "append an ordering attribute to the order by", (VxMemberUse{"VxOrderBy::addOrderingAttribute", VxFrame::nonSwitching}), In<Text, "attrName">, In<Bool, "ascend">, Optional<Variant, "replaceExisting">) \
    M(method, getAttributeCount, autoId, "return the number of ordering attributes", (VxMemberUse{"VxOrderBy::getAttributeCount", VxFrame::nonSwitching}), Retval<Short, "result">) \
    M(method, getOrderingAttribute, autoId, "return the order properties of the passed index", (VxMemberUse{"VxOrderBy::getOrderingAttribute", VxFrame::nonSwitching}), In<Short, "index">, Out<Text, "attrName">, Out<Long, "ascend">) \
    M(method, cloneOrderBy, autoId, "clone an orderby and return the copy", (VxMemberUse{"VxOrderBy::cloneOrderBy", VxFrame::nonSwitching}), Retval<Iface<IVxOrderBy, "IVxOrderBy">, "result">) \
    M(method, dropOrderingAttribute, autoId, "remove the ordering attribute on the indicated index", (VxMemberUse{"VxOrderBy::dropOrderingAttribute", VxFrame::nonSwitching}), In<Short, "index">) \
    M(method, insertOrderingAttribute, autoId, "insert an ordering attribute on the indicated index", (VxMemberUse{"VxOrderBy::insertOrderingAttribute", VxFrame::nonSwitching}), In<Short, "index">, In<Text, "attrName">, In<Bool, "ascend">)

// The members of a container, switching except for _NewEnum, which has no frame. DISPID 0 belongs
// to Item here and not to Id, so container(3) fetches an element. _NewEnum is a method, whereas
// the list object has it as a property: its C++ name is _NewEnum here and get__NewEnum there,
// under the same DISPID -4. Delete has a capital because the entry's name becomes the C++ function
// name and delete is a keyword. Some trace names differ from the member: transactionBehavior
// traces as getTransactionDependent and setTransactionDependent, isEmptyContainer as isEmpty.
#define IVxDataContainer_MEMBERS(M) \
    M(get, Id, autoId, "Get current Id", (VxMemberUse{"VxDataContainer::GetId", VxFrame::switching}), Retval<Text, "value">) \
    M(get, ObjectType, autoId, "Get object type", (VxMemberUse{"VxDataContainer::GetObjectType", VxFrame::switching}), Retval<Text, "value">) \
    M(get, Count, autoId, "Get chunk/container count", (VxMemberUse{"VxDataContainer::GetCount", VxFrame::switching}), Retval<Long, "value">) \
    M(get, purgeOnExit, autoId, "Set whether container must be purged when released", (VxMemberUse{"VxDataContainer::GetPurgeOnExit", VxFrame::switching}), Retval<Bool, "value">) \
    M(put, purgeOnExit, autoId, "", (VxMemberUse{"VxDataContainer::SetPurgeOnExit", VxFrame::switching}), In<Bool, "value">) \
    M(get, reflectInserts, autoId, "Set whether container must be updated on inserts", (VxMemberUse{"VxDataContainer::GetReflectInserts", VxFrame::switching}), Retval<Bool, "value">) \
    M(put, reflectInserts, autoId, "", (VxMemberUse{"VxDataContainer::SetReflectInserts", VxFrame::switching}), In<Bool, "value">) \
    M(get, SubsidiaryId, autoId, "Set container's subsidiary restriction", (VxMemberUse{"VxDataContainer::GetSubsidiaryId", VxFrame::switching}), Retval<Text, "value">) \
    M(put, SubsidiaryId, autoId, "", (VxMemberUse{"VxDataContainer::SetSubsidiaryId", VxFrame::switching}), In<Text, "value">) \
    M(get, insertCheck, autoId, "Set whether container must verify insertAt's", (VxMemberUse{"VxDataContainer::GetInsertCheck", VxFrame::switching}), Retval<Bool, "value">) \
    M(put, insertCheck, autoId, "", (VxMemberUse{"VxDataContainer::SetInsertCheck", VxFrame::switching}), In<Bool, "value">) \
    M(get, imageNumber, autoId, "Session wide 'identifier'/counter for cache image", (VxMemberUse{"VxDataContainer::GetImageNumber", VxFrame::switching}), Retval<Long, "value">) \
    M(get, scrollSize, autoId, "Set the scroll size", (VxMemberUse{"VxDataContainer::GetScrollSize", VxFrame::switching}), Retval<Long, "value">) \
    M(put, scrollSize, autoId, "", (VxMemberUse{"VxDataContainer::SetScrollSize", VxFrame::switching}), In<Long, "value">) \
    M(get, maxResultSize, autoId, "Set the max result size", (VxMemberUse{"VxDataContainer::GetMaxResultSize", VxFrame::switching}), Retval<Long, "value">) \
    M(put, maxResultSize, autoId, "", (VxMemberUse{"VxDataContainer::SetMaxResultSize", VxFrame::switching}), In<Long, "value">) \
    M(get, transactionBehavior, autoId, "(Un)set contents container transaction dependent", (VxMemberUse{"VxDataContainer::getTransactionDependent", VxFrame::switching}), Retval<Enumeration<VxTransactionModifier>, "value">) \
    M(put, transactionBehavior, autoId, "", (VxMemberUse{"VxDataContainer::setTransactionDependent", VxFrame::switching}), In<Enumeration<VxTransactionModifier>, "value">) \
    M(get, fixedScrollWindow, autoId, "(Un)set scroll window intermediate cleanups prevention", (VxMemberUse{"VxDataContainer::getFixedScrollWindow", VxFrame::switching}), Retval<Bool, "value">) \
    M(put, fixedScrollWindow, autoId, "", (VxMemberUse{"VxDataContainer::setFixedScrollWindow", VxFrame::switching}), In<Bool, "value">) \
    M(get, currentIndex, autoId, "retrieve current index", (VxMemberUse{"VxDataContainer::GetCurrentIndex", VxFrame::switching}), Retval<Long, "value">) \
    M(get, extRefCount, autoId, "retrieve external reference count", (VxMemberUse{"VxDataContainer::GetExtRefCount", VxFrame::switching}), Retval<Long, "value">) \
    M(get, fromCache, autoId, "Check whether came cached container", (VxMemberUse{"VxDataContainer::GetFromCache", VxFrame::switching}), Retval<Bool, "value">) \
    M(method, _NewEnum, id(-4), "", (VxMemberUse{"VxDataContainer::_NewEnum", VxFrame::none}), Retval<Unknown, "result">) \
    M(method, Delete, autoId, "set all objects belonging to this container to deleted", (VxMemberUse{"VxDataContainer::deleteObject", VxFrame::switching})) \
    M(method, undelete, autoId, "undo delete on all objects belonging to this container", (VxMemberUse{"VxDataContainer::undelete", VxFrame::switching})) \
    M(method, isModified, autoId, "return whether the container is modified", (VxMemberUse{"VxDataContainer::isModified", VxFrame::switching}), Retval<Bool, "result">) \
    M(method, fill, autoId, "fill the container according to the new selection and orderby", (VxMemberUse{"VxDataContainer::fill", VxFrame::switching}), In<Iface<IVxSelection, "IVxSelection">, "selection">, In<Iface<IVxOrderBy, "IVxOrderBy">, "orderBy">) \
    M(method, isEmptyContainer, autoId, "return whether the container is empty", (VxMemberUse{"VxDataContainer::isEmpty", VxFrame::switching}), Retval<Bool, "result">) \
    M(method, getSize, autoId, "return the size of the container and indicate whether recalculate", (VxMemberUse{"VxDataContainer::getSize", VxFrame::switching}), In<Variant, "force">, Retval<Long, "result">) \
    M(method, getDbSize, autoId, "return the database size of the container and indicate whether recalculate", (VxMemberUse{"VxDataContainer::getDbSize", VxFrame::switching}), In<Variant, "force">, Retval<Long, "result">) \
    M(method, insertAt, autoId, "insert an object on the indicated position", (VxMemberUse{"VxDataContainer::insertAt", VxFrame::switching}), In<Long, "index">, In<Iface<IVxDataObject, "IVxDataObject">, "obj">) \
    M(method, removeAt, autoId, "remove an object on the indicated position", (VxMemberUse{"VxDataContainer::removeAt", VxFrame::switching}), In<Long, "index">) \
    M(method, getAt, autoId, "get an object on the indicated position", (VxMemberUse{"VxDataContainer::getAt", VxFrame::switching}), In<Long, "index">, Out<Variant, "realIndex">, Optional<Variant, "baseIndex">, Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, nextObject, autoId, "get the next object", (VxMemberUse{"VxDataContainer::nextObject", VxFrame::switching}), Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, prevObject, autoId, "get the previous object", (VxMemberUse{"VxDataContainer::prevObject", VxFrame::switching}), Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, firstObject, autoId, "get the first object", (VxMemberUse{"VxDataContainer::firstObject", VxFrame::switching}), Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, lastObject, autoId, "get the last object", (VxMemberUse{"VxDataContainer::lastObject", VxFrame::switching}), Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, expand, autoId, "expand the container", (VxMemberUse{"VxDataContainer::expand", VxFrame::switching})) \
    M(method, getIndexOf, autoId, "get the container position of the given object", (VxMemberUse{"VxDataContainer::getIndexOf", VxFrame::switching}), In<Iface<IVxDataObject, "IVxDataObject">, "obj">, In<Variant, "forceResolve">, Optional<Variant, "baseIndex">, Retval<Long, "result">) \
    M(method, getDescriptor, autoId, "get the descriptor of the container", (VxMemberUse{"VxDataContainer::getDescriptor", VxFrame::switching}), Retval<Iface<IVxDataDescriptor, "IVxDataDescriptor">, "result">) \
    M(method, getOrderBy, autoId, "get the order of the container", (VxMemberUse{"VxDataContainer::getOrderBy", VxFrame::switching}), Retval<Iface<IVxOrderBy, "IVxOrderBy">, "result">) \
    M(method, getSelection, autoId, "get the selection of the container", (VxMemberUse{"VxDataContainer::getSelection", VxFrame::switching}), Retval<Iface<IVxSelection, "IVxSelection">, "result">) \
    M(method, setMaster, autoId, "set mastership on all objects belonging to this container", (VxMemberUse{"VxDataContainer::setMaster", VxFrame::switching})) \
    M(method, clearMaster, autoId, "clear mastership on all objects belonging to this container", (VxMemberUse{"VxDataContainer::clearMaster", VxFrame::switching})) \
    M(method, refill, autoId, "update container with respect to new/deleted objects", (VxMemberUse{"VxDataContainer::refill", VxFrame::switching})) \
    M(method, refresh, autoId, "update container with respect to new/updated/deleted objects", (VxMemberUse{"VxDataContainer::refresh", VxFrame::switching})) \
    M(method, Item, id(0), "get an object on the indicated position", (VxMemberUse{"VxDataContainer::GetItem", VxFrame::switching}), In<Variant, "index">, Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, select, autoId, "fill the container according to the passed query", (VxMemberUse{"VxDataContainer::select", VxFrame::switching}), In<Text, "query">, Optional<Variant, "subsGroupId">, Optional<Variant, "subsId">) \
    M(method, getAttributeAt, autoId, "retrieve the named attribute at the given index", (VxMemberUse{"VxDataContainer::getAttributeAt", VxFrame::switching}), In<Text, "attrName">, In<Long, "index">, Out<Variant, "realIndex">, Retval<Variant, "result">) \
    M(method, getAttributeArray, autoId, "retrieve an array of the named attribute", (VxMemberUse{"VxDataContainer::getAttributeArray", VxFrame::switching}), In<Text, "attrName">, In<Long, "startIndex">, In<Long, "Count">, Out<Variant, "realIndex">, Retval<Variant, "result">) \
    M(method, getAttributeGrid, autoId, "retrieve a grid of the named attributes", (VxMemberUse{"VxDataContainer::getAttributeGrid", VxFrame::switching}), In<Long, "startIndex">, In<Long, "Count">, In<Variant, "nameArray">, Out<Variant, "realIndex">, Optional<Variant, "baseIndex">, Retval<Variant, "result">) \
    M(method, getCount, autoId, "return the count of the passed attribute for this container", (VxMemberUse{"VxDataContainer::getCount", VxFrame::switching}), In<Text, "attrName">, Retval<Long, "result">) \
    M(method, getSum, autoId, "return the sum of the passed attribute for this container", (VxMemberUse{"VxDataContainer::getSum", VxFrame::switching}), In<Text, "attrName">, Retval<Variant, "result">) \
    M(method, getAvg, autoId, "return the average of the passed attribute for this container", (VxMemberUse{"VxDataContainer::getAvg", VxFrame::switching}), In<Text, "attrName">, Retval<Variant, "result">) \
    M(method, getMin, autoId, "return the minimum of the passed attribute for this container", (VxMemberUse{"VxDataContainer::getMin", VxFrame::switching}), In<Text, "attrName">, Retval<Variant, "result">) \
    M(method, getMax, autoId, "return the maximum of the passed attribute for this container", (VxMemberUse{"VxDataContainer::getMax", VxFrame::switching}), In<Text, "attrName">, Retval<Variant, "result">) \
    M(method, storeQuery, autoId, "store the query for this container under given id", (VxMemberUse{"VxDataContainer::storeQuery", VxFrame::switching}), In<Text, "Id">) \
    M(method, storeContentIds, autoId, "store the contents of this container under given id", (VxMemberUse{"VxDataContainer::storeContentIds", VxFrame::switching}), In<Text, "Id">) \
    M(method, addProperty, autoId, "add a new property to the object", (VxMemberUse{"VxDataContainer::addProperty", VxFrame::switching}), In<Text, "propName">, In<Text, "domainName">) \
    M(method, dropProperty, autoId, "remove an existing propery from the object", (VxMemberUse{"VxDataContainer::dropProperty", VxFrame::switching}), In<Text, "propName">) \
    M(method, getProperty, autoId, "get the value of a property", (VxMemberUse{"VxDataContainer::getProperty", VxFrame::switching}), In<Text, "propName">, Retval<Variant, "result">) \
    M(method, setProperty, autoId, "set the value of a property", (VxMemberUse{"VxDataContainer::setProperty", VxFrame::switching}), In<Text, "propName">, In<Variant, "value">) \
    M(get, toBeRefreshed, autoId, "Check whether container is to be refreshed", (VxMemberUse{"VxDataContainer::toBeRefreshed", VxFrame::switching}), Retval<Bool, "value">) \
    M(method, reflectPoolChanges, autoId, "One-off reflection of changes in current transaction in container contents", (VxMemberUse{"VxDataContainer::reflectPoolChanges", VxFrame::switching}))

// The members of a class descriptor. All are non-switching, so a descriptor can be read without
// changing the current session. The properties have get entries only; there is no put in this
// list. evalProperty and evalPropertyArray take a notifyObj as their last argument, which
// evalProperty of a data object does not have, so the two calls aren't interchangeable for a
// late-bound client that handles both kinds of object. Array arguments and answers travel as
// Variant, so the signature says nothing about their element type. getRefDescrRefClass gives two
// results: the descriptor as its value and the class name through the Out parameter cls.
#define IVxDataDescriptor_MEMBERS(M) \
    M(get, Id, id(0), "Get current Id", (VxMemberUse{"VxDataDescriptor::GetId", VxFrame::nonSwitching}), Retval<Text, "value">) \
    M(get, ObjectType, autoId, "Get object type", (VxMemberUse{"VxDataDescriptor::GetObjectType", VxFrame::nonSwitching}), Retval<Text, "value">) \
    M(get, ClusterName, autoId, "Get associated clustername", (VxMemberUse{"VxDataDescriptor::GetClusterName", VxFrame::nonSwitching}), Retval<Text, "value">) \
    M(get, SubsidiarySupportType, autoId, "Get subsidiary support type", (VxMemberUse{"VxDataDescriptor::GetSubsidiarySupportType", VxFrame::nonSwitching}), Retval<Enumeration<VxSubsidiarySupportType>, "value">) \
    M(get, SupportsSubsidiaries, autoId, "Get supports subsidiaries", (VxMemberUse{"VxDataDescriptor::GetSupportsSubsidiaries", VxFrame::nonSwitching}), Retval<Bool, "value">) \
    M(get, SubsidiaryRootId, autoId, "Get subsidiary root id", (VxMemberUse{"VxDataDescriptor::GetSubsidiaryRootId", VxFrame::nonSwitching}), Retval<Text, "value">) \
    M(get, SubsidiaryGroupId, autoId, "Get subsidiary group id", (VxMemberUse{"VxDataDescriptor::GetSubsidiaryGroupId", VxFrame::nonSwitching}), Retval<Text, "value">) \
    M(get, LoggingClass, autoId, "Get logging class id", (VxMemberUse{"VxDataDescriptor::GetLoggingClass", VxFrame::nonSwitching}), Retval<Text, "value">) \
    M(method, evalProperty, autoId, "return the result of the property evaluation on given name", (VxMemberUse{"VxDataDescriptor::evalProperty", VxFrame::nonSwitching}), In<Text, "attrName">, In<Text, "propName">, In<Text, "value">, In<Dispatch, "notifyObj">, Retval<Variant, "result">) \
    M(method, isAttributePersistent, autoId, "return whether the given attribute is persistent", (VxMemberUse{"VxDataDescriptor::isAttributePersistent", VxFrame::nonSwitching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, isAttributeUsedInReference, autoId, "return whether the given attribute is used in a reference", (VxMemberUse{"VxDataDescriptor::isAttributeUsedInReference", VxFrame::nonSwitching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, getAttributeLength, autoId, "return the length of a given attribute", (VxMemberUse{"VxDataDescriptor::getAttributeLength", VxFrame::nonSwitching}), In<Text, "attrName">, Retval<Long, "result">) \
    M(method, mustCopyAttribute, autoId, "return whether the given attribute must be copied", (VxMemberUse{"VxDataDescriptor::mustCopyAttribute", VxFrame::nonSwitching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, hasProperty, autoId, "return whether the given attribute has passed property", (VxMemberUse{"VxDataDescriptor::hasProperty", VxFrame::nonSwitching}), In<Text, "attrName">, In<Text, "propName">, Retval<Bool, "result">) \
    M(method, getClassName, autoId, "return the associated classname", (VxMemberUse{"VxDataDescriptor::getClassName", VxFrame::nonSwitching}), Retval<Text, "result">) \
    M(method, isDerivedFrom, autoId, "return whether the passed classname is derived from this class", (VxMemberUse{"VxDataDescriptor::isDerivedFrom", VxFrame::nonSwitching}), In<Text, "className">, Retval<Bool, "result">) \
    M(method, getNrOfAttributes, autoId, "return the number of attributes of this class", (VxMemberUse{"VxDataDescriptor::getNrOfAttributes", VxFrame::nonSwitching}), Retval<Long, "result">) \
    M(method, getNrOfKeyAttributes, autoId, "return the number of key attributes of this class", (VxMemberUse{"VxDataDescriptor::getNrOfKeyAttributes", VxFrame::nonSwitching}), Retval<Long, "result">) \
    M(method, getReferenceIdFromName, autoId, "return the reference ID of the given reference name", (VxMemberUse{"VxDataDescriptor::getReferenceIdFromName", VxFrame::nonSwitching}), In<Text, "name">, Retval<Long, "result">) \
    M(method, getNameFromReferenceId, autoId, "return the reference name of the given reference ID", (VxMemberUse{"VxDataDescriptor::getNameFromReferenceId", VxFrame::nonSwitching}), In<Long, "Id">, Retval<Text, "result">) \
    M(method, getNrOfReferences, autoId, "return the number of references", (VxMemberUse{"VxDataDescriptor::getNrOfReferences", VxFrame::nonSwitching}), Retval<Long, "result">) \
    M(method, getChunkSize, autoId, "return the associated chunksize", (VxMemberUse{"VxDataDescriptor::getChunkSize", VxFrame::nonSwitching}), Retval<Long, "result">) \
    M(method, isKeyAttribute, autoId, "return whether the given attribute is a key", (VxMemberUse{"VxDataDescriptor::isKeyAttribute", VxFrame::nonSwitching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, getParent, autoId, "return the descriptor of the parent", (VxMemberUse{"VxDataDescriptor::getParent", VxFrame::nonSwitching}), Retval<Iface<IVxDataDescriptor, "IVxDataDescriptor">, "result">) \
    M(method, getReferenceDescriptor, autoId, "return the reference descriptor of the given ID", (VxMemberUse{"VxDataDescriptor::getReferenceDescriptor", VxFrame::nonSwitching}), In<Long, "refId">, Retval<Iface<IVxReferenceDescriptor, "IVxReferenceDescriptor">, "result">) \
    M(method, getNameFromAttributeId, autoId, "return the name of the given attribute ID", (VxMemberUse{"VxDataDescriptor::getNameFromAttributeId", VxFrame::nonSwitching}), In<Long, "attrId">, Retval<Text, "result">) \
    M(method, evalPropertyArray, autoId, "return the result (array) of the properties evaluation on given name", (VxMemberUse{"VxDataDescriptor::evalPropertyArray", VxFrame::nonSwitching}), In<Variant, "attr">, In<Variant, "propNameArray">, In<Dispatch, "notifyObj">, Retval<Variant, "result">) \
    M(method, getInvolvedRefDescr, autoId, "return the array of associated reference descriptors of given attribute name", (VxMemberUse{"VxDataDescriptor::getInvolvedRefDescr", VxFrame::nonSwitching}), In<Text, "attrName">, Retval<Variant, "result">) \
    M(method, involvedRefDescrFromSet, autoId, "return the array of associated reference descriptors from the passed refDescrSet of given attribute name", (VxMemberUse{"VxDataDescriptor::involvedRefDescrFromSet", VxFrame::nonSwitching}), In<Text, "attrName">, In<Variant, "refDescrSet">, Retval<Variant, "result">) \
    M(method, isMltfAttribute, autoId, "return whether the given attribute is a mltf", (VxMemberUse{"VxDataDescriptor::isMltfAttribute", VxFrame::nonSwitching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, getIdsFromNames, autoId, "return ids from names", (VxMemberUse{"VxDataDescriptor::getIdsFromNames", VxFrame::nonSwitching}), In<Variant, "nameArray">, Retval<Variant, "result">) \
    M(method, hasAccess, autoId, "check whether access is allowed for the given names", (VxMemberUse{"VxDataDescriptor::hasAccess", VxFrame::nonSwitching}), In<Variant, "nameArray">, Retval<Bool, "result">) \
    M(method, hasDeriveds, autoId, "return whether class has derived classes", (VxMemberUse{"VxDataDescriptor::hasDeriveds", VxFrame::nonSwitching}), Retval<Bool, "result">) \
    M(method, getColumnNameFromAttributeId, autoId, "return the database columnname of the given attribute ID", (VxMemberUse{"VxDataDescriptor::getColumnNameFromAttributeId", VxFrame::nonSwitching}), In<Long, "attrId">, Retval<Text, "result">) \
    M(method, getLogicalTableName, autoId, "return the (logical) database tablename", (VxMemberUse{"VxDataDescriptor::getLogicalTableName", VxFrame::nonSwitching}), Retval<Text, "result">) \
    M(method, getRefDescrRefClass, autoId, "return the reference descriptor and refered class of the given name", (VxMemberUse{"VxDataDescriptor::getRefDescrRefClass", VxFrame::nonSwitching}), In<Text, "ref">, Out<Text, "cls">, Retval<Iface<IVxReferenceDescriptor, "IVxReferenceDescriptor">, "result">) \
    M(method, getInfoDescriptor, autoId, "retrieve read-only descriptor for attributes in a query", (VxMemberUse{"VxDataDescriptor::getInfoDescriptor", VxFrame::nonSwitching}), In<Text, "className">, In<Text, "query">, In<Variant, "checkPool">, Optional<Variant, "refsToKeep">, Retval<Iface<IVxDataDescriptor, "IVxDataDescriptor">, "result">) \
    M(method, getPrimitiveDomain, autoId, "return the primitive domain for the name given.", (VxMemberUse{"VxDataDescriptor::getPrimitiveDomain", VxFrame::nonSwitching}), In<Text, "attrName">, Retval<Enumeration<VxPrimitiveDomain>, "result">) \
    M(method, getSelection, autoId, "return an empty selection associated with this class.", (VxMemberUse{"VxDataDescriptor::getSelection", VxFrame::nonSwitching}), Retval<Iface<IVxSelection, "IVxSelection">, "result">) \
    M(method, getOrderBy, autoId, "return an empty selection associated with this class.", (VxMemberUse{"VxDataDescriptor::getOrderBy", VxFrame::nonSwitching}), Retval<Iface<IVxOrderBy, "IVxOrderBy">, "result">)

// The members of one reference of a class; non-switching, apart from setRefIntegrity, which has no
// frame. orderBy has a put and a putref entry because automation keeps the two kinds of assignment
// apart, a plain one and one of an object reference. They become two C++ functions, put_orderBy
// and putref_orderBy, with the same trace name. The integrity properties can only be read one by
// one, while setRefIntegrity takes both, the update rule first and the delete rule second. C++
// would refuse swapped enumerations, but a late-bound caller passes bare numbers and has to mind
// the order. The attribute index is a Short.
#define IVxReferenceDescriptor_MEMBERS(M) \
    M(get, Id, id(0), "Get current Id", (VxMemberUse{"VxReferenceDescriptor::GetId", VxFrame::nonSwitching}), Retval<Text, "value">) \
    M(get, ObjectType, autoId, "Get object type", (VxMemberUse{"VxReferenceDescriptor::GetObjectType", VxFrame::nonSwitching}), Retval<Text, "value">) \
    M(get, orderBy, autoId, "Set selection order by ref", (VxMemberUse{"VxReferenceDescriptor::GetOrderBy", VxFrame::nonSwitching}), Retval<Iface<IVxOrderBy, "IVxOrderBy">, "value">) \
    M(put, orderBy, autoId, "", (VxMemberUse{"VxReferenceDescriptor::SetOrderBy", VxFrame::nonSwitching}), In<Iface<IVxOrderBy, "IVxOrderBy">, "value">) \
    M(putref, orderBy, autoId, "", (VxMemberUse{"VxReferenceDescriptor::SetOrderBy", VxFrame::nonSwitching}), In<Iface<IVxOrderBy, "IVxOrderBy">, "value">) \
    M(get, IgnoreNullKeys, autoId, "Set the NULL key behaviour", (VxMemberUse{"VxReferenceDescriptor::GetIgnoreNullKeys", VxFrame::nonSwitching}), Retval<Bool, "value">) \
    M(put, IgnoreNullKeys, autoId, "", (VxMemberUse{"VxReferenceDescriptor::SetIgnoreNullKeys", VxFrame::nonSwitching}), In<Bool, "value">) \
    M(get, DeleteReferentialIntegrity, autoId, "Get the delete referential integrity type", (VxMemberUse{"VxReferenceDescriptor::GetDeleteReferentialIntegrity", VxFrame::nonSwitching}), Retval<Enumeration<VxDeleteReferentialIntegrity>, "value">) \
    M(get, UpdateReferentialIntegrity, autoId, "Get the insert/update referential integrity type", (VxMemberUse{"VxReferenceDescriptor::GetUpdateReferentialIntegrity", VxFrame::nonSwitching}), Retval<Enumeration<VxUpdateReferentialIntegrity>, "value">) \
    M(method, getReferenceType, autoId, "return the reference type", (VxMemberUse{"VxReferenceDescriptor::getReferenceType", VxFrame::nonSwitching}), Retval<Enumeration<VxReferenceType>, "result">) \
    M(method, getReferenceCardinality, autoId, "return the reference cardinality", (VxMemberUse{"VxReferenceDescriptor::getReferenceCardinality", VxFrame::nonSwitching}), Retval<Enumeration<VxReferenceCardinality>, "result">) \
    M(method, getReferenceName, autoId, "return the reference name", (VxMemberUse{"VxReferenceDescriptor::getReferenceName", VxFrame::nonSwitching}), Retval<Text, "result">) \
    M(method, getReferenceAttributeCount, autoId, "return the number of reference involved attributes", (VxMemberUse{"VxReferenceDescriptor::getReferenceAttributeCount", VxFrame::nonSwitching}), Retval<Long, "result">) \
    M(method, mustCopy, autoId, "return whether the referenced object must be copied", (VxMemberUse{"VxReferenceDescriptor::mustCopy", VxFrame::nonSwitching}), Retval<Bool, "result">) \
    M(method, getReferenceSrcAttributeName, autoId, "return the source attribute name of the given index", (VxMemberUse{"VxReferenceDescriptor::getReferenceSrcAttributeName", VxFrame::nonSwitching}), In<Short, "index">, Retval<Text, "result">) \
    M(method, getReferenceDstAttributeName, autoId, "return the destination attribute name of the given index", (VxMemberUse{"VxReferenceDescriptor::getReferenceDstAttributeName", VxFrame::nonSwitching}), In<Short, "index">, Retval<Text, "result">) \
    M(method, getReferencedDataDescriptor, autoId, "return the descriptor of the referenced data", (VxMemberUse{"VxReferenceDescriptor::getReferencedDataDescriptor", VxFrame::nonSwitching}), Retval<Iface<IVxDataDescriptor, "IVxDataDescriptor">, "result">) \
    M(method, setRefIntegrity, autoId, "define the way referential integrity is enforced", (VxMemberUse{"VxReferenceDescriptor::setRefIntegrity", VxFrame::none}), In<Enumeration<VxUpdateReferentialIntegrity>, "upd">, In<Enumeration<VxDeleteReferentialIntegrity>, "del">)

// The members of a filter, every one of them switching. The attribute members share names with
// those of a data object but not their types: getAttribute answers Text here and a Variant there,
// and setAttribute answers nothing here and a Bool there. NULL and Empty are two states with a
// setter and a test each, so a maintainer has to keep them apart. distinct is a Short, not a Bool.
// orderBy and selection can each be assigned through put or putref, and both entries of a pair
// trace under one Set name. getContainer, getTreeSelect and getObject hand out new interface
// pointers that the caller releases.
#define IVxDataFilter_MEMBERS(M) \
    M(get, Id, id(0), "Get current Id", (VxMemberUse{"VxDataFilter::GetId", VxFrame::switching}), Retval<Text, "value">) \
    M(get, ObjectType, autoId, "Get object type", (VxMemberUse{"VxDataFilter::GetObjectType", VxFrame::switching}), Retval<Text, "value">) \
    M(get, distinct, autoId, "Set selection distinct", (VxMemberUse{"VxDataFilter::GetDistinct", VxFrame::switching}), Retval<Short, "value">) \
    M(put, distinct, autoId, "", (VxMemberUse{"VxDataFilter::SetDistinct", VxFrame::switching}), In<Short, "value">) \
    M(get, orderBy, autoId, "Set selection order by ref", (VxMemberUse{"VxDataFilter::GetOrderBy", VxFrame::switching}), Retval<Iface<IVxOrderBy, "IVxOrderBy">, "value">) \
    M(put, orderBy, autoId, "", (VxMemberUse{"VxDataFilter::SetOrderBy", VxFrame::switching}), In<Iface<IVxOrderBy, "IVxOrderBy">, "value">) \
    M(putref, orderBy, autoId, "", (VxMemberUse{"VxDataFilter::SetOrderBy", VxFrame::switching}), In<Iface<IVxOrderBy, "IVxOrderBy">, "value">) \
    M(get, selection, autoId, "Set additional selection by ref", (VxMemberUse{"VxDataFilter::GetSelection", VxFrame::switching}), Retval<Iface<IVxSelection, "IVxSelection">, "value">) \
    M(put, selection, autoId, "", (VxMemberUse{"VxDataFilter::SetSelection", VxFrame::switching}), In<Iface<IVxSelection, "IVxSelection">, "value">) \
    M(putref, selection, autoId, "", (VxMemberUse{"VxDataFilter::SetSelection", VxFrame::switching}), In<Iface<IVxSelection, "IVxSelection">, "value">) \
    M(get, likeEscape, autoId, "Set LIKE escape character", (VxMemberUse{"VxDataFilter::getLikeEscape", VxFrame::switching}), Retval<Text, "value">) \
    M(put, likeEscape, autoId, "", (VxMemberUse{"VxDataFilter::setLikeEscape", VxFrame::switching}), In<Text, "value">) \
    M(method, getAttribute, autoId, "get the contents of the named attribute (as string)", (VxMemberUse{"VxDataFilter::getAttribute", VxFrame::switching}), In<Text, "attrName">, Retval<Text, "result">) \
    M(method, setAttribute, autoId, "set the contents of the named attribute", (VxMemberUse{"VxDataFilter::setAttribute", VxFrame::switching}), In<Text, "attrName">, In<Variant, "value">) \
    M(method, setAttributeNull, autoId, "set the contents of the named attribute to NULL", (VxMemberUse{"VxDataFilter::setAttributeNull", VxFrame::switching}), In<Text, "attrName">) \
    M(method, isAttributeNull, autoId, "return whether passed attribute is NULL", (VxMemberUse{"VxDataFilter::isAttributeNull", VxFrame::switching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, getDescriptor, autoId, "return the descriptor of the filter", (VxMemberUse{"VxDataFilter::getDescriptor", VxFrame::switching}), Retval<Iface<IVxDataDescriptor, "IVxDataDescriptor">, "result">) \
    M(method, getContainer, autoId, "get a container matching set attributes (and additional selection)", (VxMemberUse{"VxDataFilter::getContainer", VxFrame::switching}), Retval<Iface<IVxDataContainer, "IVxDataContainer">, "result">) \
    M(method, massUpdate, autoId, "update according to filter settings all selected objects", (VxMemberUse{"VxDataFilter::massUpdate", VxFrame::switching}), In<Iface<IVxSelection, "IVxSelection">, "sel">) \
    M(method, setOperator, autoId, "set the operator of the named attribute", (VxMemberUse{"VxDataFilter::setOperator", VxFrame::switching}), In<Text, "attrName">, In<Text, "oper">) \
    M(method, getTreeSelect, autoId, "get a container matching set attributes of the tree", (VxMemberUse{"VxDataFilter::getTreeSelect", VxFrame::switching}), In<Variant, "tree">, In<Variant, "strSelect">, Retval<Iface<IVxDataContainer, "IVxDataContainer">, "result">) \
    M(method, isAttributeEmpty, autoId, "return whether passed attribute is Empty", (VxMemberUse{"VxDataFilter::isAttributeEmpty", VxFrame::switching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, setAttributeEmpty, autoId, "set the contents of the named attribute to Empty", (VxMemberUse{"VxDataFilter::setAttributeEmpty", VxFrame::switching}), In<Text, "attrName">) \
    M(method, getAttributeArray, autoId, "return the value array associated with name array", (VxMemberUse{"VxDataFilter::getAttributeArray", VxFrame::switching}), In<Variant, "nameArray">, Retval<Variant, "result">) \
    M(method, getCount, autoId, "set the contents of the named attribute to Empty", (VxMemberUse{"VxDataFilter::getCount", VxFrame::switching}), Retval<Long, "Count">) \
    M(method, getObject, autoId, "get the first object adhering the selection and order", (VxMemberUse{"VxDataFilter::getObject", VxFrame::switching}), Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, exists, autoId, "return whether object exists", (VxMemberUse{"VxDataFilter::exists", VxFrame::switching}), Retval<Bool, "result">)

// The members of a data object, switching except for attrEval, which has no frame and so writes no
// entry line of its own. attrEval is a property with an argument: both its entries use DISPID -5,
// the one automation reserves for the bracket form, so object[name] reads and object[name] = x
// writes. In the C++ signature the name comes before the value. Parameters marked InOut, such as
// checkset of getRefObjectWithCheck, are read as well as written, so the caller must set them
// before the call. lockObject and unlockObject trace as lock and unlock, Delete as deleteObject.
#define IVxDataObject_MEMBERS(M) \
    M(get, Id, id(0), "Get current Id", (VxMemberUse{"VxDataObject::GetId", VxFrame::switching}), Retval<Text, "value">) \
    M(get, ObjectType, autoId, "Get object type", (VxMemberUse{"VxDataObject::GetObjectType", VxFrame::switching}), Retval<Text, "value">) \
    M(get, imageNumber, autoId, "Session wide 'identifier'/counter for cache image", (VxMemberUse{"VxDataObject::GetImageNumber", VxFrame::switching}), Retval<Long, "value">) \
    M(get, attrEval, id(-5), "", (VxMemberUse{"VxDataObject::attrEval", VxFrame::none}), In<Text, "attrName">, Retval<Variant, "value">) \
    M(put, attrEval, id(-5), "", (VxMemberUse{"VxDataObject::attrEval", VxFrame::none}), In<Text, "attrName">, In<Variant, "value">) \
    M(get, extRefCount, autoId, "retrieve external reference count", (VxMemberUse{"VxDataObject::GetExtRefCount", VxFrame::switching}), Retval<Long, "value">) \
    M(method, getAttribute, autoId, "get the contents of the named attribute", (VxMemberUse{"VxDataObject::getAttribute", VxFrame::switching}), In<Text, "attrName">, Retval<Variant, "result">) \
    M(method, getAttributeByString, autoId, "get the contents of the named attribute as string", (VxMemberUse{"VxDataObject::getAttributeByString", VxFrame::switching}), In<Text, "attrName">, Retval<Text, "result">) \
    M(method, setAttribute, autoId, "set the contents of the named attribute", (VxMemberUse{"VxDataObject::setAttribute", VxFrame::switching}), In<Text, "attrName">, In<Variant, "value">, Retval<Bool, "result">) \
    M(method, undelete, autoId, "undo the deletion of the object", (VxMemberUse{"VxDataObject::undelete", VxFrame::switching})) \
    M(method, isModified, autoId, "return whether object is modified", (VxMemberUse{"VxDataObject::isModified", VxFrame::switching}), Retval<Bool, "result">) \
    M(method, isDeleted, autoId, "return whether object is set deleted", (VxMemberUse{"VxDataObject::isDeleted", VxFrame::switching}), Retval<Bool, "result">) \
    M(method, isNew, autoId, "return whether object is a new one", (VxMemberUse{"VxDataObject::isNew", VxFrame::switching}), Retval<Bool, "result">) \
    M(method, getMaster, autoId, "return the masterId of the object", (VxMemberUse{"VxDataObject::getMaster", VxFrame::switching}), Retval<Long, "result">) \
    M(method, clearMaster, autoId, "reset the mastership of the object", (VxMemberUse{"VxDataObject::clearMaster", VxFrame::switching})) \
    M(method, confirm, autoId, "confirm all changes of masterId controlled objects", (VxMemberUse{"VxDataObject::confirm", VxFrame::switching})) \
    M(method, Delete, autoId, "mark object as deleted", (VxMemberUse{"VxDataObject::deleteObject", VxFrame::switching})) \
    M(method, cancel, autoId, "cancel all changes of masterId controlled objects", (VxMemberUse{"VxDataObject::cancel", VxFrame::switching})) \
    M(method, getObject, autoId, "get an object matching set attributes", (VxMemberUse{"VxDataObject::getObject", VxFrame::switching}), Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, getObjectWithLock, autoId, "get an object matching set attributes, and lock it", (VxMemberUse{"VxDataObject::getObjectWithLock", VxFrame::switching}), In<Text, "lockDetails">, Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, getContainer, autoId, "get a container matching set attributes", (VxMemberUse{"VxDataObject::getContainer", VxFrame::switching}), Retval<Iface<IVxDataContainer, "IVxDataContainer">, "result">) \
    M(method, getObjectByReference, autoId, "get an object associated with passed reference", (VxMemberUse{"VxDataObject::getObjectByReference", VxFrame::switching}), In<Long, "refId">, Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, getObjectByReferenceWithLock, autoId, "get an object associated with passed reference, and lock it", (VxMemberUse{"VxDataObject::getObjectByReferenceWithLock", VxFrame::switching}), In<Long, "refId">, In<Text, "lockDetails">, Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, getContainerByReference, autoId, "get a container associated with passed reference", (VxMemberUse{"VxDataObject::getContainerByReference", VxFrame::switching}), In<Long, "refId">, Retval<Iface<IVxDataContainer, "IVxDataContainer">, "result">) \
    M(method, getObjectByReferencePath, autoId, "get an object associated with passed path", (VxMemberUse{"VxDataObject::getObjectByReferencePath", VxFrame::switching}), In<Text, "refPath">, Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, getObjectByReferencePathWithLock, autoId, "get an object associated with passed path, and lock it", (VxMemberUse{"VxDataObject::getObjectByReferencePathWithLock", VxFrame::switching}), In<Text, "refPath">, In<Text, "lockDetails">, Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, getContainerByReferencePath, autoId, "get a container associated with passed reference path", (VxMemberUse{"VxDataObject::getContainerByReferencePath", VxFrame::switching}), In<Text, "refPath">, Retval<Iface<IVxDataContainer, "IVxDataContainer">, "result">) \
    M(method, lockObject, autoId, "lock the object", (VxMemberUse{"VxDataObject::lock", VxFrame::switching}), In<Text, "lockDetails">, Retval<Long, "result">) \
    M(method, unlockObject, autoId, "unlock the object", (VxMemberUse{"VxDataObject::unlock", VxFrame::switching}), Retval<Long, "result">) \
    M(method, isLocked, autoId, "return whether object is locked", (VxMemberUse{"VxDataObject::isLocked", VxFrame::switching}), Retval<Bool, "result">) \
    M(method, isLockedByOther, autoId, "return whether object is locked by another", (VxMemberUse{"VxDataObject::isLockedByOther", VxFrame::switching}), Retval<Bool, "result">) \
    M(method, isAttributeNull, autoId, "return whether passed attribute is NULL", (VxMemberUse{"VxDataObject::isAttributeNull", VxFrame::switching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, getAttributePrevious, autoId, "return previous value of the passed attribute", (VxMemberUse{"VxDataObject::getAttributePrevious", VxFrame::switching}), In<Text, "attrName">, Retval<Variant, "result">) \
    M(method, isAttributePreviousNull, autoId, "return whether the previous value of the passed attribute is NULL", (VxMemberUse{"VxDataObject::isAttributePreviousNull", VxFrame::switching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, getAttributeBeforeImage, autoId, "return before-image of the passed attribute", (VxMemberUse{"VxDataObject::getAttributeBeforeImage", VxFrame::switching}), In<Text, "attrName">, Retval<Variant, "result">) \
    M(method, isAttributeBeforeImageNull, autoId, "return whether the before-image of the passed attribute is NULL", (VxMemberUse{"VxDataObject::isAttributeBeforeImageNull", VxFrame::switching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, evalProperty, autoId, "return the result of the property evaluation on given name", (VxMemberUse{"VxDataObject::evalProperty", VxFrame::switching}), In<Text, "attrName">, In<Text, "propName">, In<Text, "value">, Retval<Variant, "result">) \
    M(method, fillWithNextFreeKey, autoId, "fill the object with the next available key", (VxMemberUse{"VxDataObject::fillWithNextFreeKey", VxFrame::switching})) \
    M(method, setValid, autoId, "indicate that the attrName is valid", (VxMemberUse{"VxDataObject::setValid", VxFrame::switching}), In<Text, "attrName">) \
    M(method, setInvalid, autoId, "indicate that the attrName is invalid", (VxMemberUse{"VxDataObject::setInvalid", VxFrame::switching}), In<Text, "attrName">) \
    M(method, isValid, autoId, "return whether given attribute is valid", (VxMemberUse{"VxDataObject::isValid", VxFrame::switching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, enable, autoId, "indicate that the attrName is enabled", (VxMemberUse{"VxDataObject::enable", VxFrame::switching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, disable, autoId, "indicate that the attrName is disabled", (VxMemberUse{"VxDataObject::disable", VxFrame::switching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, isEnabled, autoId, "return whether given attribute is enabled", (VxMemberUse{"VxDataObject::isEnabled", VxFrame::switching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, addHifDisable, autoId, "increment the disable count for attrName", (VxMemberUse{"VxDataObject::addHifDisable", VxFrame::switching}), In<Text, "attrName">) \
    M(method, subHifDisable, autoId, "decrement the disable count for attrName", (VxMemberUse{"VxDataObject::subHifDisable", VxFrame::switching}), In<Text, "attrName">) \
    M(method, isHifEnabled, autoId, "return whether the disable count is zero for given attribute", (VxMemberUse{"VxDataObject::isHifEnabled", VxFrame::switching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, setBwStatus, autoId, "set the Bw-status of the attribute", (VxMemberUse{"VxDataObject::setBwStatus", VxFrame::switching}), In<Text, "attrName">, In<Long, "bwStatus">) \
    M(method, getBwStatus, autoId, "get the Bw-status of the attribute", (VxMemberUse{"VxDataObject::getBwStatus", VxFrame::switching}), In<Text, "attrName">, Retval<Long, "result">) \
    M(method, setMaster, autoId, "set the master of the object on the current master", (VxMemberUse{"VxDataObject::setMaster", VxFrame::switching})) \
    M(method, getDescriptor, autoId, "return the descriptor of the object", (VxMemberUse{"VxDataObject::getDescriptor", VxFrame::switching}), Retval<Iface<IVxDataDescriptor, "IVxDataDescriptor">, "result">) \
    M(method, hasProperty, autoId, "return whether given attribute has passed property", (VxMemberUse{"VxDataObject::hasProperty", VxFrame::switching}), In<Text, "attrName">, In<Text, "propName">, Retval<Bool, "result">) \
    M(method, refill, autoId, "reread the object from the database", (VxMemberUse{"VxDataObject::refill", VxFrame::switching})) \
    M(method, insert, autoId, "insert the object in the object pool (database at confirm)", (VxMemberUse{"VxDataObject::insert", VxFrame::switching})) \
    M(method, getRefObjectWithCheck, autoId, "get referenced object and return whether it changed", (VxMemberUse{"VxDataObject::getRefObjectWithCheck", VxFrame::switching}), In<Iface<IVxReferenceDescriptor, "IVxReferenceDescriptor">, "ref">, InOut<Iface<IVxDataObject, "IVxDataObject">, "checkset">, Retval<Bool, "result">) \
    M(method, getRefContainerWithCheck, autoId, "get referenced container and return whether it changed", (VxMemberUse{"VxDataObject::getRefContainerWithCheck", VxFrame::switching}), In<Iface<IVxReferenceDescriptor, "IVxReferenceDescriptor">, "ref">, In<Iface<IVxSelection, "IVxSelection">, "sel">, InOut<Iface<IVxDataContainer, "IVxDataContainer">, "checkset">, Retval<Bool, "result">) \
    M(method, getObjectByKey, autoId, "get an object matching set key attributes", (VxMemberUse{"VxDataObject::getObjectByKey", VxFrame::switching}), Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, getAttributeArray, autoId, "return the value array associated with name array", (VxMemberUse{"VxDataObject::getAttributeArray", VxFrame::switching}), In<Variant, "nameArray">, Retval<Variant, "result">) \
    M(method, getBlobAttribute, autoId, "return a blob attribute", (VxMemberUse{"VxDataObject::getBlobAttribute", VxFrame::switching}), In<Text, "attrName">, Out<Long, "all">, Retval<Variant, "result">) \
    M(method, setBlobAttribute, autoId, "set a blob attribute", (VxMemberUse{"VxDataObject::setBlobAttribute", VxFrame::switching}), In<Text, "attrName">, In<Variant, "value">) \
    M(method, confirmBlobAttribute, autoId, "confirm a blob attribute", (VxMemberUse{"VxDataObject::confirmBlobAttribute", VxFrame::switching}), In<Text, "attrName">) \
    M(method, cancelBlobAttribute, autoId, "cancel a blob attribute", (VxMemberUse{"VxDataObject::cancelBlobAttribute", VxFrame::switching}), In<Text, "attrName">) \
    M(method, setBlobAttributeFromFile, autoId, "set a blob attribute from file", (VxMemberUse{"VxDataObject::setBlobAttributeFromFile", VxFrame::switching}), In<Text, "attrName">, In<Text, "fileName">) \
    M(method, getBlobAttributeToFile, autoId, "get a blob attribute from file", (VxMemberUse{"VxDataObject::getBlobAttributeToFile", VxFrame::switching}), In<Text, "attrName">, In<Text, "fileName">) \
    M(method, getAttributeImageOnLastConfirm, autoId, "get the contents of the named attribute as read on failing check", (VxMemberUse{"VxDataObject::getAttributeImageOnLastConfirm", VxFrame::switching}), In<Text, "attrName">, Retval<Variant, "result">) \
    M(method, getImageAttrDiffs, autoId, "get array of failing names at optimistic check", (VxMemberUse{"VxDataObject::getImageAttrDiffs", VxFrame::switching}), Retval<Variant, "result">) \
    M(method, getCurrentLangId, autoId, "get current language id of attribute", (VxMemberUse{"VxDataObject::getCurrentLangId", VxFrame::switching}), In<Text, "attrName">, Retval<Text, "result">) \
    M(method, deleteCurrentMltf, autoId, "delete current language of attribute", (VxMemberUse{"VxDataObject::deleteCurrentMltf", VxFrame::switching}), In<Text, "attrName">) \
    M(method, getMandatoryFailures, autoId, "get array of failing names at mandatory check", (VxMemberUse{"VxDataObject::getMandatoryFailures", VxFrame::switching}), Retval<Variant, "result">) \
    M(method, addProperty, autoId, "add a new property to the object", (VxMemberUse{"VxDataObject::addProperty", VxFrame::switching}), In<Text, "propName">, In<Text, "domainName">) \
    M(method, dropProperty, autoId, "remove an existing propery from the object", (VxMemberUse{"VxDataObject::dropProperty", VxFrame::switching}), In<Text, "propName">) \
    M(method, getProperty, autoId, "get the value of a property", (VxMemberUse{"VxDataObject::getProperty", VxFrame::switching}), In<Text, "propName">, Retval<Variant, "result">) \
    M(method, setProperty, autoId, "set the value of a property", (VxMemberUse{"VxDataObject::setProperty", VxFrame::switching}), In<Text, "propName">, In<Variant, "value">) \
    M(method, setAttributeArray, autoId, "set attributes", (VxMemberUse{"VxDataObject::setAttributeArray", VxFrame::switching}), In<Variant, "nameArray">, In<Variant, "valueArray">) \
    M(method, getInfoAttributeArray, autoId, "return the value array and the status associated with name array", (VxMemberUse{"VxDataObject::getInfoAttributeArray", VxFrame::switching}), In<Variant, "nameArray">, InOut<Variant, "infoResult">, InOut<Variant, "valueResult">) \
    M(method, isAttributeChanged, autoId, "return whether the given attribute is changed.", (VxMemberUse{"VxDataObject::isAttributeChanged", VxFrame::switching}), In<Text, "attrName">, Retval<Bool, "result">) \
    M(method, setBlobAttributeSize, autoId, "set a blob attribute size", (VxMemberUse{"VxDataObject::setBlobAttributeSize", VxFrame::switching}), In<Text, "attrName">, In<Long, "size">) \
    M(method, willAttributeChange, autoId, "return whether the given attribute will change if the passed value will be set changed.", (VxMemberUse{"VxDataObject::willAttributeChange", VxFrame::switching}), In<Text, "attrName">, In<Variant, "value">, Out<Bool, "willRepresentationChange">, Retval<Bool, "result">) \
    M(method, dispatch, autoId, "dispatch the function given.", (VxMemberUse{"VxDataObject::dispatch", VxFrame::switching}), In<Dispatch, "theObj">, In<Text, "funcName">, In<Variant, "arg1">, Optional<Variant, "arg2">, Optional<Variant, "arg3">, Optional<Variant, "arg4">, Optional<Variant, "arg5">, Retval<Variant, "result">) \
    M(method, doesReferenceExist, autoId, "return whether reference exists.", (VxMemberUse{"VxDataObject::doesReferenceExist", VxFrame::switching}), In<Iface<IVxReferenceDescriptor, "IVxReferenceDescriptor">, "ref">, In<Iface<IVxSelection, "IVxSelection">, "selection">, Retval<Bool, "result">) \
    M(method, getNormalizedValue, autoId, "return the normalized version of the value passed.", (VxMemberUse{"VxDataObject::getNormalizedValue", VxFrame::switching}), In<Variant, "attr">, In<Variant, "inVal">, Retval<Variant, "result">) \
    M(method, refillRefPathAttributes, autoId, "refill all reference path attributes.", (VxMemberUse{"VxDataObject::refillRefPathAttributes", VxFrame::switching})) \
    M(method, addDependent, autoId, "unmodified object's contents determines transaction", (VxMemberUse{"VxDataObject::addDependent", VxFrame::switching})) \
    M(method, removeDependent, autoId, "reset dependency", (VxMemberUse{"VxDataObject::removeDependent", VxFrame::switching})) \
    M(method, isDependent, autoId, "return whether unmodified object's contents determines transaction", (VxMemberUse{"VxDataObject::isDependent", VxFrame::switching}), Retval<Bool, "result">) \
    M(method, cloneObject, autoId, "return a scratch copy object", (VxMemberUse{"VxDataObject::cloneObject", VxFrame::switching}), Retval<Iface<IVxDataObject, "IVxDataObject">, "result">) \
    M(method, getCurrentOptimisticCount, autoId, "return the current optimistic count", (VxMemberUse{"VxDataObject::getCurrentOptimisticCount", VxFrame::switching}), Retval<Long, "result">) \
    M(get, toBeRefreshed, autoId, "Check whether object is to be refreshed", (VxMemberUse{"VxDataObject::toBeRefreshed", VxFrame::switching}), Retval<Bool, "value">)

// The members of a decimal number object. By its help text min is the subtraction, not a minimum.
// The arithmetic members answer an IVxBcd so that calls can be chained, and take a Variant as
// operand, except round and trunc, which take a Long. Id is the value itself under DISPID 0,
// readable and writable. toString, isNatural, isInteger, isOdd and isEven are marked none, the
// others bcd; neither variant runs the entry hook, so arithmetic leaves no entry lines and doesn't
// move the call number, however often a client calculates.
#define IVxBcd_MEMBERS(M) \
    M(get, Id, id(0), "Set current value", (VxMemberUse{"VxBcd::GetId", VxFrame::bcd}), Retval<Variant, "value">) \
    M(put, Id, id(0), "", (VxMemberUse{"VxBcd::SetId", VxFrame::bcd}), In<Variant, "value">) \
    M(method, add, autoId, "+= operation", (VxMemberUse{"VxBcd::add", VxFrame::bcd}), In<Variant, "value">, Retval<Iface<IVxBcd, "IVxBcd">, "result">) \
    M(method, min, autoId, "-= operation", (VxMemberUse{"VxBcd::min", VxFrame::bcd}), In<Variant, "value">, Retval<Iface<IVxBcd, "IVxBcd">, "result">) \
    M(method, mul, autoId, "*= operation", (VxMemberUse{"VxBcd::mul", VxFrame::bcd}), In<Variant, "value">, Retval<Iface<IVxBcd, "IVxBcd">, "result">) \
    M(method, div, autoId, "/= operation", (VxMemberUse{"VxBcd::div", VxFrame::bcd}), In<Variant, "value">, Retval<Iface<IVxBcd, "IVxBcd">, "result">) \
    M(method, mod, autoId, "= operation", (VxMemberUse{"VxBcd::mod", VxFrame::bcd}), In<Variant, "value">, Retval<Iface<IVxBcd, "IVxBcd">, "result">) \
    M(method, set, autoId, "assign operation", (VxMemberUse{"VxBcd::set", VxFrame::bcd}), In<Variant, "value">, Retval<Iface<IVxBcd, "IVxBcd">, "result">) \
    M(method, neg, autoId, "negate operation", (VxMemberUse{"VxBcd::neg", VxFrame::bcd}), Retval<Iface<IVxBcd, "IVxBcd">, "result">) \
    M(method, abs, autoId, "absolute operation", (VxMemberUse{"VxBcd::abs", VxFrame::bcd}), Retval<Iface<IVxBcd, "IVxBcd">, "result">) \
    M(method, toString, autoId, "return string", (VxMemberUse{"VxBcd::toString", VxFrame::none}), Retval<Text, "result">) \
    M(method, eq, autoId, "== operation", (VxMemberUse{"VxBcd::eq", VxFrame::bcd}), In<Variant, "value">, Retval<Bool, "result">) \
    M(method, ne, autoId, "!= operation", (VxMemberUse{"VxBcd::ne", VxFrame::bcd}), In<Variant, "value">, Retval<Bool, "result">) \
    M(method, lt, autoId, "< operation", (VxMemberUse{"VxBcd::lt", VxFrame::bcd}), In<Variant, "value">, Retval<Bool, "result">) \
    M(method, le, autoId, "<= operation", (VxMemberUse{"VxBcd::le", VxFrame::bcd}), In<Variant, "value">, Retval<Bool, "result">) \
    M(method, gt, autoId, "> operation", (VxMemberUse{"VxBcd::gt", VxFrame::bcd}), In<Variant, "value">, Retval<Bool, "result">) \
    M(method, ge, autoId, ">= operation", (VxMemberUse{"VxBcd::ge", VxFrame::bcd}), In<Variant, "value">, Retval<Bool, "result">) \
    M(method, round, autoId, "round operation", (VxMemberUse{"VxBcd::round", VxFrame::bcd}), In<Long, "value">, Retval<Iface<IVxBcd, "IVxBcd">, "result">) \
    M(method, trunc, autoId, "truncation operation", (VxMemberUse{"VxBcd::trunc", VxFrame::bcd}), In<Long, "value">, Retval<Iface<IVxBcd, "IVxBcd">, "result">) \
    M(method, isNatural, autoId, "natural check", (VxMemberUse{"VxBcd::isNatural", VxFrame::none}), Retval<Bool, "result">) \
    M(method, isInteger, autoId, "integer check", (VxMemberUse{"VxBcd::isInteger", VxFrame::none}), Retval<Bool, "result">) \
    M(method, isOdd, autoId, "isOdd check", (VxMemberUse{"VxBcd::isOdd", VxFrame::none}), Retval<Bool, "result">) \
    M(method, isEven, autoId, "isEven check", (VxMemberUse{"VxBcd::isEven", VxFrame::none}), Retval<Bool, "result">) \
    M(method, getIntPart, autoId, "integer part of number", (VxMemberUse{"VxBcd::getIntPart", VxFrame::bcd}), Retval<Iface<IVxBcd, "IVxBcd">, "result">) \
    M(method, getFractPart, autoId, "fractional part of number", (VxMemberUse{"VxBcd::getFractPart", VxFrame::bcd}), Retval<Iface<IVxBcd, "IVxBcd">, "result">)
// clang-format on

// The members of a list as an enumeration, in list order: the C++ name of
// each member, alias_<name> for an alias entry.
#define QYX_SERVER_MEMBER_TAG_method(name) name
// Pastes the kind in front, so ErrorId becomes get_ErrorId, the same name as the C++ function. An
// underscore in the name stays: _Id gives get__Id with two.
#define QYX_SERVER_MEMBER_TAG_get(name) get_##name
// Keeps a property's writer apart from its reader: the two CompanyId entries of a session give
// get_CompanyId and put_CompanyId.
#define QYX_SERVER_MEMBER_TAG_put(name) put_##name
// A third name for the same property, so put_orderBy and putref_orderBy can stand in one
// enumeration.
#define QYX_SERVER_MEMBER_TAG_putref(name) putref_##name
// The alias repeats a name already used in its list; without the prefix Item would be declared
// twice in the enumeration and wouldn't compile.
#define QYX_SERVER_MEMBER_TAG_alias_method(name) alias_##name
// Picks the macro above by the entry's kind and ends with the comma that separates enumerators;
// the last, trailing one is allowed. The use column stands in parentheses in the lists because
// braces don't shield commas from the preprocessor: VxMemberUse{"a", VxFrame::none} would split
// into two arguments. Parameter types such as Retval<Long, "value"> do split, which is harmless as
// they are last and all fall into the variadic part. A new kind of entry needs its own
// QYX_SERVER_MEMBER_TAG_ macro.
#define QYX_SERVER_MEMBER_TAG(kind, name, dispid, help, user, ...) QYX_SERVER_MEMBER_TAG_##kind(name),

// A dual interface of the server over IDispatch. Its type information is
// defined below, once every interface it names is complete.
#define QYX_SERVER_DUAL_INTERFACE(Name, LIST, iidValue)                                                 \
    enum class Name##Member : int { LIST(QYX_SERVER_MEMBER_TAG) };                                      \
    struct Name : IDispatch {                                                                            \
        static constexpr const IID& iid = iidValue;                                                      \
        static constexpr std::string_view interfaceName = #Name;                                         \
        using MemberId = Name##Member;                                                                   \
        static const ::qyx::automation::InterfaceInfo& interfaceInfo();                                  \
        static std::span<const VxMemberUse> memberUsers();                                               \
        LIST(QYX_MEMBER_VIRTUAL)                                                                         \
                                                                                                         \
    protected:                                                                                           \
        ~Name() = default;                                                                               \
    };                                                                                                   \
    inline std::span<const VxMemberUse> Name::memberUsers()                                              \
    {                                                                                                    \
        static const std::array<VxMemberUse, 0 LIST(QYX_MEMBER_COUNT)> users{{LIST(QYX_MEMBER_USER)}};   \
        return users;                                                                                    \
    }

// The members of a dispatch interface, for the class that implements it.
#define QYX_SERVER_DISPATCH_MEMBERS(Name, LIST)                                                         \
    enum class Name##Member : int { LIST(QYX_SERVER_MEMBER_TAG) };                                      \
    struct Name##Members {                                                                               \
        static constexpr const IID& iid = IID_##Name;                                                    \
        static constexpr std::string_view interfaceName = #Name;                                         \
        using MemberId = Name##Member;                                                                   \
        static const ::qyx::automation::InterfaceInfo& interfaceInfo();                                  \
        static std::span<const VxMemberUse> memberUsers();                                               \
        LIST(QYX_MEMBER_VIRTUAL)                                                                         \
                                                                                                         \
    protected:                                                                                           \
        ~Name##Members() = default;                                                                      \
    };                                                                                                   \
    inline std::span<const VxMemberUse> Name##Members::memberUsers()                                     \
    {                                                                                                    \
        static const std::array<VxMemberUse, 0 LIST(QYX_MEMBER_COUNT)> users{{LIST(QYX_MEMBER_USER)}};   \
        return users;                                                                                    \
    }

// The two dispatch-only classes get a struct named with Members at its end, which has no IDispatch
// base: the implementing class brings that in itself, as VxErrorObject does through
// DispatchObject. The dual interfaces below derive from IDispatch directly. In both forms the
// destructor is protected and not virtual, so an object can't be deleted through an interface
// pointer. memberUsers() builds its table once, on the first call, from the same list as the
// enumeration and the virtual functions, which keeps all three in step.
QYX_SERVER_DISPATCH_MEMBERS(IVxErrorObject, IVxErrorObject_MEMBERS)
QYX_SERVER_DISPATCH_MEMBERS(IVxObjectList, IVxObjectList_MEMBERS)
QYX_SERVER_DUAL_INTERFACE(IVxSession, IVxSession_MEMBERS, IID_IVxSession)
QYX_SERVER_DUAL_INTERFACE(IVxSelection, IVxSelection_MEMBERS, IID_IVxSelection)
QYX_SERVER_DUAL_INTERFACE(IVxOrderBy, IVxOrderBy_MEMBERS, IID_IVxOrderBy)
QYX_SERVER_DUAL_INTERFACE(IVxDataContainer, IVxDataContainer_MEMBERS, IID_IVxDataContainer)
QYX_SERVER_DUAL_INTERFACE(IVxDataDescriptor, IVxDataDescriptor_MEMBERS, IID_IVxDataDescriptor)
QYX_SERVER_DUAL_INTERFACE(IVxReferenceDescriptor, IVxReferenceDescriptor_MEMBERS, IID_IVxReferenceDescriptor)
QYX_SERVER_DUAL_INTERFACE(IVxDataFilter, IVxDataFilter_MEMBERS, IID_IVxDataFilter)
QYX_SERVER_DUAL_INTERFACE(IVxDataObject, IVxDataObject_MEMBERS, IID_IVxDataObject)
QYX_SERVER_DUAL_INTERFACE(IVxBcd, IVxBcd_MEMBERS, IID_IVxBcd)

#define QYX_SERVER_DUAL_FLAGS (typeFlagHidden | typeFlagDual | typeFlagOleAutomation)
QYX_INTERFACE_INFO(IVxErrorObjectMembers, IVxErrorObject, IVxErrorObject_MEMBERS, IID_IVxErrorObject, "", typeFlagHidden)
QYX_INTERFACE_INFO(IVxObjectListMembers, IVxObjectList, IVxObjectList_MEMBERS, IID_IVxObjectList, "", typeFlagHidden)
QYX_INTERFACE_INFO(IVxSession, IVxSession, IVxSession_MEMBERS, IID_IVxSession, "", QYX_SERVER_DUAL_FLAGS)
QYX_INTERFACE_INFO(IVxSelection, IVxSelection, IVxSelection_MEMBERS, IID_IVxSelection, "", QYX_SERVER_DUAL_FLAGS)
QYX_INTERFACE_INFO(IVxOrderBy, IVxOrderBy, IVxOrderBy_MEMBERS, IID_IVxOrderBy, "", QYX_SERVER_DUAL_FLAGS)
QYX_INTERFACE_INFO(IVxDataContainer, IVxDataContainer, IVxDataContainer_MEMBERS, IID_IVxDataContainer, "",
                   QYX_SERVER_DUAL_FLAGS)
QYX_INTERFACE_INFO(IVxDataDescriptor, IVxDataDescriptor, IVxDataDescriptor_MEMBERS, IID_IVxDataDescriptor, "",
                   QYX_SERVER_DUAL_FLAGS)
QYX_INTERFACE_INFO(IVxReferenceDescriptor, IVxReferenceDescriptor, IVxReferenceDescriptor_MEMBERS,
                   IID_IVxReferenceDescriptor, "", QYX_SERVER_DUAL_FLAGS)
QYX_INTERFACE_INFO(IVxDataFilter, IVxDataFilter, IVxDataFilter_MEMBERS, IID_IVxDataFilter, "", QYX_SERVER_DUAL_FLAGS)
QYX_INTERFACE_INFO(IVxDataObject, IVxDataObject, IVxDataObject_MEMBERS, IID_IVxDataObject, "", QYX_SERVER_DUAL_FLAGS)
QYX_INTERFACE_INFO(IVxBcd, IVxBcd, IVxBcd_MEMBERS, IID_IVxBcd, "", QYX_SERVER_DUAL_FLAGS)
#undef QYX_SERVER_DUAL_FLAGS

// The use of a member: its trace name and frame variant.
template <class I>
const VxMemberUse& memberUse(typename I::MemberId member) noexcept
{
    return I::memberUsers()[static_cast<std::size_t>(member)];
}

// The interface without members that the library declares for the
// application class.
const InterfaceInfo& vxAppInterfaceInfo();

}  // namespace qyx::server
