// Work run in a child process: what it sends reaches the receiver when it
// completes; an exception, a crash, an abort, a loop without end or data
// cut short ends only the child and is told apart.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "AddressSpaceLimit.h"
#include "DecoderMessages.h"
#include "IsolatedCall.h"

namespace {

using atlasprep::IsolatedCall;
using Outcome = IsolatedCall::Outcome;

TEST(IsolatedCall, StreamsTheResultPastAFileSizeLimit) {
  // More than a pipe holds, under a file-size limit smaller than the data:
  // the limit applies to files the tool writes, never to what a read hands on.
  const std::size_t kBytes = 1 << 20;
  rlimit old;
  ::getrlimit(RLIMIT_FSIZE, &old);
  const rlimit small{4096, old.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &small);
  IsolatedCall call;
  std::vector<char> received(kBytes);
  const auto outcome = call.run(
      10,
      [kBytes](IsolatedCall &child) {
        std::vector<char> voxels(kBytes);
        for (std::size_t i = 0; i < kBytes; ++i) voxels[i] = static_cast<char>(i * 7);
        child.send(voxels.data(), kBytes);
      },
      [&received](IsolatedCall &parent) { parent.receive(received.data(), received.size()); });
  ::setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_EQ(outcome, Outcome::kCompleted);
  for (std::size_t i = 0; i < kBytes; i += 4099) {
    ASSERT_EQ(received[i], static_cast<char>(i * 7)) << i;
  }
}

TEST(IsolatedCall, EveryWayTheWorkCanFailEndsOnlyTheChild) {
  struct Case {
    const char *name;
    std::function<void(IsolatedCall &)> work;
    Outcome outcome;
    std::string description;
  };
  const std::vector<Case> cases{
      {"exception", [](IsolatedCall &) { throw std::runtime_error("refused"); }, Outcome::kFailed,
       ""},
      {"bad_alloc", [](IsolatedCall &) { throw std::bad_alloc(); }, Outcome::kFailed, ""},
      {"exception of another type", [](IsolatedCall &) { throw 42; }, Outcome::kFailed, ""},
      // SIGKILL stands for a crash: AddressSanitizer turns a SIGSEGV into a
      // report and an exit of its own, which the next case covers.
      {"killed", [](IsolatedCall &) { ::raise(SIGKILL); }, Outcome::kStopped, "signal 9"},
      {"exit of its own", [](IsolatedCall &) { ::_exit(3); }, Outcome::kStopped, "status 3"},
      {"abort", [](IsolatedCall &) { std::abort(); }, Outcome::kStopped, "signal 6"},
      {"endless loop",
       [](IsolatedCall &) {
         for (;;) ::pause();
       },
       Outcome::kTimedOut, "out of time"},
      {"time extended, then used up",
       [](IsolatedCall &child) {
         child.extendTimeLimit(1);
         for (;;) ::pause();
       },
       Outcome::kTimedOut, "out of time"},
      {"data cut short",
       [](IsolatedCall &child) {
         child.send("abc", 3);
         ::raise(SIGKILL);
       },
       Outcome::kStopped, "signal 9"},
      {"failure after data",
       [](IsolatedCall &child) {
         child.send("abc", 3);
         throw std::runtime_error("too late to report");
       },
       Outcome::kStopped, "status 1"},
  };
  for (const auto &c : cases) {
    IsolatedCall call;
    char received[8];
    EXPECT_EQ(call.run(1, c.work, [&received](IsolatedCall &p) { p.receive(received, 8); }),
              c.outcome)
        << c.name;
    EXPECT_NE(call.endDescription().find(c.description), std::string::npos)
        << c.name << ": " << call.endDescription();
  }
  IsolatedCall failed;
  failed.run(
      1, [](IsolatedCall &) { throw std::runtime_error("refused"); }, [](IsolatedCall &) {});
  EXPECT_EQ(failed.report(), "refused");
}

TEST(IsolatedCall, WhatTheChildPrintsReachesTheCallerHoweverItEnds) {
  // A reader that dies inside a decoder-message catch (as one under a
  // sanitizer does after its report) must not take what it printed along.
  struct Case {
    const char *name;
    std::function<void(IsolatedCall &)> work;
    Outcome outcome;
  };
  const std::string kText = "printed by the child\n";
  const std::vector<Case> cases{
      {"completed",
       [&](IsolatedCall &) {
         std::fputs(kText.c_str(), stderr);
         std::fflush(stderr);
       },
       Outcome::kCompleted},
      {"killed inside a catch",
       [&](IsolatedCall &) {
         atlasprep::DecoderMessages messages;
         std::fputs(kText.c_str(), stderr);
         std::fflush(stderr);
         ::raise(SIGKILL);
       },
       Outcome::kStopped},
      {"catch finished, its notice found",
       [&](IsolatedCall &child) {
         atlasprep::DecoderMessages messages;
         std::cerr << kText << "Incomplete Pixel Data found\n";
         const std::string notice = messages.finish();
         child.send(notice.data(), notice.size());
       },
       Outcome::kCompleted},
  };
  for (const auto &c : cases) {
    IsolatedCall call;
    const bool noticed = std::string(c.name).find("notice") != std::string::npos;
    std::string notice(noticed ? 27 : 0, '\0');
    testing::internal::CaptureStderr();
    const auto outcome = call.run(10, c.work, [&notice](IsolatedCall &parent) {
      parent.receive(notice.data(), notice.size());
    });
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome, c.outcome) << c.name << ": " << call.endDescription();
    const auto first = printed.find(kText);
    EXPECT_NE(first, std::string::npos) << c.name << ": " << printed;
    EXPECT_EQ(printed.find(kText, first + 1), std::string::npos)
        << c.name << ", twice: " << printed;
    if (noticed) {
      EXPECT_EQ(notice, "Incomplete Pixel Data found");
    }
  }
}

TEST(IsolatedCall, TheChildMayMapWhatItsWorkNeedsPlusAMargin) {
  if (atlasprep::kSanitizedBuild) GTEST_SKIP() << "sanitizers reserve terabytes of address space";
  constexpr std::uint64_t kMebibyte = 1 << 20;
  constexpr std::uint64_t kNeeded = 256 * kMebibyte;
  // Beyond the margin and what is needed, but well within this machine.
  const std::uint64_t kTooMuch = atlasprep::addressSpaceMargin() + 2 * kNeeded;
  const auto allocate = [](IsolatedCall &child, std::uint64_t bytes) {
    std::unique_ptr<char[]> block(new char[bytes]);
    for (std::uint64_t at = 0; at < bytes; at += 4096) block[at] = 1;
    child.send(block.get(), 1);
  };
  struct Case {
    const char *name;
    std::function<void(IsolatedCall &)> work;
    Outcome outcome;
    std::string text;  // in the report (failed) or the end's description (stopped)
  };
  const std::vector<Case> cases{
      {"what was asked for",
       [&](IsolatedCall &child) {
         child.limitMemory(kNeeded);
         allocate(child, kNeeded);
       },
       Outcome::kCompleted, ""},
      {"more than asked for",
       [&](IsolatedCall &child) {
         child.limitMemory(kNeeded);
         allocate(child, kTooMuch);
       },
       Outcome::kFailed, "Not enough memory: the process may map"},
      {"more than the margin, nothing asked for",
       [&](IsolatedCall &child) { allocate(child, kTooMuch); }, Outcome::kFailed,
       "Not enough memory"},
      {"too much after the result started",
       [&](IsolatedCall &child) {
         child.send("a", 1);
         allocate(child, kTooMuch);
       },
       Outcome::kStopped, "ran out of the memory it may use"},
  };
  for (const auto &c : cases) {
    IsolatedCall call;
    const auto outcome =
        call.run(30, c.work, [](IsolatedCall &parent) { parent.receive(nullptr, 0); });
    EXPECT_EQ(outcome, c.outcome) << c.name << ": " << call.report() << call.endDescription();
    const std::string told = c.outcome == Outcome::kFailed ? call.report() : call.endDescription();
    EXPECT_NE(told.find(c.text), std::string::npos) << c.name << ": " << told;
  }
}

TEST(IsolatedCall, TheCallersSignalHandlersDoNotKeepTheChildAlive) {
  // An interpreter (Octave) handles SIGFPE, SIGSEGV and SIGINT itself; in the
  // child such a signal must end the work, as it would in a program of its own.
  struct sigaction ignoring {};
  ignoring.sa_handler = [](int) {};
  struct sigaction old[2];
  ::sigaction(SIGFPE, &ignoring, &old[0]);
  ::sigaction(SIGSEGV, &ignoring, &old[1]);
  for (const int signal : {SIGFPE, SIGSEGV}) {
    IsolatedCall call;
    const auto outcome = call.run(
        5, [signal](IsolatedCall &) { ::raise(signal); }, [](IsolatedCall &) {});
    EXPECT_EQ(outcome, Outcome::kStopped) << signal;
    EXPECT_NE(call.endDescription().find("signal " + std::to_string(signal)), std::string::npos)
        << call.endDescription();
  }
  ::sigaction(SIGFPE, &old[0], nullptr);
  ::sigaction(SIGSEGV, &old[1], nullptr);
}

}  // namespace
