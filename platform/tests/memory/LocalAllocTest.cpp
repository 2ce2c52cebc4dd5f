/*
 * Checks that LocalAlloc zeroes blocks on request and refuses moveable memory, and that LocalFree
 * reports a failure by returning the block.
 */
#include <windows.h>

#include <cstring>

#include <gtest/gtest.h>

namespace {

TEST(LocalAlloc, ZeroInitGivesAZeroedBlock) {
  for (int round = 0; round < 2; ++round) {
    auto* block = static_cast<unsigned char*>(LocalAlloc(LPTR, 96));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 96; ++i) ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(LocalSize(block), 96u);
    // Dirties the block, so the second round fails if it gets the same memory back uncleared.
    std::memset(block, 0xEE, 96);
    EXPECT_EQ(LocalFree(block), nullptr);
  }
}

TEST(LocalAlloc, FreeingTwiceAnswersTheBlock) {
  void* block = LocalAlloc(LMEM_FIXED, 10);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(LocalFree(block), nullptr);
  SetLastError(0xdeadbeef);
  // LocalFree answers null on success, so a non-null result is the failure.
  EXPECT_EQ(LocalFree(block), block);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(LocalAlloc, MoveableMemoryIsNotSupported) {
  SetLastError(0xdeadbeef);
  EXPECT_EQ(LocalAlloc(LHND, 10), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

}  // namespace
