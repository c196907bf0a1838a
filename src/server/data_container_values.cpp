// VxDataContainer: attribute values read straight out of the container (one
// value, a column over a window of objects, a grid of several attributes
// over a window) and the aggregates of one attribute over the whole
// container. The window members resolve their names once and read the
// objects in one pass with the container's own next step; no data object
// is made for a row.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "automation/bstr.h"
#include "automation/safearray.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "metadata/attr_info.h"
#include "metadata/cl_desc.h"
#include "server/container_members.h"
#include "server/data_container.h"
#include "server/value_conversion.h"

namespace qyx::server {

namespace {

using Member = IVxDataContainerMember;

// An array of VARIANTs a member fills; destroyed unless it is handed to the
// result.
class OwnedArray {
public:
    explicit OwnedArray(SAFEARRAY* array) noexcept : array_(array) {}
    ~OwnedArray() { SafeArrayDestroy(array_); }
    OwnedArray(const OwnedArray&) = delete;
    OwnedArray& operator=(const OwnedArray&) = delete;

    SAFEARRAY* get() const noexcept { return array_; }
    VARIANT* elements() const noexcept { return static_cast<VARIANT*>(array_->pvData); }
    SAFEARRAY* release() noexcept { return std::exchange(array_, nullptr); }

private:
    SAFEARRAY* array_;
};

// A new array of VARIANTs for a window of `rows` objects, lower bounds 0:
// a column, or with `names` a grid whose first dimension runs over the
// names. A negative count makes none.
SAFEARRAY* windowArray(std::int32_t rows, const std::int32_t* names = nullptr)
{
    if (rows < 0) return nullptr;
    const SAFEARRAYBOUND objects{static_cast<std::uint32_t>(rows), 0};
    if (names == nullptr) return SafeArrayCreate(VT_VARIANT, 1, &objects);
    const SAFEARRAYBOUND bounds[2] = {{static_cast<std::uint32_t>(*names), 0}, objects};
    return SafeArrayCreate(VT_VARIANT, 2, bounds);
}

// Reads at most `count` objects of the container, the first by `first`,
// each further one by the container's next step, and lets `fillRow` write
// the row of each (`width` elements, the rows one after the other). A
// failed read puts 10051 (the class, the start index plus the rows read) on
// the queue and fails with the newest status. realIndex gets the position
// where reading stopped. Fewer rows than asked shrink the array's last
// dimension; none give VT_NULL. On success the result holds the array.
template <class First, class FillRow>
HRESULT readWindow(NBwCont& container, const std::string& className, OwnedArray& array, std::int32_t width,
                   std::int32_t startIndex, std::int32_t count, VARIANT* realIndex, VARIANT& result, First&& first,
                   FillRow&& fillRow)
{
    std::int32_t rows = 0;
    if (count > 0) {
        VARIANT* elements = array.elements();
        SPtr<NBwClass> object;
        for (std::int32_t found = first(object);; found = container.nextObject(object)) {
            if (found == 1) break;
            if (found == 2) {
                createStatus(1, VxMsgImproperIndex, className, std::to_string(std::int64_t{startIndex} + rows));
                return failWithNewestStatus();
            }
            fillRow(object, elements + static_cast<std::ptrdiff_t>(rows) * width);
            if (++rows == count) break;
        }
    }
    giveRealIndex(realIndex, container.getCurrentIndex());
    if (rows < count) {
        if (rows == 0) {
            result.vt = VT_NULL;
            return S_OK;
        }
        const SAFEARRAYBOUND kept{static_cast<std::uint32_t>(rows), 0};
        if (FAILED(SafeArrayRedim(array.get(), &kept))) {
            createStatus(1, VxMsgOleAllocationError);
            return failWithNewestStatus();
        }
    }
    result.vt = VT_ARRAY | VT_VARIANT;
    result.parray = array.release();
    return S_OK;
}

// An attribute as an object's class gives it: its index (-1 for none) and
// domain type.
struct Resolved {
    std::int32_t index = -1;
    std::int32_t domainType = 0;
};

Resolved resolvedIn(const NBwClDesc& descriptor, const std::string& name)
{
    Resolved resolved;
    const SPtr<NBwAttrInfo> attribute = descriptor.findAttrInfo(name, resolved.index, 0);
    if (attribute) resolved.domainType = attribute->getDomainType();
    return resolved;
}

Resolved resolvedIn(const NBwClDesc& descriptor, std::int32_t index)
{
    if (index < 0 || index >= descriptor.getAttrCount()) return {};
    return {index, descriptor.getAttrInfo(index)->getDomainType()};
}

// A name as an object's class looks it up by index (aliases first).
Resolved indexedIn(NBwClDesc& descriptor, const std::string& name)
{
    if (name.empty()) return {};
    return resolvedIn(descriptor, descriptor.getAttrIndex(name, 0));
}

// The resolution of a name for the objects of classes that differ from the
// one it was resolved in, remembered for the last class met: in a mixed
// container the objects of one class usually come together.
class PerClass {
public:
    template <class Resolve>
    const Resolved& of(NBwClDesc& objectClass, Resolve&& resolve)
    {
        if (&objectClass != lastClass_) {
            resolved_ = resolve(objectClass);
            lastClass_ = &objectClass;
        }
        return resolved_;
    }

private:
    const NBwClDesc* lastClass_ = nullptr;
    Resolved resolved_;
};

// The element is the object's value of the attribute, converted leniently;
// it stays VT_EMPTY without an attribute.
void putLenient(VARIANT& element, const SPtr<NBwClass>& object, const Resolved& attribute)
{
    if (attribute.index >= 0) VxVariantFromAttribute(element, object, attribute.domainType, attribute.index, true);
}

// One element of a grid's names: an attribute index or a name, resolved in
// the name class when that class has it.
struct GridName {
    bool byIndex = false;
    std::int32_t number = -1;
    std::string text;
    Resolved inNameClass;
    PerClass perClass;
};

}  // namespace

HRESULT VxDataContainer::getAttributeAt(BSTR attrName, std::int32_t index, VARIANT* realIndex, VARIANT* result)
{
    return framed(Member::getAttributeAt, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "4");
        VariantInit(result);
        SPtr<NBwClass> object;
        if (container_->getValidAt(index, object) != 0)
            raiseError(VxMsgImproperIndex, descriptor_->getName(), std::to_string(index));
        giveRealIndex(realIndex, container_->getCurrentIndex());
        std::int32_t attribute = -1;
        const SPtr<NBwAttrInfo> found = object->getClassDesc()->findAttrInfo(utf8FromBstr(attrName), attribute, 1);
        VxVariantFromAttribute(*result, object, found->getDomainType(), attribute, false);
        return S_OK;
    });
}

