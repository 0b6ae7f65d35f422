# Sourced by the demo scripts: where the demo reads and writes, and the
# checks before it starts.

# demo_locate [BUILD_DIR]: sets root (the source tree), build (BUILD_DIR,
# default root/build) and data (the demo images scripts/setup.sh unpacks).
demo_locate() {
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  build="$(cd "${1:-$root/build}" && pwd)"
  data="$root/data/itk-examples"
}

# demo_require BEFORE AFTER FILE...: ends the demo with status 1 and the
# line BEFORE<file>AFTER on standard error at the first FILE missing.
demo_require() {
  local before="$1" after="$2" file
  shift 2
  for file in "$@"; do
    [ -e "$file" ] || { echo "$before$file$after" >&2; exit 1; }
  done
}

# demo_fresh_folder DIR: DIR empty, created if missing.
demo_fresh_folder() {
  rm -rf "$1"
  mkdir -p "$1"
}
