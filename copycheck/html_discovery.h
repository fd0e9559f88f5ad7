#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "copycheck/path_glob.h"
#include "platform/platform.h"

namespace vs {

inline constexpr std::size_t kHtmlFileLimit = 500;

struct HtmlFile {
  platform::NativePath path;  // root, or root joined with the names below it
  std::string file;           // path relative to root as text ("" for root)
  bool markdown = false;      // a Markdown or MDX page (read as its rendering)
  bool mdx = false;           // an MDX page (read_mdx first)
};

// What a walk leaves out and how many pages it may find. The defaults are
// those of the check_website_copy tool.
struct DiscoveryOptions {
  // Paths below root ("/" between names) that are left out: a matching
  // folder is never listed, a matching page never listed or counted. For a
  // root that is a file, its own name is matched.
  const PathFilter* exclude = nullptr;
  std::size_t max_pages = kHtmlFileLimit;
  // Whether a walk also lists Markdown pages (is_markdown_name). A root
  // that is a Markdown file is always read.
  bool markdown = false;
};

// True when a file of this final name is a page the check reads when it is
// the check's target itself (the hook command asks the same): a name whose
// extension (the text after its last ".", that dot not its first character)
// is "html" in any ASCII case, or a Markdown name (is_markdown_name).
// A walk reads Markdown names only when asked to (DiscoveryOptions::markdown).
bool is_checked_page_name(std::string_view name);

// Whether a file name ends in ".md", ".markdown" or ".mdx" in any ASCII case.
bool is_markdown_name(std::string_view name);

// The HTML files at or below `root` (a canonical path), sorted component by
// component by the bytes of each component's text. Folders named ".git",
// "node_modules" and "target", links met while listing and what `options`
// excludes are skipped. Fails with "Choose an HTML file or directory",
// "More than <max_pages> HTML files" (at the page after the last one
// allowed; "... HTML or Markdown files" when the walk lists both) or the OS
// error text of a listing failure.
Result<std::vector<HtmlFile>> find_html_files(const platform::NativePath& root,
                                              const DiscoveryOptions& options = {});

}  // namespace vs
