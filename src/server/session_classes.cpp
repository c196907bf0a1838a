// VxSession: the classes of the dictionary (all, the derived ones, the
// parent), the ODBC information values of the connection, and the read-only
// grid of values that a query selects.
#include <cstdint>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/change_type.h"
#include "automation/safearray.h"
#include "dictionary/manager.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "metadata/cl_desc.h"
#include "metadata/key.h"
#include "metadata/sel_info.h"
#include "metadata/where_tree.h"
#include "objects/container.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "server/error_object.h"
#include "server/frame.h"
#include "server/session_object.h"
#include "server/value_conversion.h"

namespace qyx::server {

namespace {

using Member = IVxSessionMember;

// The dictionary's definition of the class; an unknown name raises 10064.
NDdQyxRef classDefinition(BSTR className)
{
    const std::string name = utf8FromBstr(className);
    const NDdRootRef& root = NDdManager::instance().getRoot();
    NDdQyxRef found;
    // With no dictionary root the reference stays null, so that case raises the same error as an
    // unknown name. A caller can therefore use the returned definition without a null check.
    if (root) found = root->findClass(name);
    if (!found) raiseError(VxMsgBadClassName, name);
    return found;
}

// The check-pool argument: omitted is false; otherwise it must convert to a
// Boolean (10088 with the position).
bool checkPoolFlag(const VARIANT& argument, bool& flag)
{
    const VARIANT* given = followVariantReferences(&argument);
    if (given == nullptr) return false;
    // An optional argument left out by the client arrives as VT_ERROR. The error code inside is
    // not looked at, so any such value counts as omitted and must be caught before the conversion
    // below.
    if (given->vt == VT_ERROR) {
        flag = false;
        return true;
    }
    VARIANT converted;
    VariantInit(&converted);
    // The conversion goes into a variant of its own, so the client's argument keeps its type. On
    // failure flag is not written.
    if (FAILED(VariantChangeType(&converted, given, 0, VT_BOOL))) return false;
    flag = converted.boolVal == VARIANT_TRUE;
    return true;
}

// Where the values of one column come from: its attribute's index in the
// derived class and in the named one (-1 when that class lacks it), and
// its domain type.
struct InfoColumn {
    // Used for a row as the query read it.
    std::int32_t derivedIndex;
    // Used when the values come from a pooled object, which belongs to the named class and so has
    // that class's attribute numbering.
    std::int32_t namedIndex;
    std::int32_t domainType;
};

// The pooled object of the named class whose key the row object holds;
// null when the pool holds none.
SPtr<NBwClass> pooledObjectOf(NBaSession& core, const SPtr<NBwClDesc>& named, const SPtr<NBwClass>& row)
{
    SPtr<NBwKey> key;
    // Starts from an empty key of the named class and copies the row's key values into it. One
    // index addresses both the row's attribute and the key part, so the key attributes have to
    // stand first in the derived class, in key order.
    named->newKey(key);
    for (std::int32_t index = 0; index < named->getKeyCount(); ++index) {
        // Must come before the value is read, so that the key is built from a loaded attribute.
        row->ensureLoaded(index);
        const SPtr<NBwData> value = row->getAttrValue(index);
        const SPtr<NBwData> part = key->getValue(index);
        if (!value || !part) continue;
        // A null is carried over as null and not as text, since an empty text would be a different
        // key value.
        if (value->isNull()) part->setNull();
        else part->setText(value->textValue());
    }
    SPtr<NBwClass> pooled;
    // Any answer but 0 counts as a miss. The caller then stays with the row object.
    if (core.getObjectPool().findByKey(key, pooled) != 0) return SPtr<NBwClass>();
    return pooled;
}

}  // namespace

HRESULT VxSession::getAllClasses(VARIANT* vp)
{
    return vxSessionFrame(this, Member::getAllClasses, [&]() -> HRESULT {
        if (vp == nullptr) return reportStatus(VxMsgBadObject, "1");
        VariantInit(vp);
        std::vector<std::string> names;
        if (const NDdRootRef& root = NDdManager::instance().getRoot()) {
            NDdElemIterT<NDdQyx> classes = root->getClasses();
            names.reserve(static_cast<std::size_t>(classes.getCount()));
            for (std::int32_t i = 0; i < classes.getCount(); ++i) {
                const NDdQyxRef definition = classes.getAt(i);
                // A null entry is skipped, so the array can be shorter than the iterator's count.
                if (definition) names.push_back(definition->getName());
            }
        }
        // Without a dictionary root this gets an empty list; the member still succeeds.
        VxTextArray(*vp, names);
        return S_OK;
    });
}

HRESULT VxSession::getDerivedClasses(BSTR className, VARIANT* vp)
{
    return vxSessionFrame(this, Member::getDerivedClasses, [&]() -> HRESULT {
        if (vp == nullptr) return reportStatus(VxMsgBadObject, "2");
        VariantInit(vp);
        // An unknown class raises here, after vp was initialised, so the client's variant is
        // VT_EMPTY then and not stale.
        const NDdQyxRef definition = classDefinition(className);
        const NDdQyxIter subClasses = definition->getSubClasses();
        if (subClasses.getCount() == 0) {
            // VT_NULL tells a known class without subclasses from an unknown one, which fails.
            vp->vt = VT_NULL;
            return S_OK;
        }
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < subClasses.getCount(); ++i) {
            const NDdQyxRef sub = subClasses.getAt(i);
            if (sub) names.push_back(sub->getName());
        }
        VxTextArray(*vp, names);
        return S_OK;
    });
}

