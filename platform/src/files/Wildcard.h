// Internal: the phone's file-name wildcards.
#pragma once

#include <string_view>

namespace platform {

// '*' matches any run of characters (also none), '?' exactly one; letters match without regard to case.
// A pattern ending in ".*" also matches the name without an extension ("*.*" matches every name).
bool matchesWildcard(std::u16string_view pattern, std::u16string_view name);
bool hasWildcard(std::u16string_view text);

}  // namespace platform
