// Class objects, registration and the unload answer of the server.
#include <array>
#include <new>
#include <string>

#include "automation/server.h"
#include "automation/typelib_text.h"
#include "foundation/trace.h"
#include "platform/resources.h"
#include "server/bcd_object.h"
#include "server/data_container.h"
#include "server/data_descriptor.h"
#include "server/data_filter.h"
#include "server/data_object.h"
#include "server/error_object.h"
#include "server/factory.h"
#include "server/module.h"
#include "server/object_list.h"
#include "server/order_by_object.h"
#include "server/reference_descriptor.h"
#include "server/selection_object.h"
#include "server/session_object.h"
#include "server/typelib.h"

namespace qyx::server {

namespace {

// One row for each class that clients can create by CLSID. Plain function pointers let the code
// that walks the table work without knowing the class types.
struct Creatable {
    const CLSID* clsid;
    const char* name;
    HRESULT (*getFactory)(REFIID iid, void** object);
    bool (*inUse)();
};

// Stores the address of clsid and not a copy, so the argument must live as long as the static
// table. The lambda captures nothing and so converts to a plain function pointer; live objects or
// factory locks alone are enough to count as in use.
template <class Class>
constexpr Creatable creatable(const CLSID& clsid, const char* name)
{
    return {&clsid, name, &VxFactory<Class>::get,
            [] { return Class::liveObjects() != 0 || VxFactory<Class>::locks() != 0; }};
}

// In the order of registration, which is also the order DllCanUnloadNow
// asks them in.
const std::array<Creatable, 4>& creatables()
{
    // canUnloadNow takes VxSession as entry 3 and walks entries 0 to 2 for the rest, so adding or
    // moving a row means changing that function too.
    static const std::array<Creatable, 4> classes{
        creatable<VxBcd>(CLSID_VxBcd, "VxBcd"),
        creatable<VxOrderBy>(CLSID_VxOrderBy, "VxOrderBy"),
        creatable<VxSelection>(CLSID_VxSelection, "VxSelection"),
        creatable<VxSession>(CLSID_VxSession, "VxSession"),
    };
    return classes;
}

}  // namespace

// The class is matched before the interface: an unknown CLSID gives CLASS_E_CLASSNOTAVAILABLE,
// while a known one asked for anything but IUnknown or IClassFactory gives E_NOINTERFACE without
// reaching its factory. The out pointer is null on both paths.
HRESULT getClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    for (const Creatable& c : creatables()) {
        if (*c.clsid != clsid) continue;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        return c.getFactory(iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT canUnloadNow() noexcept
{
    const auto& classes = creatables();
    // VxSession first, then VxBcd, VxOrderBy and VxSelection.
    if (classes[3].inUse()) return S_FALSE;
    for (std::size_t i = 0; i < 3; ++i)
        if (classes[i].inUse()) return S_FALSE;
    // These classes have no row in the table, so their live counts are asked one by one. A new
    // class of this kind needs its own test here, or the library could be unloaded while a client
    // still holds one of its objects.
    if (VxDataObject::liveCount() != 0) return S_FALSE;
    if (VxDataFilter::liveObjects() != 0 || VxReferenceDescriptor::liveObjects() != 0 ||
        VxDataDescriptor::liveObjects() != 0 || VxDataContainer::liveObjects() != 0)
        return S_FALSE;
    // The lists and error objects a client still holds run this library's code.
    if (VxObjectList::liveObjects() != 0 || VxErrorObject::liveObjects() != 0) return S_FALSE;
    return QyxApp::locks() != 0 ? S_FALSE : S_OK;
}

HRESULT registerServer() noexcept { return registerServer(&automation::registerClass); }

HRESULT registerServer(ClassRegistration registerOne) noexcept
{
    try {
        QYX_TRACE(2, "start DllRegisterServer");
        const std::string path = ownModulePath();
        const TypeLibraryInfo& library = qyxTypeLibrary();
        const auto text = qyx::platform::findResource("TYPELIB", 1);
        // The tests stop at the first failure, so text is dereferenced only once found, and
        // registerTypeLibrary, which makes the change, runs last. No class is registered unless
        // all of them pass.
        if (path.empty() || !text || !matchesCompiledTables(*text, library) || !registerTypeLibrary(library, path)) {
            QYX_TRACE(2, "type lib failed");
            return SELFREG_E_TYPELIB;
        }
        // One failure does not stop the loop: if the second of the four classes fails, the other
        // two after it are still tried, and the result is SELFREG_E_CLASS.
        bool all = true;
        for (const Creatable& c : creatables()) {
            if (!registerOne(*c.clsid, c.name, c.name, path)) {
                QYX_TRACE(2, "register class failed: " << c.name);
                all = false;
            }
        }
        if (!all) return SELFREG_E_CLASS;
        QYX_TRACE(2, "DllRegisterServer okay");
        return S_OK;
    } catch (...) {
        // The function is noexcept, so an exception not caught here would end the process.
        return SELFREG_E_CLASS;
    }
}

HRESULT unregisterServer() noexcept
{
    try {
        for (const Creatable& c : creatables()) unregisterClass(*c.clsid, c.name);
    } catch (...) {
    }
    return S_OK;
}

}  // namespace qyx::server
