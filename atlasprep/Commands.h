// The four command handlers of atlasprep. Each receives the argument count and
// vector starting at the dimension word (element 0; its parameters follow) and
// returns kCommandComplete after a complete run or kCommandFailed after a
// reported failure. Each is a template over the image dimension, instantiated
// for 2 and 3 (SubjectSelection for 3 only).
#pragma once

namespace atlasprep {

constexpr int kCommandFailed = 0;
constexpr int kCommandComplete = 1;

template <unsigned D>
int ComputeBoundingBox(int argc, char *argv[]);

template <unsigned D>
int ExtractVolume(int argc, char *argv[]);

template <unsigned D>
int FillVolume(int argc, char *argv[]);

template <unsigned D>
int SubjectSelection(int argc, char *argv[]);

// What every handler writes to standard error when its parameter count is wrong.
constexpr const char *kParameterMissedMessage = "Parameter missed!\n";

}  // namespace atlasprep
