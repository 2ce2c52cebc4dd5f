// The messaging substitutes: the command-line splitting of the e-mail program against the send screen's quoting,
// the multimedia message's encoding, the e-mail's MIME structure, the outbox's write-then-rename, and the real
// library and program started the way the camera starts them.
#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "MailMessage.h"
#include "MmsPdu.h"
#include "Outbox.h"
#include "internal/Device.h"
#include "platform/device.h"
#include "platform/journal.h"
#include "platform/wstring.h"
#include "states/EmailCommandLine.h"
#include "testsupport/TestDevice.h"

namespace {

// Registered while statics are initialised, before the tests run. The framework owns the
// environment and deletes it; the pointer kept here gives the tests the device folder's host path.
const auto* const s_device = static_cast<testsupport::DeviceFolder*>(
    testing::AddGlobalTestEnvironment(new testsupport::DeviceFolder("messaging")));

using Args = std::vector<std::u16string>;

// One command line and the arguments it must give. The name becomes part of the test's name, so it
// may hold only letters and digits.
struct SplitCase {
  const char* name;
  const char16_t* line;
  Args expected;
};

class SplitArgumentsTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitArgumentsTest, SplitsAsThePhonesProgramsDo) {
  EXPECT_EQ(messaging::splitArguments(GetParam().line), GetParam().expected);
}

