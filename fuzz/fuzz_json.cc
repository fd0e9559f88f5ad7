// JSON reader round trip: whatever parses must write back (compact and
// pretty) to text that parses to the same value.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vs::Result<vs::JsonValue> value = vs::parse_json(text);
  if (!value.ok()) {
    if (value.message().find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  for (const std::string& written : {vs::to_compact_json(*value), vs::to_pretty_json(*value)}) {
    vs::Result<vs::JsonValue> again = vs::parse_json(written);
    if (!again.ok() || *again != *value) std::abort();
    if (vs::to_compact_json(*again) != vs::to_compact_json(*value)) std::abort();
  }
  return 0;
}