HRESULT VxDataContainer::getAttributeArray(BSTR attrName, std::int32_t startIndex, std::int32_t Count,
                                           VARIANT* realIndex, VARIANT* result)
{
    return framed(Member::getAttributeArray, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "5");
        VariantInit(result);
        OwnedArray array(windowArray(Count));
        if (array.get() == nullptr) return reportStatus(VxMsgOleAllocationError);

        // Resolved once in the container's class; per object only where that
        // class lacks the name.
        const std::string name = utf8FromBstr(attrName);
        const Resolved inContainerClass = resolvedIn(*descriptor_, name);
        PerClass perClass;
        const auto fill = [&](const SPtr<NBwClass>& object, VARIANT* element) {
            if (inContainerClass.index >= 0) {
                putLenient(*element, object, inContainerClass);
                return;
            }
            putLenient(*element, object, perClass.of(*object->getClassDesc(), [&](NBwClDesc& objectClass) {
                return resolvedIn(objectClass, name);
            }));
        };
        return readWindow(
            *container_, descriptor_->getName(), array, 1, startIndex, Count, realIndex, *result,
            [&](SPtr<NBwClass>& object) { return container_->getValidAt(startIndex, object); }, fill);
    });
}

HRESULT VxDataContainer::getAttributeGrid(std::int32_t startIndex, std::int32_t Count, VARIANT nameArray,
                                          VARIANT* realIndex, VARIANT baseIndex, VARIANT* result)
{
    return framed(Member::getAttributeGrid, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "6");
        VariantInit(result);
        const VARIANT* names = followVariantReferences(&nameArray);
        if (names == nullptr || names->vt != (VT_ARRAY | VT_VARIANT) || names->parray == nullptr)
            raiseError(VxMsgBadObject, "3");

        // The names are resolved in the container's class, for a view in the
        // class it presents.
        const bool view = descriptor_->getViewMainDesc() != nullptr;
        const NBwClDesc& nameClass = view && descriptor_->getParent() ? *descriptor_->getParent() : *descriptor_;
        SAFEARRAY& given = *names->parray;
        std::size_t elementCount = 1;
        for (std::uint16_t d = 0; d < given.cDims; ++d) elementCount *= given.rgsabound[d].cElements;
        const std::int32_t lowerBound = given.rgsabound[0].lLbound;
        std::vector<GridName> grid(elementCount);
        const auto* elements = static_cast<const VARIANT*>(given.pvData);
        for (std::size_t k = 0; k < elementCount; ++k) {
            const VARIANT& element = elements[k];
            GridName& name = grid[k];
            if (element.vt == VT_I4) {
                name.byIndex = true;
                name.number = element.lVal;
                name.inNameClass = resolvedIn(nameClass, name.number);
            } else if (element.vt == VT_BSTR) {
                name.text = utf8FromBstr(element.bstrVal);
                name.inNameClass = resolvedIn(nameClass, name.text);
            } else {
                return reportStatus(VxMsgBadObject,
                                    std::to_string(std::int64_t{lowerBound} + static_cast<std::int64_t>(k)));
            }
        }

        const auto width = static_cast<std::int32_t>(grid.size());
        OwnedArray array(windowArray(Count, &width));
        if (array.get() == nullptr) return reportStatus(VxMsgOleAllocationError);

        const VARIANT* base = followVariantReferences(&baseIndex);
        const bool hasBase = base != nullptr && base->vt != VT_ERROR;
        std::int32_t basePosition = 0;
        if (hasBase && !indexArgument(*base, basePosition)) return reportStatus(VxMsgBadObject, "5");

        NBwClDesc& containerClass = *descriptor_;
        // A name the name class lacks, in the class of an object.
        const auto resolveFor = [&](const GridName& name, NBwClDesc& objectClass) -> Resolved {
            if (!name.byIndex) return indexedIn(objectClass, name.text);
            // A view's own attribute is found by its name in the object's
            // class.
            if (view && name.number >= 0 && name.number < containerClass.getAttrCount() &&
                &objectClass != &containerClass)
                return indexedIn(objectClass, containerClass.getAttrName(name.number));
            return resolvedIn(objectClass, name.number);
        };
        const auto fill = [&](const SPtr<NBwClass>& object, VARIANT* row) {
            NBwClDesc& objectClass = *object->getClassDesc();
            for (std::size_t k = 0; k < grid.size(); ++k) {
                GridName& name = grid[k];
                if (name.inNameClass.index >= 0) {
                    putLenient(row[k], object, name.inNameClass);
                    continue;
                }
                putLenient(row[k], object, name.perClass.of(objectClass, [&](NBwClDesc& c) {
                    return resolveFor(name, c);
                }));
            }
        };
        return readWindow(
            *container_, descriptor_->getName(), array, width, startIndex, Count, realIndex, *result,
            [&](SPtr<NBwClass>& object) {
                return hasBase ? container_->getAtRelative(basePosition, startIndex, object)
                               : container_->getValidAt(startIndex, object);
            },
            fill);
    });
}

