/*
 * Loads a probe library at run time and checks which allocations its operator new serves from the
 * pool. The fixture starts and stops the pool through the probe's own functions, found by name,
 * and the program's allocations must stay outside it.
 */
#include <dlfcn.h>

#include <memory>

#include <gtest/gtest.h>

namespace {

// The probe library links the camera library's operators the way the TaveloCamera module does.
class LibraryOperators : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept mapped, as the loader keeps modules: the probe carries its own C++ runtime.
    m_library = dlopen(POOL_PROBE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(m_library, nullptr) << dlerror();
    m_start = reinterpret_cast<int (*)()>(dlsym(m_library, "ProbeStartPool"));
    m_stop = reinterpret_cast<void (*)()>(dlsym(m_library, "ProbeStopPool"));
    m_isInPool = reinterpret_cast<int (*)(const void*)>(dlsym(m_library, "ProbeIsInPool"));
    ASSERT_TRUE(m_start && m_stop && m_isInPool);
    ASSERT_EQ(m_start(), 1);
  }
  void TearDown() override {
    // Runs after a failed SetUp() too, hence the null checks; the pool stops before the library is
    // closed.
    if (m_stop) m_stop();
    if (m_library) dlclose(m_library);
  }
  int call(const char* name) {
    auto probe = reinterpret_cast<int (*)()>(dlsym(m_library, name));
    // -1 for a probe that is not found, so it cannot pass for the expected 1.
    return probe ? probe() : -1;
  }

  void* m_library = nullptr;
  int (*m_start)() = nullptr;
  void (*m_stop)() = nullptr;
  int (*m_isInPool)(const void*) = nullptr;
};

TEST_F(LibraryOperators, ServeTheLibraryFromItsPool) { EXPECT_EQ(call("ProbeNewIsFromPool"), 1); }

TEST_F(LibraryOperators, LeaveTheProgramsAllocationsAlone) {
  auto value = std::make_unique<int>(3);
  EXPECT_EQ(m_isInPool(value.get()), 0);
}

TEST_F(LibraryOperators, AreNotExportedFromTheLibrary) {
  // The mangled name of operator new(unsigned long). dlsym() also searches the library's
  // dependencies, so a result is expected even though the library does not export its own.
  void* fromLibrary = dlsym(m_library, "_Znwm");
  Dl_info info{};
  ASSERT_NE(fromLibrary, nullptr);
  ASSERT_NE(dladdr(fromLibrary, &info), 0);
  EXPECT_EQ(fromLibrary, dlsym(RTLD_DEFAULT, "_Znwm")) << info.dli_fname;
}

TEST_F(LibraryOperators, CoverTheStandardLibrarysOwnAllocations) { EXPECT_EQ(call("ProbeGrownStringIsInPool"), 1); }

TEST_F(LibraryOperators, AnswerNullForAnObjectLargerThanThePool) { EXPECT_EQ(call("ProbeHugeObjectIsNull"), 1); }

}  // namespace
