#!/bin/sh
# Runs a Windows program of the tests under Wine: wine-run.sh WINE PROGRAM [ARGS...]
#
# Wine 8.0 can crash in its own Unix-side ntdll while a process exits (a race
# between its exiting threads, seen after the program has printed its result):
# the wine process is then killed by SIGSEGV, status 139.  Such a run is made
# once more, with a line that says so.  A fault of the program itself never
# looks like that: Wine turns it into a Windows exception and the status is
# the exception code's low byte (5 for an access violation, 3 for abort), so
# it fails the test as it should.
wine=$1
shift
"$wine" "$@"
status=$?
if [ "$status" -eq 139 ]; then
  echo "wine-run: wine itself was killed by SIGSEGV ($*); running it once more" >&2
  "$wine" "$@"
  status=$?
fi
exit "$status"
