/*
 * Finds classes by name or position in a growing list of elements and loads a class when its
 * descriptor is first needed. A load may call back into the pool for the parent class or for the
 * two parts of a view combination, so elements can be appended while another is still being
 * filled. Each element is allocated on its own, which keeps references to its slots valid while
 * the list grows. Elements stay until the pool is destroyed, because their positions serve as
 * class ids. The last lookup is remembered as a pointer into an element and must be reset when
 * that element is dropped.
 */
#include "objects/class_pool.h"

#include "dictionary/class_elements.h"
#include "dictionary/manager.h"
#include "dictionary/root_elements.h"
#include "foundation/command_functions.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "objects/session.h"
#include "objects/view.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBwClPoolElt, NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwClPool, NBaObject, 0xFFFF)

NBwClPool::NBwClPool(NBwSessionLink* sessionCore) : session(sessionCore) {}

NBwClPool::~NBwClPool()
{
    // Descriptors may hold references to other pool classes; the elements
    // go in reverse order of their creation.
    for (std::int32_t i = elements.GetSize() - 1; i >= 0; --i) delete elements.GetAt(i);
    elements.RemoveAll();
}

NBwClPoolElt& NBwClPool::getElement(std::int32_t index) const { return *elements.GetAt(index); }

// The pool owns the new element. Names are not compared here, so callers that want a name only
// once search first.
std::int32_t NBwClPool::append(const std::string& className) { return elements.Add(new NBwClPoolElt(className)); }

SPtr<NBwClDesc>& NBwClPool::getClassDescriptorSlot(const std::string& className)
{
    if (lastDescriptor != nullptr && className == lastName) return *lastDescriptor;
    std::int32_t index = -1;
    SPtr<NBwClDesc>& slot = findOrAdd(className, index, findLoaded);
    // Set after the lookup, since loading a parent class comes through here as well and leaves the
    // parent's name behind.
    lastName = className;
    lastDescriptor = &slot;
    return slot;
}

SPtr<NBwClDesc> NBwClPool::getClassDescriptor(const std::string& className)
{
    return getClassDescriptorSlot(className);
}

// Neither appends nor loads: the result is null both for an unknown name and for a class that is
// listed but not loaded yet.
SPtr<NBwClDesc> NBwClPool::findLoadedDescriptor(const std::string& className)
{
    for (std::int32_t i = 0; i < elements.GetSize(); ++i) {
        const NBwClPoolElt& element = *elements.GetAt(i);
        if (element.className == className) return element.descriptor;
    }
    return SPtr<NBwClDesc>();
}

SPtr<NBwClDesc>& NBwClPool::findOrAdd(const std::string& className, std::int32_t& index, std::int32_t mode)
{
    for (std::int32_t i = 0; i < elements.GetSize(); ++i) {
        NBwClPoolElt& element = *elements.GetAt(i);
        if (element.className != className) continue;
        index = i;
        if (!element.descriptor && mode != findOnly) loadClass(className, i, element);
        return element.descriptor;
    }
    // The element is appended before it is loaded, so a class comes before a parent it brings in:
    // in an empty pool, B with parent A gets index 0 and A gets 1. If the load raises, the element
    // stays unloaded and a later lookup can try again.
    index = append(className);
    NBwClPoolElt& element = *elements.GetAt(index);
    loadClass(className, index, element);
    return element.descriptor;
}

// Reserves a position for the name without loading the class; getDescriptorAt or newObject loads
// it later.
void NBwClPool::addClass(const std::string& className)
{
    for (std::int32_t i = 0; i < elements.GetSize(); ++i) {
        if (elements.GetAt(i)->className == className) return;
    }
    append(className);
}

std::string NBwClPool::getClassName(std::int32_t index) { return getElement(index).className; }

SPtr<NBwClDesc>& NBwClPool::getDescriptorAt(std::int32_t index)
{
    NBwClPoolElt& element = getElement(index);
    if (!element.descriptor) loadClass(element.className, index, element);
    return element.descriptor;
}

void NBwClPool::newObject(std::int32_t index, SPtr<NBwClass>& object, const SPtr<NBwClassData>& data)
{
    NBwClPoolElt& element = getElement(index);
    if (!element.descriptor) loadClass(element.className, index, element);
    // The prototype decides whether a view or a plain object is made. It is set together with the
    // descriptor, so the test of the descriptor covers both.
    object = element.prototype->createInstance(element.descriptor, data);
}

void NBwClPool::addEmbedder(const std::string& className, const std::string& embedderName)
{
    std::int32_t index = -1;
    findOrAdd(embedderName, index, findOnly);
    // The second lookup overwrites index, so the list extended below is that of className. Looking
    // up the embedder first also means that an unknown one raises before any list changes.
    findOrAdd(className, index, findOnly);
    std::vector<std::string>& names = elements.GetAt(index)->embedderNames;
    for (const std::string& name : names) {
        if (name == embedderName) return;
    }
    names.push_back(embedderName);
}

