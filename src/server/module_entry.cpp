// The entry points of libqyxserver.so, its only exported symbols, and the
// start-up and shut-down of the layers when it is loaded and unloaded.
#include "automation/server.h"
#include "server/module.h"

QYX_SERVER_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return qyx::server::getClassObject(clsid, iid, object);
}

QYX_SERVER_EXPORT HRESULT DllCanUnloadNow() { return qyx::server::canUnloadNow(); }

QYX_SERVER_EXPORT HRESULT DllRegisterServer() { return qyx::server::registerServer(); }

QYX_SERVER_EXPORT HRESULT DllUnregisterServer() { return qyx::server::unregisterServer(); }

__attribute__((constructor)) static void qyxServerAttach() { qyx::server::QyxApp::attach(); }

__attribute__((destructor)) static void qyxServerDetach() { qyx::server::QyxApp::detach(); }
