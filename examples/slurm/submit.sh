#!/usr/bin/env bash
# Submits one film to a Slurm cluster as three steps: a job that plans K
# segments, an array of K jobs that run one segment each (into x264, or
# kept as YUV4MPEG2), and a job that joins the segments once all of them
# succeeded.  WORK must be a folder every node sees (shared storage).
#
#   examples/slurm/submit.sh INPUT.y4m WORK K [x264|y4m] [-- SBATCH OPTIONS...]
#
# Environment: TRELVANE (the program on the nodes, default trelvane),
# TRELVANE_ARGS (options for every run, e.g. "--tff"), X264_ARGS (default
# "--preset slow --crf 18").  Prints the join job's id.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 3 ]; then
  echo "usage: $0 INPUT WORK K [x264|y4m] [-- SBATCH OPTIONS...]" >&2
  exit 2
fi
input=$(realpath "$1") work=$2 k=$3
shift 3
kind=x264
if [ $# -gt 0 ] && [ "$1" != "--" ]; then kind=$1; shift; fi
if [ "${1:-}" = "--" ]; then shift; fi
case $k in ''|*[!0-9]*|0) echo "$0: K must be a number above 0, not '$k'" >&2; exit 2 ;; esac
case $kind in x264|y4m) ;; *) echo "$0: the segments are x264 or y4m, not '$kind'" >&2; exit 2 ;; esac
mkdir -p "$work"
work=$(realpath "$work")

plan=$(sbatch --parsable "$@" --job-name=trelvane-plan --output="$work/plan.log" \
  "$here/plan.sbatch" "$input" "$work" "$k")
array=$(sbatch --parsable "$@" --job-name=trelvane-segment --dependency=afterok:"$plan" --kill-on-invalid-dep=yes \
  --array=0-$((k - 1)) --output="$work/segment.%a.log" \
  "$here/segment.sbatch" "$input" "$work" "$kind")
sbatch --parsable "$@" --job-name=trelvane-join --dependency=afterok:"$array" --kill-on-invalid-dep=yes \
  --output="$work/join.log" "$here/join.sbatch" "$work" "$kind"
