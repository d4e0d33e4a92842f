// The update commands against a private stand-in update server, with packages signed at test time.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>

#include "app_context/app_context.h"
#include "app_services.h"
#include "bridge/command.h"
#include "common/quiet_windows.h"
#include "signing.h"
#include "standin.h"
#include "updater/updater_commands.h"

namespace norvu {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Any bytes will do, because the tests replace the installer and nothing unpacks them.
const std::string kPackage = "the install tree of 0.2.0";

class UpdateCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    key = new SigningKey;
    other_key = new SigningKey;
    standin = new PrivateStandin(dir->path() / "standin.json");
  }
  static void TearDownTestSuite() {
    delete standin;
    delete other_key;
    delete key;
    delete dir;
  }

  void SetUp() override {
    // publish signs with this key by default, so without minisign the tests are skipped rather
    // than failed.
    if (!key->ok()) GTEST_SKIP() << "minisign is not installed";
    ASSERT_FALSE(standin->http_url.empty()) << "the stand-in did not start";
    auto ctx = make_app_context(page_assets, builtin_config);
    ASSERT_TRUE(ctx) << ctx.error();
    context = std::make_unique<AppContext>(std::move(*ctx));
    context->plugins["updater"]["endpoints"] = Json::array({standin->http_url + "/linux/latest.json"});
    context->plugins["updater"]["pubkey"] = key->pubkey();
    auto st = make_managed_state();
    ASSERT_TRUE(st) << st.error();
    state = std::make_unique<ManagedState>(std::move(*st));
    app = std::make_unique<AppServices>(AppServices{*context, *state, events, runtime, windows});
    control("reset", Json::object());
  }

  // Called anew for each command and copies limits, so a test has to change limits before it
  // starts the command. installer_error is read only when the installer is started, through the
  // captured this.
  UpdateServices services() {
    UpdateServices s = default_update_services(*app);
    s.start_installer = [this](const PreparedUpdate& p) -> std::expected<void, std::string> {
      installed.push_back(p.bytes);
      if (installer_error) return std::unexpected(*installer_error);
      return {};
    };
    s.end_program = [this] { ++ended; };
    s.limits = limits;
    return s;
  }

  // Blocks the test thread until the coroutine ends. Passing the limit marks the test as failed,
  // but get() still waits for the end, so a command that may never answer has to be started with
  // one of the start_ methods instead.
  template <class Awaitable>
  auto run(Awaitable a, std::chrono::milliseconds limit = 20s) {
    auto future = boost::asio::co_spawn(runtime.executor(), std::move(a), boost::asio::use_future);
    EXPECT_EQ(future.wait_for(limit), std::future_status::ready);
    return future.get();
  }
  CommandResult check() { return run(check_for_update(services())); }
  CommandResult download() { return run(download_update(services())); }
  // Returns at once, which lets a test start a second download while this one is running.
  std::future<CommandResult> start_download() {
    return boost::asio::co_spawn(runtime.executor(), download_update(services()), boost::asio::use_future);
  }
  // install_update only answers when it fails; a started install leaves its call open.
  std::future<CommandResult> start_install(std::string id) {
    return boost::asio::co_spawn(runtime.executor(), install_update(services(), std::move(id)), boost::asio::use_future);
  }

  // A null body makes a GET, any other body a POST. Text that is not JSON gives a discarded value
  // instead of an exception, because parse is called with exceptions off.
  Json control(const std::string& action, const Json& body) {
    http::Request r{.method = body.is_null() ? "GET" : "POST",
                    .url = standin->control_url + "/" + action,
                    .headers = {{"Content-Type", "application/json"}},
                    .body = body.is_null() ? std::nullopt : std::optional<std::string>(body.dump())};
    auto fetched = run(state->http->client->fetch(std::move(r), 1 << 22));
    EXPECT_TRUE(fetched) << action;
    return fetched ? Json::parse(fetched->body, nullptr, false) : Json();
  }
  // Counts the entries of the logged array. After a failed fetch control returns null, whose size
  // is 0.
  std::size_t requests(const std::string& route) { return control("requests?route=" + route, nullptr).size(); }

  // Serves a manifest for `version` whose package is `bytes` signed with `signature`.
  void publish(const std::string& version, const std::string& bytes, std::string signature = {},
               Json notes = "Faster answers") {
    // An empty signature asks for a matching one. To get a package that must be refused, pass one
    // made from other bytes or with other_key.
    if (signature.empty()) signature = key->sign(bytes);
    Json manifest = {{"version", version},
                     {"platforms", {{"linux-x86_64", {{"url", "{{base}}/linux/norvu.tar"}, {"signature", signature}}}}}};
    // Null leaves the member out of the manifest instead of sending it as null.
    if (!notes.is_null()) manifest["notes"] = notes;
    // One call sets both the manifest and the package, so the signature and the bytes it belongs
    // to change together.
    control("config", {{"manifest", manifest},
                       {"files", {{"/linux/norvu.tar", {{"bodyBase64", testing::base64(bytes)}}}}}});
  }

  static TempDir* dir;
  static SigningKey* key;
  static SigningKey* other_key;
  static PrivateStandin* standin;

  EventBus events;
  QuietWindows windows;
  std::unique_ptr<AppContext> context;
  std::unique_ptr<ManagedState> state;
  std::unique_ptr<AppServices> app;
  UpdateLimits limits;
  std::vector<std::string> installed;
  // When set, the replaced installer start fails with this text.
  std::optional<std::string> installer_error;
  // Atomic because a task on the runtime raises it while the test thread polls it.
  std::atomic<int> ended{0};
  Runtime runtime;  // last, so that its tasks end before the state they use
};
TempDir* UpdateCommands::dir = nullptr;
SigningKey* UpdateCommands::key = nullptr;
SigningKey* UpdateCommands::other_key = nullptr;
PrivateStandin* UpdateCommands::standin = nullptr;

