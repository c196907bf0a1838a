// The access guard of an action: while a BmAccess lives, the layer's access
// checks are off, so that the sub-actions an allowed action performs are not
// refused one by one. Only one lives at a time: checkAccess hands out none
// while one does.
#pragma once

#include "automation/object.h"
#include "bizlayer/interfaces.h"

namespace qyx::bizlayer {

class BmAccessClass final : public DualObject<BmAccessClass, BmAccess> {
public:
    // Sets the layer-wide accessGuardActive.
    BmAccessClass();
    // Clears it again.
    ~BmAccessClass() override;

    HRESULT Id(BSTR* result) override;
};

}  // namespace qyx::bizlayer
