// Child-process runner for the command-line tests (fork, exec, poll on the
// two output pipes, kill at the time limit).
#include "CommandRunner.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

// Runs the tool as a child process and returns what it printed on each stream, its exit status and
// whether the time limit ended it. The paths of the tool and of the test data come from macros
// defined by the build. Tests put data paths into the argument list; the runner adds the program
// path in front, collects output until both streams close, then reaps the child.
std::string atlasprepPath() { return ATLASPREP_EXECUTABLE; }

std::string testDataPath(const std::string &name) {
  return std::string(ATLASPREP_TEST_DATA) + "/" + name;
}

CommandResult runAtlasprep(const std::vector<std::string> &arguments, const RunOptions &options) {
  const std::string program = atlasprepPath();
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const auto &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);

  int outPipe[2];
  int errPipe[2];
  CommandResult result;
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return result;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
    if (options.fileSizeLimit != 0) {
      // SIGXFSZ keeps its default action (ending the process): the tool
      // itself must turn an over-long write into an ordinary failure.
      const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeLimitSeconds);
  pollfd streams[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string *texts[2] = {&result.out, &result.err};
  // Both pipes are served in one loop because a child blocked on a full pipe would never finish
  // the other stream.
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
      break;
    }
    if (::poll(streams, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors, so a closed stream is marked with -1. A hang-up also sets
      // revents, and the read then returns 0 for end of file.
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t count = ::read(streams[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(count));
      } else {
        ::close(streams[i].fd);
        streams[i].fd = -1;
        --open;
      }
    }
  }
  for (const auto &stream : streams) {
    if (stream.fd >= 0) ::close(stream.fd);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // After a time-out or death by signal, status keeps the default from CommandResult. A failed
  // exec arrives here as 127.
  if (!result.timedOut && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}