// In EvenBackslashesBeforeAMark the two backslashes give one and the mark closes the quotation, so
// the blank after it separates b. In OddBackslashesBeforeAMark three give one backslash and a
// literal mark, and the quotation stays open up to the last mark.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitArgumentsTest,
    testing::Values(
        SplitCase{"PlainWords", u"-attach a.jpg", {u"-attach", u"a.jpg"}},
        SplitCase{"BlanksAndTabsSeparate", u"  a \t b  ", {u"a", u"b"}},
        SplitCase{"QuotedBlanksStay", u"-attach \"\\My Pictures\\a b.jpg\"", {u"-attach", u"\\My Pictures\\a b.jpg"}},
        SplitCase{"EscapedQuotationMark", u"\"a\\\"b\"", {u"a\"b"}},
        SplitCase{"EvenBackslashesBeforeAMark", u"\"a\\\\\" b", {u"a\\", u"b"}},
        SplitCase{"OddBackslashesBeforeAMark", u"\"a\\\\\\\"b\"", {u"a\\\"b"}},
        SplitCase{"BackslashesElsewhereLiteral", u"\\\\server\\x", {u"\\\\server\\x"}},
        SplitCase{"TwoMarksInsideQuotesGiveOne", u"\"a\"\"b\"", {u"a\"b"}},
        SplitCase{"EmptyQuotedArgument", u"\"\" x", {u"", u"x"}},
        SplitCase{"QuoteJoinsAdjacentText", u"ab\"c d\"e", {u"abc de"}},
        SplitCase{"UnclosedQuoteRunsToTheEnd", u"\"a b", {u"a b"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// File names that mean something to a command line, in a folder and as the attachment's own name.
struct HostileName {
  const char* name;
  const char16_t* fileName;
  // MailProgramTest creates the file only when this is true; otherwise it expects the program to
  // end with an error and the outbox to stay empty.
  bool deviceAllows;  // the device's file system refuses < > : " | * ? and control characters in names
};

// Several names would change the number of arguments if they were put between quotation marks
// unescaped: QuoteThenSwitch would close the quotation and add a second -attach with secret.jpg.
const HostileName kHostileNames[] = {
    {"Blanks", u"my holiday picture.jpg", true},
    {"QuotationMark", u"say \"cheese\".jpg", false},
    {"QuoteThenSwitch", u"x\" -attach \"secret.jpg", false},
    {"LeadingQuote", u"\"quoted\".jpg", false},
    {"TwoQuotes", u"a\"\"b.jpg", false},
    {"PipesAndRedirections", u"a|b<c>d.jpg", false},
    {"Tab", u"tab\there.jpg", false},
    {"ShellCharacters", u"a&b^c%d%!e;f$(g)`h`=i,j+k@l#m~.jpg", true},
    {"SwitchInTheName", u"x -attach secret.jpg", true},
    {"LeadingDash", u"-attach.jpg", true},
    {"NonLatin", u"\u5199\u771f \u00fcml\u00e4ut.jpg", true},
    {"ApostropheAndBrackets", u"it's [1] {2}.jpg", true},
};

class HostileNameTest : public testing::TestWithParam<HostileName> {};

// Checks that the send screen's builder and splitArguments are inverses of each other: whatever
// the name holds, the path has to come back unchanged, with no argument more or less.
TEST_P(HostileNameTest, EmailCommandLineGivesThePathBackAsExactlyOneArgument) {
  const std::u16string path = std::u16string(u"\\My Documents\\My Pictures\\") + GetParam().fileName;
  std::u16string line = buildEmailCommandLine(nullptr, nullptr, path.c_str());
  EXPECT_EQ(messaging::splitArguments(line), (Args{u"-attach", path}));
  // A quotation mark straight after a folder's backslash, and backslashes at the very end.
  const std::u16string odd = std::u16string(u"\\dir\\") + GetParam().fileName + u"\\\\";
  EXPECT_EQ(messaging::splitArguments(buildEmailCommandLine(odd.c_str(), odd.c_str(), odd.c_str())),
            (Args{u"-subject", odd, u"-body", odd, u"-attach", odd}));
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNameTest, testing::ValuesIn(kHostileNames),
                         [](const testing::TestParamInfo<HostileName>& info) { return std::string(info.param.name); });

// A null subject or body leaves its switch out altogether, and the values stand between quotation
// marks even when they hold no blank.
TEST(EmailCommandLineTest, TheSendScreensLineHoldsOnlyTheAttachmentSwitch) {
  EXPECT_EQ(buildEmailCommandLine(nullptr, nullptr, u"\\My Documents\\a b.jpg"), u"-attach \"\\My Documents\\a b.jpg\"");
  EXPECT_EQ(buildEmailCommandLine(u"hi", u"text", u"\\a.jpg"), u"-subject \"hi\" -body \"text\" -attach \"\\a.jpg\"");
}

struct UintvarCase {
  uint64_t value;
  // A string with its own length, because an encoding may contain zero bytes.
  std::string bytes;
};

// The values sit on both sides of each change in length: 127 is the last to fit in seven bits,
// 16383 the last in fourteen. Expected bytes that contain a zero are given with a length, since a
// plain literal would end there.
TEST(MmsPduTest, UintvarsAndValueLengths) {
  const UintvarCase cases[] = {{0, std::string(1, '\0')},
                               {127, "\x7F"},
                               {128, std::string("\x81\x00", 2)},
                               {16383, "\xFF\x7F"},
                               {16384, std::string("\x81\x80\x00", 3)}};
  for (const auto& c : cases) {
    EXPECT_EQ(messaging::encodeUintvar(c.value), c.bytes) << c.value;
  }
  // 30 is the last length written as a single byte. 200 is 1 * 128 + 72, hence 81 48 after the
  // marker 1F.
  EXPECT_EQ(messaging::encodeValueLength(30), "\x1E");
  EXPECT_EQ(messaging::encodeValueLength(31), std::string("\x1F\x1F"));
  EXPECT_EQ(messaging::encodeValueLength(200), std::string("\x1F\x81\x48"));
  // The eight bytes are the quote 7F, two for the letter, four for ".jpg" and the closing zero.
  EXPECT_EQ(messaging::encodeTextString("\xC3\xA4.jpg"), std::string("\x7F\xC3\xA4.jpg\0", 8));
}

// Reads a uintvar at `at`, moving it on.
uint64_t readUintvar(const std::string& bytes, size_t& at) {
  uint64_t value = 0;
  while (at < bytes.size()) {
    unsigned char b = static_cast<unsigned char>(bytes[at++]);
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return value;
}

TEST(MmsPduTest, SendRequestCarriesThePartWhole) {
  std::string data(70000, '\0');
  // 7 has no factor in common with 256, so the pattern runs through every byte value, zero
  // included, before it repeats. The size of 70000 also needs a uintvar of three bytes.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::string pdu = messaging::buildSendRequest({"DSC_0001.jpg", "image/jpeg", data}, "T1", 1700000000);
  ASSERT_GT(pdu.size(), data.size());
  EXPECT_EQ(pdu.substr(0, 2), "\x8C\x80");  // m-send-req first, as the encapsulation demands
  EXPECT_EQ(pdu.substr(2, 4), std::string("\x98T1\0", 4));
  EXPECT_EQ(pdu.substr(6, 2), "\x8D\x92");
  // The first match is the message's own content type: the fields before it, with this transaction
  // id and date, do not contain this pair of bytes, though the data may.
  size_t body = pdu.find("\x84\xA3");
  ASSERT_NE(body, std::string::npos);
  size_t at = body + 2;
  EXPECT_EQ(readUintvar(pdu, at), 1u);
  uint64_t headersLength = readUintvar(pdu, at);
  uint64_t dataLength = readUintvar(pdu, at);
  EXPECT_EQ(dataLength, data.size());
  // `at` now stands behind the three uintvars, on the first byte of the part's headers.
  std::string headers = pdu.substr(at, headersLength);
  // headers[0] is the value length, a single byte here because the type and name take 15 bytes,
  // under the limit of 31.
  EXPECT_EQ(static_cast<unsigned char>(headers[1]), 0x9E);  // image/jpeg
  // The literal is split after \x85 because the D of the name would otherwise be read as another
  // hex digit. The 14 bytes are the token, twelve characters and the closing zero.
  EXPECT_NE(headers.find(std::string("\x85" "DSC_0001.jpg\0", 14)), std::string::npos);
  EXPECT_NE(headers.find(std::string("\x8E" "DSC_0001.jpg\0", 14)), std::string::npos);
  // Taken to the end of the message, so this also shows that nothing follows the data.
  EXPECT_EQ(pdu.substr(at + headersLength), data);
}

struct ParsedAttachment {
  std::string fileName;
  std::string mediaType;
  std::string data;
};

// Reads a message back with the MIME library's parser: its attachments, decoded.
std::vector<ParsedAttachment> parseAttachments(const std::string& bytes, std::string* subject = nullptr) {
  g_mime_init();
  std::vector<ParsedAttachment> found;
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  if (message) {
    if (subject) *subject = g_mime_message_get_subject(message) ? g_mime_message_get_subject(message) : "";
    GMimeObject* top = g_mime_message_get_mime_part(message);
    if (GMIME_IS_MULTIPART(top)) {
      GMimeMultipart* multipart = GMIME_MULTIPART(top);
      for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
        GMimeObject* object = g_mime_multipart_get_part(multipart, i);
        // Passes over the text part, which carries no attachment disposition.
        if (!GMIME_IS_PART(object) || !g_mime_part_is_attachment(GMIME_PART(object))) continue;
        GMimePart* part = GMIME_PART(object);
        ParsedAttachment attachment;
        const char* name = g_mime_part_get_filename(part);
        attachment.fileName = name ? name : "";
        char* type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object));
        attachment.mediaType = type;
        g_free(type);
        GMimeStream* out = g_mime_stream_mem_new();
        // Undoes the transfer encoding while writing, so the collected bytes compare directly with
        // the original file.
        g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(part), out);
        GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
        attachment.data.assign(reinterpret_cast<const char*>(array->data), array->len);
        g_object_unref(out);
        found.push_back(attachment);
      }
    }
    g_object_unref(message);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  return found;
}

TEST(MailMessageTest, AttachmentKeepsItsNameAndBytesAndLinesEndInCrLf) {
  std::string data;
  // Runs through all 256 byte values, line feeds among them; base64 keeps those from appearing as
  // bare line ends in the message.
  for (int i = 0; i < 5000; ++i) data.push_back(static_cast<char>(i % 256));
  std::string name = "say \"cheese\" \xE5\x86\x99.jpg";
  std::string message = messaging::buildMailMessage("", "", {{name, "image/jpeg", data}});
  EXPECT_NE(message.find("\r\n\r\n"), std::string::npos);
  // Looks at each line feed of the whole message, headers and encoded attachment alike, and
  // requires a carriage return before it.
  for (size_t i = message.find('\n'); i != std::string::npos; i = message.find('\n', i + 1)) {
    ASSERT_GT(i, 0u);
    ASSERT_EQ(message[i - 1], '\r') << "bare line feed at " << i;
  }
  // The CRLF put in front lets the first header match the same "\r\nName: " pattern as the others;
  // the + 2 keeps the line end of the last one.
  std::string headers = "\r\n" + message.substr(0, message.find("\r\n\r\n") + 2);
  EXPECT_NE(headers.find("\r\nFrom: "), std::string::npos) << headers;
  EXPECT_NE(headers.find("\r\nDate: "), std::string::npos) << headers;
  EXPECT_NE(headers.find("\r\nMessage-Id: "), std::string::npos) << headers;
  auto attachments = parseAttachments(message);
  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_EQ(attachments[0].fileName, name);
  EXPECT_EQ(attachments[0].mediaType, "image/jpeg");
  EXPECT_EQ(attachments[0].data, data);
}

// Hidden files are listed too, so a temporary file left behind would show in the count. Sorting
// gives a fixed order, which the directory iterator does not promise.
std::vector<std::filesystem::path> outboxFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(messaging::outboxFolder())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Binary mode keeps the bytes as they are; a file that cannot be opened reads as empty.
std::string readHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class OutboxTest : public testing::Test {
 protected:
  // Starts each test with an empty outbox, which outboxFolder makes again on its next call, and
  // clears both control values so that a "fail" set by one test does not reach the next.
  void SetUp() override {
    std::filesystem::remove_all(messaging::outboxFolder());
    platform::DeviceState::instance().setValue("messaging.mms", "");
    platform::DeviceState::instance().setValue("messaging.mail", "");
  }
  // A file of the device's phone memory with `bytes`; its device path.
  std::u16string deviceFile(const std::u16string& name, const std::string& bytes) {
    std::filesystem::path host = s_device->root() / "root" / "My Documents" / "My Pictures" / platform::utf16ToUtf8(name);
    testsupport::writeFile(host, bytes);
    return u"\\My Documents\\My Pictures\\" + name;
  }
};

TEST_F(OutboxTest, DeliveryLeavesOnlyTheFinishedMessage) {
  auto name = messaging::deliverToOutbox("hello", ".eml");
  ASSERT_TRUE(name.has_value());
  auto files = outboxFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string(), *name);
  EXPECT_EQ(files[0].extension(), ".eml");
  EXPECT_EQ(readHostFile(files[0]), "hello");
}

