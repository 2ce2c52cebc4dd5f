// The phone's picture-message library, as the camera loads it: doMMSCtxMenuCommand(1, path) puts the file into a
// new multimedia message and sends it to the device's outbox. While it works the messaging program's window is
// up over the camera.
//
// Device value "messaging.mms": "fail" makes the command fail, "slow:MS" makes it take MS device milliseconds.
#include <windows.h>

#include <ctime>
#include <string>

#include "MmsPdu.h"
#include "Outbox.h"
#include "platform/journal.h"
#include "platform/wstring.h"

#define MMS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kCommandSend = 1;
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUnknownCommand = 2;
constexpr int kNoFile = 3;
// The messaging program's windows carry a process id of their own.
constexpr DWORD kMessagingProcessId = 0x6D6D73;

int finish(const std::string& path, const char* result, int code, const std::string& message = {}, size_t bytes = 0) {
  platform::journal("handover", {{"program", "mms"}, {"path", path}, {"result", result},
                                 {"message", message}, platform::journalNumber("bytes", static_cast<long long>(bytes))});
  return code;
}

}  // namespace

MMS_EXPORT int doMMSCtxMenuCommand(int command, const WCHAR* path) {
  std::string pathText = path ? platform::utf16ToUtf8(path) : std::string();
  if (command != kCommandSend) return finish(pathText, "unknown command", kUnknownCommand);
  messaging::Behaviour behaviour = messaging::behaviourFor("messaging.mms");
  messaging::ProgramWindow window(u"TaveloMessaging", u"Messaging", kMessagingProcessId, u"Picture message");
  if (behaviour.delayMs) window.waitMs(behaviour.delayMs);
  if (behaviour.fail) return finish(pathText, "failed", kFailed);

  messaging::MmsPart part;
  if (!path || !messaging::readDeviceFile(path, part.data)) return finish(pathText, "no file", kNoFile);
  part.name = messaging::baseName(path);
  part.contentType = messaging::mediaTypeFor(part.name);
  std::string transaction = "T" + std::to_string(GetTickCount());
  std::string pdu = messaging::buildSendRequest(part, transaction, static_cast<uint64_t>(std::time(nullptr)));
  auto message = messaging::deliverToOutbox(pdu, ".mms");
  if (!message) return finish(pathText, "outbox failed", kFailed);
  return finish(pathText, "sent", kOk, *message, part.data.size());
}
