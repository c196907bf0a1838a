/*
 * Reaches the data interface of a descriptor's session by a run-time cross-cast.
 */
#include "metadata/data_services.h"

#include "metadata/cl_desc.h"

NBwDataSessionLink* dataSessionOf(const NBwClDesc& descriptor) noexcept
{
    return dynamic_cast<NBwDataSessionLink*>(descriptor.getSession());
}
