// Standard streams on POSIX: bytes unchanged, unbuffered writes.

#include <cerrno>
#include <unistd.h>

#include "platform/platform.h"

namespace vs::platform {
namespace {

class FdInput final : public InputStream {
 public:
  explicit FdInput(int fd) : fd_(fd) {}
  std::ptrdiff_t read(char* buffer, std::size_t capacity) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, capacity);
      if (n >= 0) return n;
      if (errno != EINTR) return -1;
    }
  }

 private:
  int fd_;
};

class FdOutput final : public OutputStream {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool flush() override { return true; }  // nothing is buffered here

 private:
  int fd_;
};

}  // namespace

InputStream& standard_input() {
  static FdInput input(STDIN_FILENO);
  return input;
}

OutputStream& standard_output() {
  static FdOutput output(STDOUT_FILENO);
  return output;
}

OutputStream& standard_error() {
  static FdOutput error(STDERR_FILENO);
  return error;
}

}  // namespace vs::platform
