// Standard streams on Windows. A console is read and written as Unicode and
// converted to and from UTF-8; anything else (a pipe, a file, NUL) carries
// bytes unchanged. Nothing is buffered here.

#include <algorithm>
#include <utility>

#include "platform/platform.h"
#include "platform/win32/windows_error.h"

namespace vs::platform {
namespace {

constexpr wchar_t kCtrlZ = 0x1A;

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

class Win32Input final : public InputStream {
 public:
  explicit Win32Input(HANDLE handle) : handle_(handle), console_(is_console(handle)) {}

  std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
    if (!console_) return read_bytes(buffer, capacity);
    if (offset_ == pending_.size()) {
      const std::ptrdiff_t status = read_console();
      if (status <= 0) return status;
    }
    const std::size_t count = std::min(capacity, pending_.size() - offset_);
    std::copy_n(pending_.data() + offset_, count, buffer);
    offset_ += count;
    return static_cast<std::ptrdiff_t>(count);
  }

 private:
  std::ptrdiff_t read_bytes(char* buffer, std::size_t capacity) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    DWORD got = 0;
    // End of input is a successful read of nothing, or a pipe whose writer has gone.
    if (ReadFile(handle_, buffer, wanted, &got, nullptr)) return got;
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }

  // Fills pending_ with the UTF-8 form of what the console delivers: 1 when
  // text is pending, 0 for end of input, -1 for an error. A Ctrl+Z ends the
  // read at once and is discarded: it passes on what was typed before it
  // without a line end, and when that is nothing it reads as end of input;
  // the next read waits for the console again.
  std::ptrdiff_t read_console() {
    pending_.clear();
    offset_ = 0;
    for (;;) {
      wchar_t units[4096];
      DWORD got = 0;
      CONSOLE_READCONSOLE_CONTROL control{sizeof control, 0, 1u << kCtrlZ, 0};
      if (!ReadConsoleW(handle_, units, sizeof units / sizeof units[0], &got, &control)) return -1;
      const bool ctrl_z = got > 0 && units[got - 1] == kCtrlZ;
      std::wstring text = std::exchange(held_, std::wstring()) +
                          std::wstring(units, got - (ctrl_z ? 1 : 0));
      const bool ends_here = ctrl_z || got == 0;
      // A surrogate pair split between two reads is converted whole.
      if (!ends_here && !text.empty() && is_high_surrogate(text.back())) {
        held_ = text.back();
        text.pop_back();
      }
      pending_ = to_utf8(text);
      if (!pending_.empty()) return 1;
      if (ends_here) return 0;
    }
  }

  HANDLE handle_;
  bool console_;
  std::string pending_;
  std::size_t offset_ = 0;
  std::wstring held_;
};

class Win32Output final : public OutputStream {
 public:
  explicit Win32Output(HANDLE handle) : handle_(handle), console_(is_console(handle)) {}

  bool write(std::string_view bytes) override {
    return console_ ? write_console(to_utf16(bytes)) : write_bytes(bytes);
  }

  bool flush() override { return true; }  // nothing is buffered here

 private:
  bool write_bytes(std::string_view bytes) {
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
      bytes.remove_prefix(written);
    }
    return true;
  }

  bool write_console(std::wstring_view units) {
    constexpr std::size_t kChunk = 8192;  // older consoles refuse large single writes
    while (!units.empty()) {
      std::size_t chunk = std::min(units.size(), kChunk);
      if (chunk < units.size() && is_high_surrogate(units[chunk - 1])) --chunk;
      DWORD written = 0;
      if (!WriteConsoleW(handle_, units.data(), static_cast<DWORD>(chunk), &written, nullptr) ||
          written == 0) {
        return false;
      }
      units.remove_prefix(written);
    }
    return true;
  }

  HANDLE handle_;
  bool console_;
};

}  // namespace

InputStream& standard_input() {
  static Win32Input input(GetStdHandle(STD_INPUT_HANDLE));
  return input;
}

OutputStream& standard_output() {
  static Win32Output output(GetStdHandle(STD_OUTPUT_HANDLE));
  return output;
}

OutputStream& standard_error() {
  static Win32Output error(GetStdHandle(STD_ERROR_HANDLE));
  return error;
}

}  // namespace vs::platform
