#!/usr/bin/env bash
# Joins the segments of WORK's plan in order into WORK/joined.y4m (the
# first segment's header, then every segment's frames) or WORK/joined.264
# (x264's streams end to end: each starts with its own parameter sets and
# a key frame), after checking every segment's statistics: status ok and
# the frames the plan gave it.
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -euo pipefail
work=$1 kind=$2
ext=$kind
[ "$kind" = x264 ] && ext=264
out=$work/joined.$ext
: > "$out.part"
n=0
while read -r i frames; do
  stats=$work/seg.$i.json
  grep -q '"status": "ok"' "$stats" ||
    { echo "segment $i failed: $(grep '"error"' "$stats" || echo "no status")" >&2; exit 1; }
  grep -q "\"frames_written\": $frames}" "$stats" ||
    { echo "segment $i: not $frames frames written, as planned" >&2; exit 1; }
  seg=$work/seg.$i.$ext
  if [ "$kind" = y4m ] && [ "$n" -gt 0 ]; then
    # Past the header line: its frames only.
    tail -c +$(($(head -n 1 "$seg" | wc -c) + 1)) "$seg" >> "$out.part"
  else
    cat "$seg" >> "$out.part"
  fi
  n=$((n + 1))
done < <(sed -n 's/.*"index": \([0-9]*\), "start": [0-9]*, "frames": \([0-9]*\).*/\1 \2/p' \
           "$work/plan.json")
mv "$out.part" "$out"
echo "joined $n segments into $out"
