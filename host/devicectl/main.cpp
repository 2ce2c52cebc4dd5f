// devicectl: drives an emulated phone through its control socket, or changes its stored state when it is not
// running. See `devicectl help`.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ControlCommands.h"
#include "ControlProtocol.h"
#include "ControlSocket.h"
#include "Regtool.h"
#include "platform/device.h"
#include "platform/journal.h"
#include "platform/shell.h"
#include "platform/kernel.h"
#include "platform/wstring.h"

namespace {

using Clock = std::chrono::steady_clock;
using Words = std::vector<std::string>;

// The help text spells out these three statuses and the default wait below, so a change here needs
// one there.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr double kDefaultWaitSeconds = 10.0;

// Adds the "error: " prefix only where it is missing, because replies from a device may already
// carry it. Returns the code so that a caller can print and leave in one statement.
int failWith(const std::string& line, int code = kExitFailed) {
  std::fprintf(stderr, "%s\n", line.rfind("error: ", 0) == 0 ? line.c_str() : ("error: " + line).c_str());
  return code;
}

void printHelp(FILE* out) {
  std::fprintf(out,
               "usage: devicectl [--device DIR] VERB ...\n"
               "The device folder is DIR, else $DEVICE_ROOT, else the user's default device.\n"
               "Verbs that need the screen fail with \"no device is running\" when no program shows it; the\n"
               "others (card, power, slide, language, locale, light, focusable, scene, gps, set, storage, state, reg,\n"
               "journal) work on the stored state of a device that is not running.\n\n");
  for (const std::string& line : host::ControlCommands::usage()) std::fprintf(out, "  %s\n", line.c_str());
  std::fprintf(out,
               "  wait window CLASS [--title T] [--gone] [--timeout S]   until a visible window of that class (and\n"
               "                            title) shows, or with --gone until none does; prints its line\n"
               "  wait journal KIND [--match TEXT] [--since N] [--timeout S]   until a journal line of that kind\n"
               "                            (holding TEXT) comes after line N (default 0: from the start);\n"
               "                            prints \"LINE-NUMBER JSON\"\n"
               "  journal [--since N] [--count]   journal lines after line N, or how many lines there are\n"
               "  reg get|set|delete|export ...   the registry (as regtool: reg get HKLM\\Software\\X Name)\n"
               "  start PROGRAM [ARGS...]   starts one of the device's programs by name (\"tavelo-pictures\",\n"
               "                            \"Snapstart\") or device path; its output goes to\n"
               "                            <device>/programs/PROGRAM.log; prints \"started PROGRAM pid=N\"\n"
               "  outbox                    the messages the messaging programs sent, oldest first:\n"
               "                            \"message name=.. kind=mms|email bytes=..\" (files in DIR/outbox)\n"
               "  help                      this text\n"
               "Timeouts are in seconds (default 10). Exit status: 0 done, 1 failed or timed out, 2 bad usage.\n");
}

std::optional<double> parseSeconds(const std::string& text) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // The range test is negated so that "nan", which strtod accepts, is refused too: every
  // comparison with it is false. Trailing text such as the "s" in "5s" leaves *end non-zero and is
  // refused as well.
  if (text.empty() || !end || *end || !(value >= 0 && value <= 24 * 3600)) return std::nullopt;
  return value;
}

