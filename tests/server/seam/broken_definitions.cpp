// A test build of the object server: while QYX_TEST_BROKEN_DEFINITIONS is
// set, its built-in dictionary 134 is a text that does not parse.
#include <cstdlib>

#include "platform/resources.h"
#include "server/session_object.h"

namespace {

std::optional<std::string_view> lookup(int id)
{
    if (id == 134 && std::getenv("QYX_TEST_BROKEN_DEFINITIONS") != nullptr)
        return std::string_view("QYX NFwBroken {\n");
    return qyx::platform::findResource("DICTIONARIES", id);
}

__attribute__((constructor)) void installLookup() { qyx::server::setStandardDictionaryLookup(lookup); }

}  // namespace
