// Octave module that makes the mutated inputs of fuzz/image_read_fuzz.m with
// the scheme of the tool's image fuzzer (ImageMutation.h), so that a family
// fuzzed from one random seed gives image_read the very inputs that
// image_mutation_fuzzer gives the tool's reader body. Making an input in
// Octave's own process costs microseconds; a process per input would cost
// more than most reads.
//
//   seeds = image_fuzz_inputs ("open", family, random_seed, work, first)
//     the inputs of the seed folders in family from random_seed, starting
//     at input number first (0 for the first; the ones before are made in
//     memory and passed over, to resume a run). seeds is a struct array,
//     one element a seed: image (its intact image file) and input (the file
//     image_read is to read in the folder work).
//   [number, seed, truncated_only, file] = image_fuzz_inputs ("next")
//     empties work and writes the next input there: its number, the index
//     (from 1) of its seed, whether the file was only cut short, and the
//     name of the file mutated.
#include <mex.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ImageMutation.h"

namespace {

struct InputsState {
  std::unique_ptr<imagefuzz::MutatedInputs> inputs;
  imagefuzz::fs::path work;
};

InputsState state;

std::string textArgument(const mxArray *array, const char *what) {
  if (!mxIsChar(array) || mxGetNumberOfElements(array) == 0) {
    throw std::invalid_argument(std::string(what) + " must be a non-empty string");
  }
  char *text = mxArrayToString(array);
  std::string value(text);
  mxFree(text);
  return value;
}

double numberArgument(const mxArray *array, const char *what) {
  if (!mxIsNumeric(array) || mxGetNumberOfElements(array) != 1 || !(mxGetScalar(array) >= 0)) {
    throw std::invalid_argument(std::string(what) + " must be a number of at least 0");
  }
  return mxGetScalar(array);
}

void open(int nrhs, const mxArray *prhs[], mxArray *plhs[]) {
  if (nrhs != 5) {
    throw std::invalid_argument(
        "usage: seeds = image_fuzz_inputs (\"open\", family, random_seed, work, first)");
  }
  const std::string family = textArgument(prhs[1], "the family");
  const auto randomSeed = static_cast<std::uint32_t>(numberArgument(prhs[2], "the random seed"));
  state.work = textArgument(prhs[3], "the work folder");
  const auto first = static_cast<std::uint64_t>(numberArgument(prhs[4], "the first input"));
  state.inputs = std::make_unique<imagefuzz::MutatedInputs>(family, randomSeed);
  const auto &seeds = state.inputs->seeds();
  if (seeds.empty()) throw std::invalid_argument("the family " + family + " has no seeds");
  for (std::uint64_t n = 0; n < first; ++n) state.inputs->skip();
  const char *fields[] = {"image", "input"};
  plhs[0] = mxCreateStructMatrix(seeds.size(), 1, 2, fields);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    mxSetField(plhs[0], i, "image", mxCreateString(seeds[i].files[0].c_str()));
    const auto input = state.work / seeds[i].files[0].filename();
    mxSetField(plhs[0], i, "input", mxCreateString(input.c_str()));
  }
}

void next(int nlhs, mxArray *plhs[]) {
  if (!state.inputs) throw std::invalid_argument("no family is open");
  const imagefuzz::MutatedInput input = state.inputs->writeNext(state.work);
  const auto &seed = state.inputs->seeds()[input.seed];
  plhs[0] = mxCreateDoubleScalar(static_cast<double>(input.number));
  if (nlhs > 1) plhs[1] = mxCreateDoubleScalar(static_cast<double>(input.seed + 1));
  if (nlhs > 2) plhs[2] = mxCreateLogicalScalar(input.truncatedOnly);
  if (nlhs > 3) plhs[3] = mxCreateString(seed.files[input.file].filename().c_str());
}

void run(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  const std::string command = nrhs > 0 ? textArgument(prhs[0], "the command") : "";
  if (command == "open") {
    open(nrhs, prhs, plhs);
  } else if (command == "next" && nrhs == 1) {
    next(nlhs, plhs);
  } else {
    throw std::invalid_argument("usage: image_fuzz_inputs (\"open\", ...) or (\"next\")");
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray *plhs[],
                                                                   int nrhs,
                                                                   const mxArray *prhs[]) {
  std::string message;
  try {
    run(nlhs, plhs, nrhs, prhs);
    return;
  } catch (const std::exception &error) {
    message = error.what();
  }
  // Raised outside the handler, once every object of the call is destroyed.
  mexErrMsgIdAndTxt("image_fuzz_inputs:failed", "%s", message.c_str());
}
