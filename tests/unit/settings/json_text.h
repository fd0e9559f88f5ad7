#pragma once

// Test support: JSON values written as JSON text in test tables.

#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "common/json.h"

namespace vs::test_support {

// The value that `text` holds; a test failure (and null) when it does not parse.
inline JsonValue json(std::string_view text) {
  Result<JsonValue> parsed = parse_json(text);
  if (!parsed) {
    ADD_FAILURE() << "bad JSON in test: " << text << ": " << parsed.message();
    return nullptr;
  }
  return std::move(parsed).value();
}

}  // namespace vs::test_support
