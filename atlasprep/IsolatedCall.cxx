// Child process and pipe plumbing of IsolatedCall. The child never returns
// into the caller's code: it leaves through _exit, so no destructor, exit
// handler or stream flush of the parent's state runs twice. The first byte
// on the pipe tells a result stream from a failure text. The child's standard
// error goes to a memory file the parent made, and the parent copies its
// tail to its own standard error once the child has ended, however it ended:
// a sanitizer's report of a reader that died halfway is not lost with the
// child.
#include "IsolatedCall.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>

#include "AddressSpaceLimit.h"

namespace atlasprep {

namespace {

constexpr char kResultMark = 'C';
constexpr char kFailedMark = 'F';
constexpr int kChildCompleted = 0;
constexpr int kChildBroken = 1;
constexpr int kChildOutOfMemory = 251;  // unlike the exit statuses of readers' own exits
constexpr int kFatalSignals[] = {SIGALRM, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                                 SIGABRT, SIGTERM, SIGINT,  SIGHUP, SIGQUIT};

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

bool readAll(int descriptor, char *bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t count = ::read(descriptor, bytes, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

// Copies the last kForwardedErrorBytes of the child's standard error (the
// memory file captured) to this process's standard error.
void forwardChildError(int captured) {
  constexpr off_t kForwardedErrorBytes = 1 << 20;
  const off_t length = ::lseek(captured, 0, SEEK_END);
  if (length <= 0) return;
  const off_t start = std::max<off_t>(length - kForwardedErrorBytes, 0);
  std::cerr.flush();
  if (start > 0) {
    std::cerr << "[the first " << start << " bytes the child process printed are left out]\n"
              << std::flush;
  }
  char buffer[4096];
  for (off_t offset = start; offset < length;) {
    const ssize_t count = ::pread(captured, buffer, sizeof buffer, offset);
    if (count <= 0 || !writeAll(STDERR_FILENO, buffer, static_cast<std::size_t>(count))) return;
    offset += count;
  }
}

std::string readToEnd(int descriptor) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

// The call whose work this process (a child) runs.
IsolatedCall *childCall = nullptr;

}  // namespace

IsolatedCall::Outcome IsolatedCall::run(unsigned timeLimitSeconds,
                                        const std::function<void(IsolatedCall &)> &work,
                                        const std::function<void(IsolatedCall &)> &receive) {
  report_.clear();
  shortOfData_ = false;
  outcome_ = Outcome::kStopped;
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    report_ = std::string("cannot start a reading process: ") + std::strerror(errno);
    return outcome_ = Outcome::kFailed;
  }
  // Without a memory file the child writes to this process's standard error.
  const int childError = ::memfd_create("isolated-call-stderr", MFD_CLOEXEC);
  std::cout.flush();  // nothing buffered may be written twice
  std::cerr.flush();
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe[0]);
    ::close(pipe[1]);
    if (childError >= 0) ::close(childError);
    report_ = std::string("cannot start a reading process: ") + std::strerror(errno);
    return outcome_ = Outcome::kFailed;
  }
  if (child == 0) {
    ::close(pipe[0]);
    channel_ = pipe[1];
    if (childError >= 0) ::dup2(childError, STDERR_FILENO);
    // The caller's handlers (an interpreter's, for example) must not keep a
    // crashing or spinning child alive: every fatal signal ends it, the
    // alarm included. A file-size limit makes writes fail instead.
    sigset_t fatal;
    sigemptyset(&fatal);
    for (const int signal : kFatalSignals) {
      ::signal(signal, SIG_DFL);
      sigaddset(&fatal, signal);
    }
    ::sigprocmask(SIG_UNBLOCK, &fatal, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
    ::alarm(timeLimitSeconds);
    childCall = this;
    limitMemory(0);
    int exitCode = kChildCompleted;
    try {
      work(*this);
      startStream();
    } catch (const std::exception &error) {
      exitCode = reportFailure(error.what());
    } catch (...) {
      // Libraries with exception types of their own (HDF5's C++ API) throw
      // objects that are no std::exception.
      exitCode = reportFailure("the work failed with an exception of a type it does not know");
    }
    ::_exit(exitCode);
  }
  ::close(pipe[1]);
  channel_ = pipe[0];
  const auto finish = [this, child, childError] {
    ::close(channel_);
    channel_ = -1;
    while (::waitpid(child, &status_, 0) < 0 && errno == EINTR) {
    }
    if (childError >= 0) {
      forwardChildError(childError);
      ::close(childError);
    }
  };
  char mark = 0;
  if (readAll(channel_, &mark, 1) && mark == kResultMark) {
    try {
      receive(*this);
    } catch (...) {
      ::kill(child, SIGKILL);
      finish();
      throw;
    }
  } else if (mark == kFailedMark) {
    report_ = readToEnd(channel_);
  }
  readToEnd(channel_);
  finish();
  const bool exitedNormally = WIFEXITED(status_) && WEXITSTATUS(status_) == kChildCompleted;
  if (exitedNormally && mark == kResultMark && !shortOfData_) {
    outcome_ = Outcome::kCompleted;
  } else if (exitedNormally && mark == kFailedMark) {
    outcome_ = Outcome::kFailed;
  } else if (WIFSIGNALED(status_) && WTERMSIG(status_) == SIGALRM) {
    outcome_ = Outcome::kTimedOut;
  }
  return outcome_;
}

int IsolatedCall::reportFailure(const std::string &text) {
  const std::string message = kFailedMark + text;
  return started_ || !writeAll(channel_, message.data(), message.size()) ? kChildBroken
                                                                         : kChildCompleted;
}

void IsolatedCall::limitMemory(std::uint64_t neededBytes) {
  const std::uint64_t cap = limitAddressSpace(neededBytes);
  if (cap == 0) return;
  constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;
  outOfMemoryReport_ = std::string(1, kFailedMark) + "Not enough memory: the process may map " +
                       std::to_string(cap / kMebibyte) + " MiB (what its work needs plus " +
                       std::to_string(addressSpaceMargin() / kMebibyte) +
                       " MiB), and the work asked for more";
  std::set_new_handler(endOutOfMemory);
}

void IsolatedCall::endOutOfMemory() {
  IsolatedCall &call = *childCall;
  const bool reported = !call.started_ && writeAll(call.channel_, call.outOfMemoryReport_.data(),
                                                   call.outOfMemoryReport_.size());
  ::_exit(reported ? kChildCompleted : kChildOutOfMemory);
}

void IsolatedCall::startStream() {
  if (started_) return;
  if (!writeAll(channel_, &kResultMark, 1))
    throw std::runtime_error("the reading process lost its caller");
  started_ = true;
}

void IsolatedCall::extendTimeLimit(unsigned seconds) { ::alarm(seconds); }

void IsolatedCall::send(const void *bytes, std::size_t size) {
  startStream();
  if (!writeAll(channel_, static_cast<const char *>(bytes), size)) {
    throw std::runtime_error("the reading process lost its caller");
  }
}

bool IsolatedCall::receive(void *into, std::size_t size) {
  const bool received = readAll(channel_, static_cast<char *>(into), size);
  if (!received) shortOfData_ = true;
  return received;
}

std::string IsolatedCall::endDescription() const {
  if (outcome_ == Outcome::kTimedOut) return "it ran out of time";
  if (WIFSIGNALED(status_)) {
    const int signal = WTERMSIG(status_);
    return "it was stopped by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
  }
  if (WIFEXITED(status_) && WEXITSTATUS(status_) == kChildOutOfMemory) {
    return "it ran out of the memory it may use (status " + std::to_string(kChildOutOfMemory) + ")";
  }
  if (WIFEXITED(status_)) return "it ended with status " + std::to_string(WEXITSTATUS(status_));
  return "it ended";
}

}  // namespace atlasprep
