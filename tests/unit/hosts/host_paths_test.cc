#include "hosts/host_paths.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/settings/scoped_temp_folder.h"

namespace vs::hosts {
namespace {

using platform::NativePath;
using platform::OsFamily;

// A path text from a base and components, joined as the platform joins.
std::string joined(std::string base, std::initializer_list<std::string> parts) {
  NativePath path = platform::path_from_text(base);
  for (const std::string& part : parts) path = platform::join_path(path, platform::path_from_text(part));
  return platform::path_to_text(path);
}

HostEnvironment environment_for(OsFamily os) {
  HostEnvironment environment;
  environment.os = os;
  environment.home = platform::path_from_text("H");
  environment.app_data = platform::path_from_text("AD");
  return environment;
}

std::string user_path(std::string_view host, const HostEnvironment& environment) {
  Result<UserFile> file = user_file(*find_host(host), environment);
  return file ? platform::path_to_text(file->path) : "failure: " + file.message();
}

// Every row of the table on every system.
TEST(HostPathsTest, UserFilesPerSystem) {
  const struct {
    const char* host;
    std::string linux_path;
    std::string windows_path;
    std::string mac_path;
  } cases[] = {
      {"claude-desktop", joined("H", {".config", "Claude", "claude_desktop_config.json"}),
       joined("AD", {"Claude", "claude_desktop_config.json"}),
       joined("H", {"Library", "Application Support", "Claude", "claude_desktop_config.json"})},
      {"claude-code", joined("H", {".claude.json"}), joined("H", {".claude.json"}), joined("H", {".claude.json"})},
      {"vscode", joined("H", {".config", "Code", "User", "mcp.json"}), joined("AD", {"Code", "User", "mcp.json"}),
       joined("H", {"Library", "Application Support", "Code", "User", "mcp.json"})},
      {"cursor", joined("H", {".cursor", "mcp.json"}), joined("H", {".cursor", "mcp.json"}),
       joined("H", {".cursor", "mcp.json"})},
      {"windsurf", joined("H", {".codeium", "windsurf", "mcp_config.json"}),
       joined("H", {".codeium", "windsurf", "mcp_config.json"}), joined("H", {".codeium", "windsurf", "mcp_config.json"})},
      {"codex", joined("H", {".codex", "config.toml"}), joined("H", {".codex", "config.toml"}),
       joined("H", {".codex", "config.toml"})},
      {"gemini", joined("H", {".gemini", "settings.json"}), joined("H", {".gemini", "settings.json"}),
       joined("H", {".gemini", "settings.json"})},
      {"copilot", joined("H", {".copilot", "mcp-config.json"}), joined("H", {".copilot", "mcp-config.json"}),
       joined("H", {".copilot", "mcp-config.json"})},
      {"zed", joined("H", {".config", "zed", "settings.json"}), joined("AD", {"Zed", "settings.json"}),
       joined("H", {".config", "zed", "settings.json"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(user_path(c.host, environment_for(OsFamily::kLinux)), c.linux_path) << c.host;
    EXPECT_EQ(user_path(c.host, environment_for(OsFamily::kWindows)), c.windows_path) << c.host;
    EXPECT_EQ(user_path(c.host, environment_for(OsFamily::kMac)), c.mac_path) << c.host;
  }
}

TEST(HostPathsTest, VariablesThatMoveTheFiles) {
  HostEnvironment linux_env = environment_for(OsFamily::kLinux);
  linux_env.xdg_config_home = platform::path_from_text("X");
  linux_env.codex_home = platform::path_from_text("C");
  linux_env.copilot_home = platform::path_from_text("P");
  EXPECT_EQ(user_path("vscode", linux_env), joined("X", {"Code", "User", "mcp.json"}));
  EXPECT_EQ(user_path("zed", linux_env), joined("X", {"zed", "settings.json"}));
  EXPECT_EQ(user_path("claude-desktop", linux_env), joined("X", {"Claude", "claude_desktop_config.json"}));
  EXPECT_EQ(user_path("codex", linux_env), joined("C", {"config.toml"}));
  EXPECT_EQ(user_path("copilot", linux_env), joined("P", {"mcp-config.json"}));
  // XDG_CONFIG_HOME is a Linux convention only.
  HostEnvironment mac_env = environment_for(OsFamily::kMac);
  mac_env.xdg_config_home = platform::path_from_text("X");
  EXPECT_EQ(user_path("zed", mac_env), joined("H", {".config", "zed", "settings.json"}));
}

TEST(HostPathsTest, MissingFoldersAreNamed) {
  HostEnvironment linux_env = environment_for(OsFamily::kLinux);
  linux_env.home.reset();
  EXPECT_EQ(user_path("cursor", linux_env), "failure: HOME is not set");
  HostEnvironment windows_env = environment_for(OsFamily::kWindows);
  windows_env.home.reset();
  windows_env.app_data.reset();
  EXPECT_EQ(user_path("cursor", windows_env), "failure: USERPROFILE is not set");
  EXPECT_EQ(user_path("vscode", windows_env), "failure: APPDATA is not set");
}

TEST(HostPathsTest, ProjectFiles) {
  const NativePath project = platform::path_from_text("proj");
  const struct {
    const char* host;
    std::string path;  // "" when the host has no project file
  } cases[] = {
      {"claude-desktop", ""},
      {"claude-code", joined("proj", {".mcp.json"})},
      {"vscode", joined("proj", {".vscode", "mcp.json"})},
      {"cursor", joined("proj", {".cursor", "mcp.json"})},
      {"windsurf", ""},
      {"codex", joined("proj", {".codex", "config.toml"})},
      {"gemini", joined("proj", {".gemini", "settings.json"})},
      {"copilot", joined("proj", {".mcp.json"})},
      {"zed", joined("proj", {".zed", "settings.json"})},
  };
  for (const auto& c : cases) {
    std::optional<UserFile> file = project_file(*find_host(c.host), project);
    EXPECT_EQ(file ? platform::path_to_text(file->path) : "", c.path) << c.host;
  }
}

// The Store build's package folder wins on Windows; two of them are refused.
TEST(HostPathsTest, StorePackages) {
  test_support::ScopedTempFolder folder;
  HostEnvironment environment = environment_for(OsFamily::kWindows);
  environment.local_app_data = folder.path();
  const std::string packages = platform::path_to_text(platform::join_path(folder.path(), platform::path_from_text("Packages")));
  std::filesystem::create_directories(folder / "Packages" / "Other_1");
  std::filesystem::create_directories(folder / "Packages" / "Claude_a");
  EXPECT_EQ(user_path("claude-desktop", environment),
            joined(packages, {"Claude_a", "LocalCache", "Roaming", "Claude", "claude_desktop_config.json"}));
  std::filesystem::create_directories(folder / "Packages" / "Claude_b");
  const std::string message = user_path("claude-desktop", environment);
  const std::string a = joined(packages, {"Claude_a"});
  const std::string b = joined(packages, {"Claude_b"});
  EXPECT_TRUE(message == "failure: more than one Store package: " + a + ", " + b ||
              message == "failure: more than one Store package: " + b + ", " + a)
      << message;
  // Other systems have no such packages.
  environment.os = OsFamily::kLinux;
  EXPECT_EQ(user_path("claude-desktop", environment), joined("H", {".config", "Claude", "claude_desktop_config.json"}));
}

TEST(HostPathsTest, EntriesFollowTheTable) {
  const struct {
    const char* host;
    const char* entry;  // compact JSON
  } cases[] = {
      {"claude-desktop", R"({"args":[],"command":"/x"})"},
      {"claude-code", R"({"args":[],"command":"/x","env":{},"type":"stdio"})"},
      {"vscode", R"({"args":[],"command":"/x","type":"stdio"})"},
      {"cursor", R"({"args":[],"command":"/x"})"},
      {"windsurf", R"({"args":[],"command":"/x"})"},
      {"codex", R"({"args":[],"command":"/x"})"},
      {"gemini", R"({"args":[],"command":"/x"})"},
      {"copilot", R"({"args":[],"command":"/x","tools":["*"],"type":"local"})"},
      {"zed", R"({"args":[],"command":"/x","env":{}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_compact_json(entry_for(*find_host(c.host), "/x", std::nullopt)), c.entry) << c.host;
  }
  EXPECT_EQ(to_compact_json(entry_for(*find_host("cursor"), "/x", std::string("/d"))),
            R"({"args":[],"command":"/x","env":{"SETTINGS_DATA_HOME":"/d"}})");
}

}  // namespace
}  // namespace vs::hosts
