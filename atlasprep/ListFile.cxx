// Reading of list files (whitespace-separated path tokens). Only regular
// files are opened: a pipe would block the open until a writer comes, and a
// device such as /dev/zero or /dev/urandom never ends its one token.
#include "ListFile.h"

#include <sys/stat.h>

#include <fstream>

namespace atlasprep {

namespace {

// True when path names something other than a regular file or folder (a
// folder opens, and its first read fails).
bool specialFile(const std::string &path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

}  // namespace

bool readListUntilEnd(const std::string &path, std::ostream *echo,
                      std::vector<std::string> &tokens) {
  tokens.clear();
  if (specialFile(path)) return false;
  std::ifstream in(path);
  if (!in) return false;
  while (!in.eof()) {
    std::string token;
    in >> token;
    // A failed read that did not reach the end of the file never will: stop.
    if (in.fail() && !in.eof()) return false;
    if (echo) *echo << token << std::endl;
    tokens.push_back(token);
  }
  if (!tokens.empty() && tokens.back().empty()) tokens.pop_back();
  return true;
}

bool readListWhileReadable(const std::string &path, std::vector<std::string> &tokens) {
  tokens.clear();
  if (specialFile(path)) return false;
  std::ifstream in(path);
  if (!in) return false;
  std::string token;
  while (in >> token) tokens.push_back(token);
  return in.eof() && !in.bad();
}

std::string listFileProblem(const std::string &path) {
  const std::string problem = "Problem reading list file : " + path + "!\n";
  if (!specialFile(path)) return problem;
  return problem + "A list must be a regular file, not a device, pipe or socket\n";
}

}  // namespace atlasprep
