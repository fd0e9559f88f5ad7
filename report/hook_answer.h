#pragma once

// The answer of the `hook` command to an agent host after a write: one JSON
// line `{"decision":"block","reason":TEXT}` on standard output, the one form
// that every supported host passes on to the model. TEXT opens with one
// sentence saying that the file was written (some hosts show it in place of
// the tool's own output, and the model must not take it for a failed write)
// and that it breaks the user's copy preferences, then lists the violations
// as the text form of `check` does.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "copycheck/copy_check.h"

namespace vs {

// Hosts cap what they pass on to the model; TEXT stays within this many
// characters (Unicode scalar values).
inline constexpr std::size_t kHookReasonLimit = 2000;

// One written page that was checked: the path that TEXT shows for it, and
// its located report (a check of that page alone).
struct HookPage {
  std::string shown;
  const LocatedReport* located = nullptr;
};

// The answer line (with its line feed) for the pages of one write; "" when
// none of them has a violation.
std::string hook_answer(const std::vector<HookPage>& pages);

// TEXT: `heading`, then each of `lines` (without line feeds), one per line.
// When the whole is longer than `limit` characters, as many lines as fit are
// kept, whole, followed by a line "... and N more violations" (N the lines
// left out; "violation" for one), so that the text stays within `limit`;
// when not even `heading` fits beside that line, the heading is
// `short_heading`.
std::string hook_reason(std::string_view heading, std::string_view short_heading,
                        const std::vector<std::string>& lines,
                        std::size_t limit = kHookReasonLimit);

}  // namespace vs
