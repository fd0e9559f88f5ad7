#include "server/message_loop.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/unicode.h"
#include "server/dispatch.h"

namespace vs {
namespace {

constexpr std::size_t kReadChunk = 65536;

// Splits the input into lines at line feeds. A line longer than
// kMaxLineBytes is not kept: its bytes are dropped up to the next line feed
// and the line is reported as oversized, so memory stays bounded whatever
// the sender does.
class LineReader {
 public:
  explicit LineReader(platform::InputStream& input) : input_(input), buffer_(kReadChunk) {}

  enum class Status { kLine, kOversized, kEnd, kError };

  // The next line, without its line feed and without one carriage return
  // just before it.
  Status next(std::string& line) {
    line.clear();
    std::size_t kept = 0;  // bytes of this line seen so far, counted even when dropped
    bool oversized = false;
    for (;;) {
      if (start_ == end_) {
        const std::ptrdiff_t n = input_.read(buffer_.data(), buffer_.size());
        if (n < 0) return Status::kError;
        if (n == 0) {
          // End of input: a pending partial line is still a line; the next
          // call then sees the end (a console may deliver more later).
          if (kept == 0) return Status::kEnd;
          return finish(line, oversized);
        }
        start_ = 0;
        end_ = static_cast<std::size_t>(n);
      }
      const char* begin = buffer_.data() + start_;
      const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
      const std::size_t take = feed ? static_cast<std::size_t>(feed - begin) : end_ - start_;
      kept += take;
      if (kept > kMaxLineBytes) {
        oversized = true;
        line.clear();
        line.shrink_to_fit();
      } else {
        line.append(begin, take);
      }
      start_ += take;
      if (feed != nullptr) {
        ++start_;
        return finish(line, oversized);
      }
    }
  }

 private:
  static Status finish(std::string& line, bool oversized) {
    if (oversized) return Status::kOversized;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Status::kLine;
  }

  platform::InputStream& input_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

bool send(platform::OutputStream& output, const JsonValue& response) {
  std::string line = to_compact_json(response);
  line.push_back('\n');
  if (!output.write(line)) return false;
  output.flush();  // a failed flush alone does not end the loop
  return true;
}

}  // namespace

void run_message_loop(SettingsStore& store, platform::InputStream& input,
                      platform::OutputStream& output) {
  LineReader reader(input);
  std::string line;
  for (;;) {
    const LineReader::Status status = reader.next(line);
    if (status == LineReader::Status::kEnd || status == LineReader::Status::kError) return;
    if (status == LineReader::Status::kOversized) {
      if (!send(output, parse_error_response())) return;
      continue;
    }
    if (!unicode::is_valid_utf8(line)) return;
    if (unicode::trim_white_space(line).empty()) continue;
    Result<JsonValue> request = parse_json(line);
    if (!request.ok()) {
      if (!send(output, parse_error_response())) return;
      continue;
    }
    std::optional<JsonValue> response = dispatch_request(store, *request);
    if (response && !send(output, *response)) return;
  }
}

}  // namespace vs
