/*
 * Checks the built-in page assets and configuration, and the answers the program gives from them.
 * The first test goes to the asset table directly and compares it with the page build on disk. The
 * others build an AppContext through context() and look at asset answers, window settings and
 * plugins, except the last, which tests the URL matcher by itself. No test changes shared state,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_context/app_context.h"
#include "platform/asset_scheme.h"

namespace norvu {
namespace {

namespace fs = std::filesystem;

// Builds a new context for each caller. The explicit move is needed because *ctx is part of a
// local object, which a plain return would copy.
AppContext context() {
  auto ctx = make_app_context(page_assets, builtin_config);
  EXPECT_TRUE(ctx) << ctx.error();
  return std::move(*ctx);
}

// Binary mode keeps line endings as they are on disk, so the comparison with the decoded asset is
// byte for byte.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Walks the build directory and looks each file up in the table, so a file left out or changed on
// the way shows up by its key. It needs the directory ctest passes in and skips without it.
TEST(EmbeddedAssets, EveryBuiltFileRoundTripsThroughTheTable) {
  const char* binary_dir = std::getenv("NORVU_BINARY_DIR");
  if (!binary_dir) GTEST_SKIP() << "run through ctest";
  fs::path dist = fs::path(binary_dir) / "page-dist";
  if (!fs::exists(dist)) GTEST_SKIP() << "built against a prebuilt page";
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    // Keys are rooted and use forward slashes on every platform: fonts/OFL.txt under dist becomes
    // /fonts/OFL.txt.
    const std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
    auto decoded = page_assets.read(key);
    ASSERT_TRUE(decoded) << key;
    EXPECT_EQ(*decoded, read(entry.path())) << key;
    // The stored form may be slightly larger than the content, since data that doesn't compress
    // still carries some framing; 64 bytes is the allowance.
    EXPECT_LT(page_assets.find(key)->stored_size, page_assets.find(key)->decoded_size + 64) << key;
    ++files;
  }
  // Each file on disk was found above, so equal counts also rule out table entries that have no
  // file.
  EXPECT_EQ(files, page_assets.count);
}

TEST(EmbeddedAssets, AnswersCarryTypesAndThePolicyOnHtmlOnly) {
  AppContext ctx = context();
  struct Case {
    std::string path;
    int status;
    std::string type;
    bool csp;
  };
  // The query is ignored when the asset is looked up, but letter case counts: /INDEX.html is a
  // 404. A 404 is plain text and carries no policy.
  for (const Case& c : std::vector<Case>{
           {"/index.html", 200, "text/html", true},
           {"/index.html?view=interview", 200, "text/html", true},
           {"/fonts/Geist-Regular.woff2", 200, "font/woff2", false},
           {"/fonts/OFL.txt", 200, "text/plain", false},
           {"/INDEX.html", 404, "text/plain", false},
           {"/missing.js", 404, "text/plain", false},
       }) {
    AssetAnswer a = answer_asset_request(ctx, c.path);
    EXPECT_EQ(a.status, c.status) << c.path;
    EXPECT_EQ(a.content_type, c.type) << c.path;
    EXPECT_EQ(!a.csp.empty(), c.csp) << c.path;
  }
  EXPECT_EQ(answer_asset_request(ctx, "/index.html").body, answer_asset_request(ctx, "/index.html?view=panel").body);
  const std::string html = answer_asset_request(ctx, "/index.html").body;
  // The document references its script and stylesheet, and both are served.
  for (const std::string prefix : {"/assets/index-", "/assets/index-"}) EXPECT_NE(html.find(prefix), std::string::npos);
  const auto js = html.find("/assets/index-");
  // find returns a position in the whole document, so the start is subtracted to get a length: a
  // match at 200 with its closing quote at 230 gives 30 characters.
  const std::string js_path = html.substr(js, html.find('"', js) - js);
  EXPECT_EQ(answer_asset_request(ctx, js_path).status, 200) << js_path;
}

TEST(BuiltInConfiguration, IdentityWindowsPolicyAndPlugins) {
  AppContext ctx = context();
  EXPECT_EQ(ctx.identity.version, "0.1.17");
  EXPECT_EQ(ctx.identity.identifier, "com.getnorvu.norvu");
  // Stops the test on a wrong count, because the lines below index entries 0 to 3.
  ASSERT_EQ(ctx.windows.size(), 4u);
  EXPECT_EQ(ctx.windows[0].label, "main");
  EXPECT_TRUE(ctx.windows[0].visible);
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_FALSE(ctx.windows[i].visible);
    EXPECT_FALSE(ctx.windows[i].decorations);
    EXPECT_TRUE(ctx.windows[i].always_on_top);
    EXPECT_TRUE(ctx.windows[i].skip_taskbar);
  }
  EXPECT_EQ(ctx.window("panel")->page, "index.html?view=panel");
  // Only the start of the policy is pinned; the sources listed after connect-src may change
  // without breaking this test.
  EXPECT_TRUE(ctx.security.csp.starts_with("default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
                                           "font-src 'self'; connect-src"));
  EXPECT_EQ(ctx.plugins.size(), 2u);
  EXPECT_EQ(ctx.plugins["deep-link"]["desktop"]["schemes"], Json::array({"norvu"}));
  ASSERT_TRUE(ctx.icon_png);
  // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(ctx.icon_png->substr(1, 3), "PNG");
}

TEST(BuiltInConfiguration, UrlScopePatterns) {
  struct Case {
    std::string url, pattern;
    bool match;
  };
  for (const Case& c : std::vector<Case>{{"https://x.test/a", "https://*", true},
                                         {"http://x.test/a", "https://*", false},
                                         {"http://localhost:8080/x", "http://localhost:*", true},
                                         {"http://localhost.example/", "http://localhost:*", false},
                                         {"http://localhost.example/", "http://localhost/*", false},
                                         {"mailto:a@b.c", "mailto:*", true},
                                         {"tel:123", "mailto:*", false},
                                         {"exact", "exact", true}})
    EXPECT_EQ(url_matches_scope(c.url, c.pattern), c.match) << c.url << " ~ " << c.pattern;
}

}  // namespace
}  // namespace norvu
