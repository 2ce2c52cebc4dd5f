// A stand-in for the device host library: counts its starts in the environment, where the test can read them.
#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void TaveloHostStart(void) {
  const char* before = std::getenv("TAVELO_FAKE_HOST_STARTS");
  int starts = before ? std::atoi(before) : 0;
  char text[16];
  std::snprintf(text, sizeof text, "%d", starts + 1);
  setenv("TAVELO_FAKE_HOST_STARTS", text, 1);
}