// Asking for a class the pool does not know appends and loads it, so this can raise. The result is
// a copy of the names registered so far.
std::vector<std::string> NBwClPool::getEmbedderNames(const std::string& className)
{
    std::int32_t index = -1;
    findOrAdd(className, index, findOnly);
    return elements.GetAt(index)->embedderNames;
}

// Takes a finished descriptor without dictionary lookup or access check. An earlier element of the
// same name still answers lookups by name; the new one is then reached by the returned index.
std::int32_t NBwClPool::addDescriptor(const SPtr<NBwClDesc>& descriptor)
{
    const std::int32_t index = append(descriptor->getName());
    NBwClPoolElt& element = *elements.GetAt(index);
    element.descriptor = descriptor;
    element.prototype = new NBwClass();
    return index;
}

void NBwClPool::dropDescriptor(std::int32_t index)
{
    if (index < 0 || index >= elements.GetSize()) return;
    NBwClPoolElt& element = *elements.GetAt(index);
    // The remembered slot is about to become empty; without this reset a repeated lookup of the
    // name would be answered with null.
    if (lastDescriptor == &element.descriptor) {
        lastDescriptor = nullptr;
        lastName.clear();
    }
    element.descriptor = nullptr;
    element.prototype = nullptr;
    element.className.clear();
}

void NBwClPool::loadClass(const std::string& className, std::int32_t index, NBwClPoolElt& element)
{
    const NDdRootRef& dictionary = NDdManager::instance().getRoot();
    auto findClass = [&dictionary](const std::string& name) {
        if (!dictionary) raiseError(VxMsgAlien, "Loading class " + name + " refused: " + ddNotStartedText + ".");
        NDdQyxRef found = dictionary->findClass(name);
        if (!found) raiseError(VxMsgBadClassName, name);
        return found;
    };

    // Both slots are filled only once everything they need is there, so a
    // failed load leaves the element unloaded.
    SPtr<NBwClDesc> descriptor;
    SPtr<NBwClass> prototype;

    const std::string::size_type bar = className.find('|');
    if (bar != std::string::npos) {
        const std::string mainName = className.substr(0, bar);
        const std::string viewName = className.substr(bar + 1);
        // Checked before getClassDescriptor, which would append an element for an unknown name and
        // leave it in the pool.
        findClass(mainName);
        const SPtr<NBwClDesc> mainDesc = getClassDescriptor(mainName);
        findClass(viewName);
        const SPtr<NBwClDesc> viewDesc = getClassDescriptor(viewName);
        descriptor = new NBwClDesc(index, mainDesc, viewDesc);
        prototype = new NBwView();
        element.descriptor = descriptor;
        element.prototype = prototype;
        return;
    }

    const NDdQyxRef definition = findClass(className);
    SPtr<NBwClDesc> parent;
    // Loads the whole chain of parents, one call per level, before the class itself; a class
    // without a parent passes an empty reference on.
    if (NDdQyx* parentClass = definition->getParent().get()) parent = getClassDescriptor(parentClass->getName());

    // The reference keeps the command function's usage counted while it runs.
    const NBaIosMethodRef installer = NBaIosCommandFunctionManager::instance().getMethod(className);
    if (installer.isValid()) {
        // The function receives the addresses of the local slots and fills descriptor and
        // prototype through them; the element itself is not handed out.
        installer.getMethod()->call(reinterpret_cast<NBaIosArg>(session), index, reinterpret_cast<NBaIosArg>(&descriptor),
                        reinterpret_cast<NBaIosArg>(&prototype), reinterpret_cast<NBaIosArg>(&parent));
        // A function that leaves a slot empty has not loaded the class; the
        // element stays unloaded rather than holding nothing to build from.
        if (!descriptor || !prototype) raiseError(VxMsgBadClassName, className);
    } else {
        descriptor = new NBwClDesc(session, index, parent);
        if (descriptor->getViewMainDesc() != nullptr) {
            prototype = new NBwView();
        } else {
            prototype = new NBwClass();
        }
    }
    // Comes before the element is filled, so a check that raises leaves the class unloaded and is
    // made again at the next lookup.
    checkAccess(descriptor);
    element.descriptor = descriptor;
    element.prototype = prototype;
}

void NBwClPool::checkAccess(const SPtr<NBwClDesc>& descriptor)
{
    if (NBaSession* core = session != nullptr ? session->getSessionCore() : nullptr) core->checkAccess(descriptor);
}
