// VxDataContainer: its query stored under an id (with or without the objects
// it delivers), and the scroll-window settings and state of its container,
// which every container object on that container shares.
#include <cstdint>
#include <string>

#include "automation/bstr.h"
#include "foundation/message_ids.h"
#include "objects/container.h"
#include "server/data_container.h"

namespace qyx::server {

namespace {

using Member = IVxDataContainerMember;

}  // namespace

// ---- Stored queries ----

// The records are pending inserts of the session's current master until
// its confirm; a refused value enters none of them.
HRESULT VxDataContainer::storeQuery(BSTR id)
{
    return framed(Member::storeQuery, [&]() -> HRESULT {
        if (container_->storeQuery(utf8FromBstr(id), 0) != 0) return failWithNewestStatus();
        return S_OK;
    });
}

HRESULT VxDataContainer::storeContentIds(BSTR id)
{
    return framed(Member::storeContentIds, [&]() -> HRESULT {
        if (container_->storeQuery(utf8FromBstr(id), 1) != 0) return failWithNewestStatus();
        return S_OK;
    });
}

// ---- Window settings and state ----

HRESULT VxDataContainer::get_scrollSize(std::int32_t* value)
{
    return framed(Member::get_scrollSize, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = container_->getScrollSize();
        return S_OK;
    });
}

HRESULT VxDataContainer::put_scrollSize(std::int32_t value)
{
    return framed(Member::put_scrollSize, [&] {
        container_->setScrollSize(value);
        return S_OK;
    });
}

HRESULT VxDataContainer::get_maxResultSize(std::int32_t* value)
{
    return framed(Member::get_maxResultSize, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = container_->maxResultSize;
        return S_OK;
    });
}

// An open cursor was made with the size it has: the value stays then.
HRESULT VxDataContainer::put_maxResultSize(std::int32_t value)
{
    return framed(Member::put_maxResultSize, [&] {
        if (!container_->hasOpenCursor()) container_->maxResultSize = value;
        return S_OK;
    });
}

HRESULT VxDataContainer::get_fromCache(VARIANT_BOOL* value)
{
    return framed(Member::get_fromCache, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = container_->holdsData() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

}  // namespace qyx::server
