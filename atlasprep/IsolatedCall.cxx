// Child process, pipe and memfd plumbing of IsolatedCall. The child never
// returns into the caller's code: it leaves through _exit, so no destructor,
// exit handler or stream flush of the parent's state runs twice.
#include "IsolatedCall.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace atlasprep {

namespace {

constexpr char kCompletedMark = 'C';
constexpr char kFailedMark = 'F';
constexpr int kChildExitCode = 0;

bool writeAll(int descriptor, const char *bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t count = ::write(descriptor, bytes, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

[[noreturn]] void finishChild(int pipeOut, char mark, const std::string &text) {
  const bool sent = writeAll(pipeOut, &mark, 1) && writeAll(pipeOut, text.data(), text.size());
  ::_exit(sent ? kChildExitCode : 1);
}

}  // namespace

IsolatedCall::~IsolatedCall() {
  if (dataDescriptor_ >= 0) ::close(dataDescriptor_);
}

IsolatedCall::Outcome IsolatedCall::run(unsigned timeLimitSeconds,
                                        const std::function<std::string(IsolatedCall &)> &work) {
  report_.clear();
  outcome_ = Outcome::kStopped;
  if (dataDescriptor_ >= 0) ::close(dataDescriptor_);
  dataDescriptor_ = ::memfd_create("atlasprep-isolated-data", MFD_CLOEXEC);
  int channel[2];
  if (dataDescriptor_ < 0 || ::pipe2(channel, O_CLOEXEC) != 0) {
    report_ = std::string("cannot start a reading process: ") + std::strerror(errno);
    return outcome_ = Outcome::kFailed;
  }
  std::cout.flush();  // nothing buffered may be written twice
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(channel[0]);
    ::close(channel[1]);
    report_ = std::string("cannot start a reading process: ") + std::strerror(errno);
    return outcome_ = Outcome::kFailed;
  }
  if (child == 0) {
    ::close(channel[0]);
    ::signal(SIGALRM, SIG_DFL);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    ::alarm(timeLimitSeconds);
    try {
      const std::string report = work(*this);
      finishChild(channel[1], kCompletedMark, report);
    } catch (const std::exception &error) {
      finishChild(channel[1], kFailedMark, error.what());
    } catch (...) {
      finishChild(channel[1], kFailedMark, "an exception of unknown type");
    }
  }
  ::close(channel[1]);
  std::string received;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    received.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(channel[0]);
  while (::waitpid(child, &status_, 0) < 0 && errno == EINTR) {
  }
  const bool exitedNormally = WIFEXITED(status_) && WEXITSTATUS(status_) == kChildExitCode;
  if (exitedNormally && !received.empty()) {
    report_ = received.substr(1);
    outcome_ = received[0] == kCompletedMark ? Outcome::kCompleted : Outcome::kFailed;
  } else if (WIFSIGNALED(status_) && WTERMSIG(status_) == SIGALRM) {
    outcome_ = Outcome::kTimedOut;
  }
  return outcome_;
}

void IsolatedCall::extendTimeLimit(unsigned seconds) { ::alarm(seconds); }

void IsolatedCall::writeData(const void *bytes, std::size_t size) {
  if (!writeAll(dataDescriptor_, static_cast<const char *>(bytes), size)) {
    throw std::runtime_error(std::string("cannot hand the voxels over: ") + std::strerror(errno));
  }
}

bool IsolatedCall::readData(void *into, std::size_t size, std::uint64_t offset) const {
  auto *bytes = static_cast<char *>(into);
  while (size > 0) {
    const ssize_t count = ::pread(dataDescriptor_, bytes, size, static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes += count;
    size -= static_cast<std::size_t>(count);
    offset += static_cast<std::uint64_t>(count);
  }
  return true;
}

std::string IsolatedCall::endDescription() const {
  if (outcome_ == Outcome::kTimedOut) return "it ran out of time";
  if (WIFSIGNALED(status_)) {
    const int signal = WTERMSIG(status_);
    return "it was stopped by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
  }
  if (WIFEXITED(status_)) return "it ended with status " + std::to_string(WEXITSTATUS(status_));
  return "it ended";
}

}  // namespace atlasprep
