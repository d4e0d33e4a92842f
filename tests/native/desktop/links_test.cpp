// Deep links, second starts and the inbox that keeps links until the main page listens.
#include <gtest/gtest.h>

#include "desktop/launch.h"
#include "desktop_fixture.h"

namespace norvu {
namespace {

using namespace testing_desktop;

// Feeds norvu: links in by three roads, a payload of new URLs, the arguments of a second start and
// those of the first launch, and checks which of them reach the main page as deep-link events. A
// link is sent at once only if main's page listens at that moment; otherwise it waits and goes out
// when main next calls listen. The tests therefore depend on whether main_listens runs before or
// after the link arrives. Showing the main window is checked apart from delivery, since one can
// happen without the other.
const std::string kAuth = "norvu://auth?token=t0k&state=s1";

// A failed ASSERT here leaves only this helper; the calling test is marked as failed but runs on.
void main_listens(DesktopHarness& h) { ASSERT_TRUE(h.call("main", "plugin:event|listen", {{"event", "deep-link"}})); }

TEST(DeepLinks, NewUrlPayloads) {
  struct Case {
    std::string payload;
    std::vector<Json> links;
    bool shown;
  };
  // An empty array is a valid payload and still shows main, though it sends nothing. A payload
  // that is dropped neither sends a link nor shows the window.
  const Case cases[] = {
      {"[\"" + kAuth + "\"]", {kAuth}, true},
      {"  [\"norvu://a\", \"https://example.com/x\"]\n", {"norvu://a", "https://example.com/x"}, true},
      {"[\"NORVU://Auth?x=1\"]", {"norvu://Auth?x=1"}, true},  // serialized: scheme in lower case
      {"[]", {}, true},
      {"[\"not a url\"]", {}, false},
      {"[\"norvu://a\", \"relative/path\"]", {}, false},  // one bad element drops the whole payload
      {"[\"norvu://a\", 3]", {}, false},
      {"{\"url\": \"norvu://a\"}", {}, false},
      {"[\"norvu://a\"", {}, false},
      {std::string(300000, '[') + std::string(300000, ']'), {}, false},  // nesting past the limit
  };
  for (const auto& c : cases) {
    DesktopHarness h;
    main_listens(h);
    handle_new_deep_links(h.app(), c.payload);
    EXPECT_EQ(h.payloads("deep-link"), c.links) << c.payload;
    EXPECT_EQ(h.windows.windows["main"].visible, c.shown) << c.payload;
  }
}

TEST(DeepLinks, SecondStart) {
  struct Case {
    std::vector<std::string> argv;
    std::vector<Json> links;
  };
  // The first element is the program's own name. The link is taken where it is the one argument
  // after it; the row that adds --background yields none.
  const Case cases[] = {
      {{"/usr/bin/norvu", kAuth}, {kAuth}},
      {{"/usr/bin/norvu"}, {}},
      {{"/usr/bin/norvu", kAuth, "--background"}, {}},
      {{"/usr/bin/norvu", "https://getnorvu.com/auth?token=1"}, {}},
      {{"/usr/bin/norvu", "norvu"}, {}},
      {{"/usr/bin/norvu", "norvu:"}, {"norvu:"}},  // a URL of the scheme, if an empty one
  };
  for (const auto& c : cases) {
    DesktopHarness h;
    main_listens(h);
    on_second_instance(h.app(), c.argv);
    EXPECT_EQ(h.payloads("deep-link"), c.links) << c.argv.size();
    const std::size_t shows = std::ranges::count(h.windows.log, "bring_forward main");
    EXPECT_EQ(shows, c.links.empty() ? 1u : 2u) << "by the link's handling, then by the second start";
  }
}

TEST(DeepLinks, LaunchLinksWaitForTheMainPageAndAreSentOnce) {
  DesktopHarness h;
  // Unlike a second start, a launch picks its links out from among other arguments and keeps their
  // order. No program name is passed here.
  const auto links = launch_deep_links(h.app(), {"--background", kAuth, "https://example.com", "norvu://second"});
  ASSERT_EQ(links, (std::vector<std::string>{kAuth, "norvu://second"}));
  emit_launch_deep_links(h.app(), links);
  EXPECT_TRUE(h.payloads("deep-link").empty()) << "nobody listens yet";

  // Another window listening does not count; main's page does.
  ASSERT_TRUE(h.call("panel", "plugin:event|listen", {{"event", "deep-link"}}));
  EXPECT_TRUE(h.payloads("deep-link").empty());
  main_listens(h);
  EXPECT_EQ(h.payloads("deep-link"), (std::vector<Json>{kAuth, "norvu://second"}));
  main_listens(h);  // listening again sends nothing twice
  EXPECT_EQ(h.payloads("deep-link").size(), 2u);
  EXPECT_FALSE(h.windows.windows["main"].visible) << "launch links do not show main";
}

TEST(DeepLinks, LinksArrivingWhileTheMainPageReloadsAreKept) {
  DesktopHarness h;
  main_listens(h);
  // The reload makes the page's earlier listen call count for nothing, so the next link is held
  // until the new page listens. Unlistening, further down, has the same effect.
  page_reloaded(h.app(), "main");
  on_second_instance(h.app(), {"norvu", kAuth});
  EXPECT_TRUE(h.payloads("deep-link").empty());
  EXPECT_TRUE(h.windows.windows["main"].visible);
  main_listens(h);
  EXPECT_EQ(h.payloads("deep-link"), std::vector<Json>{kAuth});

  ASSERT_TRUE(h.call("main", "plugin:event|unlisten", {{"event", "deep-link"}}));
  handle_new_deep_links(h.app(), "[\"norvu://later\"]");
  EXPECT_EQ(h.payloads("deep-link").size(), 1u);
  main_listens(h);
  EXPECT_EQ(h.payloads("deep-link").back(), "norvu://later");
}

TEST(DeepLinks, ShowMainOnlyBringsForwardAnExistingMain) {
  DesktopHarness h;
  ASSERT_TRUE(h.call("interview", "show_main"));
  EXPECT_EQ(h.windows.log, std::vector<std::string>{"bring_forward main"});
  // With main gone, neither call may create it anew or log any window action.
  h.windows.windows.erase("main");
  h.windows.log.clear();
  show_main_window(h.app());
  on_second_instance(h.app(), {"norvu", kAuth});
  EXPECT_TRUE(h.windows.log.empty());
}

TEST(LaunchArgs, BackgroundIsExact) {
  struct Case {
    std::vector<std::string> args;
    bool background;
  };
  // Position and repetition of the flag do not matter; letter case, an added value or missing
  // dashes do.
  const Case cases[] = {
      {{"--background"}, true},
      {{"norvu://x", "--background", "--background"}, true},
      {{"--Background"}, false},
      {{"--background=1"}, false},
      {{"background"}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_launch_args(c.args).background, c.background);
}

}  // namespace
}  // namespace norvu
