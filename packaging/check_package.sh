#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks what it installs:
#   check_package.sh BUILD_DIR VERSION [CPACK]
# The package is made with cpack into a scratch directory, unpacked there with dpkg -x, and the
# unpacked files are checked where the package and the menu entry expect them; the installed
# kelvara-batch is run on the installed example; the menu entry, the manual pages and the package
# go through desktop-file-validate, groff and lintian. Exits 0 when all is well, 1 on any failed
# check, 77 (skipped) when a tool it needs is missing. Nothing outside the scratch directory is
# written.
set -uo pipefail

if (($# < 2)); then
  echo "usage: check_package.sh BUILD_DIR VERSION [CPACK]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
version=$2
cpack=${3:-cpack}
header="Night#, Observ., MonthDay, type, Kwee_min, Kwee_err, Fourier_min, Fourier_err, SI_min, SI_err"

missing=()
for tool in "$cpack" dpkg dpkg-deb dpkg-shlibdeps lintian desktop-file-validate groff file readelf \
  ldd gzip; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "SKIPPED: missing tools: ${missing[*]} (scripts/install-dependencies installs them)"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvara-package.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
failures=0
checks=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
check() {  # check DESCRIPTION COMMAND...: runs the command, counts a failure when it fails
  local what=$1
  shift
  checks=$((checks + 1))
  "$@" || fail "$what"
}
start=$SECONDS

# The package, built from the build tree's install rules into the scratch directory.
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" \
  >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAILED: cpack could not build the package"
  exit 1
fi
deb="$scratch/package/kelvara_${version}_$(dpkg --print-architecture).deb"
if [[ ! -f "$deb" ]]; then
  ls "$scratch/package"
  echo "FAILED: no package file $(basename "$deb")"
  exit 1
fi
echo "built $(basename "$deb") in $((SECONDS - start)) s"

field() { dpkg-deb -f "$deb" "$1"; }
check "package name kelvara" test "$(field Package)" = kelvara
check "package version $version" test "$(field Version)" = "$version"
check "section science" test "$(field Section)" = science
check "a maintainer" test -n "$(field Maintainer)"
depends=$(field Depends)
echo "Depends: $depends"
check "dependencies computed from the binaries (libc6)" grep -q 'libc6 (>=' <<<"$depends"
check "cfitsio, loaded when a FITS file is read, is a dependency" grep -q 'libcfitsio' <<<"$depends"

root="$scratch/root"
dpkg -x "$deb" "$root" || { echo "FAILED: dpkg -x"; exit 1; }
usr="$root/usr"
has_desktop_program=false
[[ -e "$usr/bin/kelvara" ]] && has_desktop_program=true

binaries=("$usr/bin/kelvara-batch")
expected=(
  "$usr/share/man/man1/kelvara-batch.1.gz"
  "$usr/share/kelvara/examples/sample_observations.csv"
  "$usr/share/kelvara/examples/multi_season_observations.csv"
  "$usr/share/kelvara/examples/sample_minima.csv"
  "$usr/share/doc/kelvara/copyright"
  "$usr/share/doc/kelvara/changelog.gz")
# Both programs import light curves: ERFA for the time scales, cfitsio for FITS files.
check "the import's time library is a dependency" grep -q 'liberfa1' <<<"$depends"
check "the FITS reader's library is a dependency" grep -q 'libcfitsio' <<<"$depends"
if $has_desktop_program; then
  binaries+=("$usr/bin/kelvara")
  expected+=(
    "$usr/share/man/man1/kelvara.1.gz"
    "$usr/share/applications/kelvara.desktop"
    "$usr/share/icons/hicolor/scalable/apps/kelvara.svg"
    "$usr/share/icons/hicolor/256x256/apps/kelvara.png")
  check "the desktop program's libraries are dependencies" grep -q 'libqt6widgets6' <<<"$depends"
  check "the fonts the windows are laid out for are recommended" \
    grep -qE '(^|, )fonts-liberation2(,|$)' <<<"$(field Recommends)"
else
  echo "note: this build has no desktop program (KELVARA_WITH_UI=OFF): its files are not checked"
fi
for path in "${expected[@]}"; do
  check "installed ${path#"$root"}" test -f "$path"
done

for binary in "${binaries[@]}"; do
  name=${binary#"$root"}
  check "$name is an executable" test -x "$binary"
  check "$name has no RPATH or RUNPATH" \
    bash -c '! readelf -d "$1" | grep -qE "\((RPATH|RUNPATH)\)"' _ "$binary"
  check "$name finds all its libraries" bash -c '! ldd "$1" | grep -q "not found"' _ "$binary"
done

check "copyright notice" grep -qF "Copyright (C) the Kelvara developers" \
  "$usr/share/doc/kelvara/copyright"
check "terms of distribution" grep -qF "Kelvara is free: pass it on at will." \
  "$usr/share/doc/kelvara/copyright"
check "changelog names version $version" \
  bash -c 'gzip -dc "$1" | head -1 | grep -qF "kelvara ($2)"' _ "$usr/share/doc/kelvara/changelog.gz" \
  "$version"

# The menu entry: valid, and its Exec and Icon are what the package installs.
if $has_desktop_program; then
  entry="$usr/share/applications/kelvara.desktop"
  validation=$(desktop-file-validate "$entry" 2>&1)
  status=$?
  [[ -n "$validation" ]] && echo "desktop-file-validate: $validation"
  check "desktop-file-validate passes" test "$status" = 0
  check "desktop-file-validate reports no error" bash -c '! grep -q "error:" <<<"$1"' _ "$validation"
  value() { sed -n "s/^$1=//p" "$entry" | head -1; }
  # A program named without a path is found on PATH, where the package puts it: /usr/bin.
  program_path() {
    local word=${1%% *}
    if [[ "$word" == /* ]]; then echo "$root$word"; else echo "$usr/bin/$word"; fi
  }
  check "desktop entry Exec is the installed program" test -x "$(program_path "$(value Exec)")"
  check "desktop entry TryExec is the installed program" \
    test -x "$(program_path "$(value TryExec)")"
  icon=$(value Icon)
  check "desktop entry Icon '$icon' is the installed scalable icon" \
    test -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg"
  check "desktop entry Icon '$icon' is the installed 256 px icon" \
    test -f "$usr/share/icons/hicolor/256x256/apps/$icon.png"
  check "the 256 px icon is a 256 x 256 PNG" \
    bash -c 'file -b "$1" | grep -q "^PNG image data, 256 x 256"' _ \
    "$usr/share/icons/hicolor/256x256/apps/$icon.png"
  check "desktop entry Terminal=false" test "$(value Terminal)" = false
fi

# The installed batch command: its version, and a run on the installed example.
batch="$usr/bin/kelvara-batch"
check "installed kelvara-batch --version prints $version" \
  test "$("$batch" --version)" = "kelvara-batch (Kelvara) $version"
results="$scratch/results.csv"
if "$batch" -o "$results" "$usr/share/kelvara/examples/sample_observations.csv" \
  2>"$scratch/batch.err"; then
  checks=$((checks + 1))
  first_line=$(head -1 "$results" | tr -d '\r')
  check "results file header" test "$first_line" = "$header"
  check "results file has minima" test "$(wc -l <"$results")" -gt 1
  if [[ -x "$build/app/kelvara-batch" ]]; then
    check "installed and built kelvara-batch write the same results" cmp -s "$results" \
      <("$build/app/kelvara-batch" "$usr/share/kelvara/examples/sample_observations.csv" \
        2>/dev/null)
  fi
else
  cat "$scratch/batch.err"
  fail "installed kelvara-batch on the installed example"
fi

# The plots come from a plug-in that the installed command finds in the install tree; the command
# itself links no windowing toolkit.
if $has_desktop_program; then
  plugin=$(find "$usr/lib" -name kelvara-batch-plots.so | head -1)
  check "the plot plug-in is installed under /usr/lib" test -n "$plugin"
  if [[ -n "$plugin" ]]; then
    check "the plot plug-in has no RPATH or RUNPATH" \
      bash -c '! readelf -d "$1" | grep -qE "\((RPATH|RUNPATH)\)"' _ "$plugin"
    check "the plot plug-in finds all its libraries" bash -c '! ldd "$1" | grep -q "not found"' _ \
      "$plugin"
    check "the plot plug-in is not executable" test ! -x "$plugin"
  fi
  check "installed kelvara-batch links no Qt library" \
    bash -c '! readelf -d "$1" | grep -q "NEEDED.*Qt"' _ "$batch"
  check "installed kelvara-batch --plots draws through the installed plug-in" \
    bash -c '"$1" -o "$2/plotted.csv" --plots "$2/plots" "$3" && ls "$2"/plots/*.png >/dev/null' \
    _ "$batch" "$scratch" "$usr/share/kelvara/examples/sample_observations.csv"
fi

# The Python package, where the build has it: in Debian's site directory for the system python3,
# importable from the unpacked tree, writing what the installed kelvara-batch writes (and its
# plots through the installed plug-in).
init=$(find "$usr/lib" -path '*-packages/kelvara/__init__.py' | head -1)
if [[ -n "$init" ]]; then
  site=$(dirname "$(dirname "$init")")
  check "the Python package is in Debian's site directory" \
    test "$site" = "$usr/lib/python3/dist-packages"
  check "numpy, which the Python package hands out, is a dependency" \
    grep -q 'python3-numpy' <<<"$depends"
  check "the python3 of the compiled module's ABI is a dependency" \
    grep -qE 'python3 \(>= [0-9.]+~\), python3 \(<< [0-9.]+\)' <<<"$depends"
  check "the installed Python package imports" env PYTHONPATH="$site" /usr/bin/python3 -c \
    'import kelvara, kelvara.survey'
  plots=()
  $has_desktop_program && plots=("$scratch/python-plots")
  check "the installed Python package writes what the installed kelvara-batch writes" \
    env PYTHONPATH="$site" /usr/bin/python3 -c '
import sys, kelvara
run = kelvara.run_output_dir([sys.argv[1]], sys.argv[2], plots=sys.argv[3] if len(sys.argv) > 3 else None)
sys.exit(run.status)' "$usr/share/kelvara/examples/sample_observations.csv" "$scratch/python" \
    "${plots[@]}"
  check "the Python package's results file is the installed command's" \
    cmp -s "$scratch/python/sample_observations.results.csv" "$results"
  if $has_desktop_program; then
    check "the Python package draws through the installed plug-in" \
      bash -c 'ls "$1"/sample_observations-plots/*.png >/dev/null' _ "$scratch/python-plots"
  fi
else
  echo "note: this build has no Python package (KELVARA_WITH_PYTHON=OFF): it is not checked"
fi

# The manual pages render without a warning, and every option of --help is in kelvara-batch(1).
for page in "$usr"/share/man/man1/*.1.gz; do
  rendering_errors=$(gzip -dc "$page" | groff -man -Tutf8 -ww 2>&1 >/dev/null)
  [[ -n "$rendering_errors" ]] && echo "$rendering_errors"
  check "${page#"$root"} renders without warnings" test -z "$rendering_errors"
done
# The tagged paragraphs' tags (the line after each .TP) of kelvara-batch(1), hyphens unescaped.
manual_items=$(gzip -dc "$usr/share/man/man1/kelvara-batch.1.gz" |
  awk 'previous == ".TP" { print } { previous = $0 }' | sed 's/\\-/-/g')
options=$("$batch" --help | grep -E '^ +-' | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,')
check "kelvara-batch --help lists options" test -n "$options"
for option in $options; do
  check "kelvara-batch(1) has an item for $option" grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" \
    <<<"$manual_items"
done

# lintian: errors fail the check, warnings are shown.
lintian_start=$SECONDS
lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1
lintian_status=$?
lintian_output=$(grep -v -e '^running with root privileges is not recommended!$' "$scratch/lintian.log")
echo "lintian ($((SECONDS - lintian_start)) s):"
[[ -n "$lintian_output" ]] && echo "$lintian_output"
check "lintian reports no errors" test "$lintian_status" = 0
check "lintian output has no E: line" bash -c '! grep -q "^E:" <<<"$1"' _ "$lintian_output"

echo "$checks checks, $failures failed, $((SECONDS - start)) s"
((failures == 0))
