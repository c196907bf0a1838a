// Stored queries: a container's query (or the list of the objects it holds)
// kept under an id in the framework tables fwquery, fwselection, fworderby
// and fwcontentid, and turned into a container again later. The records
// are business objects: storing makes new ones for the caller's next
// confirm, deleting marks them under the current master.
//
// The stored texts are outside input: any database user can change the
// rows. They are read back only through the query description's parsers of
// the query language, never written into SQL as they stand, and a stored
// class name is only looked up in the class pool.
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/text_helpers.h"
#include "foundation/utf8_chars.h"
#include "metadata/attr_info.h"
#include "metadata/class_data.h"
#include "metadata/key.h"
#include "metadata/sel_info.h"
#include "metadata/where_tree.h"
#include "objects/container.h"
#include "objects/framework_classes.h"
#include "objects/session.h"

namespace {

// Stands for a blank at the end of a part: the database trims trailing
// blanks of text columns.
constexpr char trailingBlank = '\x01';

// One framework record to be made, with the texts of its attributes.
struct NewRecord {
    const char* className;
    std::vector<std::pair<std::int32_t, std::string>> values;
    bool withDefaults;
};

// The attribute indexes of the two part classes, which have the same shape.
struct PartClass {
    const char* className;
    std::int32_t queryIdIndex;
    std::int32_t partNoIndex;
    std::int32_t textIndex;
};

PartClass orderByParts()
{
    return {"NFwOrderBy", NFwOrderBy::attrIndex(NFwOrderBy::queryid), NFwOrderBy::attrIndex(NFwOrderBy::partno),
            NFwOrderBy::attrIndex(NFwOrderBy::orderbypart)};
}

PartClass selectionParts()
{
    return {"NFwSelection", NFwSelection::attrIndex(NFwSelection::queryid),
            NFwSelection::attrIndex(NFwSelection::partno), NFwSelection::attrIndex(NFwSelection::selectionpart)};
}

SPtr<NBwClDesc> descriptorOf(NBaSession& session, const std::string& className)
{
    return session.getClassPool().getClassDescriptor(className);
}

// The four classes of stored queries loaded, so that their attribute
// indexes are known.
void loadRecordClasses(NBaSession& session)
{
    for (const char* className : {"NFwContainerResult", "NFwSelection", "NFwOrderBy", "NFwContentId"})
        descriptorOf(session, className);
}

// The text cut into consecutive parts of the part attribute's length, in
// characters; a blank at the end of a part is stored as the nil character.
std::vector<std::string> cutIntoParts(const std::string& text, std::size_t partLength)
{
    std::vector<std::string> parts;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = qyx::utf8::offsetOf(std::string_view(text).substr(pos), partLength);
        std::string part = text.substr(pos, length);
        if (part.back() == ' ') part.back() = trailingBlank;
        parts.push_back(std::move(part));
        pos += length;
    }
    return parts;
}

// The part records of the text, numbered from 0.
void addParts(std::vector<NewRecord>& records, NBaSession& session, const PartClass& parts, const std::string& id,
              const std::string& text)
{
    const SPtr<NBwClDesc> desc = descriptorOf(session, parts.className);
    const auto length = static_cast<std::size_t>(desc->getAttrInfo(parts.textIndex)->getLength());
    std::int32_t number = 0;
    for (std::string& part : cutIntoParts(text, length)) {
        records.push_back({parts.className,
                           {{parts.queryIdIndex, id}, {parts.partNoIndex, std::to_string(number++)},
                            {parts.textIndex, std::move(part)}},
                           false});
    }
}

// The stored query record of the id, loaded; a too long or unknown id
// raises 10032.
SPtr<NBwClass> readQueryRecord(NBaSession& session, const std::string& id)
{
    const SPtr<NBwClDesc> desc = descriptorOf(session, "NFwContainerResult");
    const std::int32_t idIndex = NFwContainerResult::attrIndex(NFwContainerResult::queryid);
    if (qyx::utf8::length(id) > static_cast<std::size_t>(desc->getAttrInfo(idIndex)->getLength()))
        raiseError(VxMsgGetObjectFailed);
    SPtr<NBwKey> key;
    desc->newKey(key);
    key->getValue(idIndex)->setText(id);
    SPtr<NBwClass> record;
    if (readFrameworkObject(session, key, record) != 1) raiseError(VxMsgGetObjectFailed);
    return record;
}

// The texts of the records of the class that belong to the id, in the order
// of the attribute of the number, read through a private container.
std::vector<std::string> recordTexts(NBaSession& session, const char* className, std::int32_t idIndex,
                                     std::int32_t numberIndex, std::int32_t textIndex, const std::string& id)
{
    const SPtr<NBwClDesc> desc = descriptorOf(session, className);
    SPtr<NBaSelInfo> query(new NBaSelInfo(desc, VxNonStandardSelect, 1, 0));
    query->addAttrCompare(idIndex, id, selKindEqual);
    query->addOrderElt(query->getMainFromElt(), *desc, desc->getAttrInfo(numberIndex), 1);
    SPtr<NBwCont> container;
    NBwCont::select(query, container, 0, std::string(), std::string(), 1, -1);
    std::vector<std::string> texts;
    const std::int32_t walked = forEachObject(*container, [&texts, textIndex](NBwClass& record) {
        texts.push_back(frameworkText(*record.getClassData(), textIndex));
    });
    if (walked != 1) raiseError(VxMsgGetObjectFailed);
    return texts;
}