TEST_F(UpdateCommands, WithoutAUsableKeyNothingIsFetched) {
  // Blank text, including the ideographic space U+3000, counts as no key, and so does a value that
  // is not a string. Null stands for removing the member altogether.
  for (Json pubkey : {Json(" \t\u3000 "), Json(""), Json(42), Json(nullptr)}) {
    if (pubkey.is_null()) context->plugins["updater"].erase("pubkey");
    else context->plugins["updater"]["pubkey"] = pubkey;
    for (auto result : {check(), download()}) {
      ASSERT_FALSE(result) << pubkey;
      EXPECT_EQ(result.error(), kUpdatesNotSetUp);
    }
  }
  EXPECT_EQ(requests("update.manifest"), 0u);
  EXPECT_EQ(state->update->download_generation.load(), 0u);  // the key test comes before the count
}

TEST_F(UpdateCommands, CheckAnswersNewerVersionsOnly) {
  // The cases lie around 0.1.17. Parts compare as numbers, so 0.1.9 is older although it sorts
  // later as text. A pre-release comes before its own release but after lower versions:
  // 0.1.17-rc.1 is not offered, 0.1.18-beta.1 is.
  struct Case {
    const char* version;
    bool offered;
  } cases[] = {{"0.1.18", true},       {"0.1.18-beta.1", true}, {"1.0.0", true},
               {"0.1.17", false},      {"0.1.9", false},        {"0.1.17-rc.1", false}};
  for (const auto& c : cases) {
    publish(c.version, kPackage);
    auto result = check();
    ASSERT_TRUE(result) << c.version << ": " << result.error();
    if (c.offered) EXPECT_EQ(*result, Json({{"version", c.version}, {"notes", "Faster answers"}}));
    else EXPECT_TRUE(result->is_null()) << c.version;
  }
  // Without notes in the manifest the answer still carries the member, as null.
  publish("0.2.0", kPackage, {}, nullptr);
  EXPECT_EQ(*check(), Json({{"version", "0.2.0"}, {"notes", nullptr}}));
}

TEST_F(UpdateCommands, CheckFailuresOfTheServer) {
  auto answer = [&](Json script) {
    control("script", {{"route", "update.manifest"}, {"answer", script}});
    return check();
  };
  // Status 204 means that there is no update: a success with a null answer, not an error.
  auto no_content = answer({{"status", 204}});
  ASSERT_TRUE(no_content) << no_content.error();
  EXPECT_TRUE(no_content->is_null());

  // The two error statuses give the same text whatever the body holds. The third body is cut off
  // in the middle of the JSON; the fourth is a readable manifest with an empty platforms object.
  struct Case {
    Json script;
    std::string error;
  } cases[] = {
      {{{"status", 404}, {"body", "not here"}}, "Could not fetch a valid release JSON from the remote"},
      {{{"status", 500}}, "Could not fetch a valid release JSON from the remote"},
      {{{"status", 200}, {"body", "{\"version\": "}}, "the update manifest is not a JSON object"},
      {{{"status", 200}, {"body", {{"version", "0.2.0"}, {"platforms", Json::object()}}}},
       "the update manifest has no package for the platform `linux-x86_64`"},
  };
  for (const auto& c : cases) {
    auto result = answer(c.script);
    ASSERT_FALSE(result) << c.script;
    EXPECT_EQ(result.error(), c.error);
  }
  auto seen = control("requests?route=update.manifest", nullptr);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0]["headers"]["accept"], "application/json");
}

