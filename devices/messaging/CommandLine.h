// A program's command line split into arguments as the phone's C runtime does it: arguments are separated by
// blanks or tabs outside quotation marks; a quotation mark starts or ends a quoted stretch (where blanks belong to
// the argument, and two quotation marks in a row give one); 2n backslashes before a quotation mark give n
// backslashes and the mark keeps its meaning, 2n + 1 give n backslashes and a literal quotation mark; other
// backslashes are literal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace messaging {

std::vector<std::u16string> splitArguments(std::u16string_view commandLine);

}  // namespace messaging
