// The browser's automation faces: the creatable class Connect with its dual
// interface _Connect, and the dispatch interface of the debugger object
// behind it (the same members, plus the settings file, the trace file and
// showing the trace file). Both lists name their members in interface
// order; names are matched without regard to case, so the object server's
// "trace" reaches TRACE.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "automation/members.h"
#include "automation/typeinfo.h"

namespace qyx::bmprobe {

using namespace qyx::automation;

// {DDC7F40E-0D13-435D-BD68-229FF4EC966C}
inline constexpr IID IID_ConnectFace{0xDDC7F40E, 0x0D13, 0x435D, {0xBD, 0x68, 0x22, 0x9F, 0xF4, 0xEC, 0x96, 0x6C}};
// {8A34529F-91CF-4C87-BC97-4E43A2591F2B}
inline constexpr CLSID CLSID_Connect{0x8A34529F, 0x91CF, 0x4C87, {0xBC, 0x97, 0x4E, 0x43, 0xA2, 0x59, 0x1F, 0x2B}};
// {D76C7897-4081-4CEA-B685-D32878EF93F5}
inline constexpr GUID LIBID_bmprobe{0xD76C7897, 0x4081, 0x4CEA, {0xB6, 0x85, 0xD3, 0x28, 0x78, 0xEF, 0x93, 0xF5}};
// {996F6629-DA83-4423-98F0-2A0986C7696F}
inline constexpr IID IID_VxDebug{0x996F6629, 0xDA83, 0x4423, {0x98, 0xF0, 0x2A, 0x09, 0x86, 0xC7, 0x69, 0x6F}};

// The members both faces share, in _Connect's order; a put shares the DISPID
// of its get.
// clang-format off
#define QYX_CONNECT_SHARED(M) \
    M(method, stopForm, id(1), "Unloads the browser window", 0) \
    M(method, refreshTree, id(2), "Refreshes the window's tree", 0) \
    M(method, inAssert, id(3), "Shows and enables Stop Application", 0) \
    M(method, startForm, id(4), "Reads the settings and shows the window", 0) \
    M(putref, theApp, id(5), "The application object; Nothing stops the window", 0, In<Dispatch, "value">) \
    M(get, theApp, id(5), "The application object", 0, Retval<Dispatch, "value">) \
    M(method, getTheApp, id(7), "The application object", 0, Retval<Dispatch, "result">) \
    M(method, vxtrace, id(8), "Writes one trace line; the caller's text becomes the stamped line", 0, \
      InOut<Text, "Text">) \
    M(method, init, id(9), "Reads the settings and decides the trace file", 0, \
      OptionalInOut<Variant, "IniFile">, OptionalInOut<Variant, "tracefile">) \
    M(put, DebugMode, id(10), "Shows trace lines in the trace list", 0, InOut<Bool, "value">) \
    M(get, DebugMode, id(10), "Shows trace lines in the trace list", 0, Retval<Bool, "value">) \
    M(put, TraceMode, id(12), "Writes trace lines to the trace file", 0, InOut<Bool, "value">) \
    M(get, TraceMode, id(12), "Writes trace lines to the trace file", 0, Retval<Bool, "value">) \
    M(method, TRACE, id(14), "Same as vxtrace", 0, InOut<Text, "Text">)
// clang-format on

#define ConnectFace_MEMBERS(M) QYX_CONNECT_SHARED(M)
#define VxDebug_MEMBERS(M)                                                                         \
    QYX_CONNECT_SHARED(M)                                                       \
    M(get, DebugIniFile, id(15), "The settings file", 0, Retval<Text, "value">)                    \
    M(get, tracefile, id(16), "The trace file's path", 0, Retval<Text, "value">)                  \
    M(method, showTraceFile, id(17), "Shows the trace file", 0)

// _Connect, early-bound.
struct ConnectFace : IDispatch {
    static constexpr const IID& iid = IID_ConnectFace;
    static constexpr std::string_view interfaceName = "_Connect";
    static const InterfaceInfo& interfaceInfo();
    ConnectFace_MEMBERS(QYX_MEMBER_VIRTUAL)

protected:
    ~ConnectFace() = default;
};

inline const InterfaceInfo& ConnectFace::interfaceInfo()
{
    using QyxTarget = ConnectFace;
    static constexpr std::array<MemberInfo, 0 ConnectFace_MEMBERS(QYX_MEMBER_COUNT)> members{
        {ConnectFace_MEMBERS(QYX_MEMBER_TABLE_ENTRY)}};
    static constexpr auto dispids = resolveDispids(members);
    static const InterfaceInfo info{"_Connect", &IID_ConnectFace, "The run-time browser",
                                    typeFlagHidden | typeFlagDual | typeFlagOleAutomation, members, dispids};
    return info;
}

// The type library "bmprobe" 1.0: _Connect and the class Connect. Its text
// is the module's resource TYPELIB 1 and the checked-in file bmprobe.tlb.
const TypeLibraryInfo& bmprobeTypeLibrary();

}  // namespace qyx::bmprobe
