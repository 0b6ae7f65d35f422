// Runs a piece of work in a child process of its own, so that whatever goes
// wrong inside it (a crash, an abort, an exception nobody catches, a loop that
// does not end) ends the child and not the tool. The tool reads every image
// this way, because ITK's readers act on header fields they do not check.
// The work streams its result (geometry, then voxels) to the caller through a
// pipe, which, unlike a file, no file-size limit applies to; its time is
// bounded by an alarm in the child, and its memory by a cap on the child's
// address space (AddressSpaceLimit.h); the work can raise both once it knows
// how much data it has to read. What the child prints on standard error
// reaches the caller's standard error when the child has ended.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace atlasprep {

class IsolatedCall {
 public:
  enum class Outcome { kCompleted, kFailed, kStopped, kTimedOut };

  IsolatedCall() = default;
  IsolatedCall(const IsolatedCall &) = delete;
  IsolatedCall &operator=(const IsolatedCall &) = delete;

  // Runs work in a child process with timeLimitSeconds to run, and receive
  // in this process as soon as the work sends its first bytes (or returns
  // without sending any). kCompleted: the work returned and receive got all
  // it asked for; kFailed: the work threw, report() holds the exception's
  // what() (or says its type is unknown); kStopped: the child ended otherwise (a signal, an exit of
  // its own); kTimedOut: it ran out of time. An exception from receive ends the child and is passed
  // on.
  Outcome run(unsigned timeLimitSeconds, const std::function<void(IsolatedCall &)> &work,
              const std::function<void(IsolatedCall &)> &receive);

  // In the work: allows it seconds more from now on.
  void extendTimeLimit(unsigned seconds);
  // In the work: allows the child neededBytes of memory beyond what it maps
  // now (plus addressSpaceMargin()). The child starts with the margin alone.
  // A C++ allocation beyond the cap ends the work as failed, its report
  // saying so.
  void limitMemory(std::uint64_t neededBytes);
  // In the work: sends bytes to receive; throws when that fails.
  void send(const void *bytes, std::size_t size);

  // In receive: reads exactly size bytes the work sent. False when the work
  // ended before sending them.
  bool receive(void *into, std::size_t size);

  // The text of the work's failure.
  const std::string &report() const { return report_; }
  // How a child that did not complete ended, in words.
  std::string endDescription() const;

 private:
  void startStream();
  // In the work: sends the failure text unless the result stream has
  // started; returns the child's exit status.
  int reportFailure(const std::string &text);
  // The new-handler of the child: reports that the work ran out of memory
  // and ends the child.
  [[noreturn]] static void endOutOfMemory();

  int channel_ = -1;      // the pipe's write end in the child, read end in the parent
  bool started_ = false;  // the child: the completion mark has been sent
  bool shortOfData_ = false;
  std::string report_;
  std::string outOfMemoryReport_;  // the child: prepared, as no memory may be left to build it
  int status_ = 0;                 // the child's wait status
  Outcome outcome_ = Outcome::kStopped;
};

}  // namespace atlasprep
