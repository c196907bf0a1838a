// The layer-wide state shared by every class of the business layer, one per
// loaded copy of the layer, and what the layer's modules ask of the
// application object through it.
#pragma once

#include <cstdint>
#include <string>

#include "automation/interfaces.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

// The application object as the layer's modules reach it; the application
// object implements it.
class ApplicationServices {
public:
    // TRACE(theDll, THETYPE, Text): decides itself whether anything is
    // written.
    virtual void TRACE(std::int16_t theDll, std::int16_t theType, const std::string& text) = 0;
    // Its own trace switch.
    virtual bool haveToTrace() const = 0;
    // stackTrace.
    virtual void traceStack() = 0;
    // The hand-over of an assertion to the browser (startAssert); may raise.
    virtual void handOverAssertion() = 0;
    // The application's main window (theMDIForm), null when none is set.
    virtual IDispatch* mainWindow() const = 0;
    // addError("BM:", number, the object or missing): the number the
    // failing member raises. May raise.
    virtual std::int32_t fileError(std::int32_t number, IDispatch* businessObject) = 0;

protected:
    ~ApplicationServices() = default;
};

struct LayerState {
    // The application object, null until one is constructed, and the
    // reference that keeps it for the life of the process.
    ApplicationServices* theBmApp = nullptr;
    ObjectRef<IDispatch> theBmAppObject;
    // Whether the checks that depend on it assert.
    bool asserting = false;
    // The trace switch of every class but the application object.
    bool globalHaveToTrace = false;
    bool isConnected = false;
    // The browser's object, or Nothing.
    ObjectRef<IDispatch> theDebugTool;
    ObjectRef<Collection> theTransactionList;
    ObjectRef<IDispatch> theActiveMaster;
    std::int32_t masterSessionCounter = 0;
    ObjectRef<IDispatch> theTransactionGroup;
    std::int16_t groupState = 0;
    bool accessGuardActive = false;
    ObjectRef<IDispatch> theExplorer;
    ObjectRef<IDispatch> theTailor;
    std::int32_t bmBaseCount = 0;
    // 256 Variants, element i holding the Long i.
    VariantValue attributeIndexTable;
    // Every initialised business-object base under its objectId.
    ObjectRef<ObjectDictionary> allBmObjects;
    // Bases that collected notifications since the last tick, and the
    // notifications waiting for delivery (Nothing until first needed).
    ObjectRef<ObjectQueue> pendingNotifyObjects;
    ObjectRef<ObjectQueue> pendingNotifications;
    // Bases whose references are resolved at idle time.
    ObjectRef<ObjectQueue> lazyQueue;
};

// The state of this copy of the layer. It is never destroyed, so that no
// release at process end reaches a module that is already unloaded.
LayerState& layerState() noexcept;

}  // namespace qyx::bizlayer
