/*
 * Keeps the device's settings in memory and in a text file, device.conf, that several processes
 * share. A setter for a stored setting hands a small change to Impl::update, which locks, rereads
 * the file, applies the change, writes the file if anything differs and keeps the result. Getters
 * answer from the copy in memory, so another process's change shows only after reload or the next
 * update here. Listeners run once the locks are released, and only when the copy in memory has
 * changed. The armed card pull is the exception: it stays in memory and tells no listener.
 */
#include "platform/device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "internal/Device.h"

namespace platform {
namespace {

// The whole stored state. The defaults stand in for a missing file or a missing line. The
// defaulted comparison picks up a new field by itself, but parse and format must learn it too, or
// the next reread would put it back to its default.
struct Snapshot {
  PowerState power = PowerState::On;
  bool cardInserted = false;
  uint64_t cardGeneration = 0;
  bool slideOpen = false;
  uint16_t uiLanguage = 0x0409;
  uint32_t userLocale = 0x0409;
  std::optional<uint64_t> phoneLimitKb;
  std::optional<uint64_t> cardLimitKb;
  bool refuseLargeReservations = false;
  std::map<std::string, std::string> values;

  bool operator==(const Snapshot&) const = default;
};

const char* powerName(PowerState state) {
  switch (state) {
    case PowerState::On: return "on";
    case PowerState::Suspend: return "suspend";
    case PowerState::Off: return "off";
  }
  // Reached only for a value outside the enum.
  return "on";
}

// Values are free text: a backslash, a line break or a carriage return is escaped so one entry stays one line.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Undoes escape in one pass from left to right, so an escaped backslash followed by the letter n
// comes back as those two characters and not as a line break. A backslash before any other
// character yields that character, and one at the very end is kept.
std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char next = text[++i];
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::optional<uint64_t> parseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // strtoull leaves errno alone on success, so an old error would otherwise make a good number
  // look overflowed.
  errno = 0;
  // Base 0 accepts the 0x form that format writes for the languages. It also reads a leading 0 as
  // octal, so "010" is 8. Trailing text such as "12kb" is rejected below.
  unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
  return value;
}

// A malformed or unknown line is skipped: the file is edited by people too, and a bad line must not lose the rest.
Snapshot parse(std::istream& in) {
  Snapshot state;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The first equals sign splits the line, so the text after it may hold more of them. When a
    // key appears twice, the later valid line wins.
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    std::string text = line.substr(equals + 1);
    std::optional<uint64_t> number = parseNumber(text);
    if (key == "power") {
      if (text == "on") state.power = PowerState::On;
      else if (text == "suspend") state.power = PowerState::Suspend;
      else if (text == "off") state.power = PowerState::Off;
    } else if (key == "cardInserted" && number) {
      state.cardInserted = *number != 0;
    } else if (key == "cardGeneration" && number) {
      state.cardGeneration = *number;
    } else if (key == "slideOpen" && number) {
      state.slideOpen = *number != 0;
    } else if (key == "uiLanguage" && number && *number <= 0xFFFF) {
      state.uiLanguage = static_cast<uint16_t>(*number);
    } else if (key == "userLocale" && number && *number <= 0xFFFFFFFFull) {
      state.userLocale = static_cast<uint32_t>(*number);
    } else if (key == "freeSpaceLimitKb.phone") {
      state.phoneLimitKb = number;
    } else if (key == "freeSpaceLimitKb.card") {
      state.cardLimitKb = number;
    } else if (key == "refuseLargeReservations" && number) {
      // The size check turns away "value." with no name after it.
      state.refuseLargeReservations = *number != 0;
    } else if (key.rfind("value.", 0) == 0 && key.size() > 6) {
      state.values[unescape(key.substr(6))] = unescape(text);
    }
  }
  return state;
}

