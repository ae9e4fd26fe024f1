#!/usr/bin/env bash
# One segment of the plan, the array task's: WORK/seg.I.264 (x264) or
# WORK/seg.I.y4m, and its statistics in WORK/seg.I.json.  A task past the
# plan's last segment (a clip with fewer frames than K) has nothing to do.
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=2
set -euo pipefail
input=$1 work=$2 kind=$3
i=${SLURM_ARRAY_TASK_ID:?run this as a task of an array job}
read -r start frames < <(sed -n \
  "s/.*\"index\": $i, \"start\": \([0-9]*\), \"frames\": \([0-9]*\).*/\1 \2/p" "$work/plan.json") ||
  { echo "segment $i: not in the plan"; exit 0; }
run=("${TRELVANE:-trelvane}" -q ${TRELVANE_ARGS:-} --start "$start" --frames "$frames"
     --stats "$work/seg.$i.json" "$input")
out=$work/seg.$i.$kind
[ "$kind" = x264 ] && out=$work/seg.$i.264
if [ "$kind" = x264 ]; then
  # shellcheck disable=SC2086  # X264_ARGS is a list of words
  "${run[@]}" - | x264 --quiet --demuxer y4m ${X264_ARGS:---preset slow --crf 18} -o "$out.part" -
else
  "${run[@]}" "$out.part"
fi
mv "$out.part" "$out"
