/*
 * Tests the saved sign-in token from three sides: through the command table, by direct calls to
 * the store, and with secret-tool, which reaches the same keyring entry by its attributes. The
 * keyring tests share that one entry, so it is cleared before and after each of them. The last
 * test starts a bus daemon with no services on it and runs token_probe against it in a separate
 * process, to see which texts come back when no secret service can be reached.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app_context/app_context.h"
#include "app_context/embedded_file.h"
#include "bridge/dispatcher.h"
#include "files/token_commands.h"
#include "files/token_store.h"
#include "runtime/runtime.h"
#include "text/json.h"

extern char** environ;

namespace norvu::testing {
namespace {

namespace fs = std::filesystem;

// status starts at -1 so that a command that couldn't be started doesn't look like a success.
// After a run it is the wait status from pclose, where 0 means exit code 0.
struct Output {
  int status = -1;
  std::string text;
};

// Runs a shell command line and collects its standard output.
Output run(const std::string& command) {
  Output out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.text.append(buffer.data(), n);
  out.status = ::pclose(pipe);
  return out;
}

// Name and value pairs as secret-tool takes them. They have to match what the store writes, or the
// look-ups find nothing.
const std::string kAttributes = "service com.getnorvu.norvu user app-token";

Output tool_lookup() { return run("secret-tool lookup " + kAttributes + " 2>/dev/null"); }

int tool_item_count() {
  std::istringstream listing(run("secret-tool search --all " + kAttributes + " 2>/dev/null").text);
  int count = 0;
  // secret-tool heads each item with its path in square brackets, so counting the lines that begin
  // with "[" counts the items.
  for (std::string line; std::getline(listing, line);) count += line.starts_with("[");
  return count;
}

class TokenCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!::getenv("GNOME_KEYRING_CONTROL")) GTEST_SKIP() << "needs the test keyring (scripts/services/with-services)";
    ASSERT_TRUE(clear_saved_token().has_value());
  }
  void TearDown() override { (void)clear_saved_token(); }

  CommandResult call(const std::string& command, Json args = Json::object()) {
    // Static, so that the calls share one runtime and one table instead of building them each
    // time.
    static Runtime runtime(1, 1);
    static const CommandTable table = [] {
      CommandTable t;
      register_token_commands(t);
      return t;
    }();
    // The token commands answer from the blocking pool, never on the caller's thread: a keyring prompt
    // must not hold up the main loop.
    auto answer = std::make_shared<std::promise<std::pair<CommandResult, std::thread::id>>>();
    // A promise can't be copied; the shared pointer lets the callback be copied and keeps the
    // promise alive until it is answered.
    auto answered = answer->get_future();
    table.dispatch(command, std::move(args), CallContext{},
                   [answer](CommandResult r) { answer->set_value({std::move(r), std::this_thread::get_id()}); },
                   runtime);
    // Blocks until the callback has run, so a command that never answers hangs the test here.
    auto [result, thread] = answered.get();
    EXPECT_NE(thread, std::this_thread::get_id()) << command;
    return result;
  }
};

TEST_F(TokenCommands, SavesReadsAndClearsTheOneCredential) {
  EXPECT_EQ(call("get_token"), Json(nullptr));
  // The prefix with nothing after it is accepted.
  EXPECT_EQ(call("set_token", {{"token", "nrv_"}}), Json(nullptr));
  EXPECT_EQ(call("get_token"), Json("nrv_"));
  EXPECT_EQ(tool_lookup().text, "nrv_");

  EXPECT_EQ(call("set_token", {{"token", "nrv_second"}}), Json(nullptr));
  EXPECT_EQ(call("get_token"), Json("nrv_second"));
  // The second save replaced the entry and didn't add another beside it.
  EXPECT_EQ(tool_item_count(), 1);

  EXPECT_EQ(call("clear_token"), Json(nullptr));
  EXPECT_EQ(call("get_token"), Json(nullptr));
  // secret-tool exits with an error status when nothing matches.
  EXPECT_NE(tool_lookup().status, 0);
  EXPECT_EQ(call("clear_token"), Json(nullptr));  // clearing nothing is no error
}

TEST_F(TokenCommands, RefusesWhatIsNotANorvuTokenAndKeepsTheSavedOne) {
  ASSERT_EQ(call("set_token", {{"token", "nrv_kept"}}), Json(nullptr));
  // The prefix is case-sensitive, needs its underscore and must be the very start: a leading space
  // is not trimmed away.
  for (const std::string token : {"NRV_abc", " nrv_abc", "nrv", "", "nr_v_x"}) {
    auto answer = call("set_token", {{"token", token}});
    ASSERT_FALSE(answer.has_value()) << token;
    EXPECT_EQ(answer.error(), "not a norvu token");
  }
  EXPECT_EQ(call("get_token"), Json("nrv_kept"));
}

TEST_F(TokenCommands, StoresTheTokenExactlyAsGiven) {
  // The length 11 reaches past both zero bytes: five for "nrv_ ", two for é, a zero, "x", a space,
  // and the literal's own closing zero. Cutting at a zero, trimming spaces or re-encoding would
  // each change the token.
  const std::string token = std::string("nrv_ \xC3\xA9\0x ", 11);
  ASSERT_EQ(call("set_token", {{"token", token}}), Json(nullptr));
  EXPECT_EQ(call("get_token"), Json(token));
  EXPECT_EQ(read_saved_token().value(), token);
}

TEST_F(TokenCommands, SharesTheCredentialWithOtherTools) {
  // The label differs from the store's on purpose of the check: the attributes alone identify the
  // entry. printf adds no newline, so none ends up in the secret.
  ASSERT_EQ(run("printf nrv_from_tool | secret-tool store --label=other " + kAttributes).status, 0);
  EXPECT_EQ(call("get_token"), Json("nrv_from_tool"));
  // An empty secret counts as no sign-in, for the page and for recording alike.
  ASSERT_EQ(run("printf '' | secret-tool store --label=other " + kAttributes).status, 0);
  EXPECT_EQ(call("get_token"), Json(nullptr));
  EXPECT_EQ(read_saved_token().value(), std::nullopt);
  EXPECT_EQ(call("clear_token"), Json(nullptr));
  EXPECT_NE(tool_lookup().status, 0);
}

TEST(TokenIdentity, TheServiceIsTheApplicationIdentifier) {
  auto context = make_app_context(page_assets, builtin_config);
  ASSERT_TRUE(context.has_value()) << context.error();
  // Fails if the identifier in the app context and the service name used by the store drift apart.
  EXPECT_EQ(context->identity.identifier, kSignInService);
}

// A session bus with nothing on it: no secret service to reach.
class BareBus {
 public:
  BareBus() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/norvu-bus-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    // The stream is a temporary that ends with this statement, so the file is complete and closed
    // before the daemon reads it.
    std::ofstream(folder_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
           "<busconfig><type>session</type><listen>unix:path="
        << (folder_ / "socket").string()
        << "</listen><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy>"
           "</busconfig>";
    int out[2];
    // An early return leaves pid_ at -1 and the address empty; the test checks the address before
    // using the bus.
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The daemon's standard output becomes the pipe, and --print-address=1 makes it write its
    // address there.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string config = "--config-file=" + (folder_ / "bus.conf").string();
    // With --nofork the daemon stays the process that was spawned, so pid_ is the one to signal
    // and wait for.
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(config.c_str()),
                    const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"), nullptr};
    if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Reads the address up to its newline. The parent's write end is closed above, so a daemon
    // that fails to start gives end of file here instead of a read that blocks forever.
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
    ::close(out[0]);
  }
  ~BareBus() {
    // Waiting after the signal reaps the daemon and makes sure it has ended before its folder is
    // removed.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    // The overload with an error code doesn't throw on a file system error, which matters in a
    // destructor.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  const std::string& address() const { return address_; }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
  std::string address_;
};

Json probe(const std::string& bus_address) {
  // The probe is looked for beside the running test binary, so the working directory doesn't
  // matter.
  const fs::path probe = fs::read_symlink("/proc/self/exe").parent_path() / "token_probe";
  const std::string line = run("DBUS_SESSION_BUS_ADDRESS='" + bus_address + "' '" + probe.string() + "'").text;
  // With exceptions off, empty or broken output gives a discarded value, which the caller's
  // is_object check turns down.
  return Json::parse(line, nullptr, false);
}

TEST(TokenStoreWithoutSecretService, AnswersTheStoreTexts) {
  BareBus bare;
  ASSERT_FALSE(bare.address().empty());
  // Two ways to have no service: a live bus where nobody offers it, and an address with no bus
  // behind it.
  for (const std::string& address : {bare.address(), std::string("unix:path=/nonexistent/norvu-bus")}) {
    const Json answers = probe(address);
    ASSERT_TRUE(answers.is_object()) << address;
    EXPECT_EQ(answers["read"], kTokenReadFailure) << address;
    // What follows the colon depends on the cause, so only the fixed beginning is compared.
    EXPECT_TRUE(answers["save"].get<std::string>().starts_with("Couldn't access platform secure storage: ")) << answers;
    EXPECT_TRUE(answers["clear"].get<std::string>().starts_with("Couldn't access platform secure storage: ")) << answers;
    // The token's form is checked before the store is reached, so this answer doesn't depend on
    // the bus.
    EXPECT_EQ(answers["refused"], "not a norvu token");
  }
}

}  // namespace
}  // namespace norvu::testing