using MmsCommand = int (*)(int, const WCHAR*);

TEST_F(OutboxTest, PictureMessageLibraryPutsTheFileIntoOneMessage) {
  std::string picture(123457, 'p');
  picture[0] = '\xFF';
  std::u16string path = deviceFile(u"DSC_0007.jpg", picture);
  HMODULE library = LoadLibraryW(u"getMMSCtxMenuInfo.dll");
  ASSERT_NE(library, nullptr);
  auto command = reinterpret_cast<MmsCommand>(GetProcAddressW(library, u"doMMSCtxMenuCommand"));
  ASSERT_NE(command, nullptr);

  // An unknown command and a missing file both return before anything is delivered, so the outbox
  // must still be empty afterwards.
  EXPECT_NE(command(2, path.c_str()), 0);  // only command 1 sends
  EXPECT_NE(command(1, u"\\My Documents\\My Pictures\\gone.jpg"), 0);
  EXPECT_TRUE(outboxFiles().empty());

  EXPECT_EQ(command(1, path.c_str()), 0);
  auto files = outboxFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".mms");
  std::string pdu = readHostFile(files[0]);
  EXPECT_EQ(pdu.substr(0, 2), "\x8C\x80");
  ASSERT_GE(pdu.size(), picture.size());
  // The part's data is the last thing in the message, so the picture has to be its exact tail.
  EXPECT_EQ(pdu.substr(pdu.size() - picture.size()), picture);

  // The library asks for its behaviour on each command, so the value takes effect without loading
  // it again. The count stays at one, the message sent before.
  platform::DeviceState::instance().setValue("messaging.mms", "fail");
  EXPECT_NE(command(1, path.c_str()), 0);
  EXPECT_EQ(outboxFiles().size(), 1u);
  FreeLibrary(library);
}

