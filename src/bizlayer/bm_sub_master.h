// The token of a sub-transaction group: while it lives, one base is the
// session's active master, so that the object server files what is touched
// meanwhile under that base's own number; its release puts the master and
// the session counter of before back.
#pragma once

#include <cstdint>

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

class BmSubMasterClass final : public DualObject<BmSubMasterClass, BmSubMaster> {
public:
    ~BmSubMasterClass() override;

    HRESULT Id(BSTR* result) override;
    HRESULT init(IDispatch** theBmBase, VARIANT_BOOL* result) override;

private:
    // The counter and the active master of before the group, kept by init.
    std::int32_t savedSessionCounter_ = 0;
    ObjectRef<IDispatch> savedActiveMaster_;
    bool saved_ = false;
};

}  // namespace qyx::bizlayer
