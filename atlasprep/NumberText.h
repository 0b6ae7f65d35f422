// Conversion of command-line words to numbers. The reading rules are those of
// the C library's atoi and atof (leading blanks, optional sign, digits; the
// conversion stops at the first other character and text without a number
// gives 0), but every result is defined: values beyond the target type's range
// saturate instead of wrapping.
#pragma once

namespace atlasprep {

// Reads an integer like atoi; values beyond int's range give INT_MIN or INT_MAX.
int wordToInt(const char *word);

// Reads a number like atof and narrows it to single precision; finite values
// beyond float's range become infinities of their sign, NaN stays NaN.
float wordToFloat(const char *word);

}  // namespace atlasprep
