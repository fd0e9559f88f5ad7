#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "platform/platform.h"

namespace vs {

inline constexpr std::size_t kHtmlFileLimit = 500;

struct HtmlFile {
  platform::NativePath path;  // root, or root joined with the names below it
  std::string file;           // path relative to root as text ("" for root)
};

// The HTML files at or below `root` (a canonical path), sorted component by
// component by the bytes of each component's text. Folders named ".git",
// "node_modules" and "target" and links met while listing are skipped.
// Fails with "Choose an HTML file or directory", "More than 500 HTML files"
// (at the 501st file) or the OS error text of a listing failure.
Result<std::vector<HtmlFile>> find_html_files(const platform::NativePath& root);

}  // namespace vs
