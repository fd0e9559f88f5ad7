#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/platform.h"

namespace vs {

// A resolved project folder: its key (canonical path as text, the member
// name under `projects`) and the real native path used for file operations.
struct ProjectFolder {
  std::string key;
  platform::NativePath path;
};

// Resolves the caller's text (not trimmed) to the folder's canonical path.
// Fails with "Project folder not found" when nothing can be opened there
// (also for the empty text and a text holding U+0000), and with "Choose a
// project folder" when it is not a folder. Changes nothing on disk.
Result<ProjectFolder> resolve_project_folder(std::string_view project_path);

}  // namespace vs
