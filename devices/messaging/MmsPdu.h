// A multimedia message as the phone's messaging client sends it: an m-send-req in the binary encapsulation of
// the multimedia messaging service (WSP header encoding, a multipart/mixed body).
#pragma once

#include <cstdint>
#include <string>

namespace messaging {

struct MmsPart {
  std::string name;         // the file's name, UTF-8
  std::string contentType;  // "image/jpeg", "video/3gpp", ...
  std::string data;
};

// The whole message: message type, transaction id, version 1.2, date (seconds since 1970), From (the phone's own
// number, filled in by the network), the content type multipart/mixed, then the one part with its content
// type, name parameter and Content-Location.
std::string buildSendRequest(const MmsPart& part, const std::string& transactionId, uint64_t dateSeconds);

// Building blocks, also used by the tests.
std::string encodeUintvar(uint64_t value);
std::string encodeValueLength(size_t length);
std::string encodeTextString(const std::string& text);

}  // namespace messaging
