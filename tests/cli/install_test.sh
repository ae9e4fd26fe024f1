#!/usr/bin/env bash
# cmake --install to a temporary prefix: the installed program runs the
# demo with the plug-in and the host library found where they were put,
# its man page shows, and its bash completion completes options and files.
#   install_test.sh BUILD_DIR CMAKE
set -u
build=$1
cmake=$2
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

prefix=$(mktemp -d "${TMPDIR:-/tmp}/trelvane-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" > "$prefix/install.log" 2>&1 ||
  { cat "$prefix/install.log"; fail "cmake --install"; exit 1; }

prog=$prefix/bin/trelvane
[ -x "$prog" ] || fail "no program at bin/trelvane"
# The host library under our own name, with its SONAME, beside the plug-in
# in a folder of ours; nothing generic in libdir itself.
plugin=$(find "$prefix" -path '*/trelvane/trelvane.so')
[ -n "$plugin" ] || fail "no plug-in in a trelvane folder"
libdir=$(dirname "$plugin")
[ -e "$libdir/libtrelvane-host.so.0" ] || fail "no libtrelvane-host.so.0 beside the plug-in"
if find "$prefix" -name 'libavisynth_c*' | grep -q .; then fail "a libavisynth_c was installed"; fi
if find "$(dirname "$libdir")" -maxdepth 1 -name '*.so*' | grep -q .; then
  fail "a library directly in libdir"
fi
if command -v readelf > /dev/null; then
  readelf -d "$libdir/libtrelvane-host.so.0" | grep -q 'SONAME.*\[libtrelvane-host.so.0\]' ||
    fail "SONAME of the host library"
fi

# Runs from anywhere, with nothing on LD_LIBRARY_PATH.
out=$(cd / && env -u LD_LIBRARY_PATH "$prog" --demo --demo-size 64x32 --demo-seconds 0.2 2>&1)
echo "$out" | grep -q "demo: 8 of 8 output frames equal the original pictures" ||
  fail "installed program's demo: $out"

man_page=$(find "$prefix" -path '*/man1/trelvane.1')
if command -v help2man > /dev/null; then
  if [ -z "$man_page" ]; then
    fail "no man page installed"
  else
    page=$(MANWIDTH=100 man -P cat -l "$man_page" 2>&1)
    echo "$page" | grep -q "trelvane - inverse telecine of YUV4MPEG2 video" || fail "man page name"
    echo "$page" | grep -q -- "--demo-seconds N" || fail "man page options"
    # The example pipeline whole on one line, and the exit statuses.
    echo "$page" | grep -q -- "trelvane film.vob - | x264 --demuxer y4m --crf 18 -o film.mkv -$" ||
      fail "man page example pipeline"
    for status in "0 *done" "2 *usage error" "141 *the reader of the output went away" \
                  "128[+]n *ended by signal n"; do
      echo "$page" | grep -Eq "^ +$status" || fail "man page exit status $status"
    done
  fi
elif [ "${CI:-}" = true ]; then
  fail "help2man is missing (apt-get install help2man)"
else
  echo "note: help2man not installed, no man page to check"
fi

completion=$prefix/share/bash-completion/completions/trelvane
[ -f "$completion" ] || fail "no bash completion installed"
touch "$prefix/clip.y4m"
complete_words() {  # WORDS...: COMPREPLY for the last word, one a line
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _trelvane
           printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
[ "$(complete_words trelvane --demo-s | sort | tr '\n' ' ')" = "--demo-seconds --demo-size " ] ||
  fail "completing --demo-s: $(complete_words trelvane --demo-s)"
complete_words trelvane --bob "$prefix/cl" | grep -qx "$prefix/clip.y4m" || fail "file after --bob"
complete_words trelvane "$prefix/cl" | grep -qx "$prefix/clip.y4m" || fail "file as INPUT"
[ -z "$(complete_words trelvane --tel "$prefix/cl")" ] || fail "a number completed as a file"
# Every long option of --help completes.
for opt in $("$prog" --help | sed -n 's/^  \(-., \|    \)\(--[a-z0-9_-]*\).*/\2/p'); do
  complete_words trelvane "$opt" | grep -qx -- "$opt" || fail "option $opt does not complete"
done

if [ "$fails" -gt 0 ]; then
  echo "$fails check(s) failed"
  exit 1
fi
echo "install checks passed"
