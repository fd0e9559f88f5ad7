#pragma once

// Test support (POSIX): sets or unsets one environment variable of the test
// process for a scope and restores what it was afterwards.

#include <stdlib.h>

#include <optional>
#include <string>

namespace vs::test_support {

class ScopedEnvironmentVariable {
 public:
  // nullopt unsets the variable; "" defines it with an empty value.
  ScopedEnvironmentVariable(const char* name, const std::optional<std::string>& value)
      : name_(name) {
    if (const char* previous = ::getenv(name)) previous_ = previous;
    assign(value);
  }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;
  ~ScopedEnvironmentVariable() { assign(previous_); }

 private:
  void assign(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace vs::test_support
