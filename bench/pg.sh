#!/usr/bin/env bash
# Benchmark: a report of BENCH_PG_ROWS rows (default 100,000) from a PostgreSQL server, written by
# queries-cli against psql writing the same rows to a file. Starts a throw-away server
# (tests/pg/start-server.sh), loads the rows once, runs each side BENCH_RUNS times (default 5),
# taking turns, after one warm-up run, and prints the median wall-clock times and their ratio,
# ours / psql.
#
#   bench/pg.sh [BUILD_DIR]     (numbers mean most from a Release build)
#
# The comparison is psql's own table output (`psql -o FILE -c "SELECT ..."`, aligned): it does
# the job our report does, in psql's way. Both read the rows over the same TCP connection to the
# same server through the ordinary query protocol, and both write a text table whose columns are
# padded to their widest value under a header. Unaligned output (-A -F'|') skips the padding and
# the width pass, and \copy skips the client's row handling altogether (the server formats the
# text and the client copies bytes), so both are lower bounds rather than the same work; their
# times and ratios are printed as well.
#
# Where no PostgreSQL server can be started, says so and exits 0, so that a run of all the
# benchmarks goes on.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rows=${BENCH_PG_ROWS:-100000}
runs=${BENCH_RUNS:-5}
out=$root/bench/out
tmp=$out/pg-tmp
cli=$build/src/cli/queries-cli

mkdir -p "$out" "$tmp"
if ! cmake --build "$build" --target queries-cli queries-pg >"$out/pg-build.log" 2>&1; then
  cat "$out/pg-build.log" >&2
  exit 1
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [[ $build_type != Release ]]; then
  echo "bench: note: $build is a ${build_type:-default} build; the numbers are meant for Release" >&2
fi

# ---- The server -----------------------------------------------------------------------------------

status=0
settings=$(bash "$root/tests/pg/start-server.sh" --owner-pid $$ 2>"$tmp/start.log") || status=$?
if [[ $status -eq 77 ]]; then
  echo "bench: PostgreSQL report skipped: $(cat "$tmp/start.log")"
  exit 0
fi
if [[ $status -ne 0 ]]; then
  echo "bench: the PostgreSQL server did not start:" >&2
  cat "$tmp/start.log" >&2
  exit 1
fi
setting() { sed -n "s/^$1=//p" <<<"$settings"; }
server_dir=$(setting PGTEST_DIR)
trap 'bash "$root/tests/pg/stop-server.sh" "$server_dir"' EXIT
host=$(setting PGTEST_HOST)
port=$(setting PGTEST_PORT)
database=$(setting PGTEST_DATABASE)
user=$(setting PGTEST_USER)
psql_program=$(setting PGTEST_BINDIR)/psql
[[ -x $psql_program ]] || psql_program=$(command -v psql)

# Both sides over TCP to the same server as the same user.
export PGHOST=$host PGPORT=$port PGDATABASE=$database PGUSER=$user LC_ALL=C
unset PGPASSWORD PGSERVICE PGOPTIONS
psql_run() { "$psql_program" -X -q -v ON_ERROR_STOP=1 "$@"; }

# The rows of the Paradox benchmarks: a key, a name, a date code (three characters, printed as a
# date), integers, money, a float and a date. A date code packs year - 1700, month and day into
# 18 bits, six to a character, each character 0x40 plus its bits.
echo "Loading $rows rows ..."
psql_run -c "
  CREATE TABLE big (Id integer PRIMARY KEY, Name varchar(30), Day char(3), Qty integer,
                    Amount numeric(12,2), Price double precision, Due date);
  INSERT INTO big
  SELECT g, 'Customer ' || g,
         chr(64 + ((v >> 12) & 63)) || chr(64 + ((v >> 6) & 63)) || chr(64 + (v & 63)),
         g % 1000, (g % 100000) / 100.0, g * 0.37, d
  FROM (SELECT g, d, (extract(year FROM d)::int - 1700) * 512 + extract(month FROM d)::int * 32
                     + extract(day FROM d)::int AS v
        FROM (SELECT g, date '1990-01-01' + (g * 7919 % 12000) AS d
              FROM generate_series(1, $rows) g) dates) coded" -c "VACUUM ANALYZE big"