// The device's verbs over its socket. nullopt only when no device is serving it: once a device answered the
// connection, whatever goes wrong is an error of that device, never a change of the stored state.
std::optional<Words> request(const std::filesystem::path& device, const Words& words) {
  bool busy = false;
  int fd = host::connectControlSocket(device, &busy);
  if (busy) return Words{"error: the device is running but takes no more control connections now"};
  if (fd < 0) return std::nullopt;
  // Limits how long a single receive may block, so a device that goes silent cannot hang the
  // command for good. It does not limit the reply as a whole.
  timeval timeout{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::string line;
  // Each word is quoted on its own before joining, so that a word holding spaces stays one word in
  // the request line.
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + host::quoteWord(word);
  Words reply;
  // A device that refuses the connection says why before closing; read that even when the request did not go.
  const bool sent = host::writeAll(fd, line + "\n");
  std::string pending;
  const bool finished = host::readReply(fd, pending, reply);
  ::close(fd);
  // The error goes last because printReply takes the last line of a reply as its verdict; lines
  // that did arrive are still printed before it.
  if (!finished) reply.push_back(sent ? "error: the device stopped answering" : "error: the device refused the request");
  return reply;
}

// Stand-in for a device that is not running: only the verbs on stored state get this far.
class StoredDevice final : public host::DeviceControl {
 public:
  bool hasScreen() const override { return false; }
  void injectKey(uint8_t, bool) override {}
  void injectTouch(host::TouchPhase, int, int) override {}
  std::vector<host::WindowInfo> windows() override { return {}; }
  std::string screenshot(const std::string&) override { return "no device is running"; }
  std::string postMessage(const std::string&, uint32_t, uintptr_t, intptr_t) override { return "no device is running"; }
  std::string answerMessageBox(int) override { return "no device is running"; }
  std::vector<std::string> screenStatus() override { return {}; }
  std::string setClock(host::ClockMode, uint64_t, uint64_t&) override { return "no device is running"; }
};

// The last line of a reply is the verdict and the lines before it are the output: {"a", "b", "ok"}
// prints a and b and returns 0. Any other last line goes to stderr and gives status 1. Writing the
// loop bound as i + 1 < size keeps an empty reply from wrapping below zero.
int printReply(const Words& reply) {
  for (size_t i = 0; i + 1 < reply.size(); ++i) std::printf("%s\n", reply[i].c_str());
  if (reply.empty()) return failWith("no reply");
  if (reply.back() == "ok") return kExitOk;
  return failWith(reply.back());
}

int runCommand(const std::filesystem::path& device, Words words) {
  // The device is another process and may have another working folder, so a relative file name is
  // made absolute here, where the user's own folder still applies.
  if (words[0] == "screenshot" && words.size() == 2) {
    words[1] = std::filesystem::absolute(words[1]).string();
  }
  if (words[0] == "gps" && words.size() == 3 && words[1] == "replay") {
    words[2] = std::filesystem::absolute(words[2]).string();
  }
  // Only a missing device leads past this line. The same words are then run inside this process
  // against the stored state, and that reply is printed by the same rules.
  if (auto reply = request(device, words)) return printReply(*reply);
  StoredDevice stored;
  host::ControlCommands commands(stored);
  return printReply(commands.run(words));
}

// Complete journal lines, read on from where the last call stopped.
class JournalReader {
 public:
  explicit JournalReader(std::string path) : m_path(std::move(path)) {}
  // Appends the lines that are complete now; each with its number, counted from 1.
  void readNew(std::vector<std::pair<size_t, std::string>>& lines) {
    std::ifstream file(m_path, std::ios::binary);
    // A journal that cannot be opened counts as having no new lines; the offset stays, so a later
    // call tries again from the same place.
    if (!file) return;
    file.seekg(static_cast<std::streamoff>(m_offset));
    std::string chunk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t start = 0, newline;
    // Only text up to a newline is taken, since the writer may be in the middle of a line. With
    // "a\nbc" the call gives "a", moves the offset on by 2 and reads "bc" again next time, by then
    // perhaps complete.
    while ((newline = chunk.find('\n', start)) != std::string::npos) {
      lines.emplace_back(++m_count, chunk.substr(start, newline - start));
      start = newline + 1;
    }
    // start is now just past the last newline, or 0 if there was none, so the unfinished tail is
    // never skipped.
    m_offset += start;
  }

 private:
  std::string m_path;
  size_t m_offset = 0;
  size_t m_count = 0;
};

// The options of journal and of both waits in one place; each verb reads the fields it needs. A
// non-empty error means that the parse stopped early and the other fields must not be used.
struct Options {
  Words positional;
  std::optional<std::string> title, match;
  bool gone = false, count = false;
  size_t since = 0;
  double timeout = kDefaultWaitSeconds;
  std::string error;
};

// Parses from index first on, so the caller skips the words that name the verb. Options and
// positional words may come in any order.
Options parseOptions(const Words& words, size_t first) {
  Options options;
  for (size_t i = first; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Takes the word after the option and moves i onto it, so the loop does not see it again. That
    // word is taken as it is, even when it begins with "--".
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= words.size()) {
        options.error = word + " wants a value";
        return std::nullopt;
      }
      return words[++i];
    };
    if (word == "--title") {
      options.title = value();
    } else if (word == "--match") {
      options.match = value();
    } else if (word == "--gone") {
      options.gone = true;
    } else if (word == "--count") {
      options.count = true;
    } else if (word == "--since") {
      if (auto text = value()) {
        auto n = host::parseInteger(*text, 0, INT64_MAX);
        if (!n) options.error = "--since wants a line number";
        options.since = n ? static_cast<size_t>(*n) : 0;
      }
    } else if (word == "--timeout") {
      if (auto text = value()) {
        auto seconds = parseSeconds(*text);
        if (!seconds) options.error = "--timeout wants seconds";
        options.timeout = seconds.value_or(kDefaultWaitSeconds);
      }
    } else if (word.rfind("--", 0) == 0) {
      options.error = "unknown option " + word;
    } else {
      options.positional.push_back(word);
    }
    if (!options.error.empty()) break;
  }
  return options;
}

