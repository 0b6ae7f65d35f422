#!/usr/bin/env bash
# Fails when a tracked C++ file is not formatted as .clang-format says, and
# lists the files. Fix them with: git ls-files '*.cpp' '*.h' '*.cxx' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_packages.sh clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.cxx' '*.hxx')
if ! clang-format --dry-run --Werror "${files[@]}" 2>/dev/null; then
  echo "format_check: these files differ from .clang-format:" >&2
  for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "  $f" >&2
  done
  exit 1
fi
echo "format_check: ${#files[@]} files formatted"
