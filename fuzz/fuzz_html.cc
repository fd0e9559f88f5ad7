// The page scanners on arbitrary text: no crash, sane counts, and linear
// time: some inputs are also repeated up to a quarter of a megabyte, where a
// quadratic scan would run into the fuzzer's timeout.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/unicode.h"
#include "copycheck/copy_check.h"
#include "copycheck/text_extraction.h"

namespace {

void check_page(std::string_view page) {
  const std::string cleaned = vs::clean_document(page);
  if (!vs::unicode::is_valid_utf8(cleaned)) std::abort();
  for (vs::Element element : {vs::Element::kH1, vs::Element::kP}) {
    for (std::string_view content : vs::find_elements(cleaned, element)) {
      if (content.data() < cleaned.data() ||
          content.data() + content.size() > cleaned.data() + cleaned.size()) {
        std::abort();
      }
      const std::string text = vs::visible_text(content);
      if (vs::count_words(text) > text.size()) std::abort();
    }
  }
  const std::string text = vs::visible_text(cleaned);
  if (!vs::unicode::is_valid_utf8(text)) std::abort();
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) std::abort();
  const std::string lowered = vs::unicode::to_lower(text);
  const std::string_view term = page.substr(0, std::min<std::size_t>(page.size(), 3));
  if (vs::unicode::is_valid_utf8(term)) {
    (void)vs::contains_blocked_term(lowered, vs::unicode::to_lower(term));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  if (!vs::unicode::is_valid_utf8(page)) return 0;
  check_page(page);
  if (size > 0 && size < 4096 && data[0] % 8 == 0) {
    std::string big;
    while (big.size() < 262144) big.append(page);
    check_page(big);
  }
  return 0;
}
