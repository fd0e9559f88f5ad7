// The main function of every GoogleTest executable of the suite. Besides
// GoogleTest's own output it lists each skipped test with the reason it
// gave, and ends with one line counting passed, failed and skipped tests,
// so a run that skipped what it should have run shows it at a glance.
// When tests were selected and every one of them skipped, the exit status
// is kAllSkipped, which ctest reports as "Skipped" rather than "Passed".

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int kAllSkipped = 77;

class SkipReport : public testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const testing::TestInfo& info) override {
    const testing::TestResult& result = *info.result();
    if (!result.Skipped()) return;
    std::string reason;
    for (int i = 0; i < result.total_part_count(); ++i) {
      const testing::TestPartResult& part = result.GetTestPartResult(i);
      if (part.skipped()) reason += part.message();
    }
    if (reason.empty()) reason = "(no reason given)";
    skipped_.push_back(std::string(info.test_suite_name()) + "." + info.name() + ": " + reason);
  }

  void OnTestProgramEnd(const testing::UnitTest& unit) override {
    for (const std::string& line : skipped_) std::printf("SKIP %s\n", line.c_str());
    std::printf("%d passed, %d failed, %d skipped\n", unit.successful_test_count(),
                unit.failed_test_count(), unit.skipped_test_count());
    std::fflush(stdout);
  }

 private:
  std::vector<std::string> skipped_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  unit.listeners().Append(new SkipReport);
  const int status = RUN_ALL_TESTS();
  if (status == 0 && unit.test_to_run_count() > 0 &&
      unit.skipped_test_count() == unit.test_to_run_count()) {
    return kAllSkipped;
  }
  return status;
}
