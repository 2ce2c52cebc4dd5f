/*
 * Checks that memory shared under a program id can be read through a process handle, and only
 * within the limits of a shared block. The fixture shares 64 bytes at a chosen address and then
 * opens the program, an order that matters because a program sharing nothing cannot be opened. The
 * tests read at and around the block's edges, update it, and add and remove neighbouring blocks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "platform/kernel.h"
#include "platform/programmemory.h"

namespace {

constexpr DWORD kProgram = 5151;
// An address as the sharing program sees it. It is unrelated to where m_block lies in this
// process, so reads must translate it.
constexpr uint32_t kBase = 0x00400000;

class ProgramMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each byte holds its own index, so a copy from a wrong offset shows in the comparison.
    for (size_t i = 0; i < sizeof(m_block); ++i) m_block[i] = static_cast<unsigned char>(i);
    ASSERT_TRUE(platform::shareProgramMemory(kProgram, kBase, m_block, sizeof(m_block)));
    m_process = OpenProcess(PROCESS_VM_READ, FALSE, kProgram);
    ASSERT_NE(m_process, nullptr);
  }
  void TearDown() override {
    CloseHandle(m_process);
    // The id and address are the same in each test of the fixture, and a block left shared would
    // make the next SetUp fail as an overlap.
    platform::unshareProgramMemory(kProgram, kBase);
  }
  unsigned char m_block[64] = {};
  HANDLE m_process = nullptr;
};

struct ReadCase {
  const char* name;
  uint64_t address;
  DWORD size;
  bool ok;
};
std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }

class ProgramMemoryRead : public ProgramMemory, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ProgramMemoryRead, CopiesOnlyFromInsideTheSharedBlock) {
  const ReadCase& c = GetParam();
  unsigned char out[128];
  // The block holds only the values 0 to 63, so 0xEE still in place means that nothing was copied.
  // The 77 below likewise shows that a failed read sets the count to 0.
  std::memset(out, 0xEE, sizeof(out));
  DWORD read = 77;
  SetLastError(0xdeadbeef);
  BOOL ok = ReadProcessMemory(m_process, reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(c.address)), out, c.size,
                              &read);
  EXPECT_EQ(ok != FALSE, c.ok);
  if (c.ok) {
    EXPECT_EQ(read, c.size);
    EXPECT_EQ(std::memcmp(out, m_block + (c.address - kBase), c.size), 0);
  } else {
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PARTIAL_COPY));
    EXPECT_EQ(out[0], 0xEE);
  }
}

// The failing rows include a start inside the block whose end is outside: 60 + 8 is 68, past 64.
// The last two guard against 32-bit arithmetic: 0xFFFFFFF0 + 0x20 would wrap to 0x10, and
// 0x100400000 cut to 32 bits would be exactly kBase.
INSTANTIATE_TEST_SUITE_P(Ranges, ProgramMemoryRead,
                         ::testing::Values(ReadCase{"Whole", kBase, 64, true},
                                           ReadCase{"Middle", kBase + 10, 20, true},
                                           ReadCase{"LastByte", kBase + 63, 1, true},
                                           ReadCase{"OneByteBefore", kBase - 1, 4, false},
                                           ReadCase{"RunsPastTheEnd", kBase + 60, 8, false},
                                           ReadCase{"JustPastTheEnd", kBase + 64, 1, false},
                                           ReadCase{"Null", 0, 4, false},
                                           ReadCase{"WrapsPast4GB", 0xFFFFFFF0ull, 0x20, false},
                                           ReadCase{"Above4GB", 0x100400000ull, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramMemory, UpdatesStayInsideTheBlockAndReadsSeeThem) {
  const unsigned char data[4] = {9, 8, 7, 6};
  // The offset counts from the block's start: 60 + 4 just reaches the end at 64, while 61 + 4 is
  // one byte too many.
  EXPECT_TRUE(platform::updateProgramMemory(kProgram, kBase, 60, data, 4));
  EXPECT_FALSE(platform::updateProgramMemory(kProgram, kBase, 61, data, 4));
  EXPECT_FALSE(platform::updateProgramMemory(kProgram, kBase + 1, 0, data, 1));  // not a block's start
  unsigned char out[4] = {};
  ASSERT_TRUE(ReadProcessMemory(m_process, reinterpret_cast<LPCVOID>(uintptr_t{kBase + 60}), out, 4, nullptr));
  EXPECT_EQ(std::memcmp(out, data, 4), 0);
}

TEST_F(ProgramMemory, OverlappingBlocksAreRefusedAndAnUnsharedBlockIsNoLongerRead) {
  unsigned char other[16] = {};
  // The first block starts inside the shared one. The second starts 8 bytes before it and, being
  // 16 long, runs into it. The third starts exactly at its end and so does not overlap.
  EXPECT_FALSE(platform::shareProgramMemory(kProgram, kBase + 32, other, sizeof(other)));
  EXPECT_FALSE(platform::shareProgramMemory(kProgram, kBase - 8, other, sizeof(other)));
  EXPECT_TRUE(platform::shareProgramMemory(kProgram, kBase + 64, other, sizeof(other)));
  // Two adjacent blocks are still two: a read may not span them.
  unsigned char out[8] = {};
  // Both halves of this read are shared, 4 bytes in each block, yet it is refused.
  EXPECT_FALSE(ReadProcessMemory(m_process, reinterpret_cast<LPCVOID>(uintptr_t{kBase + 60}), out, 8, nullptr));
  platform::unshareProgramMemory(kProgram, kBase + 64);
  EXPECT_FALSE(ReadProcessMemory(m_process, reinterpret_cast<LPCVOID>(uintptr_t{kBase + 64}), out, 4, nullptr));
}

TEST(ProgramMemoryOpen, AProgramThatSharesNothingCannotBeOpenedAndABadHandleReadsNothing) {
  SetLastError(0);
  EXPECT_EQ(OpenProcess(PROCESS_VM_READ, FALSE, 7171), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenProcess(PROCESS_VM_READ, FALSE, 0), nullptr);
  unsigned char out[4] = {};
  // The address is null as well, but the error names the handle, so a bad handle takes precedence
  // over a bad address.
  EXPECT_FALSE(ReadProcessMemory(reinterpret_cast<HANDLE>(uintptr_t{0x1234}), nullptr, out, 4, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
