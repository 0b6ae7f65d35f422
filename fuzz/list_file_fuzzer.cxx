// Fuzz target: the two list-file reading rules of atlasprep. Both must end
// (a read that fails before the end of the file stops them), every token is
// a non-empty run without whitespace, and on a readable file the two rules
// agree: reading until the end, with the final empty token dropped, gives
// exactly the tokens of reading while a read succeeds.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInputFile.h"
#include "ListFile.h"

namespace {

bool isToken(const std::string &token) {
  if (token.empty()) return false;
  for (const unsigned char c : token) {
    if (std::isspace(c)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string &path = writeFuzzInput(data, size);
  std::vector<std::string> untilEnd;
  std::ostringstream echo;
  const bool untilEndRead = atlasprep::readListUntilEnd(path, &echo, untilEnd);
  std::vector<std::string> whileReadable;
  const bool whileReadableRead = atlasprep::readListWhileReadable(path, whileReadable);
  FUZZ_CHECK(untilEndRead && whileReadableRead);  // a regular file is always readable
  for (const auto &token : untilEnd) FUZZ_CHECK(isToken(token));
  FUZZ_CHECK(untilEnd == whileReadable);
  // The echo holds every token on its own line, plus the dropped empty one.
  std::string expected;
  for (const auto &token : untilEnd) expected += token + "\n";
  FUZZ_CHECK(echo.str() == expected || echo.str() == expected + "\n");
  return 0;
}
