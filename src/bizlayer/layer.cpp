/*
 * Creates the layer's state on the first call and hands out that same object.
 */
#include "bizlayer/layer.h"

namespace qyx::bizlayer {

LayerState& layerState() noexcept
{
    static LayerState* const state = new LayerState;
    return *state;
}

}  // namespace qyx::bizlayer
