// Interim trace back end: tracing stays off until the facility reads its
// settings (replaced by the full facility).
#include "foundation/trace.h"

#include <sstream>

namespace {
std::ostringstream& line()
{
    static std::ostringstream s;
    return s;
}
}  // namespace

int NBaTrace::processAttach(int, int) { return 1; }
void NBaTrace::readSettings() {}
void NBaTrace::reset() { ++generation; }
void NBaTrace::stop() {}
std::ostream& NBaTrace::stream(int end)
{
    if (end) line().str({});
    return line();
}
std::ostream& NBaTrace::indent() { return line(); }
void NBaTrace::endLine(const char*, int) { stream(1); }
int NBaTrace::isFileTraced(const char*) { return 0; }
int NBaTrace::isClassTraced(const char*) { return 0; }
void NBaTrace::restartTimer() {}
