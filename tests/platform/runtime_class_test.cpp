/*
 * Checks that looking up the root class by name finds a registration.
 */
#include "platform/runtime_class.h"
#include <gtest/gtest.h>
TEST(RuntimeClass, RootIsRegistered) { EXPECT_NE(qyx::platform::RuntimeClass::find("RtObject"), nullptr); }
