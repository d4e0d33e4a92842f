#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "files/data_folder.h"
#include "files/file_store.h"

namespace norvu::testing {
namespace {

using WriteCrash = DataFolderTest;

// A writer killed at any point leaves every target with its old or its whole new content.
TEST_F(WriteCrash, AKilledWriterNeverLeavesATornFile) {
  // Different sizes and fillings, so that a torn or truncated file matches neither.
  const std::string versions[] = {std::string(512 * 1024, 'a'), std::string(300 * 1024 + 7, 'b'),
                                  std::string(64 * 1024 + 3, 'c')};
  const std::string targets[] = {"calls/x/call.json", "calls/x/call.md", "prefs"};
  for (const auto& target : targets) ASSERT_TRUE(write_file_atomically(data, target, versions[0]).has_value());

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(200, 20000);
  for (int round = 0; round < 40; ++round) {
    const pid_t writer = ::fork();
    ASSERT_NE(writer, -1);
    if (writer == 0) {
      for (unsigned n = 0;; ++n) {
        for (const auto& target : targets) (void)write_file_atomically(data, target, versions[n % 3]);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    for (const auto& target : targets) {
      const auto content = get(target);
      ASSERT_TRUE(content.has_value()) << target;
      const bool whole = *content == versions[0] || *content == versions[1] || *content == versions[2];
      ASSERT_TRUE(whole) << "round " << round << ": " << target << " holds " << content->size() << " bytes";
    }
  }
  // What a killed writer leaves behind stays out of the listings.
  for (const auto& entry : value("list_dir", {{"path", "calls/x"}}))
    EXPECT_FALSE(entry.at("name").get<std::string>().ends_with(".norvu-tmp"));
}

}  // namespace
}  // namespace norvu::testing
