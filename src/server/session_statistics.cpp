// VxSession: the statistics of its session core, as an array and as trace
// lines. Entries 0 to 3 are counted when asked, the others are the core's
// counters.
#include <array>
#include <cstdint>

#include "automation/safearray.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "objects/container_pool.h"
#include "objects/masters.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "server/frame.h"
#include "server/object_list.h"
#include "server/session_object.h"

namespace qyx::server {

namespace {

using Member = IVxSessionMember;

// Indexed by the statistic's number, so the order has to follow the VxStatistics values: entry 3
// is the scratch list, entry 4 the instantiated objects. A surplus text does not compile, but a
// missing one leaves a null pointer at the end that dumpStatistics would stream.
constexpr std::array<const char*, VxStatisticsLastEntry> statisticTexts = {
    "Container pool size: ",
    "Object pool size: ",
    "Confirm list size: ",
    "Scratch list size: ",
    "Total number of instantiated objects: ",
    "Total number of instantiated containers: ",
    "Total number of getAttributes: ",
    "Total number of setAttributes: ",
    "Total number of changed objects: ",
    "Total number of deleted objects: ",
    "Total number of new objects: ",
    "Total number of logging objects: ",
    "Total number of instantiated view objects: ",
    "Total number of instantiated mltf objects: ",
    "Total number of instantiated scratch containers: ",
    "Total number of errors: ",
    "Total number of object refills: ",
    "Total number of container refills: ",
    "Total number of container refreshes: ",
    "Total number of container pool hits: ",
    "Total number of object pool hits: ",
    "Current total scroll window size: ",
    "Total number of container object accesses: ",
    "Total number of container object fetches: ",
    "Total number of container object skips: ",
    "Total number of calls: ",
    "Current number of open cursors: ",
    "Current number of fixed objects: ",
};

// The entries counted when asked.
constexpr std::int32_t computedEntries = 4;

// Expects an index from 0 to 3; both callers compare with computedEntries first. Each call counts
// afresh, so two calls can give different figures.
std::int32_t computedStatistic(NBaSession& core, const VxObjectList& scratch, std::int32_t index)
{
    switch (index) {
    case VxContainerPoolSize: return core.getContainerPool().getContainerCount();
    case VxObjectPoolSize: return core.getObjectPool().getObjectCount();
    // Counts for the core's current master, not over all masters.
    case VxConfirmListSize: return countMasterObjects(core, core.getMasterId());
    // Stands for VxScratchListSize, the one computed entry without a case; a larger index would
    // end here too.
    default: return static_cast<std::int32_t>(scratch.entries().getSize());
    }
}

}  // namespace

HRESULT VxSession::retrieveStatistics(VARIANT* vp)
{
    return vxSessionFrame(this, Member::retrieveStatistics, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("retrieveStatistics"); hr != S_OK) return hr;
        // Has to precede VariantInit, which writes through the pointer.
        if (vp == nullptr) return reportStatus(VxMsgBadObject, "1");
        // Sets VT_EMPTY without freeing earlier contents, so the failures below leave the caller
        // an empty variant.
        VariantInit(vp);
        // Lower bound 0 makes the element index equal the VxStatistics value.
        SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, VxStatisticsLastEntry);
        if (array == nullptr) return reportStatus(VxMsgOleAllocationError);
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(array, &data))) {
            // The variant does not own the array yet, so it is destroyed here.
            SafeArrayDestroy(array);
            return reportStatus(VxMsgOleAllocationError);
        }
        auto* entries = static_cast<std::int32_t*>(data);
        for (std::int32_t index = 0; index < VxStatisticsLastEntry; ++index) {
            // Index 3 is still counted from the scratch list; index 4 is the first read from the
            // core's counters, narrowed to the 32 bits of a VT_I4 element.
            entries[index] = index < computedEntries
                                 ? computedStatistic(*core_, *scratchList_, index)
                                 : static_cast<std::int32_t>(core_->getStatistic(static_cast<VxStatistics>(index)));
        }
        // Ends the access before the handover; an array still locked could not be destroyed by the
        // caller's VariantClear.
        SafeArrayUnaccessData(array);
        // From here the caller owns the array through the variant.
        vp->vt = VT_ARRAY | VT_I4;
        vp->parray = array;
        return S_OK;
    });
}

// Nothing is read while the trace does not take the lines; without a core
// there are no figures and nothing is written.
HRESULT VxSession::dumpStatistics(std::int32_t)
{
    return vxSessionFrame(this, Member::dumpStatistics, [&]() -> HRESULT {
        // Unlike retrieveStatistics, a missing core counts as success here.
        if (!core_) return S_OK;
        for (std::int32_t index = 0; index < VxStatisticsLastEntry; ++index) {
            if (index < computedEntries) {
                // The count stays inside the macro's argument; taken into a local first, it would
                // run even when the line is not wanted.
                QYX_TRACE(1, statisticTexts[static_cast<std::size_t>(index)]
                                 << computedStatistic(*core_, *scratchList_, index));
            } else {
                QYX_TRACE(1, statisticTexts[static_cast<std::size_t>(index)]
                                 << core_->getStatistic(static_cast<VxStatistics>(index)));
            }
        }
        return S_OK;
    });
}

}  // namespace qyx::server
