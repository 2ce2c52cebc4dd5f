/*
 * Assembles the binary message by appending encoded fields to one string in the order they are
 * sent. The small encoders turn numbers, lengths and texts into bytes. Lengths stand before what
 * they measure, so the part's headers are built separately and measured before they are appended.
 */
#include "MmsPdu.h"

namespace messaging {

namespace {

// Header field codes (short integers, high bit set).
constexpr char kMessageType = static_cast<char>(0x8C);
constexpr char kSendRequest = static_cast<char>(0x80);
constexpr char kTransactionId = static_cast<char>(0x98);
constexpr char kVersion = static_cast<char>(0x8D);
constexpr char kVersion12 = static_cast<char>(0x92);
constexpr char kDate = static_cast<char>(0x85);
constexpr char kFrom = static_cast<char>(0x89);
constexpr char kInsertAddressToken = static_cast<char>(0x81);
constexpr char kContentType = static_cast<char>(0x84);
constexpr char kMultipartMixed = static_cast<char>(0xA3);
// In a part's headers.
constexpr char kContentLocation = static_cast<char>(0x8E);
constexpr char kNameParameter = static_cast<char>(0x85);

std::string encodeMediaType(const std::string& type) {
  // The well-known content types the camera's files have; others go as text.
  if (type == "image/jpeg") return std::string(1, static_cast<char>(0x9E));
  if (type == "image/gif") return std::string(1, static_cast<char>(0x9D));
  if (type == "image/png") return std::string(1, static_cast<char>(0xA0));
  return encodeTextString(type);
}

// A byte count followed by the value, highest byte first: 1700000000 becomes 04 65 53 F1 00. The
// do loop gives zero one byte as well.
std::string encodeLongInteger(uint64_t value) {
  std::string bytes;
  do {
    bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
    value >>= 8;
  } while (value);
  return std::string(1, static_cast<char>(bytes.size())) + bytes;
}

}  // namespace

// Seven bits to a byte, highest group first, with the high bit set on all but the last byte: 200
// gives 81 48.
std::string encodeUintvar(uint64_t value) {
  std::string bytes(1, static_cast<char>(value & 0x7F));
  value >>= 7;
  while (value) {
    bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    value >>= 7;
  }
  return bytes;
}

// Lengths up to 30 fit in one byte; 31 is the marker for a uintvar that follows, so 31 itself
// becomes 1F 1F.
std::string encodeValueLength(size_t length) {
  if (length < 31) return std::string(1, static_cast<char>(length));
  return std::string(1, static_cast<char>(31)) + encodeUintvar(length);
}

std::string encodeTextString(const std::string& text) {
  // A text beginning with a byte above 127 is quoted so that it is not read as a short integer.
  std::string out;
  if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x80) out.push_back(static_cast<char>(0x7F));
  out += text;
  out.push_back('\0');
  return out;
}

std::string buildSendRequest(const MmsPart& part, const std::string& transactionId, uint64_t dateSeconds) {
  std::string pdu;
  pdu += kMessageType;
  pdu += kSendRequest;
  pdu += kTransactionId;
  pdu += encodeTextString(transactionId);
  pdu += kVersion;
  pdu += kVersion12;
  pdu += kDate;
  pdu += encodeLongInteger(dateSeconds);
  pdu += kFrom;
  pdu += encodeValueLength(1);
  pdu += kInsertAddressToken;
  pdu += kContentType;
  pdu += kMultipartMixed;

  // For DSC_0001.jpg as image/jpeg this is 1 + 1 + 13 = 15 bytes, the name's closing zero
  // included.
  std::string typeValue = encodeMediaType(part.contentType) + kNameParameter + encodeTextString(part.name);
  std::string headers = encodeValueLength(typeValue.size()) + typeValue;
  headers += kContentLocation;
  headers += encodeTextString(part.name);

  // The number of parts, then both lengths, so that a reader finds where headers and data end
  // without searching the data.
  pdu += encodeUintvar(1);
  pdu += encodeUintvar(headers.size());
  pdu += encodeUintvar(part.data.size());
  pdu += headers;
  pdu += part.data;
  return pdu;
}

}  // namespace messaging
