#pragma once

// What the platform tests share: a scoped temporary folder, file helpers that
// bypass the platform layer, and the few expectations that each platform's
// own test file defines.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "platform/platform.h"

namespace vs::platform::test {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the test ends.
class TempFolder {
 public:
  TempFolder() {
    static int serial = 0;
    std::error_code error;
    const std::string name = "vs-platform-test-" + std::to_string(process_id()) + "-" +
                             std::to_string(++serial);
    path_ = join_path(std::filesystem::temp_directory_path(error), path_from_text(name));
    std::filesystem::remove_all(path_, error);
    std::filesystem::create_directory(path_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }

  const NativePath& path() const { return path_; }
  // The path of `name` (UTF-8, may hold separators) inside the folder.
  NativePath operator/(std::string_view name) const { return join_path(path_, path_from_text(name)); }

 private:
  NativePath path_;
};

inline void write_bytes(const NativePath& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const NativePath& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const NativePath& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// An optional path as text for comparisons and messages: the quoted path or "none".
inline std::string text_of(const std::optional<NativePath>& path) {
  return path ? "\"" + path_to_text(*path) + "\"" : "none";
}

// The path spelled by `text`, or no path for nullptr (tables of optional paths).
template <typename Char>
std::optional<NativePath> path_or_none(const Char* text) {
  return text ? std::optional<NativePath>(NativePath(text)) : std::nullopt;
}

// A folder's entries as (name, is_directory, is_link), sorted by name.
using Listing = std::vector<std::tuple<std::string, bool, bool>>;

inline Listing sorted_listing(const NativePath& folder) {
  OsResult<std::vector<DirectoryEntry>> entries = list_directory(folder);
  EXPECT_TRUE(entries.ok()) << entries.error().text;
  Listing listing;
  if (!entries.ok()) return listing;
  for (const DirectoryEntry& entry : entries.value()) {
    listing.emplace_back(path_to_text(entry.name), entry.is_directory, entry.is_link);
  }
  std::sort(listing.begin(), listing.end());
  return listing;
}

// The " (os error N)" end of an operating-system error text; the words
// before it are the system's own and differ between systems.
inline std::string error_tail(const std::string& text) {
  const std::size_t start = text.rfind(" (os error ");
  return start == std::string::npos ? "no error code in: " + text : text.substr(start);
}

inline std::string error_tail(int code) { return " (os error " + std::to_string(code) + ")"; }

// Defined by platform_posix_test.cc or platform_win32_test.cc.

// The error code of reading a folder as a file (POSIX EISDIR; Windows access denied).
extern const int kFolderReadError;

// Sets an environment variable of this process; nullptr removes it.
void set_environment(const char* name, const char* value);

}  // namespace vs::platform::test