int journalVerb(const Words& words) {
  Options options = parseOptions(words, 1);
  if (!options.error.empty() || !options.positional.empty())
    return failWith(options.error.empty() ? "usage: journal [--since N] [--count]" : options.error, kExitUsage);
  JournalReader reader(platform::journalPath());
  std::vector<std::pair<size_t, std::string>> lines;
  reader.readNew(lines);
  // The count covers the whole journal, whatever --since says. A script can keep this number and
  // hand it to "wait journal" as --since, to see only the lines written afterwards.
  if (options.count) {
    std::printf("%zu\n", lines.size());
    return kExitOk;
  }
  for (const auto& [number, line] : lines) {
    if (number > options.since) std::printf("%s\n", line.c_str());
  }
  return kExitOk;
}

// The device's outbox: every finished message (the hidden files being written are left out), oldest first.
int outboxVerb(const std::filesystem::path& device, const Words& words) {
  if (words.size() != 1) return failWith("usage: outbox", kExitUsage);
  std::vector<std::pair<std::string, uintmax_t>> messages;
  std::error_code error;
  // With the error code given, a missing outbox yields an empty walk instead of an exception, so
  // the verb prints nothing and succeeds.
  for (const auto& entry : std::filesystem::directory_iterator(device / "outbox", error)) {
    std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.' || !entry.is_regular_file()) continue;
    messages.emplace_back(name, entry.file_size());
  }
  // Names begin with the device time of sending, so the numeric order of that field is the order of sending.
  auto sendTime = [](const std::string& name) { return std::strtoull(name.c_str() + 4, nullptr, 10); };
  // Times are compared as numbers because text order would put "1000" before "999". Equal times
  // fall back to the name, which keeps the listing the same from run to run.
  std::sort(messages.begin(), messages.end(), [&](const auto& a, const auto& b) {
    return sendTime(a.first) != sendTime(b.first) ? sendTime(a.first) < sendTime(b.first) : a.first < b.first;
  });
  for (const auto& [name, bytes] : messages) {
    std::string kind = name.size() > 4 && name.compare(name.size() - 4, 4, ".mms") == 0   ? "mms"
                       : name.size() > 4 && name.compare(name.size() - 4, 4, ".eml") == 0 ? "email"
                                                                                          : "other";
    std::printf("message name=%s kind=%s bytes=%ju\n", host::quoteWord(name).c_str(), kind.c_str(), bytes);
  }
  return kExitOk;
}

std::string secondsText(double seconds) {
  char buffer[32];
  // %g drops needless zeros: 10.0 reads "10 s" and 0.5 reads "0.5 s".
  std::snprintf(buffer, sizeof buffer, "%g s", seconds);
  return buffer;
}

bool timedOut(Clock::time_point deadline) {
  return Clock::now() >= deadline;
}

