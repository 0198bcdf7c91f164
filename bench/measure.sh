# Timing helpers shared by the benchmark scripts (sourced; they set $tmp before calling).

# Microseconds one run of the command takes; its output goes to /dev/null unless redirected inside.
run_us() {
  local start end
  start=$(date +%s%N)
  if ! "$@" >/dev/null 2>"$tmp/stderr"; then
    echo "bench: failed: $*" >&2
    cat "$tmp/stderr" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

# The median of microsecond counts, one a line, in milliseconds.
median_of() {
  sort -n | awk '{ t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.1f\n", m / 1000 }'
}
