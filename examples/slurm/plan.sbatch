#!/usr/bin/env bash
# The plan: K segments of INPUT's output, as JSON in WORK/plan.json.
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -euo pipefail
input=$1 work=$2 k=$3
# shellcheck disable=SC2086  # TRELVANE_ARGS is a list of words
"${TRELVANE:-trelvane}" -q ${TRELVANE_ARGS:-} --plan "$k" "$input" > "$work/plan.json.part"
mv "$work/plan.json.part" "$work/plan.json"
