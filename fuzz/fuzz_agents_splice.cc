// The AGENTS.md splice on arbitrary existing text: the user's bytes outside
// the markers never change, and splicing the result again changes nothing.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agents/agents_sync.h"
#include "agents/managed_section.h"
#include "common/unicode.h"

namespace {

const std::string& section() {
  static const std::string text = std::string(vs::kStartMarker) +
                                  "\n## Working preferences\n\n- Writing guidance: Short.\n\n"
                                  "Before publishing a static site, run the Settings copy check on its "
                                  "built HTML. Current user instructions take precedence over this section.\n" +
                                  std::string(vs::kEndMarker);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view existing(reinterpret_cast<const char*>(data), size);
  vs::Result<std::string> spliced = vs::splice_managed_section(existing, section());
  if (!spliced.ok()) return 0;
  const std::string& text = *spliced;
  const std::size_t start = existing.find(vs::kStartMarker);
  if (start != std::string_view::npos) {
    const std::size_t end = existing.find(vs::kEndMarker) + vs::kEndMarker.size();
    const std::string_view before = existing.substr(0, start);
    const std::string_view after = existing.substr(end);
    if (text != std::string(before) + section() + std::string(after)) std::abort();
  } else if (vs::unicode::is_valid_utf8(existing)) {
    const std::string_view kept = vs::unicode::trim_white_space_end(existing);
    if (text.compare(0, kept.size(), kept) != 0) std::abort();
  }
  vs::Result<std::string> again = vs::splice_managed_section(text, section());
  if (!again.ok() || *again != text) std::abort();
  return 0;
}