TEST_F(UpdateCommands, AStalledOrOversizedAnswerEndsTheRequest) {
  // Set before check(), which copies it. The answer is held back for 3000 ms, so the 400 ms limit
  // runs out before anything arrives.
  limits.stall = 400ms;
  control("script", {{"route", "update.manifest"}, {"answer", {{"delayMs", 3000}}}});
  auto stalled_head = check();
  ASSERT_FALSE(stalled_head);
  EXPECT_EQ(stalled_head.error(), "timed out");

  publish("0.2.0", std::string(64 * 1024, 'x'));
  // Here the wait falls inside the body: 64 KiB in chunks of 1024 bytes, 2000 ms apart, would take
  // about two minutes, but the first gap already exceeds the 400 ms limit. It shows that the limit
  // applies to silence after the head as well.
  control("script", {{"route", "update.package"}, {"answer", {{"trickle", {{"chunkBytes", 1024}, {"intervalMs", 2000}}}}}});
  auto stalled_body = download();
  ASSERT_FALSE(stalled_body);
  EXPECT_EQ(stalled_body.error(), "timed out");

  // The package published above has 65536 bytes, far over this limit.
  limits.package_bytes = 1000;
  auto oversized = download();
  ASSERT_FALSE(oversized);
  EXPECT_NE(oversized.error().find("is larger than 1000 bytes"), std::string::npos) << oversized.error();
  EXPECT_EQ(state->update->prepared_update, nullptr);
}

TEST_F(UpdateCommands, DownloadStoresAVerifiedPackageUnderItsGeneration) {
  // A legacy signature must be accepted too; publish signs without that flag by default.
  publish("0.2.0", kPackage, key->sign(kPackage, /*legacy=*/true));
  auto first = download();
  ASSERT_TRUE(first) << first.error();
  // The id is the download's generation number as text, so the first download on a new state gets
  // "1".
  EXPECT_EQ(*first, Json({{"id", "1"}, {"version", "0.2.0"}, {"notes", "Faster answers"}}));
  ASSERT_NE(state->update->prepared_update, nullptr);
  EXPECT_EQ(state->update->prepared_update->bytes, kPackage);
  auto seen = control("requests?route=update.package", nullptr);
  EXPECT_EQ(seen.back()["headers"]["accept"], "application/octet-stream");

  // Nothing that fails replaces it.
  const auto kept = state->update->prepared_update;
  std::string tampered = kPackage + "!";
  // The rows run in order and build on each other: the 599 row only scripts a package answer and
  // relies on the 0.3.0 manifest that the row before it published. The first two rows differ in
  // what is wrong: bytes that don't match the signature, then matching bytes signed with a foreign
  // key.
  struct Case {
    std::function<void()> arrange;
    std::string error;
  } cases[] = {
      {[&] { publish("0.3.0", tampered, key->sign(kPackage)); }, "The signature verification failed"},
      {[&] { publish("0.3.0", kPackage, other_key->sign(kPackage)); },
       "The signature was created with a different key than the one provided"},
      {[&] {
         publish("0.3.0", kPackage);
         control("script", {{"route", "update.package"}, {"answer", {{"status", 404}}}});
       },
       "`Download request failed with status: 404 Not Found`"},
      {[&] {
         control("script", {{"route", "update.package"}, {"answer", {{"status", 599}}}});
       },
       "`Download request failed with status: 599 <unknown status code>`"},
      {[&] { publish("0.1.17", kPackage); }, std::string(kAlreadyUpToDate)},
  };
  for (const auto& c : cases) {
    c.arrange();
    auto result = download();
    ASSERT_FALSE(result) << c.error;
    EXPECT_EQ(result.error(), c.error);
    // Compares pointers, so the stored update has to be the same object, not an equal copy.
    EXPECT_EQ(state->update->prepared_update, kept);
  }
  // One download that worked and five that failed make six. A failed call takes a number too, even
  // the one that found no newer version.
  EXPECT_EQ(state->update->download_generation.load(), 6u);
}

