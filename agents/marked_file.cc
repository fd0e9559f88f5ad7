#include "agents/marked_file.h"

#include <utility>

#include "agents/managed_section.h"
#include "common/unicode.h"

namespace vs {
namespace {

// True when the name itself is taken although what it leads to is not there:
// a dangling link.
bool names_a_link(const platform::NativePath& path) {
  platform::OsResult<std::optional<platform::FileStamp>> own =
      platform::file_stamp(path, platform::FinalLink::kRefuse);
  return own.ok() && own.value().has_value();
}

}  // namespace

std::size_t count_occurrences(std::string_view text, std::string_view marker) {
  std::size_t count = 0;
  for (std::size_t at = text.find(marker); at != std::string_view::npos;
       at = text.find(marker, at + marker.size())) {
    ++count;
  }
  return count;
}

Result<std::optional<MarkedSpan>> find_marked_block(std::string_view text,
                                                    std::string_view subject) {
  std::size_t starts = count_occurrences(text, kStartMarker);
  std::size_t ends = count_occurrences(text, kEndMarker);
  if (starts == 0 && ends == 0) return std::optional<MarkedSpan>();
  if (starts != 1 || ends != 1) {
    return Failure{std::string(subject) + "has malformed Settings markers"};
  }
  std::size_t begin = text.find(kStartMarker);
  std::size_t end = text.find(kEndMarker);
  if (end < begin) return Failure{std::string(subject) + "markers are reversed"};
  return std::optional<MarkedSpan>(MarkedSpan{begin, end + kEndMarker.size()});
}

std::string append_block(std::string_view existing, std::string_view block) {
  std::string text;
  if (!existing.empty()) {
    text = unicode::trim_white_space_end(existing);
    text += "\n\n";
  }
  text += block;
  text += '\n';
  return text;
}

Result<std::optional<std::string>> read_instruction_file(const platform::NativePath& path,
                                                         std::string_view subject) {
  if (!platform::file_type(path).ok() && !names_a_link(path)) return std::optional<std::string>();
  platform::OsResult<std::string> bytes =
      platform::read_file(path, kInstructionFileLimit + 1, platform::FinalLink::kRefuse);
  if (!bytes.ok()) return Failure{bytes.error().text};
  if (bytes.value().size() > kInstructionFileLimit) {
    return Failure{std::string(subject) + "exceeds 1 MiB"};
  }
  if (!unicode::is_valid_utf8(bytes.value())) {
    return Failure{"stream did not contain valid UTF-8"};
  }
  return std::optional<std::string>(std::move(bytes.value()));
}

}  // namespace vs
