// VxDataFilter's mass update: every stored object of a selection changed
// by the filter's values and update operators, filed under one reserved
// master and confirmed in one transaction, or, when anything fails, every
// object changed so far given its before values again.
#include <exception>
#include <string>
#include <vector>

#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "metadata/attr_info.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"
#include "objects/session.h"
#include "server/data_filter.h"
#include "server/own_argument.h"
#include "server/selection_object.h"

namespace qyx::server {

namespace {

using Member = IVxDataFilterMember;

bool failed(std::uint32_t answer) noexcept { return static_cast<std::int32_t>(answer) < 0; }

// The session core's master number and business-layer session number are
// the mass update's own while this lives; afterwards both are -1, or the
// saved pair again when there was a master.
class MassUpdateNumbers {
public:
    explicit MassUpdateNumbers(NBaSession& core) noexcept
        : core_(core), master_(core.getMasterId()), session_(core.getBwSessionId())
    {
        core_.startBwSession(VxDataFilter::massUpdateMaster, VxDataFilter::massUpdateMaster);
    }
    ~MassUpdateNumbers()
    {
        core_.startBwSession(-1, -1);
        if (master_ != -1) core_.startBwSession(master_, session_);
    }
    MassUpdateNumbers(const MassUpdateNumbers&) = delete;
    MassUpdateNumbers& operator=(const MassUpdateNumbers&) = delete;

private:
    NBaSession& core_;
    std::int32_t master_;
    std::int32_t session_;
};

// The objects a mass update filed under its master, in the order it
// changed them, and how many of the changed attributes the last one has
// done (all of them once it is complete).
struct MassUpdateProgress {
    std::vector<SPtr<NBwClass>> objects;
    std::size_t lastDone = 0;
};

// Gives every object its values from before the mass update for the
// changed attributes (the last one only those it has done), then takes it
// out of the mass update. A failure ends the rollback where it happens.
void rollBack(const MassUpdateProgress& progress, const std::vector<std::int32_t>& changed) noexcept
{
    try {
        for (std::size_t k = 0; k < progress.objects.size(); ++k) {
            NBwClass& object = *progress.objects[k];
            if (object.getMaster() != VxDataFilter::massUpdateMaster) return;
            const std::size_t done = k + 1 == progress.objects.size() ? progress.lastDone : changed.size();
            for (std::size_t at = 0; at < done; ++at) {
                const std::int32_t index = changed[at];
                if (object.ensureLoaded(index) < 0) return;
                // The value before the first change under the master, as
                // the before image keeps it: the value's own before state
                // describes a row just read as null.
                const SPtr<NBwData> before = object.getBeforeImageData()->getValue(index);
                const std::int32_t answer = before->isNull() ? object.setAttributeNull(index)
                                                             : object.setAttributeData(index, before->textValue());
                if (failed(static_cast<std::uint32_t>(answer))) return;
            }
            object.clearModified();
            object.clearMaster(1);
        }
    } catch (...) {
        // The failure's status is queued; the objects not reached keep
        // their state.
    }
}

}  // namespace

HRESULT VxDataFilter::massUpdate(IVxSelection* sel)
{
    return framed(Member::massUpdate, [&]() -> HRESULT {
        const OwnArgument<VxSelection> given(sel);
        if (!given) return reportStatus(VxMsgBadObject, "1");
        const SPtr<NBaSelection> selection = given->selection();
        if (selection->getSelectionType() == VxSelectNone) return S_OK;

        // Only the selection chooses the objects.
        const SPtr<NBaSelInfo> query(new NBaSelInfo(descriptor_, VxNonStandardSelect, 1, 0));
        query->addSelection(*descriptor_, selection.get());
        SPtr<NBwCont> container;
        if (selectPooled(query, container) < 0) return failWithNewestStatus();

        // The stored attributes the filter sets, in index order.
        std::vector<std::int32_t> changed;
        for (std::int32_t index = 0; index < descriptor_->getAttrCount(); ++index)
            if (state(index) != stateEmpty && descriptor_->getAttrInfo(index)->isPersistent()) changed.push_back(index);

        NBaSession& sessionCore = core();
        const MassUpdateNumbers numbers(sessionCore);
        MassUpdateProgress progress;
        // The answer of one change of an attribute of the object.
        const auto change = [&](NBwClass& object, std::int32_t index) -> std::uint32_t {
            if (object.getMaster() != massUpdateMaster)
                return createStatus(1, VxMsgObjectDependsOnOther, std::to_string(object.getMaster()))->getCode();
            const std::string& op = operatorText(index);
            if (!op.empty() && op != "=") {
                if (state(index) == stateNull) return createStatus(1, VxMsgBadOperator, op)->getCode();
                return static_cast<std::uint32_t>(object.updateAttributeByOperator(index, op, value(index)));
            }
            if (state(index) == stateNull) return static_cast<std::uint32_t>(object.setAttributeNull(index));
            return static_cast<std::uint32_t>(object.setAttributeData(index, value(index)));
        };
        const auto updateAll = [&]() -> bool {
            SPtr<NBwClass> object;
            for (std::int32_t step = container->firstObject(object); step == 0; step = container->nextObject(object)) {
                if (failed(object->claimMaster())) return false;
                progress.objects.push_back(object);
                progress.lastDone = 0;
                for (const std::int32_t index : changed) {
                    if (failed(change(*object, index))) return false;
                    ++progress.lastDone;
                }
            }
            return progress.objects.empty() || !failed(::confirm(sessionCore, massUpdateMaster));
        };
        bool done = false;
        try {
            done = updateAll();
        } catch (...) {
            rollBack(progress, changed);
            throw;
        }
        if (done) return S_OK;
        rollBack(progress, changed);
        return failWithNewestStatus();
    });
}

}  // namespace qyx::server
