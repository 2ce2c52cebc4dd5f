/*
 * Builds a mail as a tree of GMime objects, a multipart/mixed body holding the text part and then
 * one part per attachment, and serialises the tree into a memory stream whose bytes become the
 * returned string. Each object made here is released once the object that takes it in holds its
 * own reference; the message itself goes last.
 */
#include "MailMessage.h"

#include <gmime/gmime.h>

#include <mutex>

namespace messaging {

namespace {

// Lets concurrent first callers wait until the library is initialised, and later calls pass
// straight through.
void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

GMimePart* attachmentPart(const MailAttachment& attachment) {
  std::string type = attachment.mediaType;
  size_t slash = type.find('/');
  // "image/jpeg" splits into "image" and "jpeg"; a type without a slash becomes
  // application/octet-stream.
  std::string major = slash == std::string::npos ? "application" : type.substr(0, slash);
  std::string minor = slash == std::string::npos ? "octet-stream" : type.substr(slash + 1);
  GMimePart* part = g_mime_part_new_with_type(major.c_str(), minor.c_str());
  g_mime_object_set_disposition(GMIME_OBJECT(part), GMIME_DISPOSITION_ATTACHMENT);
  g_mime_part_set_filename(part, attachment.name.c_str());
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(attachment.data.data(), attachment.data.size());
  // The default encoding declares the stream's bytes as raw. The base64 set on the part below is
  // what GMime applies when the message is written.
  GMimeDataWrapper* content = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
  g_mime_part_set_content(part, content);
  g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
  g_object_unref(content);
  g_object_unref(stream);
  return part;
}

}  // namespace

std::string buildMailMessage(const std::string& subject, const std::string& body,
                             const std::vector<MailAttachment>& attachments) {
  initialiseOnce();
  GMimeMessage* message = g_mime_message_new(TRUE);
  g_mime_message_add_mailbox(message, GMIME_ADDRESS_TYPE_FROM, "Phone owner", "owner@phone.invalid");
  g_mime_message_set_subject(message, subject.c_str(), "utf-8");
  GDateTime* now = g_date_time_new_now_local();
  g_mime_message_set_date(message, now);
  g_date_time_unref(now);
  char* id = g_mime_utils_generate_message_id("phone.invalid");
  g_mime_message_set_message_id(message, id);
  g_free(id);

  GMimeMultipart* multipart = g_mime_multipart_new_with_subtype("mixed");
  GMimeTextPart* text = g_mime_text_part_new_with_subtype("plain");
  g_mime_text_part_set_text(text, body.c_str());
  g_mime_multipart_add(multipart, GMIME_OBJECT(text));
  g_object_unref(text);
  for (const MailAttachment& attachment : attachments) {
    GMimePart* part = attachmentPart(attachment);
    g_mime_multipart_add(multipart, GMIME_OBJECT(part));
    g_object_unref(part);
  }
  g_mime_message_set_mime_part(message, GMIME_OBJECT(multipart));
  g_object_unref(multipart);

  GMimeFormatOptions* options = g_mime_format_options_new();
  g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
  GMimeStream* out = g_mime_stream_mem_new();
  g_mime_object_write_to_stream(GMIME_OBJECT(message), options, out);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
  // The byte array belongs to the stream, so it has to be copied before the stream is released.
  std::string result(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_object_unref(out);
  g_mime_format_options_free(options);
  g_object_unref(message);
  return result;
}

}  // namespace messaging
