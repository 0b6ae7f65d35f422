#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs the whole CTest suite there, Octave tests included.
# Any sanitizer report fails the test that triggered it.
#
# Octave itself is not instrumented, so the ASan runtime has to be preloaded
# into octave-cli for the instrumented modules to load: a small launcher in build-asan/sanitizer-bin does that, and comes
# first on PATH while configuring (so the build finds it as octave-cli) and
# while testing. Leak reports are off inside Octave (the interpreter keeps
# memory until exit on purpose) and on everywhere else; history saving is off
# inside Octave (it fails under the preloaded runtime at exit, harmlessly but
# loudly).
#
# Usage: bash scripts/sanitize.sh [extra ctest arguments, e.g. -R Extract]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"
bash "$root/scripts/setup.sh"

asan_runtime="$(gcc -print-file-name=libasan.so)"
[ -e "$asan_runtime" ] || { echo "sanitize: libasan.so not found" >&2; exit 1; }
real_octave="$(command -v octave-cli)"
launchers="$build/sanitizer-bin"
mkdir -p "$launchers"
cat > "$launchers/octave-cli" <<EOF
#!/bin/sh
# octave-cli with the AddressSanitizer runtime preloaded (see scripts/sanitize.sh).
# After any library preloaded already (faketime's clock deadlocks when the
# ASan runtime initialises first), hence no link order check.
LD_PRELOAD="\${LD_PRELOAD:+\$LD_PRELOAD:}$asan_runtime" \\
ASAN_OPTIONS="\${ASAN_OPTIONS:-}:detect_leaks=0:verify_asan_link_order=0" \\
OCTAVE_HISTFILE=/dev/null \\
exec "$real_octave" "\$@"
EOF
chmod +x "$launchers/octave-cli"
export PATH="$launchers:$PATH"

# Every sanitizer finding ends the process with a report and a failing status.
export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"

# -U: forget any octave-cli found before, so the launcher is found now.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYLVA_SANITIZE=ON \
  -DSYLVA_WERROR=ON \
  -U '*OCTAVE_CLI*'
grep -q "$launchers/octave-cli" "$build/CMakeCache.txt" ||
  echo "sanitize: warning: the build did not pick up the octave-cli launcher" >&2
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 1800 "$@"
