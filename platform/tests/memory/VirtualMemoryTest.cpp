/*
 * Checks the page calls VirtualAlloc, VirtualFree and VirtualProtect through their life cycle from
 * reservation to release, with their refusals, and then the figures given by GetSystemInfo and
 * GlobalMemoryStatus. Most sizes are counted in pages of the host, because the page size is not
 * the same everywhere. The tests for large reservations also switch a setting in DeviceState,
 * which is shared by the whole process and therefore put back after each of them.
 */
#include <windows.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "internal/Device.h"
#include "platform/device.h"

namespace {

constexpr SIZE_T kMegabyte = 1024 * 1024;

size_t pageSize() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwPageSize;
}

TEST(VirtualMemory, ReserveCommitDecommitRelease) {
  size_t page = pageSize();
  auto* base = static_cast<unsigned char*>(VirtualAlloc(nullptr, kMegabyte, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  // Reservations start on a 64 KB boundary, whatever the page size.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % (64 * 1024), 0u);

  // A commit in the middle of a page covers the whole page, and answers its start.
  EXPECT_EQ(VirtualAlloc(base + page + 10, page, MEM_COMMIT, PAGE_READWRITE), base + page);
  // The commit above ran from byte 10 of page 1 to byte 10 of page 2, so it took in both pages and
  // both can be written.
  std::memset(base + page, 0x5A, 2 * page);
  EXPECT_EQ(base[2 * page + page - 1], 0x5A);

  EXPECT_TRUE(VirtualFree(base + page, 2 * page, MEM_DECOMMIT));
  ASSERT_EQ(VirtualAlloc(base + page, 2 * page, MEM_COMMIT, PAGE_READWRITE), base + page);
  // Committing again after a decommit must give zeros, not the old 0x5A. One byte in 512 is
  // sampled.
  for (size_t i = 0; i < 2 * page; i += 512) EXPECT_EQ(base[page + i], 0) << i;

  SetLastError(0xdeadbeef);
  // A release takes the whole reservation and wants a size of 0; even the exact size is refused.
  EXPECT_FALSE(VirtualFree(base, kMegabyte, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(VirtualMemory, ReserveAndCommitAtOnceGivesZeroedPages) {
  auto* base = static_cast<unsigned char*>(VirtualAlloc(nullptr, 3 * pageSize(), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base[0], 0);
  base[3 * pageSize() - 1] = 1;
  // A size of 0 at the start of the reservation decommits all of it and keeps the addresses
  // reserved.
  EXPECT_TRUE(VirtualFree(base, 0, MEM_DECOMMIT));
  EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
}

TEST(VirtualMemory, CommitOutsideAReservationFails) {
  auto* base = static_cast<unsigned char*>(VirtualAlloc(nullptr, 4 * pageSize(), MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  SetLastError(0xdeadbeef);
  // Starts inside the reservation but covers pages 2 to 5, while only 0 to 3 are reserved.
  EXPECT_EQ(VirtualAlloc(base + 2 * pageSize(), 4 * pageSize(), MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  VirtualFree(base, 0, MEM_RELEASE);
}

TEST(VirtualMemory, ProtectionChangesAndReportsTheOldOne) {
  void* base = VirtualAlloc(nullptr, pageSize(), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(base, nullptr);
  DWORD old = 0;
  EXPECT_TRUE(VirtualProtect(base, pageSize(), PAGE_READONLY, &old));
  EXPECT_EQ(old, static_cast<DWORD>(PAGE_READWRITE));
  EXPECT_TRUE(VirtualProtect(base, pageSize(), PAGE_READWRITE, &old));
  // The second change reports what the first one set, which shows that the protection was
  // recorded.
  EXPECT_EQ(old, static_cast<DWORD>(PAGE_READONLY));
  VirtualFree(base, 0, MEM_RELEASE);
}

TEST(VirtualMemoryDeathTest, ReservedPagesAreNotAccessible) {
  // Runs the child as a fresh start of the test program instead of continuing from a bare fork,
  // which matters once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Volatile keeps the compiler from dropping the write that is meant to fault.
  auto* base = static_cast<volatile unsigned char*>(VirtualAlloc(nullptr, pageSize(), MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  EXPECT_DEATH(base[0] = 1, "");
  VirtualFree(const_cast<unsigned char*>(base), 0, MEM_RELEASE);
}

struct BadCall {
  const char* label;
  SIZE_T size;
  DWORD type;
  DWORD protect;
  DWORD error;
};
void PrintTo(const BadCall& value, std::ostream* out) { *out << value.label; }

class VirtualAllocRefuses : public ::testing::TestWithParam<BadCall> {};

TEST_P(VirtualAllocRefuses, Arguments) {
  SetLastError(0xdeadbeef);
  EXPECT_EQ(VirtualAlloc(nullptr, GetParam().size, GetParam().type, GetParam().protect), nullptr);
  EXPECT_EQ(GetLastError(), GetParam().error);
}

// Each row has one thing wrong. Guard pages are the only case answered as not supported; the
// others are invalid parameters.
INSTANTIATE_TEST_SUITE_P(
    Cases, VirtualAllocRefuses,
    ::testing::Values(BadCall{"SizeZero", 0, MEM_RESERVE, PAGE_NOACCESS, ERROR_INVALID_PARAMETER},
                      BadCall{"NoType", 4096, 0, PAGE_NOACCESS, ERROR_INVALID_PARAMETER},
                      BadCall{"UnknownType", 4096, MEM_RESERVE | 0x80000, PAGE_NOACCESS, ERROR_INVALID_PARAMETER},
                      BadCall{"UnknownProtection", 4096, MEM_RESERVE, 0x03, ERROR_INVALID_PARAMETER},
                      BadCall{"GuardPages", 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD, ERROR_NOT_SUPPORTED},
                      BadCall{"CommitWithoutAddress", 4096, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.label); });

class LargeReservations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Not const, because mkdtemp writes the name it chose over the six X characters.
    std::string pattern = (std::filesystem::temp_directory_path() / "memory-test-device-XXXXXX").string();
    platform::setDeviceRootForTesting(mkdtemp(pattern.data()));
  }
  // Runs after a failed assertion too, so the refusal cannot reach later tests.
  void TearDown() override { platform::DeviceState::instance().setRefuseLargeReservations(false); }
};

TEST_F(LargeReservations, FailWhileTheDeviceRefusesThem) {
  platform::DeviceState::instance().setRefuseLargeReservations(true);
  SetLastError(0xdeadbeef);
  // 0x01400000 bytes are 20 MB.
  EXPECT_EQ(VirtualAlloc(nullptr, 0x01400000, MEM_RESERVE, PAGE_NOACCESS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // Exactly 16 MB is refused and one page less, below, is granted, so the limit itself counts as
  // large.
  EXPECT_EQ(VirtualAlloc(nullptr, 16 * kMegabyte, MEM_RESERVE, PAGE_READWRITE), nullptr);

  void* smaller = VirtualAlloc(nullptr, 16 * kMegabyte - pageSize(), MEM_RESERVE, PAGE_NOACCESS);
  EXPECT_NE(smaller, nullptr);
  if (smaller) VirtualFree(smaller, 0, MEM_RELEASE);

  platform::DeviceState::instance().setRefuseLargeReservations(false);
  // The same request as at the start now succeeds, so only the setting had stood in its way.
  void* pool = VirtualAlloc(nullptr, 0x01400000, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(pool, nullptr);
  EXPECT_NE(VirtualAlloc(pool, 0x01400000, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_TRUE(VirtualFree(pool, 0x01400000, MEM_DECOMMIT));
  EXPECT_TRUE(VirtualFree(pool, 0, MEM_RELEASE));
}

TEST(SystemFigures, PageSizeAndGranularityAreTheHosts) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
  EXPECT_EQ(info.dwAllocationGranularity, 64u * 1024u);
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
}

TEST(SystemFigures, MemoryStatusIsTheThirtyTwoByteRecord) {
  MEMORYSTATUS status;
  // A field left unwritten would read 0xCCCCCCCC, which the check for a load of at most 100 would
  // catch.
  std::memset(&status, 0xCC, sizeof status);
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  // Eight fields of 4 bytes each.
  EXPECT_EQ(status.dwLength, 32u);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  EXPECT_GT(status.dwTotalPhys, 0u);
  EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
  EXPECT_LE(status.dwAvailPageFile, status.dwTotalPageFile);
  // 128 KB short of 2 GB, a fixed figure that does not depend on the host.
  EXPECT_EQ(status.dwTotalVirtual, 0x7FFE0000u);
  EXPECT_LE(status.dwAvailVirtual, status.dwTotalVirtual);
}

}  // namespace
