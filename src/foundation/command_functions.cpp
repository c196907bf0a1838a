/*
 * Keeps named functions in two lists, one of single methods and one of null-terminated method
 * arrays, and looks them up by name. A lookup walks the single methods before the arrays and moves
 * its hit to the head, so even a plain query can reorder a list. Both lists hold bare pointers, so
 * whatever was installed must stay alive until it is removed. Holders raise a method's usage
 * counter while they exist; the lists themselves neither read nor change it. Ids are given on
 * first demand, not at installation.
 */
#include "foundation/command_functions.h"

#include <new>

#include "foundation/never_destroyed.h"
#include "foundation/trace.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaIosCommandFunction, NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaIosMethod, NBaIosCommandFunction, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaIosMethodRef, NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaIosCommandFunctionManager, NBaObject, 0xFFFF)

namespace {

// A null method or a null name becomes an empty text, so the trace statements have a string to
// stream in either case.
const char* nameOf(const NBaIosMethod* method) noexcept
{
    const char* name = method != nullptr ? method->getName() : nullptr;
    return name != nullptr ? name : "";
}

// The first characters are compared before the whole texts.
bool hasName(const NBaIosMethod* method, const std::string& name) noexcept
{
    const char* own = method != nullptr ? method->getName() : nullptr;
    // A method without a name matches nothing, not even an empty search name. For an empty search
    // name c_str() still has a readable first character, the terminator.
    if (own == nullptr || own[0] != name.c_str()[0]) return false;
    return name == own;
}

// Moves the node at position to the head of the list. The head node is
// added before the old node goes, so an entry is never lost: without memory
// for the new node the list stays as it was and false is returned.
template <class List, class Element>
bool moveToHead(List& list, qyx::platform::POSITION position, Element element)
{
    // An entry already in front stays there, which spares an allocation when the same name is
    // looked up repeatedly.
    if (position == list.GetHeadPosition()) return true;
    try {
        list.AddHead(element);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // For a moment the element is listed twice. Removing by position, not by value, takes out the
    // old node and leaves the new one at the head.
    list.RemoveAt(position);
    return true;
}

}  // namespace

// --- Command functions ------------------------------------------------------

std::int32_t NBaIosCommandFunction::call(NBaIosArg, NBaIosArg, NBaIosArg, NBaIosArg, NBaIosArg) { return 0; }

NBaIosMethod::NBaIosMethod(const char* methodName, NBaIosFunction methodFunction, std::int32_t* usageCounter) noexcept
    : name(methodName), usage(usageCounter), function(methodFunction)
{
}

std::int32_t NBaIosMethod::call(NBaIosArg a1, NBaIosArg a2, NBaIosArg a3, NBaIosArg a4, NBaIosArg a5)
{
    QYX_TRACE(2, "Call QYX function " << nameOf(this));
    return function != nullptr ? function(a1, a2, a3, a4, a5) : 0;
}

std::int32_t NBaIosMethod::acquire() noexcept { return usage != nullptr ? ++*usage : 0; }

std::int32_t NBaIosMethod::release() noexcept { return usage != nullptr ? --*usage : 0; }

// --- Holder -----------------------------------------------------------------

NBaIosMethodRef::NBaIosMethodRef(NBaIosMethod* held) noexcept : method(held)
{
    if (method != nullptr) method->acquire();
}

NBaIosMethodRef::NBaIosMethodRef(const NBaIosMethodRef& other) noexcept : NBaObject(other), method(other.method)
{
    // A copy counts separately: a holder and two copies of it raise the counter by three, and each
    // destructor takes one back.
    if (method != nullptr) method->acquire();
}

NBaIosMethodRef& NBaIosMethodRef::operator=(const NBaIosMethodRef& other) noexcept
{
    if (this == &other) return *this;
    // When both holders have the same method, the counter goes from 2 to 1 and back to 2; the
    // other holder's share keeps it above zero in between.
    if (method != nullptr) method->release();
    method = other.method;
    if (method != nullptr) method->acquire();
    return *this;
}

NBaIosMethodRef::~NBaIosMethodRef()
{
    if (method != nullptr) method->release();
}

std::string NBaIosMethodRef::title() const
{
    return method != nullptr ? std::string(nameOf(method)) + " title" : std::string("NULL title");
}

std::string NBaIosMethodRef::description() const
{
    return method != nullptr ? std::string(nameOf(method)) + " description" : std::string("NULL description");
}

// --- Registry ---------------------------------------------------------------

NBaIosCommandFunctionManager& NBaIosCommandFunctionManager::instance()
{
    static NBaNeverDestroyed<NBaIosCommandFunctionManager> manager;
    return manager.get();
}

NBaIosCommandFunctionManager::NBaIosCommandFunctionManager() = default;

// Duplicates are not looked for: a method installed twice is listed twice and needs two removals.
// A newer method hides an older one of the same name, because find starts at the head.
std::int32_t NBaIosCommandFunctionManager::install(NBaIosMethod* method)
{
    if (method == nullptr) return 0;
    try {
        methods.AddHead(method);
    } catch (const std::bad_alloc&) {
        QYX_TRACE(2, "NBaIosCommandFunctionManager::install: got mem EXCEPTION");
        return 0;
    }
    QYX_TRACE(2, "NBaIosCommandFunctionManager::install: installed ptr " << nameOf(method));
    return 1;
}

std::int32_t NBaIosCommandFunctionManager::install(NBaIosMethod** array)
{
    if (array == nullptr) return 0;
    if (array[0] == nullptr) return 1;
    try {
        // The array's address is stored, not its contents, and find walks it up to the null
        // pointer, so the terminator must stay in place while the array is installed.
        arrays.AddHead(array);
    } catch (const std::bad_alloc&) {
        QYX_TRACE(2, "NBaIosCommandFunctionManager::install: got mem EXCEPTION");
        return 0;
    }
    QYX_TRACE(2, "NBaIosCommandFunctionManager::install: installed array starting with " << nameOf(array[0]));
    return 1;
}

std::int32_t NBaIosCommandFunctionManager::remove(NBaIosMethod* method)
{
    if (method == nullptr) return 0;
    const qyx::platform::POSITION position = methods.Find(method);
    if (position == nullptr) return 0;
    methods.RemoveAt(position);
    QYX_TRACE(2, "NBaIosCommandFunctionManager::remove: removed " << nameOf(method));
    return 1;
}

std::int32_t NBaIosCommandFunctionManager::remove(NBaIosMethod** array)
{
    if (array == nullptr) return 0;
    // Mirrors install, which accepts an empty array without listing it; searching for it here
    // would report a failure.
    if (array[0] == nullptr) return 1;
    const qyx::platform::POSITION position = arrays.Find(array);
    if (position == nullptr) return 0;
    arrays.RemoveAt(position);
    QYX_TRACE(2, "NBaIosCommandFunctionManager::remove: removed array starting with " << nameOf(array[0]));
    return 1;
}

NBaIosMethod* NBaIosCommandFunctionManager::find(const std::string& name)
{
    for (qyx::platform::POSITION position = methods.GetHeadPosition(); position != nullptr;) {
        // GetNext advances position, so the node of the current method is remembered first for
        // moveToHead.
        const qyx::platform::POSITION at = position;
        NBaIosMethod* method = methods.GetNext(position);
        if (!hasName(method, name)) continue;
        if (!moveToHead(methods, at, method)) {
            QYX_TRACE(2, "NBaIosCommandFunctionManager::find: got mem EXCEPTION");
        }
        // Without memory for the move the hit is still returned; just the order stays old.
        // Returning at once also means the walk never goes on over a reordered list.
        return method;
    }
    // Reached when no single method has the name, so a single method hides an array entry of the
    // same name.
    for (qyx::platform::POSITION position = arrays.GetHeadPosition(); position != nullptr;) {
        const qyx::platform::POSITION at = position;
        NBaIosMethod** array = arrays.GetNext(position);
        for (NBaIosMethod** entry = array; *entry != nullptr; ++entry) {
            if (!hasName(*entry, name)) continue;
            // The whole array moves, not the entry: with arrays A, B, C and a hit in C the order
            // becomes C, A, B. The order inside the array never changes.
            if (!moveToHead(arrays, at, array)) {
                QYX_TRACE(2, "NBaIosCommandFunctionManager::find: got mem EXCEPTION");
            }
            return *entry;
        }
    }
    QYX_TRACE(2, "NBaIosCommandFunctionManager::find: " << name << " not found; default implementation will be used");
    return nullptr;
}

NBaIosMethodRef NBaIosCommandFunctionManager::getMethod(const std::string& name)
{
    return NBaIosMethodRef(find(name));
}

NBaIosMethodRef NBaIosCommandFunctionManager::getMethodAndId(const std::string& name, std::int32_t& id)
{
    NBaIosMethodRef ref(find(name));
    // When nothing is found, id keeps the value the caller gave it.
    if (ref.isValid()) id = getID(ref.getMethod());
    return ref;
}

std::int32_t NBaIosCommandFunctionManager::peekId(const std::string& name)
{
    // Goes through find, so it reorders the lists like any lookup. The answer 0 stands both for an
    // unknown name and for a method that has no id yet.
    NBaIosMethod* method = find(name);
    return method != nullptr ? method->getId() : 0;
}

std::int32_t NBaIosCommandFunctionManager::getID(NBaIosMethod* method)
{
    if (method == nullptr) return 0;
    // An id of 0 means none was given yet. The first method asked about gets 1000, the next 1001;
    // a later call, or a removal and new installation, leaves the id as it is.
    if (method->id == 0) {
        method->id = nextId++;
        QYX_TRACE(2, "NBaIosCommandFunctionManager::getID: new ID " << method->id << " = " << nameOf(method));
    }
    return method->id;
}