Clock::time_point deadlineAfter(double seconds) {
  // Counts on the steady clock, so setting the host's time does not stretch or cut a wait. The
  // cast turns fractional seconds into whole clock ticks.
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Polls the journal until a line passes every filter. Lines that were there before the call count
// too, unless --since excludes them.
int waitJournal(const Options& options) {
  if (options.positional.size() != 1)
    return failWith("usage: wait journal KIND [--match TEXT] [--since N] [--timeout S]", kExitUsage);
  // A plain text search, not a JSON parse: it relies on the journal writing this field without
  // spaces around the colon. The closing quote keeps a kind from matching a longer one that begins
  // the same way.
  const std::string kind = "\"kind\":\"" + options.positional[0] + "\"";
  const auto deadline = deadlineAfter(options.timeout);
  // Lives outside the loop so that each round reads only what was added, while the line numbers
  // run on from the round before.
  JournalReader reader(platform::journalPath());
  for (;;) {
    std::vector<std::pair<size_t, std::string>> lines;
    reader.readNew(lines);
    for (const auto& [number, line] : lines) {
      // Line N itself is excluded: with --since 5 the first line that can match is number 6.
      if (number <= options.since || line.find(kind) == std::string::npos) continue;
      if (options.match && line.find(*options.match) == std::string::npos) continue;
      std::printf("%zu %s\n", number, line.c_str());
      return kExitOk;
    }
    // Checked after the read, so that even a timeout of 0 looks through the whole journal once.
    if (timedOut(deadline)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return failWith("no journal line of kind " + options.positional[0] +
                  (options.match ? " holding " + host::quoteWord(*options.match) : std::string()) + " within " +
                  secondsText(options.timeout));
}

// Asks the device for its window list again and again until the wanted state holds. Having no
// device is not an error at first, so the wait can begin before the device is started; with --gone
// it already fulfils the wait.
int waitWindow(const std::filesystem::path& device, const Options& options) {
  if (options.positional.size() != 1)
    return failWith("usage: wait window CLASS [--title T] [--gone] [--timeout S]", kExitUsage);
  const std::string& windowClass = options.positional[0];
  const auto deadline = deadlineAfter(options.timeout);
  // Remembers whether a device answered in any round, which decides between the two failure
  // messages at the end.
  bool running = false;
  for (;;) {
    if (auto reply = request(device, {"windows"})) {
      running = true;
      // An error from a running device ends the wait at once instead of being retried until the
      // deadline.
      if (reply->empty() || reply->back() != "ok") return printReply(*reply);
      std::optional<std::string> found;
      // Stops before the last line, which is the "ok" verdict and not a window.
      for (size_t i = 0; i + 1 < reply->size(); ++i) {
        host::Tokens tokens = host::tokenize((*reply)[i]);
        if (host::wordValue(tokens.words, "class") != windowClass) continue;
        if (options.title && host::wordValue(tokens.words, "title") != *options.title) continue;
        if (host::wordValue(tokens.words, "visible") != "1") continue;
        found = (*reply)[i];
        break;
      }
      if (found && !options.gone) {
        std::printf("%s\n", found->c_str());
        return kExitOk;
      }
      // A hidden window of the class was passed over above, so hiding it satisfies --gone just as
      // closing it does.
      if (!found && options.gone) return kExitOk;
    } else if (options.gone) {
      return kExitOk;  // no device runs, so no window shows
    }
    if (timedOut(deadline)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!running) return failWith("no device is running");
  return failWith(std::string(options.gone ? "a window of class " : "no visible window of class ") +
                  host::quoteWord(windowClass) + (options.title ? " titled " + host::quoteWord(*options.title) : "") +
                  (options.gone ? " still shows after " : " within ") + secondsText(options.timeout));
}

// Starts a device program as the phone's shell would: found in "\\Windows", then in the camera's folder.
int startVerb(const std::filesystem::path& device, const Words& args) {
  if (args.size() < 2) return failWith("usage: start PROGRAM [ARGS...]", kExitUsage);
  const std::string& name = args[1];
  std::vector<std::u16string> candidates;
  // A name with a backslash is a device path and is tried alone; a bare name is tried in both
  // folders, in this order.
  if (name.find('\\') != std::string::npos) {
    candidates.push_back(platform::utf8ToUtf16(name));
  } else {
    candidates.push_back(u"\\Windows\\" + platform::utf8ToUtf16(name));
    candidates.push_back(u"\\Program Files\\TaveloCamera\\" + platform::utf8ToUtf16(name));
  }
  std::u16string arguments;
  // Joins the arguments with single spaces and adds no quotes: "start X a b" passes "a b".
  for (size_t i = 2; i < args.size(); ++i) arguments += (i > 2 ? u" " : u"") + platform::utf8ToUtf16(args[i]);
  std::filesystem::path logs = device / "programs";
  std::error_code ignored;
  std::filesystem::create_directories(logs, ignored);
  std::string stem = std::filesystem::path(name).filename().string();
  // On the host only "/" separates path parts, so filename() leaves a device path whole. Cutting
  // at the last backslash turns "\Windows\Snapstart" into "Snapstart" for the log name.
  if (size_t slash = stem.rfind('\\'); slash != std::string::npos) stem = stem.substr(slash + 1);
  std::string logPath = (logs / (stem + ".log")).string();
  // The program writes to its log, not to whoever reads devicectl's output (which would wait for it to end).
  std::fflush(stdout);
  // Both streams are flushed before descriptors 1 and 2 are switched; text still in their buffers
  // would otherwise end up in the program's log.
  std::fflush(stderr);
  // Appending keeps the output of earlier runs. The close-on-exec flag stays with this descriptor
  // only: the copies that dup2 makes on 1 and 2 do not have it, so the program inherits those.
  int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log < 0) return failWith("cannot write " + logPath);
  // The saved copies must not reach the program, or whoever reads devicectl would wait for it as well.
  int savedOut = ::fcntl(1, F_DUPFD_CLOEXEC, 3), savedErr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  ::dup2(log, 1);
  ::dup2(log, 2);
  ::close(log);
  PROCESS_INFORMATION process{};
  bool started = false;
  DWORD error = 0;
  for (const std::u16string& program : candidates) {
    // CreateProcessW may write into the command line it is given, so each try gets a fresh copy.
    std::u16string line = arguments;
    started = CreateProcessW(program.c_str(), arguments.empty() ? nullptr : line.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, nullptr, &process);
    if (started) break;
    // Overwritten on each failure, so the message below reports the error of the last folder
    // tried.
    error = GetLastError();
  }
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  ::close(savedOut);
  ::close(savedErr);
  // Reported only now that descriptor 2 is the caller's stderr again; earlier, the message would
  // have gone into the log.
  if (!started) return failWith("cannot start " + name + " (error " + std::to_string(error) + ")");
  std::printf("started %s pid=%u\n", name.c_str(), process.dwProcessId);
  // Closing the handles only drops this process's hold on the program, which goes on running.
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  Words args(argv + 1, argv + argc);
  std::string deviceOption;
  // Accepted only as the very first words. The folder goes into the environment before
  // deviceRoot() is asked below, and is made absolute so that it no longer depends on the working
  // folder.
  if (args.size() >= 2 && args[0] == "--device") {
    deviceOption = args[1];
    args.erase(args.begin(), args.begin() + 2);
    std::error_code ignored;
    ::setenv("DEVICE_ROOT", std::filesystem::absolute(deviceOption, ignored).c_str(), 1);
  }
  if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    // Running without a verb is bad usage, so the help goes to stderr with status 2; asked for, it
    // is normal output with status 0.
    printHelp(args.empty() ? stderr : stdout);
    return args.empty() ? kExitUsage : kExitOk;
  }
  const std::filesystem::path device = platform::deviceRoot();
  const std::string& verb = args[0];
  if (verb == "reg") {
    // The first entry stands where a program name would, since regtoolMain takes its arguments in
    // the form of main's argv.
    std::vector<std::string> regArgs{"devicectl reg", "--device", device.string()};
    regArgs.insert(regArgs.end(), args.begin() + 1, args.end());
    std::vector<char*> pointers;
    // The pointers lead into the strings of regArgs, so they are gathered only after the last
    // insert, which could have moved them.
    for (std::string& arg : regArgs) pointers.push_back(arg.data());
    return platform::regtoolMain(static_cast<int>(pointers.size()), pointers.data());
  }
  if (verb == "journal") return journalVerb(args);
  if (verb == "start") return startVerb(device, args);
  if (verb == "outbox") return outboxVerb(device, args);
  if (verb == "wait") {
    if (args.size() < 2 || (args[1] != "window" && args[1] != "journal"))
      return failWith("usage: wait window CLASS ... | wait journal KIND ...", kExitUsage);
    // Starts at 2 to skip "wait" and the word after it; what remains positional is the class or
    // the kind.
    Options options = parseOptions(args, 2);
    if (!options.error.empty()) return failWith(options.error, kExitUsage);
    return args[1] == "window" ? waitWindow(device, options) : waitJournal(options);
  }
  // Checked before any connection is made, so that a mistyped verb gives the usage status 2
  // whether or not a device is running.
  if (!host::ControlCommands::knows(verb))
    return failWith("unknown verb " + host::quoteWord(verb) + " (see devicectl help)", kExitUsage);
  return runCommand(device, args);
}
