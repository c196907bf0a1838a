// BmMaster, the token of a transaction group: the group is open while a
// reference to the BmMaster that opened it lives. When the last one goes and
// the layer holds no group of its own, the group closes, and with fewer than
// two open transactions the layer opens its implicit group again on the
// active master.
#pragma once

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

class BmMasterClass final : public DualObject<BmMasterClass, BmMaster> {
public:
    ~BmMasterClass() override;
    HRESULT Id(BSTR* result) override;
};

// A new group token, as IDispatch.
ObjectRef<IDispatch> newBmMaster();

}  // namespace qyx::bizlayer
