// Business-layer members are built a group at a time. A test whose path
// crosses a member that still answers not implemented skips instead of
// failing, and runs as soon as that member is built.
#pragma once

#include <gtest/gtest.h>

#define QYX_SKIP_IF_NOT_BUILT(call)                                         \
    do {                                                                    \
        if ((call) == E_NOTIMPL) GTEST_SKIP() << #call " is not built yet"; \
    } while (0)
