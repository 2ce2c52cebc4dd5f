// Every settings test program runs on a device folder of its own, made for it and removed after it.
#include "testsupport/TestDevice.h"

namespace {

const auto* const s_device = ::testing::AddGlobalTestEnvironment(new testsupport::DeviceFolder("settings"));

}  // namespace
