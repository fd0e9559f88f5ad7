#include "copycheck/html_discovery.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "copycheck/markdown_page.h"
#include "copycheck/mdx_page.h"

namespace vs {
namespace {

constexpr std::string_view kNotHtmlTarget = "Choose an HTML file or directory";

std::string too_many_files(std::size_t limit, bool markdown) {
  const std::string_view kind = markdown ? " HTML or Markdown file" : " HTML file";
  return "More than " + std::to_string(limit) + std::string(kind) + (limit == 1 ? "" : "s");
}

// The extension is the text after the last "." of a name, unless that dot is
// the name's first character; it qualifies when it is "html" in any ASCII case.
bool has_html_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  constexpr std::string_view kHtml = "html";
  if (extension.size() != kHtml.size()) return false;
  for (std::size_t i = 0; i < kHtml.size(); ++i) {
    char c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kHtml[i]) return false;
  }
  return true;
}

}  // namespace

bool is_checked_page_name(std::string_view name) {
  return has_html_extension(name) || is_markdown_name(name);
}

bool is_markdown_name(std::string_view name) {
  return has_markdown_extension(name) || has_mdx_extension(name);
}

namespace {

// Build output and dependency folders; matched byte for byte, so "Target" is
// walked.
bool is_skipped_folder(std::string_view name) {
  return name == ".git" || name == "node_modules" || name == "target";
}

// A page found by the walk. `key` holds its names below root, each followed
// by a NUL byte: no file name contains NUL, so comparing keys byte by byte
// compares the names component by component, a shorter name or a shorter
// list of names first.
struct Found {
  platform::NativePath path;
  std::string key;
  bool markdown = false;
  bool mdx = false;
};

// A folder on the walk's stack: its listing and the next entry to visit.
struct Frame {
  platform::NativePath path;
  std::string name;      // as text; empty for root
  std::string relative;  // its names below root joined by "/"; empty for root
  std::vector<platform::DirectoryEntry> entries;
  std::size_t next = 0;
};

Result<Frame> open_folder(platform::NativePath path, std::string name, std::string relative) {
  auto listing = platform::list_directory(path);
  if (!listing.ok()) return Failure{listing.error().text};
  return Frame{std::move(path), std::move(name), std::move(relative), std::move(listing.value()),
               0};
}

std::string relative_below(const Frame& folder, std::string_view name) {
  if (folder.relative.empty()) return std::string(name);
  return folder.relative + "/" + std::string(name);
}

std::string key_for(const std::vector<Frame>& stack, std::string_view file_name) {
  std::string key;
  for (std::size_t i = 1; i < stack.size(); ++i) {
    key += stack[i].name;
    key += '\0';
  }
  key += file_name;
  key += '\0';
  return key;
}

// Depth-first walk below a root folder with an explicit stack: a folder is
// listed when it is reached and its entries are visited in listing order
// before the walk returns to its parent, so visit order, failures and the
// early stop are those of a recursive walk, at any depth.
//
// The list grows only when a file is visited, so testing the limit after
// each file visit is testing it after every visit: the walk stops at the
// first page past the limit without listing the rest of the tree.
//
// An excluded entry is dropped on its name alone, before anything about it
// is asked of the system: an excluded folder is never listed (so one that
// cannot be listed does not fail the walk) and an excluded page never counts.
Result<std::vector<Found>> walk_folder(const platform::NativePath& root,
                                       const DiscoveryOptions& options) {
  const bool filtered = options.exclude != nullptr && !options.exclude->empty();
  std::vector<Found> found;
  std::vector<Frame> stack;
  auto opened = open_folder(root, std::string(), std::string());
  if (!opened.ok()) return opened.failure();
  stack.push_back(std::move(opened.value()));
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    const platform::DirectoryEntry& entry = top.entries[top.next++];
    std::string name = platform::path_to_text(entry.name);
    if (entry.is_link || (entry.is_directory && is_skipped_folder(name))) continue;
    std::string relative = filtered ? relative_below(top, name) : std::string();
    if (filtered && options.exclude->excludes(relative)) continue;
    platform::NativePath path = platform::join_path(top.path, entry.name);
    auto type = platform::file_type(path);
    if (!type.ok()) return Failure{std::string(kNotHtmlTarget)};
    if (type.value() == platform::FileType::kDirectory) {
      auto child = open_folder(std::move(path), std::move(name), std::move(relative));
      if (!child.ok()) return child.failure();
      stack.push_back(std::move(child.value()));  // `top` is not used after this
      continue;
    }
    const bool markdown = options.markdown && is_markdown_name(name);
    if (!markdown && !has_html_extension(name)) continue;
    // A FIFO, socket or device is never opened: with the html extension it
    // cannot be checked, so the whole discovery fails.
    if (type.value() == platform::FileType::kOther) return Failure{std::string(kNotHtmlTarget)};
    found.push_back(Found{std::move(path), key_for(stack, name), markdown,
                          markdown && has_mdx_extension(name)});
    if (found.size() > options.max_pages) {
      return Failure{too_many_files(options.max_pages, options.markdown)};
    }
  }
  return found;
}

// The final name of a root that is a file, as text.
std::string root_name(const platform::NativePath& root) {
  const auto parent = platform::canonical_parent(root);
  if (!parent) return std::string();
  return platform::relative_text(*parent, root);
}

}  // namespace

Result<std::vector<HtmlFile>> find_html_files(const platform::NativePath& root,
                                              const DiscoveryOptions& options) {
  const auto type = platform::file_type(root);
  if (!type.ok() || type.value() == platform::FileType::kOther) {
    return Failure{std::string(kNotHtmlTarget)};
  }
  std::vector<HtmlFile> files;
  if (type.value() == platform::FileType::kRegular) {
    const std::string name = root_name(root);
    const bool excluded = options.exclude != nullptr && options.exclude->excludes(name);
    if (is_checked_page_name(name) && !excluded) {
      files.push_back(
          HtmlFile{root, std::string(), is_markdown_name(name), has_mdx_extension(name)});
    }
    return files;
  }
  auto found = walk_folder(root, options);
  if (!found.ok()) return found.failure();
  std::stable_sort(found->begin(), found->end(),
                   [](const Found& a, const Found& b) { return a.key < b.key; });
  files.reserve(found->size());
  for (Found& page : found.value()) {
    std::string file = platform::relative_text(root, page.path);
    files.push_back(HtmlFile{std::move(page.path), std::move(file), page.markdown, page.mdx});
  }
  return files;
}

}  // namespace vs
