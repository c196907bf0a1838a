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

// clang-format off
// {6A0D3E58-21C4-4F7B-9E35-8B1F72C4A9D0}
inline constexpr IID IID_BmMaster{0x6A0D3E58, 0x21C4, 0x4F7B, {0x9E, 0x35, 0x8B, 0x1F, 0x72, 0xC4, 0xA9, 0xD0}};
#define BmMaster_MEMBERS(M) \
    M(method, Id, id(1), "\"BmMaster\"", 0, Retval<Text, "result">)
// clang-format on

class BmMasterClass final : public DispatchOnlyObject<BmMasterClass> {
public:
    QYX_DISPATCH_MEMBERS(BmMaster_MEMBERS)
    ~BmMasterClass() override;
};

// A new group token, as IDispatch.
ObjectRef<IDispatch> newBmMaster();

}  // namespace qyx::bizlayer
