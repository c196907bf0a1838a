// NBwCursor: one forward-only result list of a container's query. Its rows
// become business objects shared through the object pool; it counts the
// rows it read or passed over, and reports every database failure as a
// status. A container owns its cursors and chooses among them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/sptr.h"
#include "metadata/cl_desc.h"
#include "metadata/sel_info.h"
#include "objects/bw_class.h"
#include "odbc/statement_set.h"

class NBaSession;

class NBwCursor {
public:
    // States.
    static constexpr std::int32_t stateClosed = 0;
    static constexpr std::int32_t stateOpen = 1;
    static constexpr std::int32_t stateAtEnd = 2;
    static constexpr std::int32_t stateFailed = 3;

    // The block size is lowered to the maximum result size when that is set
    // and smaller.
    NBwCursor(std::int32_t direction, const SPtr<NBwClDesc>& descriptor, const SPtr<NBaSelInfo>& selection,
              std::uint32_t blockSize, std::uint32_t maxResultSize, std::int32_t subsidiaryMode,
              std::string subsidiaryGroupId, std::string subsidiaryId);
    NBwCursor(const NBwCursor&) = delete;
    NBwCursor& operator=(const NBwCursor&) = delete;
    // Closes an open list and destroys a created one.
    virtual ~NBwCursor();

    // The database steps: 1 success, 0 failure with a status queued.
    // Created and open: 0, nothing done; created: openList; else create
    // and openList.
    std::int32_t open();
    std::int32_t create();
    std::int32_t openList();
    std::int32_t close();
    std::int32_t destroy();
    // The next row as a pooled business object (usePool: through the
    // object pool): 1 delivered, 2 no more rows, 0 failure.
    std::int32_t fetch(SPtr<NBwClass>& object, std::int32_t usePool);
    // Passes over n rows without making objects: 1, 2 at the end, 0.
    std::int32_t skip(std::int32_t n);

    // The rows to read to reach the fetch index; 0 when the cursor is at or
    // past it (or runs another direction).
    std::uint32_t distanceTo(std::int32_t direction, std::int32_t fetchIndex) const;
    bool canServe(std::int32_t direction, const NBaSelInfo* selection) const;

    std::int32_t getState() const noexcept { return state; }
    std::uint32_t getPosition() const noexcept { return position; }
    std::uint32_t getBlockSize() const noexcept { return blockSize; }
    bool isCreated() const noexcept { return created != 0; }
    bool isOpen() const noexcept { return openFlag != 0; }

private:
    NBaSession& core() const { return *session; }
    // One NonUsed purge of the container pool; then the step once more when
    // that purged a container.
    template <class Step>
    std::int32_t withPurgeRetry(Step&& step);
    std::uint32_t reportFailure(std::int32_t messageId);
    // The row as the pooled object of its key, renewed where nobody else
    // holds it, or as a new object entered into the pool.
    SPtr<NBwClass> objectOfRow(const SPtr<NBwClassData>& row, std::int32_t usePool);

    std::int32_t direction;
    std::int32_t state = stateClosed;
    std::unique_ptr<NDbListHandle> handle;
    SPtr<NBaSelInfo> selection;
    SPtr<NBwClDesc> classDesc;
    std::int32_t subsidiaryMode;
    std::string subsidiaryGroupId;
    std::string subsidiaryId;
    std::uint32_t blockSize;
    std::uint32_t position = 0;
    std::uint32_t maxResultSize;
    NBaSession* session;
    std::int32_t created = 0;
    std::int32_t openFlag = 0;
    // The pool key of the row read last; its buffer serves every row.
    std::string rowKey;
};
