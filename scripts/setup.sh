#!/usr/bin/env bash
# Installs every Debian package the project needs, when missing, and unpacks
# the demo images. Safe to rerun: it does nothing when all is in place.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang-format
  libinsighttoolkit5-dev
  # GDCM's CMake files, which ITK's pull in, name the GDCM command-line
  # tools; without them every configure warns about each missing one.
  libgdcm-tools
  octave liboctave-dev
  libgtest-dev libbenchmark-dev
  faketime
  gnuplot-nox fonts-freefont-otf
)

bash "$(dirname "$0")/install_packages.sh" "${packages[@]}"

# The demo's T1 volume and label maps come from Debian's ITK examples package.
# It is unpacked (not installed) into data/itk-examples, beside the build tree
# and ignored by git, so that machines which exclude /usr/share/doc from
# installs still get the files and removing build/ keeps them.
data_dir="$(cd "$(dirname "$0")/.." && pwd)/data/itk-examples"
marker="$data_dir/KmeansTest_T1UCharRaw.nii.gz"
if [ ! -f "$marker" ]; then
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get download insighttoolkit5-examples >/dev/null 2>&1 || { apt-get update && apt-get download insighttoolkit5-examples; })
  dpkg -x "$tmp"/insighttoolkit5-examples_*.deb "$tmp/root"
  mkdir -p "$data_dir"
  find "$tmp/root" -name 'KmeansTest_T1*.nii.gz' -exec cp {} "$data_dir/" \;
  rm -rf "$tmp"
  [ -f "$marker" ] || { echo "setup: KmeansTest_T1UCharRaw.nii.gz not found in insighttoolkit5-examples" >&2; exit 1; }
fi
