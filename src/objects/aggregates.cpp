// What containers and the persistence checks ask about selections: row
// counts and existence with the current master's pending changes, the rows
// of a key, and the aggregates over a container's objects (count of values,
// sum, average, minimum, maximum).
#include <functional>

#include "foundation/bcd.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "metadata/attr_info.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "metadata/key.h"
#include "metadata/sel_info.h"
#include "metadata/where_tree.h"
#include "objects/confirm.h"
#include "objects/confirm_support.h"
#include "objects/container.h"
#include "objects/object_pool.h"
#include "objects/session.h"

namespace {

using namespace confirmsupport;

// Domain type codes that minimum and maximum compare.
constexpr std::int32_t domainText = 2;
constexpr std::int32_t domainInteger = 3;
constexpr std::int32_t domainDecimal = 4;
constexpr std::int32_t domainDate = 5;
constexpr std::int32_t domainTime = 6;
constexpr std::int32_t domainTimestamp = 7;
constexpr std::int32_t domainCurrency = 10;

// Uses only the less-than operator instead of a subtraction, which could overflow for integers far
// apart. signOf(3, 5) is -1, signOf(5, 3) is 1, and equal values give 0.
template <class T>
std::int32_t signOf(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The order of two non-null values of the domain type: negative, 0 or
// positive; 0 for the types that are not compared. Texts compare by
// characters: the byte order of UTF-8 (std::string compares unsigned) is the
// order of the code points, without a locale.
std::int32_t compareValues(std::int32_t domainType, NBwData& a, NBwData& b)
{
    switch (domainType) {
    case domainText:
        return a.textValue().compare(b.textValue());
    case domainInteger:
        return signOf(a.int32Value(), b.int32Value());
    case domainDecimal:
    case domainCurrency:
        return G_Bcd::compare(a.bcdValue(), b.bcdValue());
    case domainDate:
    case domainTime:
    case domainTimestamp:
        return signOf(a.timestampValue().GetValue(), b.timestampValue().GetValue());
    // In extreme() a 0 never replaces the best value, so for these types the first object with a
    // non-null value is the result.
    default:
        return 0;
    }
}

}  // namespace

// ---- Counts and existence -------------------------------------------------------------

std::int32_t existsForSelection(NBaSession& session, NBaSelInfo& selection, std::int32_t& exists,
                                std::int32_t subsidiaryMode, const std::string& groupId,
                                const std::string& subsidiaryId, std::int32_t databaseOnly)
{
    NDbClass& connection = connectionOf(session);
    const SPtr<NBwClDesc> desc(selection.getMainFromElt()->getClassDesc());
    // A nonzero databaseOnly skips the pool, so the answer comes from the database alone.
    if (databaseOnly == 0) {
        const std::int32_t keyLookup = selection.isKeyLookup(*desc);
        NBwOPool& pool = session.getObjectPool();
        // With changes pending the pool gives the answer, and it needs the number of database rows
        // for that. This branch therefore runs a count, while the plain way below asks the
        // database only for existence.
        if (pool.hasPendingChanges(*desc, keyLookup) != 0) {
            std::int32_t count = 0;
            const std::int32_t result =
                connection.getCount(desc, selection, count, subsidiaryMode, subsidiaryId, groupId);
            // The connection reports success as 1. For another result the error is classified, the
            // code is passed on and exists keeps the value the caller gave it.
            if (result != 1) {
                NBwClass::classifyDbError(connection);
                return result;
            }
            exists = pool.doesExist(selection, count, keyLookup);
            return result;
        }
    }
    std::int32_t answer = 0;
    const std::int32_t result = connection.exists(desc, selection, answer, subsidiaryMode, subsidiaryId, groupId);
    if (result != 1) {
        NBwClass::classifyDbError(connection);
        return result;
    }
    exists = answer != 0 ? 1 : 0;
    return result;
}

// Counts the rows in the database first and then adds the pool's adjustment for pending changes,
// unless noAdjustment is nonzero. A failed database count returns at once, before the adjustment.
std::int32_t countForSelection(NBaSession& session, NBaSelInfo& selection, std::int32_t& count,
                               std::int32_t subsidiaryMode, const std::string& groupId,
                               const std::string& subsidiaryId, std::int32_t noAdjustment)
{
    NDbClass& connection = connectionOf(session);
    const SPtr<NBwClDesc> desc(selection.getMainFromElt()->getClassDesc());
    const std::int32_t result = connection.getCount(desc, selection, count, subsidiaryMode, subsidiaryId, groupId);
    if (result != 1) {
        NBwClass::classifyDbError(connection);
        return result;
    }
    if (noAdjustment == 0)
        count += session.getObjectPool().countAdjustment(selection, selection.isKeyLookup(*desc), nullptr);
    // The adjustment can be negative and larger than the count: 1 row with an adjustment of -2
    // would give -1, which is reported as 0.
    if (count < 0) count = 0;
    return result;
}

// Turns the key into a selection with one equality per key attribute and leaves the counting to
// countForSelection, so pending changes are treated the same way for both.
std::int32_t countByKey(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t& count, std::int32_t noAdjustment)
{
    const SPtr<NBwClDesc>& desc = key->getDesc();
    std::string groupId;
    std::string subsidiaryId;
    // Mode 0 leaves both ids empty. Otherwise they are taken from the key itself, and an attribute
    // that the class lacks or that has no value in the key leaves its id empty.
    const std::int32_t mode = session.hasSubsidiaryIds(*desc) != 0 ? desc->getSubsidiaryMode() : 0;
    if (mode != 0) {
        const std::int32_t groupIndex = desc->getAttrIndex("subsidiarygroupid", 0);
        const std::int32_t idIndex = desc->getAttrIndex("subsidiaryid", 0);
        if (groupIndex >= 0 && key->getValue(groupIndex)) groupId = key->getValue(groupIndex)->textValue();
        if (idIndex >= 0 && key->getValue(idIndex)) subsidiaryId = key->getValue(idIndex)->textValue();
    }
    // The values reach SQL through the literal writer of the condition.
    SPtr<NBaSelInfo> selection(new NBaSelInfo(desc, VxNonStandardSelect, 1, 0));
    selection->setReserved(desc->getKeyCount() - 1);
    for (std::int32_t index = 0; index < desc->getKeyCount(); ++index)
        selection->addAttrCompare(index, key->keyPartText(index), selKindEqual);
    return countForSelection(session, *selection, count, mode, groupId, subsidiaryId, noAdjustment);
}

// ---- Aggregates ------------------------------------------------------------------------

void NBwCont::forEachValue(std::int32_t index,
                           const std::function<void(const SPtr<NBwClass>&, const SPtr<NBwData>&)>& visit)
{
    checkData();
    // The walk moves the container's current position, so it is noted here and set again after a
    // normal end as well as after an exception, including one raised by the visitor.
    const std::int32_t position = getCurrentIndex();
    NBaSession& session = core();
    const auto restore = [this, position] {
        SPtr<NBwClass> stood;
        getValidAt(position, stood);
    };
    try {
        SPtr<NBwClass> object;
        std::int32_t result = firstObject(object);
        // A result of 0 means that an object was delivered. Any other value ends the walk, and
        // only 2 is then treated as an error.
        for (; result == 0; result = nextObject(object)) {
            object->ensureLoaded(index);
            session.countStatistic(VxTotalGetAttributes);
            const SPtr<NBwData> value = object->getClassData()->getValue(index);
            if (!value) continue;
            // Validity is tested before null, so an invalid value is reported even when it is null
            // and would otherwise be skipped.
            if (!value->isValid()) value->validError();
            if (value->isNull()) continue;
            visit(object, value);
        }
        // Stands inside the try block so that the position is restored for this error too.
        if (result == 2) raiseError(VxMsgDatabaseError);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// The visitor can ignore its arguments, because forEachValue has already left out missing and null
// values. An empty container gives 0.
std::int32_t NBwCont::countNonNull(std::int32_t index, std::int32_t& count)
{
    count = 0;
    forEachValue(index, [&count](const SPtr<NBwClass>&, const SPtr<NBwData>&) { ++count; });
    return 0;
}

// Adds up in G_Bcd and converts to double once, at the end, so the single additions bring in no
// binary rounding. Without a non-null value the result is 0.0 with isNull set to 1.
std::int32_t NBwCont::sum(std::int32_t index, double& value, std::int32_t& count, std::int32_t& isNull)
{
    G_Bcd total;
    count = 0;
    forEachValue(index, [&](const SPtr<NBwClass>&, const SPtr<NBwData>& each) {
        // The values all belong to the same attribute, so testing the first one is enough. It also
        // means that a non-numeric attribute raises nothing while the container holds no non-null
        // value for it.
        if (count == 0 && !each->isNumeric())
            raiseError(VxMsgImproperDomain, classDesc->getAttrInfo(index)->getDomain()->name);
        total += each->bcdValue();
        ++count;
    });
    isNull = count == 0 ? 1 : 0;
    value = count != 0 ? total.toDouble() : 0.0;
    return 0;
}

// Divides by the number of non-null values, not of objects: 10, null and 20 give 30 / 2 = 15. With
// a count of 0 the division is skipped, and value and isNull stay as sum() set them.
std::int32_t NBwCont::average(std::int32_t index, double& value, std::int32_t& isNull)
{
    std::int32_t count = 0;
    sum(index, value, count, isNull);
    if (count != 0) value /= count;
    return 0;
}

// One search serves both ends: direction is -1 for the minimum and 1 for the maximum. With a best
// value of 5, a candidate of 3 compares as -1; times -1 that is 1 and it takes over, times 1 it is
// -1 and is passed by. Without a non-null value out stays null.
std::int32_t NBwCont::extreme(std::int32_t index, std::int32_t direction, SPtr<NBwClass>& out)
{
    out = nullptr;
    const std::int32_t domainType = classDesc->getAttrInfo(index)->getDomainType();
    SPtr<NBwData> best;
    forEachValue(index, [&](const SPtr<NBwClass>& object, const SPtr<NBwData>& each) {
        // An equal value keeps the earlier object.
        if (best && compareValues(domainType, *each, *best) * direction <= 0) return;
        best = each;
        out = object;
    });
    return 0;
}

std::int32_t NBwCont::minimum(std::int32_t index, SPtr<NBwClass>& out) { return extreme(index, -1, out); }

std::int32_t NBwCont::maximum(std::int32_t index, SPtr<NBwClass>& out) { return extreme(index, 1, out); }
