// The command-function registry: a process-wide table of named functions
// implemented inside the object server, which other layers look up by name
// instead of linking to them (the class pool builds the framework's own
// classes through it). The registry owns neither the functions nor their
// arrays: the installing library removes them before they go away.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/base_object.h"
#include "foundation/typed_collections.h"

// An argument of a command function: pointer-width, so that a pointer (a
// session, a counted-pointer holder) travels unchanged.
using NBaIosArg = std::intptr_t;
using NBaIosFunction = std::int32_t (*)(NBaIosArg, NBaIosArg, NBaIosArg, NBaIosArg, NBaIosArg);

class NBaIosCommandFunction : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaIosCommandFunction)
public:
    // The base form does nothing and answers 0.
    virtual std::int32_t call(NBaIosArg a1, NBaIosArg a2, NBaIosArg a3, NBaIosArg a4, NBaIosArg a5);
};

// One named command function, normally a static object of the library that
// installs it.
class NBaIosMethod : public NBaIosCommandFunction {
    QYX_DECLARE_RUNTIME_CLASS(NBaIosMethod)
public:
    static constexpr std::uint32_t defaultFlags = 0x1101;

    // name and usageCounter are not owned; the counter is shared by all
    // functions of one library.
    NBaIosMethod(const char* name, NBaIosFunction function, std::int32_t* usageCounter) noexcept;
    NBaIosMethod(const NBaIosMethod&) = delete;
    NBaIosMethod& operator=(const NBaIosMethod&) = delete;

    // Traces "Call QYX function <name>" at level 2, then runs the function
    // with the arguments unchanged and answers what it answers.
    std::int32_t call(NBaIosArg a1, NBaIosArg a2, NBaIosArg a3, NBaIosArg a4, NBaIosArg a5) override;

    // The usage counter raised or lowered by one; its new value.
    std::int32_t acquire() noexcept;
    std::int32_t release() noexcept;

    const char* getName() const noexcept { return name; }
    std::int32_t getId() const noexcept { return id; }
    std::uint32_t getFlags() const noexcept { return flags; }

private:
    friend class NBaIosCommandFunctionManager;  // gives the id

    const char* name;
    std::int32_t id = 0;
    std::uint32_t flags = defaultFlags;
    std::int32_t* usage;
    NBaIosFunction function;
};

// Keeps a command function's usage counter raised while it lives.
class NBaIosMethodRef : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaIosMethodRef)
public:
    // Holds the method and acquires it; a null method is held as it is.
    explicit NBaIosMethodRef(NBaIosMethod* method = nullptr) noexcept;
    NBaIosMethodRef(const NBaIosMethodRef& other) noexcept;
    NBaIosMethodRef& operator=(const NBaIosMethodRef& other) noexcept;
    ~NBaIosMethodRef() override;

    bool isValid() const noexcept { return method != nullptr; }
    NBaIosMethod* getMethod() const noexcept { return method; }
    // The name followed by " title" / " description"; "NULL title" and
    // "NULL description" when no method is held.
    std::string title() const;
    std::string description() const;

private:
    NBaIosMethod* method;
};

class NBaIosCommandFunctionManager : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaIosCommandFunctionManager)
public:
    static constexpr std::int32_t firstId = 1000;

    // The registry of the process: made on first use and never destroyed,
    // so that start-up and shut-down find it whatever the order in which
    // static objects are made and destroyed.
    static NBaIosCommandFunctionManager& instance();

    NBaIosCommandFunctionManager();
    NBaIosCommandFunctionManager(const NBaIosCommandFunctionManager&) = delete;
    NBaIosCommandFunctionManager& operator=(const NBaIosCommandFunctionManager&) = delete;
    // Leaves the methods and arrays it still lists alone.
    ~NBaIosCommandFunctionManager() override = default;

    // Puts the method at the head of the single methods; 1, or 0 when there
    // is no memory for it (or no method).
    std::int32_t install(NBaIosMethod* method);
    // Puts an array of method pointers that ends with a null pointer at the
    // head of the arrays; an array whose first pointer is null is accepted
    // and installs nothing. 1, or 0 when there is no memory (or no array).
    std::int32_t install(NBaIosMethod** array);
    // 1 when the method (array) was installed and is taken out, else 0; an
    // array whose first pointer is null gives 1.
    std::int32_t remove(NBaIosMethod* method);
    std::int32_t remove(NBaIosMethod** array);

    // The method of that name (exact, case-sensitive), or null: the single
    // methods first, then the arrays, each newest or most recently found
    // first; the method (array) found moves to the head of its list.
    NBaIosMethod* find(const std::string& name);
    NBaIosMethodRef getMethod(const std::string& name);
    // getMethod; when found, id receives the method's id (getID).
    NBaIosMethodRef getMethodAndId(const std::string& name, std::int32_t& id);
    // The current id of the method found (0 without one); gives no id.
    std::int32_t peekId(const std::string& name);
    // The method's id; a method without one receives the next id.
    std::int32_t getID(NBaIosMethod* method);

    const NCoPtrListpNBaIosMethod& getArrays() const noexcept { return arrays; }
    const NCoPtrListNBaIosMethod& getMethods() const noexcept { return methods; }

private:
    std::int32_t nextId = firstId;
    NCoPtrListpNBaIosMethod arrays{10};
    NCoPtrListNBaIosMethod methods{10};
};
