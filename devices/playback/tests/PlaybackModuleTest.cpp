/*
 * Checks how the playback classes are created through COM, inside a device folder set up for the
 * whole test run. The first test creates the filter graph, asks it for its other interfaces and
 * counts its references down to zero; the second asks for a class id that nothing registers.
 */
#include <gtest/gtest.h>

#include "TestDevice.h"
#include "platform/com.h"
#include "platform/playback.h"

namespace {

// The static initialiser registers the environment before the tests start, and GoogleTest takes
// ownership, so the object is not deleted here.
const auto* const s_device = testing::AddGlobalTestEnvironment(new testsupport::DeviceFolder("playback-module"));

TEST(PlaybackModule, CoCreateInstanceOfTheFilterGraphGivesOneObjectWithEveryInterface) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&graph)),
            S_OK);
  ASSERT_NE(graph, nullptr);
  IMediaControl* control = nullptr;
  IMediaEventEx* events = nullptr;
  IUnknown* identity = nullptr;
  IUnknown* viaControl = nullptr;
  ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
  ASSERT_EQ(graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events)), S_OK);
  graph->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
  control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaControl));
  // COM promises a stable pointer per object only for IUnknown, so identity is compared through
  // it.
  EXPECT_EQ(identity, viaControl) << "one object behind every interface";
  EXPECT_EQ(graph->RenderFile(u"\\none.3gp", nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  void* unknown = nullptr;
  EXPECT_EQ(graph->QueryInterface(IID_IClassFactory, &unknown), E_NOINTERFACE);
  viaControl->Release();
  identity->Release();
  events->Release();
  control->Release();
  EXPECT_EQ(graph->Release(), 0u);
  CoUninitialize();
}

TEST(PlaybackModule, OtherUnknownClassesAreStillNotRegistered) {
  constexpr CLSID unknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Starts non-null so that the check below proves that a failed creation clears the pointer.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(unknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
}

}  // namespace
