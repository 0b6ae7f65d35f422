#!/usr/bin/env bash
# Installs the peers of the benchmark from Debian when they are missing:
# scikit-learn for the system Python (and SciPy, which computes the texture
# bank of the wide dataset), ranger for R, GNU time for peak memory,
# gnuplot for the chart. They are not part of the project's own set-up.
set -euo pipefail
missing=()
/usr/bin/python3 -c 'import sklearn, numpy' 2>/dev/null || missing+=(python3-sklearn python3-numpy)
/usr/bin/python3 -c 'import scipy.ndimage' 2>/dev/null || missing+=(python3-scipy)
Rscript -e 'library(ranger)' >/dev/null 2>&1 || missing+=(r-base-core r-cran-ranger)
[ -x /usr/bin/time ] || missing+=(time)
command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
command -v octave-cli >/dev/null || missing+=(octave)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing peers: ${missing[*]}" >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi
