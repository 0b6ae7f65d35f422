// Work run in a child process: its report and data come back when it
// completes; an exception, a crash, an abort or a loop without end ends
// only the child and is told apart.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <new>
#include <stdexcept>

#include "IsolatedCall.h"

namespace {

using atlasprep::IsolatedCall;
using Outcome = IsolatedCall::Outcome;

TEST(IsolatedCall, HandsBackReportAndData) {
  IsolatedCall call;
  const auto outcome = call.run(10, [](IsolatedCall &child) {
    const char voxels[] = "0123456789";
    child.writeData(voxels, 10);
    return std::string("geometry");
  });
  ASSERT_EQ(outcome, Outcome::kCompleted);
  EXPECT_EQ(call.report(), "geometry");
  char back[4] = {};
  ASSERT_TRUE(call.readData(back, 3, 6));
  EXPECT_STREQ(back, "678");
  EXPECT_FALSE(call.readData(back, 3, 9));  // beyond what was written
}

TEST(IsolatedCall, EveryWayTheWorkCanFailEndsOnlyTheChild) {
  struct Case {
    const char *name;
    std::function<std::string(IsolatedCall &)> work;
    Outcome outcome;
    std::string description;
  };
  const std::vector<Case> cases{
      {"exception", [](IsolatedCall &) -> std::string { throw std::runtime_error("refused"); },
       Outcome::kFailed, ""},
      {"bad_alloc", [](IsolatedCall &) -> std::string { throw std::bad_alloc(); },
       Outcome::kFailed, ""},
      {"segfault", [](IsolatedCall &) -> std::string { ::raise(SIGSEGV); return ""; },
       Outcome::kStopped, "signal 11"},
      {"abort", [](IsolatedCall &) -> std::string { std::abort(); }, Outcome::kStopped,
       "signal 6"},
      {"endless loop", [](IsolatedCall &) -> std::string { for (;;) ::pause(); },
       Outcome::kTimedOut, "out of time"},
      {"time extended, then used up",
       [](IsolatedCall &child) -> std::string {
         child.extendTimeLimit(1);
         for (;;) ::pause();
       },
       Outcome::kTimedOut, "out of time"},
  };
  for (const auto &c : cases) {
    IsolatedCall call;
    EXPECT_EQ(call.run(1, c.work), c.outcome) << c.name;
    EXPECT_NE(call.endDescription().find(c.description), std::string::npos)
        << c.name << ": " << call.endDescription();
  }
  IsolatedCall failed;
  failed.run(1, [](IsolatedCall &) -> std::string { throw std::runtime_error("refused"); });
  EXPECT_EQ(failed.report(), "refused");
}

}  // namespace
