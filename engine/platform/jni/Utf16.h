#pragma once
// Conversions between UTF-8 (the engine's text) and UTF-16 (Java's strings). Both are
// lenient: what is not valid on the way in becomes U+FFFD, so every result is valid.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// UTF-16 code units to UTF-8; a surrogate pair becomes one 4-byte character, a lone
// surrogate becomes U+FFFD.
std::string utf16ToUtf8(const char16_t* units, size_t count);
// UTF-8 to UTF-16 code units; characters above U+FFFF become surrogate pairs. Each byte
// that does not start a valid, shortest-form character becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);

}  // namespace engine
