#pragma once

// Test support for the copy check: a fresh folder under the system's
// temporary folder, removed with all it holds when the test ends.
//
// Its root is the canonical path, which on Windows has the extended-length
// form "\\?\C:\...". In that form "/" is an ordinary character, not a
// separator, and the standard library's create_directories rejects the
// prefix. So relative paths are joined name by name with the platform's own
// separator, and folders and files are made through the platform layer.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vs::test_support {

// Removes a tree holding one listing open at a time, so deep trees need no
// more file handles than shallow ones. Listing goes through the platform
// layer, which reads paths beyond the classic 260-character limit.
inline void remove_tree(const platform::NativePath& top) {
  struct Pending {
    platform::NativePath path;
    bool emptied = false;
  };
  std::vector<Pending> stack{{top}};
  std::error_code error;
  while (!stack.empty()) {
    if (stack.back().emptied) {
      std::filesystem::remove(stack.back().path, error);
      stack.pop_back();
      continue;
    }
    stack.back().emptied = true;
    const platform::NativePath folder = stack.back().path;
    const auto entries = platform::list_directory(folder);
    if (!entries.ok()) continue;
    for (const platform::DirectoryEntry& entry : entries.value()) {
      const platform::NativePath path = platform::join_path(folder, entry.name);
      if (entry.is_directory && !entry.is_link) {
        stack.push_back({path});
      } else {
        std::filesystem::remove(path, error);
      }
    }
  }
}

class TempFolder {
 public:
  TempFolder() {
    namespace fs = std::filesystem;
    std::random_device random;
    const platform::NativePath base = fs::temp_directory_path();
    platform::NativePath folder;
    do {
      folder = platform::join_path(
          base, platform::path_from_text("vs-copycheck-" + std::to_string(platform::process_id()) +
                                         "-" + std::to_string(random())));
    } while (!fs::create_directory(folder));
    created_ = folder;
    root_ = platform::canonical_path(folder).value();
  }
  ~TempFolder() { remove_tree(root_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The canonical path of the folder.
  const platform::NativePath& root() const { return root_; }

  // The path of a "/"-separated relative path below root ("" is root itself).
  platform::NativePath at(std::string_view relative) const { return below(root_, relative); }

  // The same path spelled from the folder as it was created, before it was
  // made canonical. Windows takes "." and ".." literally after the
  // extended-length prefix of root; in this spelling the system resolves them.
  platform::NativePath as_created(std::string_view relative) const {
    return below(created_, relative);
  }

  // Creates the folder at `relative` with its missing ancestors.
  platform::NativePath folder(std::string_view relative) const {
    const platform::NativePath path = at(relative);
    const platform::OsStatus made = platform::create_directories(path);
    EXPECT_TRUE(made.ok()) << "creating " << platform::path_to_text(path) << ": "
                           << made.error().text;
    return path;
  }

  // Writes a file at `relative` (replacing one that is there), creating its
  // folders. The default content is a page with one paragraph.
  platform::NativePath write(std::string_view relative,
                             std::string_view content = "<p>x</p>") const {
    const std::size_t slash = relative.rfind('/');
    if (slash != std::string_view::npos) folder(relative.substr(0, slash));
    const platform::NativePath path = at(relative);
    const platform::OsStatus written = write_file(path, content);
    EXPECT_TRUE(written.ok()) << "writing " << platform::path_to_text(path) << ": "
                              << written.error().text;
    return path;
  }

 private:
  static platform::NativePath below(platform::NativePath path, std::string_view relative) {
    while (!relative.empty()) {
      const std::size_t slash = relative.find('/');
      const std::string_view name = relative.substr(0, slash);
      if (!name.empty()) path = platform::join_path(path, platform::path_from_text(name));
      relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    }
    return path;
  }

  static platform::OsStatus write_file(const platform::NativePath& path, std::string_view content) {
    platform::OsResult<std::unique_ptr<platform::WritableFile>> file =
        platform::create_new_file(path);
    if (!file.ok()) return file.error();
    const platform::OsStatus written = file.value()->write_all(content);
    if (!written.ok()) return written;
    return file.value()->close();
  }

  platform::NativePath created_;
  platform::NativePath root_;
};

}  // namespace vs::test_support
