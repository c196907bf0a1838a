#include "odbc/statement_set.h"

#include "metadata/cl_desc.h"
#include "odbc/connection.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDbStatmSet, NBaRefCount, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDbListStatm, NDbStatm, 0xFFFF)

NDbListHandle::NDbListHandle(const SPtr<NBwClDesc>& descriptor) : classDesc(descriptor) {}

NDbListHandle::~NDbListHandle() = default;

NDbStatmSet::NDbStatmSet(NDbSessionLink* session_, SQLHENV, SQLHDBC, const SPtr<NBwClDesc>& descriptor,
                         NDbClass* connection_)
    : session(session_), classDesc(descriptor), connection(connection_)
{
}

NDbStatmSet::NDbStatmSet(NDbSessionLink* session_, SQLHENV henv_, SQLHDBC hdbc_, NDbClass* connection_)
    : NDbStatmSet(session_, henv_, hdbc_, SPtr<NBwClDesc>(), connection_)
{
}

NDbStatmSet::~NDbStatmSet()
{
    // Lists whose handles went without destroying them go with the set.
    for (NDbListStatm*& list : lists) {
        delete list;
        list = nullptr;
    }
    for (auto slot = statements.rbegin(); slot != statements.rend(); ++slot) slot->reset();
}

SQLHENV NDbStatmSet::getHenv() const noexcept
{
    return connection != nullptr ? connection->getHenv() : SQL_NULL_HENV;
}

SQLHDBC NDbStatmSet::getHdbc() const noexcept
{
    return connection != nullptr ? connection->getHdbc() : SQL_NULL_HDBC;
}

void NDbStatmSet::setStatm(StatmSlot slot, std::unique_ptr<NDbStatm> statm)
{
    statements.at(static_cast<std::size_t>(slot)) = std::move(statm);
}

std::int32_t NDbStatmSet::createList(NDbListHandle& handle, NBaSelInfo& query, std::int32_t first,
                                     std::int32_t second, std::int32_t subsidiaryFlag, const std::string& text1,
                                     const std::string& text2)
{
    std::unique_ptr<NDbListStatm> list = connection->makeList(*this, handle.classDesc, subsidiaryFlag, text1, text2);
    list->enterAsCurrent();
    list->prepareQuery(query, first, second);
    // The list is given up only once its slot holds it.
    lists.push_back(list.get());
    list.release();
    handle.listIndex = static_cast<std::int32_t>(lists.size() - 1);
    handle.statmSet = this;
    return 1;
}

std::int32_t NDbStatmSet::destroyList(NDbListHandle& handle)
{
    if (handle.listIndex >= 0 && static_cast<std::size_t>(handle.listIndex) < lists.size()) {
        NDbListStatm*& slot = lists[static_cast<std::size_t>(handle.listIndex)];
        NDbListStatm* list = slot;
        slot = nullptr;
        delete list;
    }
    handle.listIndex = -1;
    handle.statmSet.reset();
    return 1;
}

NDbListStatm* NDbStatmSet::getList(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= lists.size()) return nullptr;
    return lists[static_cast<std::size_t>(index)];
}

void NDbStatmSet::resetBlobBytesSent()
{
    if (NDbStatm* blobWrite = getStatm(UpdateBlob)) blobWrite->resetBytesSent();
}
