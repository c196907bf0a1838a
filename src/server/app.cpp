// The application object: start-up and shut-down of the layers.
#include <new>

#include "automation/fault_guard.h"
#include "dictionary/manager.h"
#include "foundation/property.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/domain.h"
#include "objects/framework_classes.h"
#include "odbc/connection.h"
#include "server/frame.h"
#include "server/module.h"

namespace qyx::server {

namespace {

// A failed allocation: only a throw, since making a status would allocate.
// The method frame queues 10099 once the stack has unwound.
void qyxNewHandler() { throw std::bad_alloc(); }

// The new-handler in force before start-up, put back at shut-down.
std::new_handler previousNewHandler = nullptr;
bool started = false;

void stopLayers()
{
    NBwClDesc::releaseStatics();
    QYX_TRACE(2, "Cleanup domains");
    NBwDomain::clearDomainMap();
    QYX_TRACE(2, "Cleanup properties");
    cleanupStdProperties();
    QYX_TRACE(2, "Cleanup Db stuff");
    dbLibMain(0);
    QYX_TRACE(2, "Cleanup Fw stuff");
    libfwInitialize(0);
    QYX_TRACE(2, "Cleanup NDd stuff");
    ddLibMain(0);
}

void startLayers()
{
    ddLibMain(1);
    libfwInitialize(1);
    dbLibMain(1);
}

}  // namespace

bool QyxApp::InitInstance()
{
    NBaTrace::processAttach(1, 1);
    startLayers();
    previousNewHandler = std::set_new_handler(qyxNewHandler);
    QYX_TRACE(2, "InitInstance okay");
    return true;
}

int QyxApp::ExitInstance()
{
    stopLayers();
    std::set_new_handler(previousNewHandler);
    previousNewHandler = nullptr;
    frame_detail::stopFollowingTraceFile();
    QYX_TRACE(2, "Cleanup Ba stuff");
    NBaTrace::processAttach(0, 1);
    return 0;
}

void QyxApp::resetLayers()
{
    stopLayers();
    QYX_TRACE(2, "Cleanup Ba stuff");
    startLayers();
}

void QyxApp::attach()
{
    if (started) return;
    started = true;
    InitInstance();
}

void QyxApp::detach()
{
    if (!started) return;
    started = false;
    ExitInstance();
}

}  // namespace qyx::server