// Takes the clean outbox and deviceFile from OutboxTest and adds the file name as a parameter.
class MailProgramTest : public OutboxTest, public testing::WithParamInterface<HostileName> {};

// Writes a path the way the journal line is expected to hold it: \a.jpg becomes \\a.jpg. Tab is
// the one control character in the table of names, so no other is handled; UTF-8 bytes pass
// through.
std::string jsonEscaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The last journal line of the e-mail program's hand-overs.
std::string lastMailHandOver() {
  std::ifstream in(platform::journalPath());
  std::string line, last;
  while (std::getline(in, line)) {
    if (line.find("\"kind\":\"handover\"") != std::string::npos && line.find("\"program\":\"tmail\"") != std::string::npos) {
      last = line;
    }
  }
  return last;
}

// The real program, started as the camera starts it: the path arrives as one argument, unchanged, and a file the
// device can hold is attached under its own name, whole and alone.
TEST_P(MailProgramTest, HostileFileNameArrivesAsTheOneAttachment) {
  std::string picture = "\xFF\xD8 picture bytes ";
  // Putting the name into the content makes the bytes differ from case to case, so a wrong file
  // would be noticed.
  picture += platform::utf16ToUtf8(GetParam().fileName);
  const std::u16string folder = u"\\My Documents\\My Pictures\\";
  std::u16string path = folder + GetParam().fileName;
  if (GetParam().deviceAllows) deviceFile(GetParam().fileName, picture);
  // Present in every case, so that a name split into a second -attach would have a real file to
  // refer to.
  deviceFile(u"secret.jpg", "not to be sent");
  std::u16string line = buildEmailCommandLine(nullptr, nullptr, path.c_str());
  PROCESS_INFORMATION process{};
  // The command line is passed as a writable buffer, as CreateProcessW takes it, which is why
  // `line` is not const.
  ASSERT_TRUE(CreateProcessW(u"\\Windows\\tmail.exe", line.data(), nullptr, nullptr, FALSE, 0x10, nullptr, nullptr,
                             nullptr, &process));
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  // Starts at a value other than 0, so that a code that was never filled in does not pass for
  // success.
  DWORD exitCode = 99;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);

  std::string handOver = lastMailHandOver();
  // The journal must show the whole path as one attachment, a count of one and nothing ignored,
  // even for a name the device cannot hold: the splitting is checked apart from whether the file
  // exists.
  EXPECT_NE(handOver.find("\"attachments\":\"" + jsonEscaped(platform::utf16ToUtf8(path)) + "\""), std::string::npos)
      << handOver;
  EXPECT_NE(handOver.find("\"count\":1"), std::string::npos) << handOver;
  EXPECT_NE(handOver.find("\"ignored\":\"\""), std::string::npos) << handOver;
  auto files = outboxFiles();
  // No such file was created, so the program has to report an error and leave no message.
  if (!GetParam().deviceAllows) {
    EXPECT_NE(exitCode, 0u);
    EXPECT_TRUE(files.empty());
    return;
  }
  EXPECT_EQ(exitCode, 0u);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".eml");
  auto attachments = parseAttachments(readHostFile(files[0]));
  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_EQ(attachments[0].fileName, platform::utf16ToUtf8(GetParam().fileName));
  EXPECT_EQ(attachments[0].data, picture);
}

INSTANTIATE_TEST_SUITE_P(Names, MailProgramTest, testing::ValuesIn(kHostileNames),
                         [](const testing::TestParamInfo<HostileName>& info) { return std::string(info.param.name); });

// The file exists and its name is plain, so the failure comes from the control value and not from
// the path.
TEST_F(OutboxTest, MailProgramThatFailsWritesNothing) {
  std::u16string path = deviceFile(u"DSC_0001.jpg", "x");
  platform::DeviceState::instance().setValue("messaging.mail", "fail");
  std::u16string line = buildEmailCommandLine(nullptr, nullptr, path.c_str());
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(u"\\Windows\\tmail.exe", line.data(), nullptr, nullptr, FALSE, 0x10, nullptr, nullptr,
                             nullptr, &process));
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  // Starts at 0 here, so that an exit code that was never filled in fails the check for an error.
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  EXPECT_NE(exitCode, 0u);
  EXPECT_TRUE(outboxFiles().empty());
}

}  // namespace
