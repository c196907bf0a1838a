// Resources compiled into the program: text files of the source tree (the
// type library description, the built-in dictionaries) embedded by the build
// (qyx_embed_resources in cmake/QyxHelpers.cmake) and found by type and id.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qyx::platform {

// The bytes of resource `id` of `type` (type compared without regard to
// case), exactly as in the embedded file; nothing when there is none. The
// bytes stay valid while the module that holds them is loaded; one NUL byte
// follows them (not counted), so they can also be read as a C string.
std::optional<std::string_view> findResource(std::string_view type, int id);

// Adds one embedded resource to the process's list while its module loads,
// and removes it again when the module unloads; the generated source file
// defines one per resource. When a type and id are registered twice, the
// first registration is found.
class ResourceRegistrar {
public:
    ResourceRegistrar(const char* type, int id, const unsigned char* data, std::size_t size) noexcept;
    ~ResourceRegistrar();
    ResourceRegistrar(const ResourceRegistrar&) = delete;
    ResourceRegistrar& operator=(const ResourceRegistrar&) = delete;
};

}  // namespace qyx::platform
