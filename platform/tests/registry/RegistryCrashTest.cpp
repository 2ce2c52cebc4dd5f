/*
 * Checks that the registry store survives writers that are killed or that compete with each other.
 * The writing is done by a separate program started with fork and execl; in the crash tests its
 * standard output is a pipe on which it prints the number of each finished write. The parent reads
 * those numbers, kills the writer, drains the pipe, and only then opens the registry to compare
 * its contents with the last number read.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RegistryFixture.h"
#include "platform/registry.h"

namespace {

class RegistryCrash : public RegistryFixture {};

// A writer killed in the middle of a stream of writes leaves a sound store that holds every write it had been
// told was done.
TEST_F(RegistryCrash, KilledWriterLosesNoAcknowledgedWrite) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  std::string device = m_root.string();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The writer's standard output becomes the pipe. Both original descriptors can be closed
    // afterwards, because the duplicate stays open across execl.
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execl(REGISTRY_TEST_WRITER, REGISTRY_TEST_WRITER, device.c_str(), "stream", static_cast<char*>(nullptr));
    // Reached only when execl fails. The pipe then ends without a number and the child exits by
    // itself, so the checks after the loops fail the test.
    _exit(127);
  }
  // The parent has to give up its own write end, or the second read loop would never see the end
  // of the pipe.
  close(pipeFds[1]);
  FILE* acks = fdopen(pipeFds[0], "r");
  ASSERT_NE(acks, nullptr);
  long lastAcknowledged = -1;
  unsigned number = 0;
  while (lastAcknowledged < 150 && std::fscanf(acks, "%u", &number) == 1) lastAcknowledged = number;
  kill(child, SIGKILL);
  int status = 0;
  // After this the writer is gone, so nothing more can be added to the pipe while the rest is
  // read.
  waitpid(child, &status, 0);
  // Lines written before the kill may still be in the pipe: they were acknowledged too.
  while (std::fscanf(acks, "%u", &number) == 1) lastAcknowledged = number;
  std::fclose(acks);
  // A writer that ended by itself was not interrupted, and the test would prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_GE(lastAcknowledged, 150);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((m_root / "registry.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Test\\Crash", 0, KEY_READ, &key), ERROR_SUCCESS);
  long missing = 0;
  for (long n = 0; n <= lastAcknowledged; ++n) {
    std::u16string name = u"v";
    for (char c : std::to_string(n)) name += static_cast<char16_t>(c);
    // The start value differs from the numbers expected, so a query that leaves it untouched is
    // not counted as a match.
    DWORD value = 0xFFFFFFFF, size = 4;
    if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        value != static_cast<DWORD>(n))
      ++missing;
  }
  RegCloseKey(key);
  EXPECT_EQ(missing, 0) << "of " << lastAcknowledged + 1 << " acknowledged writes";
}

// A writer of whole batches killed in the middle holds every batch it had been told was done, and of the batch
// under way either all values or none.
TEST_F(RegistryCrash, KilledBatchWriterLeavesOnlyWholeBatches) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  std::string device = m_root.string();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execl(REGISTRY_TEST_WRITER, REGISTRY_TEST_WRITER, device.c_str(), "batches", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  FILE* acks = fdopen(pipeFds[0], "r");
  ASSERT_NE(acks, nullptr);
  long lastAcknowledged = -1;
  unsigned number = 0;
  while (lastAcknowledged < 40 && std::fscanf(acks, "%u", &number) == 1) lastAcknowledged = number;
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  while (std::fscanf(acks, "%u", &number) == 1) lastAcknowledged = number;
  std::fclose(acks);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_GE(lastAcknowledged, 40);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Test\\Batch", 0, KEY_READ, &key), ERROR_SUCCESS);
  // The batch after the last acknowledged one may have landed before the kill; none after it was begun.
  for (long n = 0; n <= lastAcknowledged + 1; ++n) {
    // Batch n consists of ten values, b<n>_0 to b<n>_9, and each of them holds n; for batch 7 the
    // last is b7_9 with the value 7.
    int present = 0;
    for (int i = 0; i < 10; ++i) {
      std::u16string name = u"b";
      for (char c : std::to_string(n) + "_" + std::to_string(i)) name += static_cast<char16_t>(c);
      DWORD value = 0xFFFFFFFF, size = 4;
      if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
              ERROR_SUCCESS &&
          value == static_cast<DWORD>(n))
        ++present;
    }
    if (n <= lastAcknowledged) {
      EXPECT_EQ(present, 10) << "acknowledged batch " << n;
    } else {
      // The batch under way may be there or not, but a count such as 4 would mean that it was
      // split.
      EXPECT_TRUE(present == 0 || present == 10) << present << " values of batch " << n;
    }
  }
  RegCloseKey(key);
}

// Several processes writing at once all succeed, and every write is there afterwards.
TEST_F(RegistryCrash, ConcurrentWritersFromSeveralProcessesAllLand) {
  constexpr int kWriters = 4;
  constexpr int kValues = 60;
  std::string device = m_root.string(), count = std::to_string(kValues);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    // A prefix of its own for each writer, w0_ to w3_, keeps the value names apart, so no write
    // can replace another and the total can be checked exactly.
    std::string prefix = "w" + std::to_string(w) + "_";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execl(REGISTRY_TEST_WRITER, REGISTRY_TEST_WRITER, device.c_str(), "many", prefix.c_str(), count.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    children.push_back(child);
  }
  // Waiting starts only after all the writers have been launched, so that they can overlap.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Test\\Many", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD found = 0;
  for (DWORD index = 0;; ++index) {
    WCHAR name[32];
    // RegEnumValueW replaces the size with the length of the name it found, so it has to be set
    // again for each value.
    DWORD length = 32;
    if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    ++found;
  }
  RegCloseKey(key);
  // Four writers with 60 values each must leave 240.
  EXPECT_EQ(found, static_cast<DWORD>(kWriters * kValues));
  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Test", 0, KEY_READ, &parent), ERROR_SUCCESS);
  WCHAR name[32];
  DWORD length = 32;
  // Index 1 would be a second subkey of Test. Its absence shows that writers creating the key at
  // the same time ended up sharing one.
  EXPECT_EQ(RegEnumKeyExW(parent, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(parent);
}

}  // namespace
