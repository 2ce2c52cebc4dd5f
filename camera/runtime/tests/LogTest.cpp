/*
 * Checks that logging stays silent while TAVELO_TRACE is not set, and that with it set each call
 * writes file, line, level and message to standard error.
 */
#include "runtime/Log.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Log, WritesNothingInTheProduct) {
  ASSERT_EQ(std::getenv("TAVELO_TRACE"), nullptr);
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  Log(__FILE__, __LINE__, LOG_ERROR, "[MEM] HeapFree failed, error code %u (p = %p)\n", 5u, static_cast<void*>(nullptr));
  Log(__FILE__, __LINE__, LOG_INFO, u"SHCameraCapture: Directory = \"%s\"\n", u"\\My Documents");
  Trace(__FILE__, __LINE__, LOG_WARNING, "EventManager shutting down!");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

void logWithDiagnosticsOn() {
  // The variable is set in the child process of the death test, so the silent test in the parent
  // process is not affected.
  setenv("TAVELO_TRACE", "1", 1);
  Log("Camera.cpp", 42, LOG_ERROR, "count %d of %s\n", 7, "eight");
  Log("Camera.cpp", 43, LOG_INFO, u"wide %s\n", u"Блок");
  // The text has no line end of its own; Trace() adds it.
  Trace("Camera.cpp", 44, LOG_WARNING, "fixed");
  std::exit(0);
}

TEST(LogDeathTest, DiagnosticSwitchWritesFileLineAndLevelToStandardError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(logWithDiagnosticsOn(), ::testing::ExitedWithCode(0),
              "Camera.cpp:42 \\[error\\] count 7 of eight\nCamera.cpp:43 \\[info\\] wide Блок\n"
              "Camera.cpp:44 \\[warning\\] fixed\n");
}

}  // namespace
