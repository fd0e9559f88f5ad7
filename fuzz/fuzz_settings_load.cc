// The settings reader on arbitrary file bytes: a document or one of the
// fixed messages; a loaded document written back loads to an equal one, and
// writing that again gives the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vs::Result<vs::SettingsDocument> document = vs::parse_settings(bytes);
  if (!document.ok()) {
    const std::string& m = document.message();
    if (m != "Settings file exceeds 1 MiB" && m != "Unsupported settings file format" &&
        m.rfind("Invalid settings file: ", 0) != 0) {
      std::abort();
    }
    return 0;
  }
  const std::string text = vs::serialize_settings(*document);
  vs::Result<vs::SettingsDocument> again = vs::parse_settings(text);
  if (!again.ok() || *again != *document) std::abort();
  if (vs::serialize_settings(*again) != text) std::abort();
  return 0;
}
