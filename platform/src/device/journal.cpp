#include "platform/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "internal/Device.h"
#include "platform/clock.h"

namespace platform {
namespace {

// Reading bytes as unsigned keeps those from 0x80 up out of the control-character branch, so UTF-8
// text passes through unchanged.
void appendEscaped(std::string& out, const std::string& text) {
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

}  // namespace

JournalField journalNumber(const char* name, long long value) { return {name, std::to_string(value), true}; }

std::string journalPath() { return (deviceRoot() / "journal.jsonl").string(); }

void journal(const char* kind, std::initializer_list<JournalField> fields) {
  const Clock& clock = deviceClock();
  std::string line = "{\"t\":" + std::to_string(clock.nowMs());
  // On the system clock a line also carries the same monotonic time in microseconds, so that stages a few
  // milliseconds long can be told apart; a manual clock has nothing finer than its milliseconds.
  if (!clock.isManual()) {
    using namespace std::chrono;
    line += ",\"us\":" + std::to_string(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
  }
  line += ",\"pid\":" + std::to_string(getpid()) + ",\"kind\":\"";
  appendEscaped(line, kind);
  line += '"';
  for (const JournalField& field : fields) {
    line += ",\"";
    appendEscaped(line, field.name);
    line += "\":";
    if (field.isNumber) {
      line += field.value;
    } else {
      line += '"';
      appendEscaped(line, field.value);
      line += '"';
    }
  }
  line += "}\n";
  // One write with O_APPEND keeps lines whole across threads and processes.
  int fd = ::open(journalPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line.data(), line.size());
  (void)ignored;
  ::close(fd);
}

}  // namespace platform
