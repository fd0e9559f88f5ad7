#pragma once

#include <string>
#include <string_view>

namespace vs {

// A short, stable name for a text: the 64-bit FNV-1a hash of its UTF-8
// bytes (offset basis 0xcbf29ce484222325, prime 0x100000001b3), written as
// 16 lower-case hexadecimal digits. The same text gives the same digits on
// every platform and in every version that keeps this definition; it tells
// texts apart, it does not hide them.
std::string text_fingerprint(std::string_view text);

}  // namespace vs
