#include "platform/resources.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace qyx::platform {

namespace {

struct Resource {
    const ResourceRegistrar* owner;
    const char* type;
    int id;
    std::string_view data;
};

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameType(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// Function-local so that registrars of other translation units can run in
// any order during static initialisation (and it outlives all of them).
struct Table {
    std::mutex mutex;
    std::vector<Resource> list;
};
Table& table()
{
    static Table t;
    return t;
}

}  // namespace

ResourceRegistrar::ResourceRegistrar(const char* type, int id, const unsigned char* data, std::size_t size) noexcept
{
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    try {
        t.list.push_back({this, type, id, std::string_view(reinterpret_cast<const char*>(data), size)});
    } catch (...) {
        // Out of memory while loading: the resource is then not found.
    }
}

ResourceRegistrar::~ResourceRegistrar()
{
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    std::erase_if(t.list, [this](const Resource& r) { return r.owner == this; });
}

std::optional<std::string_view> findResource(std::string_view type, int id)
{
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    for (const Resource& r : t.list) {
        if (r.id == id && sameType(r.type, type)) return r.data;
    }
    return std::nullopt;
}

}  // namespace qyx::platform
