/*
 * Builds the one-line JSON answer that tells an agent host which violations its written pages
 * have. hook_answer gathers the violation lines of the checked pages and remembers the pages that
 * have some; from those it makes a full and a short heading. hook_reason then joins heading and
 * lines, dropping lines from the end when the text would pass the limit. Without violations the
 * answer is empty.
 */
#include "report/hook_answer.h"

#include "common/json.h"
#include "common/unicode.h"
#include "report/report_formats.h"

namespace vs {
namespace {

using unicode::character_count;

constexpr std::string_view kBreaks = "the user's copy preferences";

std::string more_line(std::size_t left) {
  return "... and " + std::to_string(left) + (left == 1 ? " more violation" : " more violations");
}

// "The file page.html was written and saved, but it breaks ..." for one
// page; several pages are named when their names are short, else counted.
std::string heading_for(const std::vector<const HookPage*>& pages) {
  // A single page is named however long its path is; hook_reason falls back to the short heading
  // if that leaves too little room.
  if (pages.size() == 1) {
    return "The file " + pages.front()->shown + " was written and saved, but it breaks " +
           std::string(kBreaks) + "; revise it to follow them.";
  }
  std::string names;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Three pages read "a, b and c", two read "a and b".
    if (i > 0) names += i + 1 == pages.size() ? " and " : ", ";
    names += pages[i]->shown;
  }
  constexpr std::size_t kNamesShown = 500;
  const std::string files = character_count(names) <= kNamesShown
                                ? "The files " + names
                                : std::to_string(pages.size()) + " files";
  return files + " were written and saved, but they break " + std::string(kBreaks) +
         "; revise them to follow them.";
}

// Contains no file name, so long paths cannot lengthen it.
std::string short_heading_for(std::size_t pages) {
  return std::string(pages == 1 ? "A file was" : "Files were") +
         " written and saved, but the violations below break " + std::string(kBreaks) +
         "; revise the written text to follow them.";
}

}  // namespace

std::string hook_reason(std::string_view heading, std::string_view short_heading,
                        const std::vector<std::string>& lines, std::size_t limit) {
  std::size_t total = character_count(heading);
  // The added 1 is the line feed before each line.
  for (const std::string& line : lines) total += 1 + character_count(line);
  std::string out(heading);
  if (total <= limit) {
    for (const std::string& line : lines) out += "\n" + line;
    return out;
  }
  // Lines are taken while the kept ones and the closing line still fit; the
  // closing line only grows shorter as more lines are kept.
  std::size_t used = character_count(heading);
  // Tested with the count of all lines, the longest closing line that can occur.
  if (used + 1 + character_count(more_line(lines.size())) > limit) {
    out = std::string(short_heading);
    used = character_count(short_heading);
  }
  std::size_t kept = 0;
  for (; kept < lines.size(); ++kept) {
    const std::size_t with_line = used + 1 + character_count(lines[kept]);
    const std::size_t left = lines.size() - kept - 1;
    // With 100 characters used, a line of 50 and 3 lines left, this is 151 + 1 + 25 = 177. The
    // last line needs no room for a closing line.
    const std::size_t needed = left == 0 ? with_line : with_line + 1 + character_count(more_line(left));
    // Stops at the first line that does not fit, even if a later one is shorter, so the kept lines
    // are an unbroken run from the start.
    if (needed > limit) break;
    out += "\n" + lines[kept];
    used = with_line;
  }
  if (kept == lines.size()) return out;  // all fit beside the short heading
  return out + "\n" + more_line(lines.size() - kept);
}

std::string hook_answer(const std::vector<HookPage>& pages) {
  std::vector<const HookPage*> failing;
  std::vector<std::string> lines;
  for (const HookPage& page : pages) {
    if (page.located == nullptr) continue;
    std::vector<std::string> own =
        text_violation_lines(*page.located, ReportPlace{page.shown, "", ""});
    if (own.empty()) continue;
    // Points into `pages`, which outlives this list.
    failing.push_back(&page);
    for (std::string& line : own) {
      // hook_reason puts its own line feed before each line; keeping this one would leave blank
      // lines in the text.
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(std::move(line));
    }
  }
  if (lines.empty()) return "";
  JsonValue answer = JsonValue::object();
  answer["decision"] = "block";
  // Both headings are made from the failing pages only, so a page that passed is not named as
  // breaking the preferences.
  answer["reason"] = hook_reason(heading_for(failing), short_heading_for(failing.size()), lines);
  // JSON escapes the line feeds inside the reason, so the answer stays on one line.
  return to_compact_json(answer) + "\n";
}

}  // namespace vs
