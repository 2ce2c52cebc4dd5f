/*
 * Checks when MemoryProtector lets a block be deleted, by its protected ranges and its watched
 * addresses, and how its tables fill and empty. Each case registers one entry near a fixed block
 * and then asks about that block; the protector is created and destroyed around every case, so no
 * entry carries over.
 */
#include "runtime/MemoryProtector.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Owner : MemoryOwner {
  explicit Owner(int answer) : answer(answer) {}
  int onFreeWatched(void*) override {
    ++calls;
    return answer;
  }
  int answer;
  int calls = 0;
};

unsigned char s_block[64];

struct ProtectCase {
  const char* label;
  int rangeStart;  // offset from the block; INT32_MIN for none
  size_t rangeSize;
  int watchAt;  // offset from the block; INT32_MIN for none
  int ownerAnswer;
  bool deletable;
  int ownerCalls;
};
void PrintTo(const ProtectCase& value, std::ostream* out) { *out << value.label; }

class Protection : public ::testing::TestWithParam<ProtectCase> {
 protected:
  void SetUp() override { m_protector = MemoryProtector::create(); }
  void TearDown() override { MemoryProtector::destroy(); }
  MemoryProtector* m_protector = nullptr;
};

TEST_P(Protection, DecidesWhetherABlockMayBeFreed) {
  const ProtectCase& c = GetParam();
  ASSERT_NE(m_protector, nullptr);
  EXPECT_FALSE(m_protector->hasEntries());
  Owner owner(c.ownerAnswer);
  if (c.rangeStart != INT32_MIN) {
    ASSERT_TRUE(m_protector->addProtectedRange(s_block + c.rangeStart, c.rangeSize));
  }
  if (c.watchAt != INT32_MIN) {
    ASSERT_TRUE(m_protector->addWatchedAddress(s_block + c.watchAt, &owner));
  }
  EXPECT_TRUE(m_protector->hasEntries());
  // The block covers offsets 16 to 47, since 16 + 32 = 48 is the first byte after it.
  EXPECT_EQ(m_protector->isDeletable(s_block + 16, 32), c.deletable);
  EXPECT_EQ(owner.calls, c.ownerCalls);
}

// A range counts by its start alone: one from 0 to 39 overlaps the block but does not protect it,
// while one at 47 does. A watched address inside the block leaves the decision to its owner, and
// one outside does not reach the owner.
INSTANTIATE_TEST_SUITE_P(
    Cases, Protection,
    ::testing::Values(ProtectCase{"RangeStartsInside", 20, 4, INT32_MIN, 0, false, 0},
                      ProtectCase{"RangeStartsAtTheLastByte", 47, 100, INT32_MIN, 0, false, 0},
                      ProtectCase{"RangeStartsBeforeTheBlock", 0, 40, INT32_MIN, 0, true, 0},
                      ProtectCase{"RangeStartsAfterTheBlock", 48, 4, INT32_MIN, 0, true, 0},
                      ProtectCase{"WatchedInsideOwnerForbids", INT32_MIN, 0, 16, 1, false, 1},
                      ProtectCase{"WatchedInsideOwnerAllows", INT32_MIN, 0, 30, 0, true, 1},
                      ProtectCase{"WatchedOutsideNotAsked", INT32_MIN, 0, 48, 1, true, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(MemoryProtector, TablesHoldFiftyEntriesAndEmptyAgain) {
  MemoryProtector* protector = MemoryProtector::create();
  ASSERT_NE(protector, nullptr);
  for (int i = 0; i < MemoryProtector::kEntries; ++i) EXPECT_TRUE(protector->addProtectedRange(s_block + i, 1));
  EXPECT_FALSE(protector->addProtectedRange(s_block, 1));
  EXPECT_FALSE(protector->addProtectedRange(s_block, 0));
  // An entry is found by its start address; no size is given.
  for (int i = 0; i < MemoryProtector::kEntries; ++i) protector->removeProtectedRange(s_block + i);
  EXPECT_FALSE(protector->hasEntries());
  // The table is empty here, so the missing owner is what gets refused.
  EXPECT_FALSE(protector->addWatchedAddress(s_block, nullptr));
  MemoryProtector::destroy();
  EXPECT_EQ(MemoryProtector::GetInstance(), nullptr);
}

}  // namespace
