// The records that tie rows to running sessions: the start of a session in
// its fwsession row, the lock records of fwlock and the question whether a
// session still holds any.
#include <vector>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "foundation/utf8_chars.h"
#include "metadata/attr_info.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/sel_info.h"
#include "metadata/where_tree.h"
#include "objects/container.h"
#include "objects/framework_classes.h"
#include "objects/session.h"

namespace {

const std::string lockClass = "NFwLock";
const char* const lockTimeFormat = "%Y-%m-%d %H:%M:%S";

// Invalid: the local time.
qyx::platform::DateTime lockClock = [] {
    qyx::platform::DateTime unset;
    unset.SetStatus(qyx::platform::DateTime::invalid);
    return unset;
}();

// 10027 (text, "NFwLock", attribute name) for a text longer than the
// attribute's column.
void checkColumnLength(NBwClDesc& desc, std::int32_t index, const std::string& text)
{
    const SPtr<NBwAttrInfo> attribute = desc.getAttrInfo(index);
    if (qyx::utf8::length(text) > static_cast<std::size_t>(attribute->getLength()))
        raiseError(VxMsgAttrValidationFailed, text, lockClass, attribute->getName());
}

}  // namespace

void NFwSession::setStartDate(const qyx::platform::DateTime& moment)
{
    getClassData()->setDate(attrIndex(NFwSession::startdate), moment);
}

void NFwSession::setStartTime(const qyx::platform::DateTime& moment)
{
    getClassData()->setTime(attrIndex(NFwSession::starttime), moment);
}

qyx::platform::DateTime NFwLock::now()
{
    return lockClock.IsValid() ? lockClock : qyx::platform::DateTime::GetCurrentTime();
}

void NFwLock::setClock(const qyx::platform::DateTime& moment) { lockClock = moment; }

SPtr<NFwLock> NFwLock::create(NBaSession& session, std::int32_t lockType, const std::string& objectKey,
                              const std::string& lockDetails)
{
    const SPtr<NBwClDesc> desc = session.getClassPool().getClassDescriptor(lockClass);
    checkColumnLength(*desc, attrIndex(NFwLock::lockdetails), lockDetails);
    // Two objects whose keys agree in their first 120 characters would
    // share one record if the key were cut.
    checkColumnLength(*desc, attrIndex(NFwLock::objectkey), objectKey);
    const qyx::platform::DateTime moment = now();

    SPtr<NBwClass> object;
    desc->createInstance(object);
    SPtr<NFwLock> record(dynamic_cast<NFwLock*>(object.get()));
    if (!record) raiseError(VxMsgBadClassName, lockClass);
    NBwClassData& data = *record->getClassData();
    data.setInt32(attrIndex(NFwLock::sessionid), session.getSessionId());
    data.setText(attrIndex(NFwLock::locktime), moment.Format(lockTimeFormat));
    data.setInt32(attrIndex(NFwLock::locktype), lockType);
    data.setText(attrIndex(NFwLock::objectkey), objectKey);
    data.setText(attrIndex(NFwLock::lockdetails), lockDetails);
    return record;
}

std::int32_t NFwLock::getSessionId() { return getClassData()->getInt32(attrIndex(NFwLock::sessionid)); }

std::int32_t NFwLock::selectForSession(NBaSession& session, SPtr<NBwCont>& container)
{
    const SPtr<NBwClDesc> desc = session.getClassPool().getClassDescriptor(lockClass);
    SPtr<NBaSelInfo> query(new NBaSelInfo(desc, VxSelectAll, 1, 0));
    query->addAttrCompare(attrIndex(NFwLock::sessionid), std::to_string(session.getSessionId()), selKindEqual);
    // A private container: it goes with its last holder, also when the
    // session asks while it is being destroyed.
    return NBwCont::select(query, container, 0, std::string(), std::string(), 1, -1);
}

bool NBaSession::hasLocks()
{
    // Read before the traces: reading the id traces too.
    const std::int32_t sessionId = getSessionId();
    SPtr<NBwCont> locks;
    const auto notRead = [sessionId] {
        QYX_TRACE(2, "NBaSession::hasLocks(): lock records not read, session " << sessionId);
        return true;
    };
    std::vector<std::string> keys;
    try {
        NFwLock::selectForSession(*this, locks);
        // Without an answer the session row stays: lock rows may still
        // name it.
        if (!locks) return notRead();
        const std::int32_t keyIndex = NFwLock::attrIndex(NFwLock::objectkey);
        const std::int32_t walked = forEachObject(*locks, [&keys, keyIndex](NBwClass& record) {
            keys.push_back(frameworkText(*record.getClassData(), keyIndex));
        });
        if (walked != 1) return notRead();
    } catch (const NBaException&) {
        return notRead();
    }
    if (keys.empty()) return false;
    QYX_TRACE(2, "NBaSession::hasLocks(): locks exist for session: " << sessionId);
    QYX_TRACE(5, "Locks exist for following object(s): ");
    for (const std::string& key : keys) QYX_TRACE(5, "\t" << key);
    return true;
}
