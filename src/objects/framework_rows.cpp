// What the framework classes share to read their rows: a query's rows at
// once, and a row by key.
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "metadata/class_data.h"
#include "metadata/sel_info.h"
#include "objects/framework_classes.h"
#include "objects/session.h"

namespace {

NDbClass& connectionOf(NBaSession& session)
{
    NDbClass* connection = session.getDbConnection();
    if (connection == nullptr) raiseError(VxMsgCannotConnect, std::string());
    return *connection;
}

// Gives the handle's list back on every way out.
class ListGuard {
public:
    ListGuard(NDbClass& connection_, NDbListHandle& handle_) : connection(connection_), handle(handle_) {}
    ListGuard(const ListGuard&) = delete;
    ListGuard& operator=(const ListGuard&) = delete;
    ~ListGuard()
    {
        try {
            connection.destroyList(handle);
        } catch (...) {
        }
    }

private:
    NDbClass& connection;
    NDbListHandle& handle;
};

// Rows fetched per rowset.
constexpr std::int32_t rowsetSize = 32;

}  // namespace

std::int32_t NFwRows::select(NBaSession& session, const SPtr<NBwClDesc>& descriptor, NBaSelInfo& query)
{
    NDbClass& connection = connectionOf(session);
    rows.clear();
    NDbListHandle handle(descriptor);
    if (connection.createList(handle, query, rowsetSize, 0, 0, std::string(), std::string()) != 1) return 0;
    const ListGuard guard(connection, handle);
    if (connection.openList(handle) != 1) return 0;
    for (;;) {
        SPtr<NBwClassData> row;
        const std::int32_t result = connection.fetchNextData(handle, row);
        if (result == 2) break;
        if (result != 1 || !row) return 0;
        rows.push_back(row);
    }
    connection.closeList(handle);
    return 1;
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
