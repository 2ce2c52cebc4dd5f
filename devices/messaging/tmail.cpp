// The phone's e-mail program, "\Windows\tmail.exe": started with a command line of switches
//   -subject "TEXT"   -body "TEXT"   -attach "PATH"   (each may be given once; -attach more than once)
// it opens its compose window, builds the message with the files attached and puts it into the device's outbox.
// Unknown words are ignored, as the phone's program does; each start is journaled.
//
// Device value "messaging.mail": "fail" makes it end without a message, "slow:MS" makes it take MS device
// milliseconds before the message is written.
#include <windows.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "MailMessage.h"
#include "Outbox.h"
#include "platform/journal.h"
#include "platform/wstring.h"

namespace {

constexpr DWORD kMailProcessId = 0x746D6C;

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    if (!out.empty()) out += '\n';
    out += text;
  }
  return out;
}

int run(const std::u16string& commandLine) {
  std::vector<std::u16string> arguments = messaging::splitArguments(commandLine);
  std::string subject, body;
  std::vector<std::u16string> attachments;
  std::vector<std::string> ignored;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::u16string& word = arguments[i];
    bool hasValue = i + 1 < arguments.size();
    if (word == u"-subject" && hasValue) {
      subject = platform::utf16ToUtf8(arguments[++i]);
    } else if (word == u"-body" && hasValue) {
      body = platform::utf16ToUtf8(arguments[++i]);
    } else if (word == u"-attach" && hasValue) {
      attachments.push_back(arguments[++i]);
    } else {
      ignored.push_back(platform::utf16ToUtf8(word));
    }
  }
  std::vector<std::string> attachmentTexts;
  for (const auto& path : attachments) attachmentTexts.push_back(platform::utf16ToUtf8(path));

  auto report = [&](const char* result, const std::string& message) {
    platform::journal("handover", {{"program", "tmail"}, {"attachments", joined(attachmentTexts)},
                                   platform::journalNumber("count", static_cast<long long>(attachments.size())),
                                   {"subject", subject}, {"ignored", joined(ignored)}, {"result", result},
                                   {"message", message}});
  };

  messaging::Behaviour behaviour = messaging::behaviourFor("messaging.mail");
  messaging::ProgramWindow window(u"TaveloMailCompose", u"New message", kMailProcessId, u"E-mail");
  if (behaviour.delayMs) window.waitMs(behaviour.delayMs);
  if (behaviour.fail) {
    report("failed", {});
    return 1;
  }
  std::vector<messaging::MailAttachment> files;
  for (const auto& path : attachments) {
    messaging::MailAttachment file;
    if (!messaging::readDeviceFile(path.c_str(), file.data)) {
      report("no file", {});
      return 2;
    }
    file.name = messaging::baseName(path);
    file.mediaType = messaging::mediaTypeFor(file.name);
    files.push_back(std::move(file));
  }
  auto message = messaging::deliverToOutbox(messaging::buildMailMessage(subject, body, files), ".eml");
  if (!message) {
    report("outbox failed", {});
    return 3;
  }
  report("sent", *message);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The platform hands the command line over as it was given; a caller that split it is joined back.
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return run(platform::utf8ToUtf16(line));
}
