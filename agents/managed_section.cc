#include "agents/managed_section.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/unicode.h"

namespace vs {
namespace {

constexpr std::string_view kHeading = "## Working preferences";
constexpr std::string_view kClosingParagraph =
    "Before publishing a static site, run the Settings copy check on its built HTML. "
    "Current user instructions take precedence over this section.";

// The guidance trimmed at both ends, each line feed turned into one space so
// the bullet stays on one line; carriage returns are kept as stored.
std::optional<std::string> guidance_line(const JsonValue& effective) {
  const std::string* guidance = string_member(effective, "writing.guidance");
  if (guidance == nullptr) return std::nullopt;
  std::string line = "- Writing guidance: ";
  for (char c : unicode::trim_white_space(*guidance)) line += c == '\n' ? ' ' : c;
  return line;
}

// The string terms in array order, exactly as stored; other elements are
// skipped, but a non-empty array always gives the line.
std::optional<std::string> blocked_terms_line(const JsonValue& effective) {
  const JsonValue* terms = find_member(effective, "writing.blockedTerms");
  if (terms == nullptr || !terms->is_array() || terms->empty()) return std::nullopt;
  std::string line = "- Avoid these terms in public copy: ";
  bool first = true;
  for (const JsonValue& term : *terms) {
    if (!term.is_string()) continue;
    if (!first) line += ", ";
    line += term.get_ref<const std::string&>();
    first = false;
  }
  line += '.';
  return line;
}

// A limit only when it was written as a plain non-negative integer.
std::optional<std::string> limit_line(const JsonValue& effective, std::string_view key,
                                      std::string_view element) {
  const JsonValue* value = find_member(effective, key);
  if (value == nullptr) return std::nullopt;
  std::optional<std::uint64_t> limit = digits_only_integer(*value);
  if (!limit) return std::nullopt;
  std::string line = "- In static website HTML, keep each ";
  line += element;
  line += " at or below ";
  line += std::to_string(*limit);
  line += " words.";
  return line;
}

// The bullets in their fixed order; none when `effective` is not an object.
std::vector<std::string> bullet_lines(const JsonValue& effective) {
  std::vector<std::string> lines;
  for (std::optional<std::string> line :
       {guidance_line(effective), blocked_terms_line(effective),
        limit_line(effective, "website.maxH1Words", "H1"),
        limit_line(effective, "website.maxParagraphWords", "paragraph")}) {
    if (line) lines.push_back(std::move(*line));
  }
  return lines;
}

}  // namespace

Result<std::string> render_managed_section(const JsonValue& effective) {
  std::vector<std::string> lines = bullet_lines(effective);
  if (lines.empty()) return Failure{"No settings to put in AGENTS.md"};

  std::string section(kStartMarker);
  section += '\n';
  section += kHeading;
  section += "\n\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) section += '\n';
    section += lines[i];
  }
  section += "\n\n";
  section += kClosingParagraph;
  section += '\n';
  section += kEndMarker;
  return section;
}

}  // namespace vs
