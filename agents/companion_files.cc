#include "agents/companion_files.h"

#include <algorithm>
#include <optional>

#include "agents/managed_section.h"
#include "agents/marked_file.h"
#include "common/unicode.h"

namespace vs {
namespace {

// Claude Code resolves an import relative to the importing file; Gemini CLI
// takes the "./" form.
constexpr CompanionFile kCompanions[] = {
    {"CLAUDE.md", "@AGENTS.md", {"@AGENTS.md", "@./AGENTS.md"}},
    {"CLAUDE.local.md", "@AGENTS.md", {"@AGENTS.md", "@./AGENTS.md"}},
    {".claude/CLAUDE.md", "@../AGENTS.md", {"@../AGENTS.md", "@../AGENTS.md"}},
    {"GEMINI.md", "@./AGENTS.md", {"@AGENTS.md", "@./AGENTS.md"}},
};

// A line that opens or closes a fenced code block: up to three spaces, then
// a run of three or more backticks or tildes, then `rest`. A backtick run
// followed by another backtick is inline code, not a fence.
struct Fence {
  char mark = 0;
  std::size_t length = 0;
  std::string_view rest;
};

std::optional<Fence> fence_of(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && at < 3 && line[at] == ' ') ++at;
  if (at == line.size() || (line[at] != '`' && line[at] != '~')) return std::nullopt;
  char mark = line[at];
  std::size_t run_end = line.find_first_not_of(mark, at);
  if (run_end == std::string_view::npos) run_end = line.size();
  if (run_end - at < 3) return std::nullopt;
  std::string_view rest = line.substr(run_end);
  if (mark == '`' && rest.find('`') != std::string_view::npos) return std::nullopt;
  return Fence{mark, run_end - at, rest};
}

bool closes(const Fence& open, std::string_view line) {
  std::optional<Fence> fence = fence_of(line);
  return fence && fence->mark == open.mark && fence->length >= open.length &&
         unicode::trim_white_space(fence->rest).empty();
}

bool is_import(std::string_view line, const CompanionFile& companion) {
  std::string_view trimmed = unicode::trim_white_space(line);
  return trimmed == companion.imports[0] || trimmed == companion.imports[1];
}

bool is_blank(std::string_view line) { return unicode::trim_white_space(line).empty(); }

// The last line of a text that ends with a line feed, without it.
std::string_view last_line(std::string_view text) {
  text.remove_suffix(1);
  std::size_t feed = text.rfind('\n');
  return feed == std::string_view::npos ? text : text.substr(feed + 1);
}

}  // namespace

std::span<const CompanionFile> companion_files() { return kCompanions; }

std::string companion_block(const CompanionFile& companion) {
  std::string block(kStartMarker);
  block += '\n';
  block += companion.import_line;
  block += '\n';
  block += kEndMarker;
  return block;
}

bool imports_agents_md(std::string_view text, std::size_t block_begin, std::size_t block_end,
                       const CompanionFile& companion) {
  std::string outside(text.substr(0, block_begin));
  outside += '\n';
  outside += text.substr(block_end);
  std::optional<Fence> open;
  std::string_view rest = outside;
  for (bool more = true; more;) {
    std::size_t feed = rest.find('\n');
    more = feed != std::string_view::npos;
    std::string_view line = rest.substr(0, feed);
    if (more) rest.remove_prefix(feed + 1);
    if (open) {
      if (closes(*open, line)) open.reset();
      continue;
    }
    open = fence_of(line);
    if (!open && is_import(line, companion)) return true;
  }
  return false;
}

std::string remove_marked_block(std::string_view text, std::size_t begin, std::size_t end) {
  std::size_t line_begin = begin == 0 ? std::string_view::npos : text.rfind('\n', begin - 1);
  line_begin = line_begin == std::string_view::npos ? 0 : line_begin + 1;
  std::size_t feed = text.find('\n', end);
  std::size_t line_end = feed == std::string_view::npos ? text.size() : feed;
  if (!is_blank(text.substr(line_begin, begin - line_begin)) ||
      !is_blank(text.substr(end, line_end - end))) {
    std::string kept(text.substr(0, begin));
    kept += text.substr(end);
    return kept;
  }
  std::string_view before = text.substr(0, line_begin);
  std::string_view after = text.substr(std::min(line_end + 1, text.size()));
  if (is_blank(after)) {
    std::string_view content = unicode::trim_white_space_end(before);
    if (content.empty()) return std::string();
    return std::string(before.substr(0, before.find('\n', content.size()) + 1));
  }
  std::size_t after_feed = after.find('\n');
  if ((before.empty() || is_blank(last_line(before))) && is_blank(after.substr(0, after_feed))) {
    after.remove_prefix(after_feed + 1);
  }
  std::string kept(before);
  kept += after;
  return kept;
}

Result<std::string> companion_text(std::string_view existing, const CompanionFile& companion) {
  Result<std::optional<MarkedSpan>> span = find_marked_block(existing, "");
  if (!span) return span.failure();
  std::size_t begin = *span ? (*span)->begin : existing.size();
  std::size_t end = *span ? (*span)->end : existing.size();
  if (imports_agents_md(existing, begin, end, companion)) {
    if (!*span) return std::string(existing);
    return remove_marked_block(existing, begin, end);
  }
  std::string block = companion_block(companion);
  if (!*span) return append_block(existing, block);
  std::string text(existing.substr(0, begin));
  text += block;
  text += existing.substr(end);
  return text;
}

}  // namespace vs
