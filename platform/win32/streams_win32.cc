// Standard streams on Windows. A console is read and written as Unicode and
// converted to and from UTF-8; anything else (a pipe, a file, NUL) carries
// bytes unchanged. Nothing is buffered here.

#include "platform/win32/streams_win32.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/system_calls.h"

namespace vs::platform {
namespace {

constexpr wchar_t kCtrlZ = 0x1A;

// Units asked of the console per read: a long pasted line arrives whole.
constexpr DWORD kConsoleUnits = 32 * 1024;

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return system_calls().console_mode(handle, &mode) != 0;
}

// A host may hand over a pipe in non-blocking mode (reads of an empty pipe
// and writes to a full one then return at once) or in message-read mode
// (a read stops at the end of each message). Blocking byte-read mode is what
// the reads and writes below expect; a handle that refuses the change keeps
// its mode, and they cope with it.
void prefer_blocking_bytes(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_PIPE) return;
  DWORD mode = PIPE_READMODE_BYTE | PIPE_WAIT;
  system_calls().set_pipe_state(handle, &mode, nullptr, nullptr);
}

// Growing pauses, 1, 2, 4 ... 32 ms, while a non-blocking pipe is not ready.
class PipeWait {
 public:
  void pause() {
    Sleep(next_);
    waited_ = waited_ > MAXDWORD - next_ ? MAXDWORD : waited_ + next_;
    next_ = std::min<DWORD>(2 * next_, kLongestPauseMs);
  }
  // Milliseconds slept since the start or the last restart().
  DWORD waited() const { return waited_; }
  void restart() {
    waited_ = 0;
    next_ = 1;
  }

 private:
  static constexpr DWORD kLongestPauseMs = 32;
  DWORD waited_ = 0;
  DWORD next_ = 1;
};

class Win32Input final : public InputStream {
 public:
  explicit Win32Input(HANDLE handle) : handle_(handle), console_(is_console(handle)) {
    if (!console_) prefer_blocking_bytes(handle);
  }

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
  // End of input is a successful read of nothing, or a pipe whose writer has
  // gone. A message longer than the buffer gives what fits, the rest coming
  // with the next read. An empty non-blocking pipe whose writer is still
  // there is waited on, as a blocking read would, for as long as it takes:
  // a host may send nothing for hours.
  std::ptrdiff_t read_bytes(char* buffer, std::size_t capacity) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    PipeWait wait;
    for (;;) {
      DWORD got = 0;
      if (system_calls().read(handle_, buffer, wanted, &got, nullptr)) return got;
      const DWORD error = GetLastError();
      if (error == ERROR_MORE_DATA && got > 0) return got;
      if (error == ERROR_BROKEN_PIPE) return 0;
      if (error != ERROR_NO_DATA) return -1;
      wait.pause();
    }
  }

  // Fills pending_ with the UTF-8 form of what the console delivers: 1 when
  // text is pending, 0 for end of input, -1 for an error. A Ctrl+Z ends the
  // read at once; the console puts it where the cursor is, so it cuts the
  // line there and is discarded with whatever follows it. What was typed
  // before it passes on without a line end, and when that is nothing it reads
  // as end of input; the next read waits for the console again. A read of
  // nothing without a Ctrl+Z is what Ctrl+C leaves before the process ends:
  // it is a failed read, so a half-typed line is never taken as a request.
  std::ptrdiff_t read_console() {
    pending_.clear();
    offset_ = 0;
    for (;;) {
      DWORD got = 0;
      CONSOLE_READCONSOLE_CONTROL control{sizeof control, 0, 1u << kCtrlZ, 0};
      if (!system_calls().read_console(handle_, units_.data(), kConsoleUnits, &got, &control) ||
          got == 0) {
        return -1;
      }
      std::wstring_view typed(units_.data(), std::min<DWORD>(got, kConsoleUnits));
      const std::size_t ctrl_z = typed.find(kCtrlZ);
      const bool ends_here = ctrl_z != std::wstring_view::npos;
      std::wstring text = std::exchange(held_, std::wstring()) + std::wstring(typed.substr(0, ctrl_z));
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
  std::vector<wchar_t> units_ = std::vector<wchar_t>(kConsoleUnits);
  std::string pending_;
  std::size_t offset_ = 0;
  std::wstring held_;
};

class Win32Output final : public OutputStream {
 public:
  explicit Win32Output(HANDLE handle) : handle_(handle), console_(is_console(handle)) {
    if (!console_) prefer_blocking_bytes(handle);
  }

  bool write(std::string_view bytes) override {
    return console_ ? write_console(to_utf16(bytes)) : write_bytes(bytes);
  }

  bool flush() override { return true; }  // nothing is buffered here

 private:
  // A full non-blocking pipe accepts nothing and reports success: the write
  // is tried again after a pause, for a few seconds without progress at most
  // (a host that reads nothing for that long has stopped reading). A failed
  // write, such as to a pipe whose reader has gone, fails at once.
  bool write_bytes(std::string_view bytes) {
    constexpr DWORD kPatienceMs = 5000;
    PipeWait wait;
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!system_calls().write(handle_, bytes.data(), chunk, &written, nullptr)) return false;
      if (written == 0) {
        if (wait.waited() >= kPatienceMs) return false;
        wait.pause();
        continue;
      }
      wait.restart();
      bytes.remove_prefix(std::min<std::size_t>(written, bytes.size()));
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

std::unique_ptr<InputStream> input_stream_for(HANDLE handle) {
  return std::make_unique<Win32Input>(handle);
}

std::unique_ptr<OutputStream> output_stream_for(HANDLE handle) {
  return std::make_unique<Win32Output>(handle);
}

InputStream& standard_input() {
  static const std::unique_ptr<InputStream> input = input_stream_for(GetStdHandle(STD_INPUT_HANDLE));
  return *input;
}

OutputStream& standard_output() {
  static const std::unique_ptr<OutputStream> output =
      output_stream_for(GetStdHandle(STD_OUTPUT_HANDLE));
  return *output;
}

OutputStream& standard_error() {
  static const std::unique_ptr<OutputStream> error =
      output_stream_for(GetStdHandle(STD_ERROR_HANDLE));
  return *error;
}

}  // namespace vs::platform