// ---- Aggregates ----

std::int32_t VxDataContainer::aggregatedAttribute(BSTR attrName) const
{
    std::int32_t index = -1;
    descriptor_->findAttrInfo(utf8FromBstr(attrName), index, 1);
    return index;
}

HRESULT VxDataContainer::getCount(BSTR attrName, std::int32_t* result)
{
    return framed(Member::getCount, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        std::int32_t count = 0;
        container_->countNonNull(aggregatedAttribute(attrName), count);
        *result = count;
        return S_OK;
    });
}

// The sum or average as VT_R8, VT_NULL without values.
template <class Compute>
HRESULT VxDataContainer::numericAggregate(IVxDataContainerMember member, BSTR attrName, VARIANT* result,
                                          Compute&& compute)
{
    return framed(member, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        VariantInit(result);
        double value = 0.0;
        std::int32_t isNull = 1;
        compute(aggregatedAttribute(attrName), value, isNull);
        if (isNull != 0) {
            result->vt = VT_NULL;
        } else {
            result->vt = VT_R8;
            result->dblVal = value;
        }
        return S_OK;
    });
}

HRESULT VxDataContainer::getSum(BSTR attrName, VARIANT* result)
{
    return numericAggregate(Member::getSum, attrName, result, [&](std::int32_t index, double& value, std::int32_t& isNull) {
        std::int32_t count = 0;
        container_->sum(index, value, count, isNull);
    });
}

HRESULT VxDataContainer::getAvg(BSTR attrName, VARIANT* result)
{
    return numericAggregate(Member::getAvg, attrName, result, [&](std::int32_t index, double& value, std::int32_t& isNull) {
        container_->average(index, value, isNull);
    });
}

// The value of the object with the smallest or largest value, converted
// strictly by the attribute's domain in the container's class; VT_NULL
// without values.
HRESULT VxDataContainer::extremeAggregate(IVxDataContainerMember member, BSTR attrName, VARIANT* result,
                                          std::int32_t (NBwCont::*extreme)(std::int32_t, SPtr<NBwClass>&))
{
    return framed(member, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        VariantInit(result);
        const std::int32_t index = aggregatedAttribute(attrName);
        SPtr<NBwClass> object;
        ((*container_).*extreme)(index, object);
        if (!object) {
            result->vt = VT_NULL;
            return S_OK;
        }
        VxVariantFromAttribute(*result, object, descriptor_->getAttrInfo(index)->getDomainType(), index, false);
        return S_OK;
    });
}

HRESULT VxDataContainer::getMin(BSTR attrName, VARIANT* result)
{
    return extremeAggregate(Member::getMin, attrName, result, &NBwCont::minimum);
}

HRESULT VxDataContainer::getMax(BSTR attrName, VARIANT* result)
{
    return extremeAggregate(Member::getMax, attrName, result, &NBwCont::maximum);
}

}  // namespace qyx::server
