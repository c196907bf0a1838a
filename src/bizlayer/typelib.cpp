/*
 * Builds the type library's tables in function-local statics on the first call and hands out the
 * same object on later ones. A description is made for each of the three creatable classes, these
 * and the interface descriptions become one ordered list, and the library record is made over that
 * list. Because each step reads the one before, the three statics must keep their order of
 * declaration.
 */
#include "bizlayer/typelib.h"

#include <array>

#include "bizlayer/interfaces.h"
#include "bizlayer/login_log_interfaces.h"

namespace qyx::bizlayer {

const TypeLibraryInfo& bizlayerTypeLibrary()
{
    // The entry keeps the addresses of the CLSID and of the interface description, not copies, so
    // both have to live as long as the tables do. A description built as a temporary here would
    // leave a dangling pointer.
    auto coclass = [](std::string_view name, const CLSID& clsid, std::string_view help, const InterfaceInfo& i) {
        return ClassInfo{name, &clsid, help, typeFlagCanCreate, &i};
    };
    static const std::array<ClassInfo, 3> classes{
        coclass("BmAppServer", CLSID_BmAppServer, "The process's application object",
                BmAppServerFace::interfaceInfo()),
        coclass("BmStartApplication", CLSID_BmStartApplication, "A new application object",
                BmStartApplicationFace::interfaceInfo()),
        coclass("ApplicationInfo", CLSID_ApplicationInfo, "The application's information",
                ApplicationInfo::interfaceInfo()),
    };
    // The 35 entries are 32 interfaces and 3 classes. Each class entry directly follows the
    // interface it exposes, for example classes[0] after BmAppServerFace. A new entry needs the
    // array size raised too, as one initialiser too many does not compile. The indexes depend on
    // the order within classes.
    static const std::array<TypeEntry, 35> types{
        typeEntry(RegistrySettings::interfaceInfo()),
        typeEntry(IniFile::interfaceInfo()),
        typeEntry(ObjectDictionary::interfaceInfo()),
        typeEntry(ObjectQueue::interfaceInfo()),
        typeEntry(Collection::interfaceInfo()),
        typeEntry(BmAppServerFace::interfaceInfo()),
        typeEntry(classes[0]),
        typeEntry(BmStartApplicationFace::interfaceInfo()),
        typeEntry(classes[1]),
        typeEntry(BmApp::interfaceInfo()),
        typeEntry(LxDefault::interfaceInfo()),
        typeEntry(ErrorStack::interfaceInfo()),
        typeEntry(ErrorInfo::interfaceInfo()),
        typeEntry(BmTraceObject::interfaceInfo()),
        typeEntry(BmOnIdle::interfaceInfo()),
        typeEntry(BmNotify::interfaceInfo()),
        typeEntry(ApplicationInfo::interfaceInfo()),
        typeEntry(classes[2]),
        typeEntry(BmExplorer::interfaceInfo()),
        typeEntry(BmLogObject::interfaceInfo()),
        typeEntry(BmBase::interfaceInfo()),
        typeEntry(BmBaseReference::interfaceInfo()),
        typeEntry(BmMaster::interfaceInfo()),
        typeEntry(BmSubMaster::interfaceInfo()),
        typeEntry(BmMethod::interfaceInfo()),
        typeEntry(BmDefault::interfaceInfo()),
        typeEntry(BmBrowse::interfaceInfo()),
        typeEntry(BmLogin::interfaceInfo()),
        typeEntry(BmNodeDefinition::interfaceInfo()),
        typeEntry(BmIterator::interfaceInfo()),
        typeEntry(BmTreeIterator::interfaceInfo()),
        typeEntry(BmAccess::interfaceInfo()),
        typeEntry(SortAndSelect::interfaceInfo()),
        typeEntry(StoreVariants::interfaceInfo()),
        typeEntry(BmTailor::interfaceInfo()),
    };
    // Static, so the reference returned below stays valid after the call.
    static const TypeLibraryInfo library{"bizlayer", &LIBID_bizlayer, 1, 0, 0x0409, "The business layer", types};
    return library;
}

}  // namespace qyx::bizlayer
