// The object server as an automation server module: its application object
// (start-up and shut-down of the layers), the class objects of its four
// creatable classes, registration, and the counts that decide whether it
// may be unloaded.
#pragma once

#include <cstdint>
#include <string_view>

#include "automation/interfaces.h"

namespace qyx::server {

inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

class QyxApp {
public:
    // Start-up: the trace, the dictionary manager, the framework's command
    // functions, the persistence library and the new-handler. Always true.
    static bool InitInstance();
    // Shut-down, each step after its trace line. Always 0.
    static int ExitInstance();
    // The layers stopped and started again, the trace left as it is.
    static void resetLayers();

    // Run by the library's attach and detach: InitInstance once, and
    // ExitInstance once after it.
    static void attach();
    static void detach();

    // The application lock every live VxSession holds.
    static void lock() noexcept { ++locks_; }
    static void unlock() noexcept
    {
        if (locks_ > 0) --locks_;
    }
    static std::uint32_t locks() noexcept { return locks_; }

private:
    static inline std::uint32_t locks_ = 0;
};

HRESULT getClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept;
HRESULT canUnloadNow() noexcept;
// Registers the type library (SELFREG_E_TYPELIB and no class when that
// fails), then tries every class; SELFREG_E_CLASS when one failed, which
// the trace names.
HRESULT registerServer() noexcept;
// The same with the registration of one class given.
using ClassRegistration = bool (*)(const CLSID& clsid, std::string_view name, std::string_view progId,
                                   std::string_view path);
HRESULT registerServer(ClassRegistration registerOne) noexcept;
HRESULT unregisterServer() noexcept;

}  // namespace qyx::server
