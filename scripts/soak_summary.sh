#!/usr/bin/env bash
# Summarises a frame-time log (SLINGWARD_FRAME_LOG) and, when given, the memory samples that
# scripts/soak.sh writes ("seconds VmRSS-kB" per line):
#   scripts/soak_summary.sh FRAMES [RSS]
# Start-up is the log's first 10 seconds (window, data, the menu coming up): updates dropped
# then are counted apart from those dropped in play.
set -euo pipefail

frames=$1
rss=${2:-}
startup=10
rate=60

if [ ! -s "$frames" ] || [ "$(wc -l <"$frames")" -lt 2 ]; then
  echo "no passes in $frames"
  exit 1
fi

# The n-th per-mille value of a column (5 = work_ms), nearest rank.
percentile() {
  awk -v c="$1" 'NR > 1 { print $c }' "$frames" | sort -g |
    awk -v p="$2" '{ v[NR] = $1 } END { r = int(NR * p / 1000); if (r < NR * p / 1000) r++;
                                         if (r < 1) r = 1; print v[r] }'
}

awk -v startup="$startup" -v rate="$rate" '
  NR == 1 { next }
  {
    passes++; updates += $3; dropped += $4; end = $2 + ($5 + $10) / 1000
    if ($2 < startup) { startup_dropped += $4; next }
    play_passes++; play_updates += $3; play_dropped += $4
    if ($4 > 0) drop_passes++
    if (!play_start) play_start = $2
  }
  END {
    printf "duration: %.1f s of log, %d passes (%.1f a second)\n", end, passes, passes / end
    printf "updates: %d run, %.0f expected at %d a second (%.2f%%)\n",
           updates, end * rate, rate, 100 * updates / (end * rate)
    printf "start-up (first %d s): %d updates dropped\n", startup, startup_dropped
    if (play_passes) {
      play = end - play_start
      printf "after start-up: %d updates run, %.0f expected (%.2f%%); %d dropped in %d passes\n",
             play_updates, play * rate, 100 * play_updates / (play * rate), play_dropped,
             drop_passes
    }
  }' "$frames"

echo "pass work (render + swap + events + update), ms:" \
  "p50 $(percentile 5 500), p99 $(percentile 5 990), p99.9 $(percentile 5 999)," \
  "max $(percentile 5 1000)"
echo "  render p50 $(percentile 6 500) p99 $(percentile 6 990);" \
  "swap p50 $(percentile 7 500) p99 $(percentile 7 990);" \
  "update p50 $(percentile 9 500) p99 $(percentile 9 990)"
echo "slowest passes:"
echo "      pass      t_s  upd drop  work_ms render_ms swap_ms events_ms update_ms"
# (awk, not head, takes the first ten: sort must not be cut off mid-write under pipefail)
awk 'NR > 1' "$frames" | sort -k5,5gr |
  awk 'NR <= 10 { printf "  %8d %8.3f %4d %4d %8.2f %9.2f %7.2f %9.2f %9.2f\n",
         $1, $2, $3, $4, $5, $6, $7, $8, $9 }'

if [ -n "$rss" ] && [ -s "$rss" ]; then
  echo "resident memory (VmRSS) every 30 s:"
  awk '{ printf "  %5d s %8.1f MiB\n", $1, $2 / 1024 }' "$rss"
  awk '$2 > most { most = $2; at = $1 } END { printf "highest sample: %.1f MiB at %d s\n", most / 1024, at }' "$rss"
  awk '
    $1 >= 60 && !base_set { base = $2; base_t = $1; base_set = 1 }
    { last = $2; last_t = $1 }
    END {
      if (!base_set || last_t == base_t) { print "growth after the first minute: not enough samples"; exit }
      printf "growth after the first minute: %+.1f MiB from %d s to %d s (%+.2f MiB a minute)\n",
             (last - base) / 1024, base_t, last_t, (last - base) / 1024 / ((last_t - base_t) / 60)
    }' "$rss"
fi
