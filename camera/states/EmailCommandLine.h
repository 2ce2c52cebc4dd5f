// The command line the send screen gives the e-mail program. Every value is one argument however it is spelt:
// it is put between quotation marks, a quotation mark inside it is escaped with a backslash, and backslashes
// are doubled where they come before a quotation mark, which is how the phone's programs split their command
// lines. So no path can end its argument early and add a switch or a second attachment.
#pragma once

#include <windows.h>

#include <string>

// Appends `text` to `line` as one quoted argument.
void appendQuotedArgument(std::u16string& line, const WCHAR* text);

// "-subject" with the subject when given, "-body" with the body when given, then "-attach" with the path, one
// blank between the pieces.
std::u16string buildEmailCommandLine(const WCHAR* subject, const WCHAR* body, const WCHAR* attachment);
