#pragma once

// Result<T>: the value of an operation, or the message it failed with.
//
// Every expected failure in the system (bad JSON, a missing folder, an
// oversized page) travels as a Result; exceptions never cross a module edge.
// The message is the exact user-facing text: callers pass it on unchanged.

#include <string>
#include <utility>
#include <variant>

namespace vs {

// The failure side of a Result, so that `return Failure{"..."};` reads plainly.
struct Failure {
  std::string message;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.message)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only valid when !ok().
  const std::string& message() const { return std::get<1>(state_); }
  Failure failure() const { return Failure{message()}; }

 private:
  std::variant<T, std::string> state_;
};

// Success without a value, or a failure message.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : message_(std::move(failure.message)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& message() const { return message_; }
  Failure failure() const { return Failure{message_}; }

 private:
  std::string message_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace vs
