#include "settings/project_folder.h"

#include <utility>

namespace vs {

Result<ProjectFolder> resolve_project_folder(std::string_view project_path) {
  // A C call would stop at an embedded NUL and resolve a different folder,
  // so such a text names nothing.
  if (project_path.empty() || project_path.find('\0') != std::string_view::npos) {
    return Failure{"Project folder not found"};
  }
  auto canonical = platform::canonical_path(platform::path_from_text(project_path));
  if (!canonical.ok()) return Failure{"Project folder not found"};
  auto type = platform::file_type(canonical.value());
  if (!type.ok() || type.value() != platform::FileType::kDirectory) {
    return Failure{"Choose a project folder"};
  }
  ProjectFolder folder;
  folder.key = platform::path_to_text(canonical.value());
  folder.path = std::move(canonical.value());
  return folder;
}

}  // namespace vs