std::string format(const Snapshot& state) {
  std::ostringstream out;
  char hex[16];
  out << "power=" << powerName(state.power) << '\n';
  out << "cardInserted=" << (state.cardInserted ? 1 : 0) << '\n';
  out << "cardGeneration=" << state.cardGeneration << '\n';
  out << "slideOpen=" << (state.slideOpen ? 1 : 0) << '\n';
  std::snprintf(hex, sizeof hex, "0x%04x", state.uiLanguage);
  out << "uiLanguage=" << hex << '\n';
  // Four digits is a minimum width, not a limit: a full 32-bit locale prints as 0x and eight
  // digits, which still fits the buffer.
  std::snprintf(hex, sizeof hex, "0x%04x", state.userLocale);
  out << "userLocale=" << hex << '\n';
  // An unset limit gets no line, and parse then leaves it unset; a limit of 0 is written and stays
  // distinct from none.
  if (state.phoneLimitKb) out << "freeSpaceLimitKb.phone=" << *state.phoneLimitKb << '\n';
  if (state.cardLimitKb) out << "freeSpaceLimitKb.card=" << *state.cardLimitKb << '\n';
  out << "refuseLargeReservations=" << (state.refuseLargeReservations ? 1 : 0) << '\n';
  for (const auto& [key, value] : state.values) out << "value." << escape(key) << '=' << escape(value) << '\n';
  return out.str();
}

std::filesystem::path configPath() { return deviceRoot() / "device.conf"; }

Snapshot readFile() {
  std::ifstream in(configPath());
  if (!in) return Snapshot{};
  return parse(in);
}

// Writes the whole file beside the old one and renames it into place, so a reader never sees half a file and a
// crash leaves either the old state or the new one.
void writeFile(const Snapshot& state) {
  std::filesystem::path target = configPath();
  std::ostringstream name;
  // Process id and thread hash keep writers from sharing a temporary file. It lies in the target's
  // directory because rename is atomic only within one file system.
  name << "device.conf.tmp." << getpid() << '.' << std::hash<std::thread::id>{}(std::this_thread::get_id());
  std::filesystem::path temp = target.parent_path() / name.str();
  std::string text = format(state);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) ::unlink(temp.c_str());
}

// Serialises read-modify-write cycles of every process of the device, so two processes changing different
// entries at once both keep their change.
class FileLock {
 public:
  FileLock() {
    // The lock has a file of its own because writeFile replaces device.conf: a lock on the
    // replaced file would not hold back a process that opens the new one.
    std::filesystem::path path = deviceRoot() / "device.conf.lock";
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
  }
  ~FileLock() {
    // Closing the only descriptor for this open releases the lock, as does the end of the process.
    if (m_fd >= 0) ::close(m_fd);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int m_fd = -1;
};

}  // namespace

struct DeviceState::Impl {
  mutable std::mutex mutex;
  Snapshot state;
  std::atomic<bool> cardPullArmed{false};
  // Guards the listeners and their ids. It is never held together with mutex, so the two have no
  // locking order to respect.
  std::mutex listenerMutex;
  std::map<int, Listener> listeners;
  int nextListenerId = 1;

  template <class Change>
  void update(Change change) {
    bool changed = false;
    {
      std::lock_guard<std::mutex> guard(mutex);
      FileLock lock;
      // Starts from the file and not from the copy in memory, which may lack another process's
      // change; writing from that copy would undo it.
      Snapshot current = readFile();
      Snapshot next = current;
      change(next);
      if (!(next == current)) writeFile(next);
      // Compares with the copy in memory, not with the file just read, so listeners also hear of
      // changes by other processes picked up here, even if this change altered nothing.
      changed = !(next == state);
      state = next;
    }
    // Called after the mutex is released: it is not recursive, so a listener that used a getter
    // would otherwise deadlock.
    if (changed) notify();
  }

  void notify() {
    // The calls run on a copy without the lock, so a listener may add or remove listeners. One
    // removed after the copy was taken can still get this call.
    std::vector<Listener> toCall;
    {
      std::lock_guard<std::mutex> guard(listenerMutex);
      for (const auto& entry : listeners) toCall.push_back(entry.second);
    }
    for (const Listener& listener : toCall) listener();
  }
};

DeviceState& DeviceState::instance() {
  // Never deleted, so it remains usable while other static objects are being destroyed at exit.
  static DeviceState* s_instance = new DeviceState();
  return *s_instance;
}

