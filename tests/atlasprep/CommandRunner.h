// Runs the built atlasprep binary with given arguments and captures its
// standard output, standard error and exit status. A run that does not end
// within the time limit is killed and reported as timed out, so a test of a
// command that must not hang fails instead of blocking the suite.
#pragma once

#include <string>
#include <vector>

struct CommandResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status; -1 when killed by a signal or timed out
  bool timedOut = false;
};

struct RunOptions {
  // When non-zero, files the command writes are limited to this many bytes
  // (writes beyond fail as on a full disk).
  unsigned long fileSizeLimit = 0;
  unsigned timeLimitSeconds = 60;
};

// Runs the atlasprep executable; arguments exclude the program name, which
// is the executable's path.
CommandResult runAtlasprep(const std::vector<std::string> &arguments,
                           const RunOptions &options = RunOptions());

// The path of the atlasprep executable under test.
std::string atlasprepPath();

// The folder of real images copied into the repository for the tests.
std::string testDataPath(const std::string &name);
