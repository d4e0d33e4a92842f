/*
 * Checks how the end of a sandboxed run becomes a verdict, a readable text and finally JSON. The
 * first table feeds endings, codes and output through classify_run and compares whole results. The
 * later tests take the pieces one at a time: the repair of ill-formed bytes, the sentence added on
 * a timeout, and the JSON form.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "interview_runner/isolated_run.h"
#include "interview_runner/output_text.h"

namespace norvu {
namespace {

using namespace std::chrono_literals;
using Ending = SandboxOutcome::Ending;

TEST(Verdict, FollowsTheRealWaitStatusAndTheMarker) {
  // Unavailable rows expect this text in place of the run's own output, which is dropped.
  const std::string generic(kSandboxFailed);
  struct Case {
    const char* what;
    SandboxOutcome outcome;
    TestResult expected;
  };
  // Exit 0 passes and other exit codes fail. A signal makes the result unavailable, except SIGSYS,
  // which counts as a failure and keeps its output. The marker overrides an exit code wherever it
  // stands in the output, but not a timeout.
  const Case cases[] = {
      {"exit 0", {Ending::Exited, 0, "ok\n"}, {TestKind::Passed, "ok\n"}},
      {"exit 1", {Ending::Exited, 1, "Traceback\n"}, {TestKind::Failed, "Traceback\n"}},
      {"exit 255", {Ending::Exited, 255, ""}, {TestKind::Failed, ""}},
      // 128+N is an exit code like any other, never read as a signal
      {"exit 139", {Ending::Exited, 139, "x"}, {TestKind::Failed, "x"}},
      {"exit code out of range", {Ending::Signalled, SIGSYS, "bye"}, {TestKind::Failed, "bye"}},
      {"crash", {Ending::Signalled, SIGSEGV, "partial"}, {TestKind::Unavailable, generic}},
      {"killed", {Ending::Signalled, SIGKILL, ""}, {TestKind::Unavailable, generic}},
      {"not started", {Ending::NotStarted, 0, "bwrap: no"}, {TestKind::Unavailable, generic}},
      {"marker on exit 0", {Ending::Exited, 0, "Fatal Python error: init\n"}, {TestKind::Unavailable, generic}},
      {"marker on exit 1", {Ending::Exited, 1, "a\nFatal Python error: x"}, {TestKind::Unavailable, generic}},
      {"marker in other case", {Ending::Exited, 0, "fatal python error:"}, {TestKind::Passed, "fatal python error:"}},
      {"stopped",
       {Ending::TimedOut, 0, "tick\n"},
       {TestKind::Failed, "tick\n\nStopped after 10 seconds: an infinite loop, or input too large."}},
      {"stopped with the marker",
       {Ending::TimedOut, 0, "Fatal Python error:"},
       {TestKind::Failed, "Fatal Python error:\nStopped after 10 seconds: an infinite loop, or input too large."}},
      {"cut character", {Ending::Exited, 0, "x\xC3"}, {TestKind::Passed, "x\xEF\xBF\xBD"}},
  };
  // The stop line brings its own leading newline, so "tick\n" ends up with a blank line before it,
  // while output without a final newline gets a single break.
  for (const Case& c : cases) EXPECT_EQ(classify_run(c.outcome, 10s), c.expected) << c.what;
}

TEST(Verdict, OutputBytesBecomeTextWithOneReplacementPerIllFormedSequence) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes, text;
  };
  // A valid but unfinished sequence costs one replacement: E2 82 gives one. ED cannot be followed
  // by A0, so ED A0 80 gives three. The nul row passes its length, 6, because the literal alone
  // would end at the zero byte.
  const Case cases[] = {
      {"plain \xC3\xA9 \xF0\x9F\x99\x82", "plain \xC3\xA9 \xF0\x9F\x99\x82"},
      {"cut \xE2\x82", "cut " + r},          // a three-byte character cut after two bytes
      {"\xFF!", r + "!"},
      {"\xED\xA0\x80", r + r + r},           // a surrogate is three ill-formed bytes
      {"\xC0\xAF", r + r},                   // overlong
      {std::string("nul\0ok", 6), std::string("nul\0ok", 6)},
  };
  for (const Case& c : cases) EXPECT_EQ(output_text(c.bytes), c.text);
}

TEST(Verdict, StopLineNamesTheLimitInWholeSeconds) {
  EXPECT_EQ(stop_line(10s), "\nStopped after 10 seconds: an infinite loop, or input too large.");
  // The fraction is cut off, not rounded up: 2500 ms reads as 2 seconds.
  EXPECT_EQ(stop_line(2500ms), "\nStopped after 2 seconds: an infinite loop, or input too large.");
  EXPECT_EQ(RunSettings{}.time_limit, 10s);
}

TEST(Verdict, JsonHasKindThenOutputOnly) {
  const auto json = to_json({TestKind::Failed, "line\n"});
  // Comparing the dumped text also fixes the key order and rules out further keys.
  EXPECT_EQ(json.dump(), R"({"kind":"failed","output":"line\n"})");
  EXPECT_EQ(to_json({TestKind::Passed, ""}).dump(), R"({"kind":"passed","output":""})");
  EXPECT_EQ(to_json(unavailable_result("Why.")).dump(), R"({"kind":"unavailable","output":"Why."})");
}

}  // namespace
}  // namespace norvu
