#pragma once

// In-memory standard streams for driving the message loop in tests.

#include <algorithm>
#include <string>

#include "platform/platform.h"

namespace vs::testing {

// Serves `data` in reads of at most `chunk` bytes, then end of input (or a
// read error when `fail_at_end`).
class StringInput final : public platform::InputStream {
 public:
  explicit StringInput(std::string data, std::size_t chunk = 7, bool fail_at_end = false)
      : data_(std::move(data)), chunk_(chunk), fail_at_end_(fail_at_end) {}
  std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
    if (offset_ == data_.size()) return fail_at_end_ ? -1 : 0;
    const std::size_t n = std::min({capacity, chunk_, data_.size() - offset_});
    data_.copy(buffer, n, offset_);
    offset_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::string data_;
  std::size_t chunk_;
  bool fail_at_end_;
  std::size_t offset_ = 0;
};

// Collects what is written; refuses writes after `accept_writes` of them.
class StringOutput final : public platform::OutputStream {
 public:
  explicit StringOutput(int accept_writes = 1 << 30) : remaining_(accept_writes) {}
  bool write(std::string_view bytes) override {
    if (remaining_-- <= 0) return false;
    text.append(bytes);
    ++writes;
    return true;
  }
  bool flush() override {
    ++flushes;
    return true;
  }
  std::string text;
  int writes = 0;
  int flushes = 0;

 private:
  int remaining_;
};

}  // namespace vs::testing
