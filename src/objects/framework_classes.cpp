#include "objects/framework_classes.h"

#include "foundation/command_functions.h"
#include "foundation/never_destroyed.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NFwCompany, NBwClass, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NFwLock, NBwClass, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NFwSession, NBwClass, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NFwStatusInfo, NBwClass, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NFwContainerResult, NBwClass, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NFwSelection, NBwClass, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NFwOrderBy, NBwClass, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NFwContentId, NBwClass, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NFwClassSubsRoot, NBwClass, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NFwSubsRootGroup, NBwClass, 0xFFFF)

namespace {

// The installer of an own class, called by the class pool with (session,
// class index, descriptor slot, prototype slot, parent descriptor): the
// descriptor built from the dictionary as for any class, a prototype of the
// own class, and the attribute indexes (an unknown name raises 10039).
template <class C>
std::int32_t installClass(NBaIosArg sessionArg, NBaIosArg indexArg, NBaIosArg descriptorArg, NBaIosArg prototypeArg,
                          NBaIosArg parentArg)
{
    auto* session = reinterpret_cast<NBwSessionLink*>(sessionArg);
    auto& descriptor = *reinterpret_cast<SPtr<NBwClDesc>*>(descriptorArg);
    auto& prototype = *reinterpret_cast<SPtr<NBwClass>*>(prototypeArg);
    const auto& parent = *reinterpret_cast<const SPtr<NBwClDesc>*>(parentArg);

    descriptor = new NBwClDesc(session, static_cast<std::int32_t>(indexArg), parent);
    prototype = new C();
    for (std::size_t i = 0; i < C::attrNames.size(); ++i) C::attrIndexes[i] = descriptor->getAttrIndex(C::attrNames[i]);
    return 1;
}

std::int32_t usageCounter = 0;

// The functions and the table as the registry takes it (in order, ending
// with a null pointer), made on first use and never destroyed, so that the
// library's start-up and shut-down find them whatever the order in which its
// static objects are made and destroyed.
struct CommandFunctions {
    NBaIosMethod methods[10] = {
        {"NFwCompany", &installClass<NFwCompany>, &usageCounter},
        {"NFwLock", &installClass<NFwLock>, &usageCounter},
        {"NFwSession", &installClass<NFwSession>, &usageCounter},
        {"NFwStatusInfo", &installClass<NFwStatusInfo>, &usageCounter},
        {"NFwContainerResult", &installClass<NFwContainerResult>, &usageCounter},
        {"NFwSelection", &installClass<NFwSelection>, &usageCounter},
        {"NFwOrderBy", &installClass<NFwOrderBy>, &usageCounter},
        {"NFwContentId", &installClass<NFwContentId>, &usageCounter},
        {"NFwClassSubsRoot", &installClass<NFwClassSubsRoot>, &usageCounter},
        {"NFwSubsRootGroup", &installClass<NFwSubsRootGroup>, &usageCounter},
    };
};

NBaIosMethod** commandFunctionTable()
{
    static NBaNeverDestroyed<CommandFunctions> made;
    NBaIosMethod* const functions = made.get().methods;
    static NBaIosMethod* table[] = {
        &functions[0], &functions[1], &functions[2], &functions[3], &functions[4],
        &functions[5], &functions[6], &functions[7], &functions[8], &functions[9],
        nullptr,
    };
    return table;
}

}  // namespace

std::int32_t commandFunctionsUsage() noexcept { return usageCounter; }

void installCommandFunctions()
{
    // The registry traces its own failure (no memory); nothing is installed then.
    if (NBaIosCommandFunctionManager::instance().install(commandFunctionTable()) == 0) return;
    QYX_TRACE(2, "libfw installCommandFunctions: Installed the global command functions");
}

void removeCommandFunctions()
{
    QYX_TRACE(2, "libfw removeCommandFunctions: Global command functions usage count :" << usageCounter);
    NBaIosCommandFunctionManager::instance().remove(commandFunctionTable());
    QYX_TRACE(2, "libfw removeCommandFunctions: Removed the global command functions");
}

std::int32_t libfwInitialize(std::int32_t mode)
{
    if (mode == 1) {
        installCommandFunctions();
    } else if (mode == 0) {
        removeCommandFunctions();
    }
    return 1;
}