TEST_F(UpdateCommands, OfOverlappingDownloadsOnlyTheLastStartedStores) {
  publish("0.2.0", kPackage);
  // The first download's package is held back until the second has finished.
  control("script", {{"route", "update.package"}, {"answer", {{"delayMs", 1500}}}});
  auto first = start_download();
  auto seen = [&] { return requests("update.package"); };
  // Polls until the first download has asked for its package, sleeping up to 100 times 20 ms. Only
  // then is it certain that it holds generation 1 and the delayed answer, which leaves generation
  // 2 and an immediate answer for the second.
  for (int i = 0; i < 100 && seen() == 0; ++i) std::this_thread::sleep_for(20ms);
  auto second = download();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ((*second)["id"], "2");
  // When the held-back package arrives, generation 1 is no longer the latest, so this call ends
  // with an error and leaves the stored id "2" alone.
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  auto first_result = first.get();
  ASSERT_FALSE(first_result);
  EXPECT_EQ(first_result.error(), kDownloadReplaced);
  EXPECT_EQ(state->update->prepared_update->id, "2");

  // A later call that finds no update still replaces a download that was running.
  control("script", {{"route", "update.package"}, {"answer", {{"delayMs", 1500}}}});
  auto third = start_download();
  // Two package requests are logged already, so a third one shows that this download is now
  // waiting for its package.
  for (int i = 0; i < 100 && seen() < 3; ++i) std::this_thread::sleep_for(20ms);
  publish("0.1.17", kPackage);
  // This call takes generation 4 before it learns that there is nothing newer, which is enough to
  // make the running generation 3 outdated. Since neither stores anything, id "2" stays.
  EXPECT_EQ(download().error(), kAlreadyUpToDate);
  EXPECT_EQ(third.get().error(), kDownloadReplaced);
  EXPECT_EQ(state->update->prepared_update->id, "2");
}

TEST_F(UpdateCommands, InstallHandsOverTheStoredBytesOfTheCurrentIdOnly) {
  // Nothing has been downloaded yet, so even "1", the id that the first download will get, must be
  // refused.
  for (const char* id : {"", "1"}) {
    auto before_any = start_install(id).get();
    ASSERT_FALSE(before_any);
    EXPECT_EQ(before_any.error(), kDownloadUnavailable);
  }
  publish("0.2.0", "first package");
  ASSERT_TRUE(download());
  publish("0.2.1", kPackage);
  ASSERT_TRUE(download());

  // The second download stored its package under "2", so "1" no longer names anything that can be
  // installed.
  auto stale = start_install("1").get();
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), kDownloadUnavailable);
  EXPECT_TRUE(installed.empty());

  // A failed start leaves the package in place; the same id installs the same bytes without a download.
  installer_error = "Couldn't start the update installer: Permission denied (os error 13)";
  // Compared again at the end to show that neither install attempt fetched the package anew.
  const auto downloads = requests("update.package");
  auto failed = start_install("2").get();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), *installer_error);
  EXPECT_EQ(ended, 0);
  installer_error.reset();
  auto started = start_install("2");
  // The future of a started install stays open, so the test watches the counter raised by
  // end_program instead.
  for (int i = 0; i < 100 && ended == 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(started.wait_for(200ms), std::future_status::timeout) << "a started install does not answer";
  // Two entries, because the recorder keeps the bytes before it reports installer_error: one from
  // the failed start and one from the successful start.
  EXPECT_EQ(installed, (std::vector<std::string>{kPackage, kPackage}));
  EXPECT_EQ(requests("update.package"), downloads);
  EXPECT_EQ(state->update->prepared_update->id, "2");
}

TEST_F(UpdateCommands, APoisonedLockRefusesDownloadAndInstall) {
  publish("0.2.0", kPackage);
  try {
    // The exception leaves the block while guard is still held, and that is what poisons the lock
    // for later users.
    auto guard = state->update->prepared_update_lock.lock();
    throw std::runtime_error("a task failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(download().error(), kPoisonedLock);
  // Nothing was stored, so an id test made first would answer kDownloadUnavailable; this error
  // shows that the lock is looked at before the id.
  EXPECT_EQ(start_install("1").get().error(), kPoisonedLock);
}

}  // namespace
}  // namespace norvu