HRESULT VxSession::getParentClass(BSTR className, VARIANT* vp)
{
    return vxSessionFrame(this, Member::getParentClass, [&]() -> HRESULT {
        if (vp == nullptr) return reportStatus(VxMsgBadObject, "2");
        VariantInit(vp);
        const NDdQyxRef parent = classDefinition(className)->getParent();
        if (!parent) {
            vp->vt = VT_NULL;
            return S_OK;
        }
        // The text is made before the type is set: if the conversion raises, the variant is still
        // VT_EMPTY and not a VT_BSTR without a text.
        vp->bstrVal = bstrFromUtf8(parent->getName());
        vp->vt = VT_BSTR;
        return S_OK;
    });
}

// A failing SQLGetInfo shows only in the SQLSTATE and an empty value.
HRESULT VxSession::sqlGetInfo(std::int32_t infoType, BSTR* sqlState, VARIANT* infoValue)
{
    return vxSessionFrame(this, Member::sqlGetInfo, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("SQLGetInfo"); hr != S_OK) return hr;
        if (sqlState == nullptr) return reportStatus(VxMsgBadObject, "2");
        if (infoValue == nullptr) return reportStatus(VxMsgBadObject, "3");
        VariantInit(infoValue);
        *sqlState = nullptr;
        std::string state;
        // An ODBC information type is 16 bits wide, so just the low half of infoType reaches the
        // driver.
        core_->sqlGetInfo(static_cast<SQLUSMALLINT>(infoType), *infoValue, state);
        if (!state.empty()) *sqlState = bstrFromUtf8(state);
        return S_OK;
    });
}

