// What the framework classes share to read their rows: the walk over a
// query's container, and a row by key.
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "metadata/class_data.h"
#include "metadata/sel_info.h"
#include "objects/container.h"
#include "objects/framework_classes.h"
#include "objects/session.h"

namespace {

NDbClass& connectionOf(NBaSession& session)
{
    NDbClass* connection = session.getDbConnection();
    if (connection == nullptr) raiseError(VxMsgCannotConnect, std::string());
    return *connection;
}

}  // namespace

std::int32_t readFrameworkObject(NBaSession& session, const SPtr<NBwKey>& key, SPtr<NBwClass>& object)
{
    object = nullptr;
    const std::int32_t result = NBwClass::getByKey(session, key, 0, object);
    if (result != 1) return result;
    if (!object) return 0;
    // A pooled object marked for reload reads its row now.
    return object->ensureLoaded(-2) != 0 ? 1 : 2;
}

std::int32_t readFrameworkRow(NBaSession& session, const SPtr<NBwKey>& key, SPtr<NBwClassData>& data)
{
    data = nullptr;
    const std::int32_t result = connectionOf(session).getObjById(key, 0, data);
    if (result == 1 && !data) return 0;
    return result;
}

std::string frameworkText(NBwClassData& data, std::int32_t index)
{
    const SPtr<NBwData> value = data.getValue(index);
    if (!value || value->isNull()) return std::string();
    return data.getText(index);
}

std::int32_t forEachObject(NBwCont& container, const std::function<void(NBwClass&)>& each)
{
    SPtr<NBwClass> object;
    std::int32_t result = container.firstObject(object);
    for (; result == 0; result = container.nextObject(object)) each(*object);
    return result == 2 ? 0 : 1;
}
