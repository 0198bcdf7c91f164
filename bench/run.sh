#!/usr/bin/env bash
# Benchmarks: queries-cli over Paradox tables against the sqlite3 command line over the same rows in
# a plain SQLite file. Each case runs BENCH_RUNS times (default 5) after one warm-up run, ours and
# the native one taking turns; the median wall-clock time counts. Prints a table of times and of the ratios ours / native with
# their targets, and the peak memory of walking the whole large result.
#
#   bench/run.sh BUILD_DIR      (make bench; numbers mean most from a Release build:
#                                cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release)
#
# The data (BENCH_ROWS records, default 1,000,000, and a related table of a tenth of that) is
# generated into bench/out/ once and reused by later runs.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rows=${BENCH_ROWS:-1000000}
runs=${BENCH_RUNS:-5}
out=$root/bench/out
data=$out/data-$rows
tmp=$out/tmp
cli=$build/src/cli/queries-cli
makebench=$build/tools/makebench
native=$data/bench.sqlite

mkdir -p "$out" "$tmp"
for tool in sqlite3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
if ! cmake --build "$build" --target queries-cli queries-pg makebench >"$out/build.log" 2>&1; then
  cat "$out/build.log" >&2
  exit 1
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [[ $build_type != Release ]]; then
  echo "bench: note: $build is a ${build_type:-default} build; the targets are meant for Release" >&2
fi

if [[ ! -f $data/complete ]]; then
  echo "Generating $rows records into $data ..."
  rm -rf "$data"
  "$makebench" "$data" --rows "$rows"
  touch "$data/complete"
fi
printf '[BENCH]\nDRIVER=PARADOX\nPATH=%s\n' "$data" > "$out/aliases.ini"
export QUERIES_ALIASES=$out/aliases.ini

# ---- Measuring ------------------------------------------------------------------------------------

source "$root/bench/measure.sh"

# Median milliseconds of each of several commands over $runs rounds, after a warm-up run of
# each, into $tmp/medians, one a line. Every round runs them one after the other, so that a
# change in the machine's load during the measurement weighs on all of them alike. Each command
# is a string of shell words, expanded when it runs.
median_ms_each() {
  local command i k t n=$#
  local -a times
  for command in "$@"; do eval "run_us $command" >/dev/null || exit 1; done
  for (( i = 0; i < runs; i++ )); do
    k=0
    for command in "$@"; do
      t=$(eval "run_us $command") || exit 1
      times[k]+="$t "
      k=$(( k + 1 ))
    done
  done
  for (( k = 0; k < n; k++ )); do tr ' ' '\n' <<< "${times[k]}" | grep . | median_of; done \
    > "$tmp/medians"
}

ours() { "$cli" -a BENCH sql "$1" -o "$2"; }
native_list() { sqlite3 "$native" "$1" > "$2"; }
native_column() { sqlite3 -column "$native" "$1" > "$2"; }

# The last value of our report's last row (a count or a sum), to check both sides agree.
last_report_value() { tail -n 1 "$1" | tr -d '\r' | awk -F'|' '{ v = $1; gsub(/ /, "", v); print v }'; }

results=()
report() {  # name ours_ms native_ms target
  local ratio status
  ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')
  status=$(awk -v r="$ratio" -v t="$4" 'BEGIN { print (r <= t ? "ok" : "MISSED") }')
  results+=("$(printf '%-34s %10s %10s %7s %7s  %s' "$1" "$2" "$3" "$ratio" "<= $4" "$status")")
}

check_same() {  # what ours native
  if [[ "$2" != "$3" ]]; then
    echo "bench: $1 differs: ours $2, native $3" >&2
  fi
}

# ---- The cases ------------------------------------------------------------------------------------

# "hPA" is the date code of 1 January 2022.
sql_scan="SELECT COUNT(*) FROM big WHERE Qty > 500 AND Day >= 'hPA'"
sql_lookup="SELECT * FROM big WHERE Id = $(( rows * 7 / 9 ))"
sql_join="SELECT COUNT(*) FROM big b, groups g WHERE b.GroupId = g.GroupId AND g.Budget > 50000"
export_rows=$(( rows < 100000 ? rows : 100000 ))
sql_export="SELECT Id, Name, Day, Qty, Amount, Price, Due FROM big WHERE Id <= $export_rows"
sql_all="SELECT * FROM big"

echo "Running each case $runs times (median, ms) on $rows + $(( rows / 10 )) records ..."

median_ms_each 'ours "$sql_scan" "$tmp/a-ours.txt"' 'native_list "$sql_scan" "$tmp/a-native.txt"'
{ read -r a_ours; read -r a_native; } < "$tmp/medians"
check_same "(a) count" "$(last_report_value "$tmp/a-ours.txt")" "$(cat "$tmp/a-native.txt")"
report "(a) full-scan filtered count" "$a_ours" "$a_native" 1.5

median_ms_each 'ours "$sql_lookup" "$tmp/b-ours.txt"' \
  'native_list "$sql_lookup" "$tmp/b-native.txt"'
{ read -r b_ours; read -r b_native; } < "$tmp/medians"
report "(b) key lookup" "$b_ours" "$b_native" 2

median_ms_each 'ours "$sql_join" "$tmp/c-ours.txt"' 'native_list "$sql_join" "$tmp/c-native.txt"'
{ read -r c_ours; read -r c_native; } < "$tmp/medians"
check_same "(c) count" "$(last_report_value "$tmp/c-ours.txt")" "$(cat "$tmp/c-native.txt")"
report "(c) join on the key" "$c_ours" "$c_native" 2

# sqlite3's plain list output is the fair comparison: both sides write every value as text, and
# ours lays them out in columns besides. Its column mode pads every value too, and is shown for
# reference.
median_ms_each 'ours "$sql_export" "$tmp/d-ours.txt"' \
  'native_list "$sql_export" "$tmp/d-native-list.txt"' \
  'native_column "$sql_export" "$tmp/d-native-column.txt"'
{ read -r d_ours; read -r d_list; read -r d_column; } < "$tmp/medians"
report "(d) $export_rows rows to a file" "$d_ours" "$d_list" 1.5
report "    sqlite3 -column, for reference" "$d_ours" "$d_column" 1.5

# Peak memory walking the whole result into a report.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}
e_start=$(date +%s%N)
e_ours=$(peak_kb "$cli" -a BENCH sql "$sql_all" -o "$tmp/e-ours.txt")
e_ms=$(( ($(date +%s%N) - e_start) / 1000000 ))
e_native=$(peak_kb bash -c 'exec sqlite3 "$0" "$1" > "$2"' "$native" "$sql_all" "$tmp/e-native.txt")
rm -f "$tmp/e-ours.txt" "$tmp/e-native.txt"

echo
printf '%-34s %10s %10s %7s %7s\n' "case" "ours ms" "native ms" "ratio" "target"
printf '%s\n' "${results[@]}"
e_mb=$(awk -v k="$e_ours" 'BEGIN { printf "%.1f", k / 1024 }')
e_status=$(awk -v k="$e_ours" 'BEGIN { print (k < 200 * 1024 ? "ok" : "MISSED") }')
printf '%-34s %8s MB (native %.1f MB, report written in %d ms)  target < 200 MB  %s\n' \
  "(e) peak memory, $rows-row report" "$e_mb" "$(awk -v k="$e_native" 'BEGIN { print k / 1024 }')" \
  "$e_ms" "$e_status"

# The same kind of report from a PostgreSQL server, against psql writing the same rows.
echo
bash "$(dirname "$0")/pg.sh" "$build"