HRESULT VxSession::getInfoArray(BSTR className, BSTR query, VARIANT checkPool, VARIANT* values)
{
    return vxSessionFrame(this, Member::getInfoArray, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("getInfoArray"); hr != S_OK) return hr;
        bool fromPool = false;
        if (!checkPoolFlag(checkPool, fromPool)) return reportStatus(VxMsgBadObject, "3");
        if (values == nullptr) return reportStatus(VxMsgBadObject, "4");
        VariantInit(values);

        // The query runs on a class derived from the named one, while its where text is read
        // against the named class. Both descriptors stay in use below because a row may be
        // answered from either class.
        const SPtr<NBwClDesc> named = core_->getPool().getClassDescriptor(utf8FromBstr(className));
        const SPtr<NBwClDesc> derived(new NBwClDesc(named, fromPool ? 1 : 0, std::string(), std::string()));
        const SPtr<NBaSelInfo> selection(new NBaSelInfo(derived, 2, 0, fromPool ? 1 : 0));
        const std::string text = utf8FromBstr(query);
        if (selection->addWhereText(*named, text) != 0) core_->raiseLastStatus();

        const std::int32_t mode = core_->getSubsidiaryMode(*named);
        // The ids matter just when the mode is not 0; otherwise empty texts go to the select.
        const std::string groupId = mode != 0 ? core_->getSubsidiaryGroupId(*named) : std::string();
        const std::string subsidiaryId = mode != 0 ? core_->getSubsidiaryId() : std::string();
        SPtr<NBwCont> container;
        if (NBwCont::select(selection, container, mode, groupId, subsidiaryId, 1, -1) != 0 || !container)
            core_->raiseLastStatus();

        std::vector<InfoColumn> columns;
        for (std::int32_t n = 0; n < selection->getColumnCount(); ++n) {
            const NBaSelAttr* node = selection->getColumnNode(n);
            if (node == nullptr || !node->attribute) continue;
            const std::string& name = node->attribute->getName();
            // Indexes are resolved once per column here, so the row loop needs no lookup by name.
            // A node without an attribute gets no column: if the second of three nodes has none,
            // the third becomes grid column 1.
            columns.push_back(InfoColumn{derived->getAttrIndex(name, 0), named->getAttrIndex(name, 0),
                                         node->attribute->getDomainType()});
        }
        if (columns.empty()) return reportStatus(VxMsgQueryNotUnderstood, text);

        const std::int32_t rows = container->getSize(0);
        // Columns are the first dimension and rows the second, both from 0: 3 columns and 10 rows
        // give (0..2, 0..9). Rows must stay last because SafeArrayRedim can change the last
        // dimension only.
        const SAFEARRAYBOUND bounds[2] = {{static_cast<std::uint32_t>(columns.size()), 0},
                                          {static_cast<std::uint32_t>(rows > 0 ? rows : 0), 0}};
        SAFEARRAY* grid = SafeArrayCreate(VT_VARIANT, 2, bounds);
        if (grid == nullptr) return reportStatus(VxMsgOleAllocationError);
        // The grid is put into the result before it is filled, so a step that raises later leaves
        // it owned by the client's variant.
        values->vt = VT_ARRAY | VT_VARIANT;
        values->parray = grid;

        std::int32_t filled = 0;
        SPtr<NBwClass> row;
        // The second condition keeps the row index inside the grid if the container delivers more
        // rows than getSize announced.
        for (std::int32_t answer = container->firstObject(row); answer == 0 && filled < rows;
             answer = container->nextObject(row)) {
            SPtr<NBwClass> source = row;
            bool pooled = false;
            if (fromPool) {
                // A hit answers for the whole row with the pooled object's values; a miss keeps
                // the row that the query read.
                if (SPtr<NBwClass> found = pooledObjectOf(*core_, named, row)) {
                    source = found;
                    pooled = true;
                }
            }
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const std::int32_t index = pooled ? columns[c].namedIndex : columns[c].derivedIndex;
                // An attribute that the source's class lacks leaves its element VT_EMPTY, as
                // SafeArrayCreate made it.
                if (index < 0) continue;
                const std::int32_t at[2] = {static_cast<std::int32_t>(c), filled};
                void* element = nullptr;
                // The element is written in place. The index pair has the order of the bounds,
                // column before row.
                if (FAILED(SafeArrayPtrOfIndex(grid, at, &element))) continue;
                VxVariantFromAttribute(*static_cast<VARIANT*>(element), source, columns[c].domainType, index, true);
            }
            ++filled;
        }
        // Fewer rows than announced would leave empty ones at the end. With 10 announced and 7
        // filled, the row dimension is cut to 0..6, and the result of the cut is the member's
        // result.
        if (filled < rows) {
            const SAFEARRAYBOUND shrunk{static_cast<std::uint32_t>(filled), 0};
            return SafeArrayRedim(grid, &shrunk);
        }
        return S_OK;
    });
}

}  // namespace qyx::server
