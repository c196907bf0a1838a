// Run-time class records: one static record per class (name, schema, base),
// registered in a process-wide list when the library loads, so that class
// names and kind-of tests work for every class derived from RtObject.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace qyx::platform {

struct RuntimeClass {
    const char* className;
    std::uint32_t schema;      // 0xFFFF: no versioned serialisation
    const RuntimeClass* base;  // null for the root

    // True when this class is `other` or derives from it.
    bool isDerivedFrom(const RuntimeClass* other) const noexcept;

    // The registered record of that name, or null.
    static const RuntimeClass* find(std::string_view name) noexcept;
};

// Adds a record to the module's class list; used by the implementation macro.
struct RuntimeClassRegistrar {
    explicit RuntimeClassRegistrar(const RuntimeClass* record) noexcept;
};

// The class library's run-time typed root object. It holds no data.
class RtObject {
public:
    RtObject() noexcept = default;
    RtObject(const RtObject&) noexcept = default;
    RtObject& operator=(const RtObject&) noexcept = default;
    virtual ~RtObject() = default;

    virtual const RuntimeClass* GetRuntimeClass() const noexcept;

    // Serialisation, validity-check and dump hooks; empty unless overridden.
    virtual void Serialize(std::ostream& out) const;
    virtual void AssertValid() const;
    virtual void Dump(std::ostream& out) const;

    bool IsKindOf(const RuntimeClass* cls) const noexcept {
        return GetRuntimeClass()->isDerivedFrom(cls);
    }

    static const RuntimeClass classRecord;
};

}  // namespace qyx::platform

#define QYX_RUNTIME_CLASS(cls) (&cls::classRecord)

// In the class body: declares the record and the GetRuntimeClass override.
#define QYX_DECLARE_RUNTIME_CLASS(cls)                                             \
public:                                                                            \
    static const ::qyx::platform::RuntimeClass classRecord;                        \
    const ::qyx::platform::RuntimeClass* GetRuntimeClass() const noexcept override \
    {                                                                              \
        return &classRecord;                                                       \
    }

// In one source file: defines the record of `cls` with base `base`.
#define QYX_IMPLEMENT_RUNTIME_CLASS(cls, base, schema)                                     \
    const ::qyx::platform::RuntimeClass cls::classRecord{#cls, schema, QYX_RUNTIME_CLASS(base)}; \
    static const ::qyx::platform::RuntimeClassRegistrar qyxRegistrar_##cls{&cls::classRecord};

// For a class template instance given a name of its own (`name` is the
// instance's class name, `cls` the C++ type that spells it, such as an alias of
// the instance). Registers the record like QYX_IMPLEMENT_RUNTIME_CLASS.
#define QYX_IMPLEMENT_RUNTIME_CLASS_NAMED(cls, name, base, schema)                         \
    template <>                                                                            \
    const ::qyx::platform::RuntimeClass cls::classRecord{name, schema, QYX_RUNTIME_CLASS(base)}; \
    QYX_RUNTIME_CLASS_REGISTRAR_(cls, __COUNTER__)

// At namespace scope in the header that names a template instance: declares
// that its record is defined elsewhere (by QYX_IMPLEMENT_RUNTIME_CLASS_NAMED),
// which every translation unit using the instance must see first.
#define QYX_DECLARE_RUNTIME_CLASS_NAMED(cls) \
    template <>                              \
    const ::qyx::platform::RuntimeClass cls::classRecord;

#define QYX_RUNTIME_CLASS_REGISTRAR_(cls, n) QYX_RUNTIME_CLASS_REGISTRAR2_(cls, n)
#define QYX_RUNTIME_CLASS_REGISTRAR2_(cls, n) \
    static const ::qyx::platform::RuntimeClassRegistrar qyxNamedRegistrar_##n{&cls::classRecord};
