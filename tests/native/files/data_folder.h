#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "bridge/dispatcher.h"
#include "bridge/json_text_answer.h"
#include "files/file_commands.h"
#include "runtime/runtime.h"
#include "text/json.h"

namespace norvu::testing {

namespace fs = std::filesystem;

// A private home for one test: XDG_DATA_HOME points at `root`, so the data folder is root/Norvu.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/norvu-files-XXXXXX";
    root = ::mkdtemp(pattern);
    data = root / "Norvu";
    fs::create_directories(data);
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }

  void put(const fs::path& relative, const std::string& bytes) const {
    fs::create_directories((data / relative).parent_path());
    std::ofstream(data / relative, std::ios::binary) << bytes;
  }
  std::optional<std::string> get(const fs::path& relative) const { return read_file(data / relative); }
  static std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // Calls a command as the page would and returns its answer.
  CommandResult call(const std::string& command, Json args) {
    static Runtime runtime(1, 1);
    static const CommandTable table = [] {
      CommandTable t;
      register_file_commands(t);
      return t;
    }();
    // A command run off the main thread answers from there: the answer is waited for.
    auto answered = std::make_shared<std::promise<CommandResult>>();
    const bool found = table.dispatch(
        command, std::move(args), CallContext{}, [answered](CommandResult r) { answered->set_value(std::move(r)); },
        runtime);
    EXPECT_TRUE(found) << command;
    if (!found) return std::unexpected(std::string("no answer"));
    auto answer = answered->get_future();
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
      return std::unexpected(std::string("no answer"));
    return answer.get();
  }
  // The error text of a call that must fail.
  std::string failure(const std::string& command, Json args) {
    auto answer = call(command, std::move(args));
    EXPECT_FALSE(answer.has_value()) << command << " answered " << (answer ? answer->dump() : "");
    return answer ? std::string() : answer.error();
  }
  // The value answered; an answer written as JSON text is parsed, as the page would take it.
  Json value(const std::string& command, Json args) {
    auto answer = call(command, std::move(args));
    EXPECT_TRUE(answer.has_value()) << command << " failed: " << (answer ? "" : answer.error());
    if (!answer) return Json();
    if (auto text = json_text_of(*answer)) return Json::parse(*text);
    return *answer;
  }

  // Every name under the test's root, relative to it, so a test can see that nothing else appeared.
  std::set<std::string> everything() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) names.insert(fs::relative(entry.path(), root));
    return names;
  }

  fs::path root;
  fs::path data;
};

}  // namespace norvu::testing
