// The e-mail the e-mail program puts into the outbox: an RFC 5322 message built with GMime, a text part for the
// body and the file as a base64 attachment under its own name.
#pragma once

#include <string>
#include <vector>

namespace messaging {

struct MailAttachment {
  std::string name;  // UTF-8
  std::string mediaType;
  std::string data;
};

// The whole message, CRLF line ends.
std::string buildMailMessage(const std::string& subject, const std::string& body,
                             const std::vector<MailAttachment>& attachments);

}  // namespace messaging
