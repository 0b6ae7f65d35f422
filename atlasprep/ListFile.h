// List files: text files of whitespace-separated tokens, one path per token.
// Two reading rules exist. The label-map and subject lists are read until end
// of file and a final empty token (a file ending in whitespace) is dropped; the
// image-info list of Extract is read for as long as a read succeeds.
// Both stop at a read that fails before the end of the file (a directory given
// as a list opens on Linux but every read fails) and report it. Devices,
// pipes and sockets are refused unopened, since reading them need not end.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace atlasprep {

// Reads tokens until end of file. With an echo stream, every token read
// (including the empty token of a file that ends in whitespace) is written
// to it followed by a newline and a flush. Returns false when the file
// cannot be opened or a read fails before the end of the file.
bool readListUntilEnd(const std::string &path, std::ostream *echo,
                      std::vector<std::string> &tokens);

// Reads tokens for as long as a read succeeds. Returns false when the file
// cannot be opened or a read fails for another reason than the end of the file.
bool readListWhileReadable(const std::string &path, std::vector<std::string> &tokens);

// The message for a list that cannot be opened or read.
std::string listFileProblem(const std::string &path);

}  // namespace atlasprep
