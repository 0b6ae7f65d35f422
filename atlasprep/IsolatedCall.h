// Runs a piece of work in a child process of its own, so that whatever goes
// wrong inside it (a crash, an abort, an exception nobody catches, a loop that
// does not end) ends the child and not the tool. The tool reads every image
// this way, because ITK's readers act on header fields they do not check.
// The work returns a short report through a pipe and may hand back bulk data
// (voxels) through an anonymous in-memory file; its time is bounded by an
// alarm in the child, which the work can extend once it knows how much data
// it has to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace atlasprep {

class IsolatedCall {
 public:
  enum class Outcome { kCompleted, kFailed, kStopped, kTimedOut };

  IsolatedCall() = default;
  ~IsolatedCall();
  IsolatedCall(const IsolatedCall &) = delete;
  IsolatedCall &operator=(const IsolatedCall &) = delete;

  // Runs work in a child process with timeLimitSeconds to run. What work
  // returns becomes report(); an exception it throws makes the outcome
  // kFailed with the exception's what() as report(). kStopped: the child
  // ended otherwise (a signal, or an exit of its own); kTimedOut: it ran out
  // of time.
  Outcome run(unsigned timeLimitSeconds, const std::function<std::string(IsolatedCall &)> &work);

  // In the work: allows it seconds more from now on.
  void extendTimeLimit(unsigned seconds);
  // In the work: appends bytes to the bulk data; throws when that fails.
  void writeData(const void *bytes, std::size_t size);

  // After kCompleted: copies size bytes of the bulk data from offset.
  bool readData(void *into, std::size_t size, std::uint64_t offset) const;
  // The work's report, or the text of its failure.
  const std::string &report() const { return report_; }
  // How a child that did not complete ended, in words.
  std::string endDescription() const;

 private:
  int dataDescriptor_ = -1;
  std::string report_;
  int status_ = 0;  // the child's wait status
  Outcome outcome_ = Outcome::kStopped;
};

}  // namespace atlasprep