DeviceState::DeviceState() : m_impl(new Impl) { m_impl->state = readFile(); }

PowerState DeviceState::power() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return m_impl->state.power;
}

void DeviceState::setPower(PowerState state) {
  m_impl->update([&](Snapshot& s) { s.power = state; });
}

bool DeviceState::cardInserted() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return m_impl->state.cardInserted;
}

void DeviceState::setCardInserted(bool inserted) {
  m_impl->update([&](Snapshot& s) {
    // Counts removals only, judged by the state just read from the file. From inserted at
    // generation 4, a removal gives 5; a second removal or a new insertion leaves it at 5.
    if (s.cardInserted && !inserted) ++s.cardGeneration;
    s.cardInserted = inserted;
  });
}

void DeviceState::setCardPullOnNextWrite(bool armed) {
  m_impl->cardPullArmed.store(armed);
}

bool DeviceState::takeCardPullOnWrite() {
  // Reads and disarms in one step, so of several writers at once only one gets true for each
  // arming.
  return m_impl->cardPullArmed.exchange(false);
}

uint64_t DeviceState::cardGeneration() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return m_impl->state.cardGeneration;
}

bool DeviceState::slideOpen() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return m_impl->state.slideOpen;
}

void DeviceState::setSlideOpen(bool open) {
  m_impl->update([&](Snapshot& s) { s.slideOpen = open; });
}

uint16_t DeviceState::uiLanguage() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return m_impl->state.uiLanguage;
}

void DeviceState::setUiLanguage(uint16_t langId) {
  m_impl->update([&](Snapshot& s) { s.uiLanguage = langId; });
}

uint32_t DeviceState::userLocale() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return m_impl->state.userLocale;
}

void DeviceState::setUserLocale(uint32_t lcid) {
  m_impl->update([&](Snapshot& s) { s.userLocale = lcid; });
}

std::optional<uint64_t> DeviceState::freeSpaceLimitKb(Volume volume) const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return volume == Volume::PhoneMemory ? m_impl->state.phoneLimitKb : m_impl->state.cardLimitKb;
}

void DeviceState::setFreeSpaceLimitKb(Volume volume, std::optional<uint64_t> kb) {
  // An empty optional removes the limit. Any volume other than PhoneMemory counts as the card here
  // and in the getter.
  m_impl->update([&](Snapshot& s) { (volume == Volume::PhoneMemory ? s.phoneLimitKb : s.cardLimitKb) = kb; });
}

bool DeviceState::refuseLargeReservations() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  return m_impl->state.refuseLargeReservations;
}

void DeviceState::setRefuseLargeReservations(bool refuse) {
  m_impl->update([&](Snapshot& s) { s.refuseLargeReservations = refuse; });
}

std::string DeviceState::value(const std::string& key, const std::string& fallback) const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  auto found = m_impl->state.values.find(key);
  // The fallback is for a missing key only; a key stored with empty text returns that empty text.
  return found == m_impl->state.values.end() ? fallback : found->second;
}

void DeviceState::setValue(const std::string& key, const std::string& value) {
  m_impl->update([&](Snapshot& s) { s.values[key] = value; });
}

int DeviceState::addListener(Listener listener) {
  std::lock_guard<std::mutex> guard(m_impl->listenerMutex);
  // Ids count up from 1 and are not reused after a removal, so an old id cannot remove a newer
  // listener.
  int id = m_impl->nextListenerId++;
  m_impl->listeners.emplace(id, std::move(listener));
  return id;
}

void DeviceState::removeListener(int id) {
  std::lock_guard<std::mutex> guard(m_impl->listenerMutex);
  m_impl->listeners.erase(id);
}

void DeviceState::reload() {
  bool changed = false;
  {
    // Held across the read as well, so an update in this process cannot fall between read and
    // assignment and be replaced by older state. No FileLock is needed, since the rename in
    // writeFile shows a reader one whole file or the other.
    std::lock_guard<std::mutex> guard(m_impl->mutex);
    Snapshot next = readFile();
    changed = !(next == m_impl->state);
    m_impl->state = std::move(next);
  }
  if (changed) m_impl->notify();
}

}  // namespace platform
