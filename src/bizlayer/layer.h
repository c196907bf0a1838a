// The layer-wide state shared by every class of the business layer, one per
// loaded copy of the layer, and what the layer's modules ask of the
// application object through it.
#pragma once

#include <cstdint>
#include <string>

#include "automation/interfaces.h"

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
    virtual void stackTrace() = 0;
    // The hand-over of an assertion to the browser; may raise.
    virtual void startAssert() = 0;
    // The application's main window (theMDIForm), null when none is set.
    virtual IDispatch* mainWindow() const = 0;

protected:
    ~ApplicationServices() = default;
};

struct LayerState {
    // The application object, null until one is constructed.
    ApplicationServices* theBmApp = nullptr;
    // Whether the checks that depend on it assert.
    bool asserting = false;
    // The trace switch of every class but the application object.
    bool globalHaveToTrace = false;
};

// The state of this copy of the layer. It is never destroyed, so that no
// release at process end reaches a module that is already unloaded.
LayerState& layerState() noexcept;

}  // namespace qyx::bizlayer
