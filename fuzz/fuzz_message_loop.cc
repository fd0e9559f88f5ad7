// The message loop fed arbitrary bytes: every output line is one valid JSON
// answer of a shape the server can give (a result, or one of its four
// errors), there are never more answers than input lines, and nothing else
// is written.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/json.h"
#include "server/message_loop.h"
#include "settings/settings_file.h"

namespace {

class Input final : public vs::platform::InputStream {
 public:
  Input(const char* data, std::size_t size) : data_(data), size_(size) {}
  std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
    const std::size_t n = std::min({capacity, size_ - offset_, std::size_t{4096}});
    std::copy_n(data_ + offset_, n, buffer);
    offset_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

class Output final : public vs::platform::OutputStream {
 public:
  bool write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  bool flush() override { return true; }
  std::string text;
};

// A result object, or an error with one of the server's codes; a result of
// the stateless era carries both resultType and _meta, one of the handshake
// era neither.
bool is_server_answer(const vs::JsonValue& answer) {
  using vs::JsonValue;
  if (!answer.is_object() || answer.size() != 3 || !answer.contains("id")) return false;
  if (!answer.contains("jsonrpc") || answer["jsonrpc"] != "2.0") return false;
  if (const auto result = answer.find("result"); result != answer.end()) {
    return result->is_object() && result->contains("resultType") == result->contains("_meta");
  }
  const auto error = answer.find("error");
  if (error == answer.end() || !error->is_object()) return false;
  const JsonValue* code = vs::find_member(*error, "code");
  if (code == nullptr || vs::string_member(*error, "message") == nullptr) return false;
  if (*code == -32022) {
    const JsonValue* data = vs::find_member(*error, "data");
    const JsonValue* supported = data ? vs::find_member(*data, "supported") : nullptr;
    return error->size() == 3 && supported != nullptr && *supported == JsonValue::array({"2026-07-28"}) &&
           vs::string_member(*data, "requested") != nullptr;
  }
  return error->size() == 2 && (*code == -32700 || *code == -32601 || *code == -32602);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // No tool may touch the disk of the machine running the fuzzer: tool
  // calls resolve paths, so keep the settings in a folder that cannot exist.
  setenv("SETTINGS_DATA_HOME", "/nonexistent/velmora-fuzz", 1);
  vs::SettingsStore document(vs::settings_file_path(), vs::empty_settings_document());
  Input input(reinterpret_cast<const char*>(data), size);
  Output output;
  vs::run_message_loop(document, input, output);

  const std::size_t lines = std::count(data, data + size, '\n') + 1;
  std::size_t answers = 0;
  std::size_t start = 0;
  while (start < output.text.size()) {
    const std::size_t end = output.text.find('\n', start);
    if (end == std::string::npos) std::abort();  // every answer ends in a line feed
    const std::string_view line(output.text.data() + start, end - start);
    vs::Result<vs::JsonValue> answer = vs::parse_json(line);
    if (!answer.ok() || !is_server_answer(*answer)) std::abort();
    ++answers;
    start = end + 1;
  }
  if (answers > lines) std::abort();
  return 0;
}
