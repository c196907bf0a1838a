// The connection-string grammar lives with the platform stand-ins, where
// the business layer reads it too.
#pragma once

#include "platform/connection_string.h"
