// Reading of list files (whitespace-separated path tokens).
#include "ListFile.h"

#include <fstream>

namespace atlasprep {

bool readListUntilEnd(const std::string &path, std::ostream *echo,
                      std::vector<std::string> &tokens) {
  tokens.clear();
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
  std::ifstream in(path);
  if (!in) return false;
  std::string token;
  while (in >> token) tokens.push_back(token);
  return in.eof() && !in.bad();
}

std::string listFileProblem(const std::string &path) {
  return "Problem reading list file : " + path + "!\n";
}

}  // namespace atlasprep