mkdir -p "$tmp/data"
printf '[PG]\nDRIVER=POSTGRESQL\nHOST=%s\nPORT=%s\nDATABASE=%s\nUSER=%s\n' "$host" "$port" "$database" "$user" \
  >"$tmp/aliases.ini"
export QUERIES_ALIASES=$tmp/aliases.ini XDG_DATA_HOME=$tmp/data

# ---- Measuring ------------------------------------------------------------------------------------

source "$root/bench/measure.sh"

# Median milliseconds of each command (a function name) over $runs rounds, after a warm-up run
# of each, one a line. Each round runs every command once, so that a change of the machine's load
# weighs on all of them alike.
median_ms_each() {
  local name round
  for name in "$@"; do run_us "$name" >/dev/null; : >"$tmp/times-$name"; done
  for (( round = 0; round < runs; round++ )); do
    for name in "$@"; do run_us "$name" >>"$tmp/times-$name"; done
  done
  for name in "$@"; do median_of <"$tmp/times-$name"; rm -f "$tmp/times-$name"; done
}

sql="SELECT Id, Name, Day, Qty, Amount, Price, Due FROM big ORDER BY Id"
ours() { "$cli" -a PG sql "$sql" -o "$tmp/ours.txt"; }
psql_aligned() { psql_run -P pager=off -o "$tmp/psql-aligned.txt" -c "$sql"; }
psql_unaligned() { psql_run -P pager=off -A -F'|' -o "$tmp/psql-unaligned.txt" -c "$sql"; }
psql_copy() { psql_run -c "\\copy ($sql) TO '$tmp/psql-copy.txt'"; }

echo "Running each case $runs times, taking turns (median, ms) ..."
{ read -r t_ours; read -r t_aligned; read -r t_unaligned; read -r t_copy; } < <(
  median_ms_each ours psql_aligned psql_unaligned psql_copy)
[[ -n ${t_copy:-} ]] || exit 1  # a run failed and said why

# Both sides wrote every row: the last record's key is the row count (a separator line may follow
# it in our report).
ours_last=$(tail -n 2 "$tmp/ours.txt" | tr -d '\r' | awk -F'|' '$1 ~ /^[0-9]/ { v = $1; gsub(/ /, "", v) } END { print v }')
copy_rows=$(wc -l <"$tmp/psql-copy.txt")
if [[ $ours_last != "$rows" || $copy_rows -ne $rows ]]; then
  echo "bench: the outputs differ: our last key $ours_last, psql wrote $copy_rows rows of $rows" >&2
  exit 1
fi
ours_mb=$(awk -v b="$(stat -c %s "$tmp/ours.txt")" 'BEGIN { printf "%.1f", b / 1048576 }')
rm -f "$tmp"/ours.txt "$tmp"/psql-*.txt

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo
printf '%-44s %10s %10s %7s\n' "case ($rows rows from PostgreSQL)" "ours ms" "psql ms" "ratio"
printf '%-44s %10s %10s %7s\n' "report against psql's table (aligned)" "$t_ours" "$t_aligned" "$(ratio "$t_ours" "$t_aligned")"
printf '%-44s %10s %10s %7s\n' "    psql unaligned (-A -F'|'), lower bound" "$t_ours" "$t_unaligned" "$(ratio "$t_ours" "$t_unaligned")"
printf '%-44s %10s %10s %7s\n' "    psql \\copy, lower bound" "$t_ours" "$t_copy" "$(ratio "$t_ours" "$t_copy")"
echo "(our report: $ours_mb MB)"
