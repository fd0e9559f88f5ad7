// The settings file shared by several processes: each store below stands for
// one server. Runs on both builds; the path is given to the store directly.

#include "settings/settings_store.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/unit/settings/json_text.h"
#include "tests/unit/settings/scoped_temp_folder.h"

namespace vs {
namespace {

using test_support::json;
using test_support::read_bytes;
using test_support::ScopedTempFolder;
using test_support::write_bytes;

// A hand edit in progress: the comma before the closing brace.
constexpr const char* kBroken = R"({"global":{},"projects":{},"version":1,})";
constexpr const char* kBrokenMessage = "Invalid settings file: unexpected character at line 1 column 40";

SettingChange global_change(const char* key, const char* value_json) {
  return SettingChange{key, json(value_json), std::nullopt};
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  SettingsStoreTest() { std::filesystem::create_directory(folder_ / "data"); }

  platform::NativePath path() const { return folder_ / "data" / "settings.json"; }
  std::string prefix() const { return "Could not save " + path().string() + ": "; }
  SettingsStore open() {
    Result<SettingsStore> opened = SettingsStore::open(path());
    EXPECT_TRUE(opened.ok()) << opened.message();
    return opened.ok() ? std::move(opened).value() : SettingsStore(path(), empty_settings_document());
  }
  std::string global_of(const SettingsStore& store) const {
    return to_compact_json(store.document().at("global"));
  }
  std::string file_global() const {
    return to_compact_json(json(*read_bytes(path())).at("global"));
  }

  ScopedTempFolder folder_;
};

// Two servers started before either saved: each save lands on what the
// file holds, and a refresh shows the other's change without a restart.
TEST_F(SettingsStoreTest, NoSaveLosesAnotherStoresChange) {
  SettingsStore first = open();
  SettingsStore second = open();
  ASSERT_TRUE(first.save(global_change("writing.blockedTerms", R"(["synergy"])")).ok());
  ASSERT_TRUE(second.save(global_change("website.maxH1Words", "12")).ok());
  const std::string both = R"({"website.maxH1Words":12,"writing.blockedTerms":["synergy"]})";
  EXPECT_EQ(file_global(), both);
  EXPECT_EQ(global_of(second), both);
  EXPECT_EQ(global_of(first), R"({"writing.blockedTerms":["synergy"]})");
  ASSERT_TRUE(first.refresh().ok());
  EXPECT_EQ(global_of(first), both);
}

TEST_F(SettingsStoreTest, RefreshFollowsTheFile) {
  write_bytes(path(), R"({"global":{"writing.guidance":"a"},"projects":{},"version":1})");
  SettingsStore store = open();

  write_bytes(path(), R"({"global":{"writing.guidance":"b"},"other":1,"projects":{},"version":1})");
  ASSERT_TRUE(store.refresh().ok());
  EXPECT_EQ(to_compact_json(store.document()),
            R"({"global":{"writing.guidance":"b"},"other":1,"projects":{},"version":1})");

  std::filesystem::remove(path());
  ASSERT_TRUE(store.refresh().ok());
  EXPECT_EQ(store.document(), empty_settings_document());

  write_bytes(path(), kBroken);
  Status broken = store.refresh();
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.message(), std::string("Settings: ") + kBrokenMessage);
  EXPECT_EQ(store.document(), empty_settings_document());
  EXPECT_FALSE(store.refresh().ok());  // tried again, not taken as seen

  write_bytes(path(), R"({"global":{"writing.guidance":"c"},"projects":{},"version":1})");
  ASSERT_TRUE(store.refresh().ok());
  EXPECT_EQ(global_of(store), R"({"writing.guidance":"c"})");
}

// A file that reads but does not load is never overwritten; the change
// waits and is written, on top of the mended file, by the next save.
TEST_F(SettingsStoreTest, ABrokenFileIsKeptAndTheChangeWaits) {
  SettingsStore store = open();
  write_bytes(path(), kBroken);
  Status saved = store.save(global_change("website.maxH1Words", "12"));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.message(), prefix() + kBrokenMessage);
  EXPECT_EQ(read_bytes(path()), kBroken);
  EXPECT_EQ(global_of(store), R"({"website.maxH1Words":12})");

  write_bytes(path(), R"({"global":{"writing.guidance":"mended"},"projects":{},"version":1})");
  ASSERT_TRUE(store.refresh().ok());
  EXPECT_EQ(global_of(store), R"({"website.maxH1Words":12,"writing.guidance":"mended"})");
  ASSERT_TRUE(store.save(global_change("website.maxParagraphWords", "90")).ok());
  EXPECT_EQ(file_global(),
            R"({"website.maxH1Words":12,"website.maxParagraphWords":90,"writing.guidance":"mended"})");
}

// Over the size limit only this call's change is dropped; a change still
// waiting from an earlier failure stays and is written later.
TEST_F(SettingsStoreTest, OverTheLimitDropsOnlyThisChange) {
  SettingsStore store = open();
  write_bytes(path(), kBroken);
  ASSERT_FALSE(store.save(global_change("website.maxH1Words", "12")).ok());
  SettingsDocument padded = empty_settings_document();
  padded["padding"] = std::string(1048576 - 200, 'x');
  write_bytes(path(), serialize_settings(padded));

  const std::string long_guidance = "\"" + std::string(300, 'g') + "\"";
  Status refused = store.save(global_change("writing.guidance", long_guidance.c_str()));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "Settings file exceeds 1 MiB");
  EXPECT_EQ(global_of(store), R"({"website.maxH1Words":12})");
  EXPECT_EQ(read_bytes(path()), serialize_settings(padded));

  ASSERT_TRUE(store.save(global_change("website.maxParagraphWords", "90")).ok());
  EXPECT_EQ(file_global(), R"({"website.maxH1Words":12,"website.maxParagraphWords":90})");
}

// The lock held by another holder: the save waits for it, and gives up with
// its own message once the patience is spent, writing nothing.
TEST_F(SettingsStoreTest, ASaveWaitsForTheLockWithinABound) {
  write_bytes(path(), R"({"global":{},"projects":{},"version":1})");
  SettingsStore store = open();
  platform::NativePath lock_path = path();
  lock_path += ".lock";
  platform::OsResult<std::unique_ptr<platform::LockFile>> holder = platform::open_lock_file(lock_path);
  ASSERT_TRUE(holder.ok()) << holder.error().text;
  platform::OsResult<platform::LockFile::Attempt> held = holder.value()->try_lock();
  ASSERT_TRUE(held.ok() && held.value() == platform::LockFile::Attempt::kLocked);

  Status refused = store.save(global_change("website.maxH1Words", "12"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), prefix() + "Settings file is locked by another process");
  EXPECT_EQ(read_bytes(path()), R"({"global":{},"projects":{},"version":1})");
  EXPECT_EQ(global_of(store), R"({"website.maxH1Words":12})");

  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holder.value().reset();
  });
  Status saved = store.save(global_change("website.maxParagraphWords", "90"));
  release.join();
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(file_global(), R"({"website.maxH1Words":12,"website.maxParagraphWords":90})");
}

}  // namespace
}  // namespace vs