// The parts joined in order, the nil character at the end of each turned
// back into a blank.
std::string joinedParts(NBaSession& session, const PartClass& parts, const std::string& id)
{
    std::string text;
    for (std::string part : recordTexts(session, parts.className, parts.queryIdIndex, parts.partNoIndex,
                                        parts.textIndex, id)) {
        if (!part.empty() && part.back() == trailingBlank) part.back() = ' ';
        text += part;
    }
    return text;
}

// The part numbers 0, 1, 2 ... of the id put under the current master and
// deleted, up to the first number without a record.
void deleteParts(NBaSession& session, const PartClass& parts, const std::string& id)
{
    const SPtr<NBwClDesc> desc = descriptorOf(session, parts.className);
    for (std::int32_t number = 0;; ++number) {
        SPtr<NBwKey> key;
        desc->newKey(key);
        key->getValue(parts.queryIdIndex)->setText(id);
        key->getValue(parts.partNoIndex)->setText(std::to_string(number));
        SPtr<NBwClass> record;
        const std::int32_t result = readFrameworkObject(session, key, record);
        if (result == 2) return;
        if (result != 1) raiseError(VxMsgGetObjectFailed);
        record->setMaster();
        record->deleteObject();
    }
}

// The key of a stored pool key text: the class (for a view the view, then
// the root class of the class it presents), its key values, then the
// subsidiary ids its class takes in the session. Null when the text does
// not have the parts its class needs.
SPtr<NBwKey> keyOfContentId(NBaSession& session, const std::string& contentId)
{
    std::vector<std::string> parts;
    for (std::size_t pos = 0;;) {
        const std::size_t next = contentId.find(keyPoolSeparator, pos);
        parts.push_back(contentId.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    const SPtr<NBwClDesc> desc = descriptorOf(session, parts.front());
    std::size_t classParts = 1;
    if (desc->getViewMainDesc() != nullptr) {
        const NBwClDesc* root = desc->getRoot() != nullptr ? desc->getRoot() : desc.get();
        if (parts.size() < 2 || parts[1] != root->getName()) return SPtr<NBwKey>();
        classParts = 2;
    }
    const std::int32_t mode = session.hasSubsidiaryIds(*desc) != 0 ? desc->getSubsidiaryMode() : 0;
    const std::size_t idParts = mode == 0 ? 0 : (mode <= 2 ? 1 : 2);
    const auto keyCount = static_cast<std::size_t>(desc->getKeyCount());
    if (parts.size() != classParts + keyCount + idParts) return SPtr<NBwKey>();
    SPtr<NBwKey> key;
    desc->newKey(key);
    for (std::size_t k = 0; k < keyCount; ++k)
        key->getValue(static_cast<std::int32_t>(k))->setText(parts[classParts + k]);
    const auto setId = [&](const std::string& name, const std::string& text) {
        const std::int32_t index = desc->getAttrIndex(name, 0);
        if (index >= 0 && key->getValue(index)) key->getValue(index)->setText(text);
    };
    const std::string& last = parts.back();
    if (mode == 1) setId(keySubsidiaryIdName, last);
    if (mode == 2) setId(keySubsidiaryGroupIdName, last);
    if (mode >= 3) {
        setId(keySubsidiaryGroupIdName, parts[parts.size() - 2]);
        setId(keySubsidiaryIdName, last);
    }
    return key;
}

}  // namespace

std::int32_t NBwCont::storeQuery(const std::string& id, std::int32_t withContentIds)
{
    if (!selection) raiseError(VxMsgBadOperationNoSelection);
    NBaSession& session = core();
    loadRecordClasses(session);
    std::string fromClause;
    selection->writeFromClassList(fromClause);
    std::string extraColumns;
    std::int32_t written = 1;
    selection->writeColumnList(extraColumns, written, 1);
    std::vector<NewRecord> records;
    records.push_back({"NFwContainerResult",
                       {{NFwContainerResult::attrIndex(NFwContainerResult::queryid), id},
                        {NFwContainerResult::attrIndex(NFwContainerResult::classname), classDesc->getName()},
                        {NFwContainerResult::attrIndex(NFwContainerResult::derivetype),
                         std::to_string(selection->getDistinctMode())},
                        {NFwContainerResult::attrIndex(NFwContainerResult::fromclause), fromClause},
                        {NFwContainerResult::attrIndex(NFwContainerResult::extraattr), extraColumns},
                        {NFwContainerResult::attrIndex(NFwContainerResult::subsidiaryid), subsidiaryId},
                        {NFwContainerResult::attrIndex(NFwContainerResult::subsidiarygroupid), subsidiaryGroupId}},
                       true});
    std::string order;
    selection->writeOrderBy(order, 0, 1);
    addParts(records, session, orderByParts(), id, order);
    std::string where;
    selection->writeWhere(where, 0, 1);
    addParts(records, session, selectionParts(), id, where);
    if (withContentIds != 0) {
        SPtr<NBwClass> object;
        for (std::int32_t position = 0; getValidAt(position, object) == 0; ++position) {
            std::string key;
            object->getClassData()->keyText(key, keyPoolSeparator, false);
            records.push_back({"NFwContentId",
                               {{NFwContentId::attrIndex(NFwContentId::queryid), id},
                                {NFwContentId::attrIndex(NFwContentId::indexincontainer), std::to_string(position)},
                                {NFwContentId::attrIndex(NFwContentId::contentid), key}},
                               false});
        }
    }

    // Every record is made and filled before the first enters the pool, so
    // that a refused value leaves nothing behind.
    std::vector<SPtr<NBwClass>> made;
    for (const NewRecord& record : records) {
        SPtr<NBwClass> object;
        std::int32_t result = NBwClass::create(session, record.className, object, record.withDefaults ? 1 : 0);
        for (const auto& [index, text] : record.values) {
            if (result != 0) break;
            result = text.empty() ? object->setAttributeNull(index) : object->setAttribute(index, text);
        }
        if (result != 0) return result;
        made.push_back(object);
    }
    for (SPtr<NBwClass>& object : made) NBwClass::insertInPool(session, object, nullptr);
    return 0;
}

void NBwCont::retrieveByQuery(NBaSession& session, const std::string& id, SPtr<NBwCont>& out,
                              std::int32_t byContentIds)
{
    out = nullptr;
    loadRecordClasses(session);
    const SPtr<NBwClass> record = readQueryRecord(session, id);
    NBwClassData& data = *record->getClassData();
    const auto text = [&data](NFwContainerResult::Attr attribute) {
        return frameworkText(data, NFwContainerResult::attrIndex(attribute));
    };
    const SPtr<NBwClDesc> desc = descriptorOf(session, text(NFwContainerResult::classname));
    SPtr<NBaSelInfo> query(new NBaSelInfo(desc, VxNonStandardSelect, 1, 0));
    const std::string deriveType = text(NFwContainerResult::derivetype);
    if (deriveType.size() != 1 || deriveType[0] < '0' || deriveType[0] > '3')
        raiseError(VxMsgQueryNotUnderstood, deriveType);
    query->setDistinctMode(deriveType[0] - '0');
    const std::string fromClause = text(NFwContainerResult::fromclause);
    if (!fromClause.empty()) query->addFromClassList(fromClause);
    const std::string extraColumns = text(NFwContainerResult::extraattr);
    if (!extraColumns.empty()) query->addColumnText(extraColumns);
    const std::string where = joinedParts(session, selectionParts(), id);
    if (!where.empty() && query->addWhereText(*desc, "WHERE " + where) != 0) session.raiseLastStatus();
    const std::string order = joinedParts(session, orderByParts(), id);
    if (!order.empty()) query->addOrderByText(order);

    const std::int32_t mode = session.hasSubsidiaryIds(*desc) != 0 ? desc->getSubsidiaryMode() : 0;
    const std::string groupId = mode != 0 ? text(NFwContainerResult::subsidiarygroupid) : std::string();
    const std::string subsidiary = mode != 0 ? text(NFwContainerResult::subsidiaryid) : std::string();
    if (byContentIds == 0) {
        NBwCont::select(query, out, mode, groupId, subsidiary, 0, -1);
        return;
    }

    SPtr<NBwCont> container(new NBwCont(desc, mode, groupId, subsidiary));
    container->needsFill = 0;
    const std::vector<std::string> contentIds =
        recordTexts(session, "NFwContentId", NFwContentId::attrIndex(NFwContentId::queryid),
                    NFwContentId::attrIndex(NFwContentId::indexincontainer),
                    NFwContentId::attrIndex(NFwContentId::contentid), id);
    bool missing = false;
    std::int32_t position = 0;
    for (const std::string& contentId : contentIds) {
        const SPtr<NBwKey> key = keyOfContentId(session, contentId);
        if (!key) raiseError(VxMsgGetObjectFailed);
        SPtr<NBwClass> object;
        const std::int32_t result = NBwClass::getByKey(session, key, query->getDistinctMode(), object);
        if (result == 1 && object) {
            container->insertAt(position++, object);
        } else if (result == 2) {
            createStatus(VxError, VxMsgGetObjectFailed);
            missing = true;
        } else {
            raiseError(VxMsgGetObjectFailed);
        }
    }
    if (missing) raiseError(VxMsgGetObjectFailed);
    out = container;
}

std::int32_t NBwCont::deleteQuery(NBaSession& session, const std::string& id)
{
    loadRecordClasses(session);
    const SPtr<NBwClass> record = readQueryRecord(session, id);
    record->setMaster();
    record->deleteObject();
    deleteParts(session, orderByParts(), id);
    deleteParts(session, selectionParts(), id);
    return 0;
}
