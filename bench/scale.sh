#!/usr/bin/env bash
# The figures of the performance goals on calendars of 10,000, 100,000 and
# 1,000,000 appointments, in one table: whole processes, each the median of
# several runs (fewer for the largest calendar) with its peak resident size,
# beside the floors measured in the same run (/bin/true, a plain C++
# program, cat of the file), and each goal with the figure it is judged by.
#
#   bench/scale.sh [SIZE...]        the sizes default to 10000 100000 1000000
#
# Builds the optimised benchmark build in build-bench/ (as scripts/bench.sh
# does) and keeps the calendars in build-bench/calendars/, made again only
# when missing or when their generator has changed. RUNS (default 15) and
# RUNS_LARGE (default 5, for 1,000,000 and more) set the number of runs.
set -euo pipefail
export LC_ALL=C
# The calendars are made in this zone; the listings read them in it.
export TZ=Europe/Berlin

# Internal: window_start RUNS times on FILE (under the display of the
# caller); prints the median of its start figure and one run's peak RSS.
if [ "${1:-}" = "--window-runs" ]; then
    runs=$2 exe=$3 file=$4
    figures=()
    for ((i = 0; i < runs; i++)); do
        line=$(DRAVIX_BENCH_LAUNCH=$EPOCHREALTIME "$exe" "$file" 2>/dev/null)
        read -r _ ms _ _ _ count <<<"$line"
        [ "$count" -gt 0 ] || { echo "window_start opened no calendar: $line" >&2; exit 1; }
        figures+=("$ms")
    done
    median=$(printf '%s\n' "${figures[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    rss_file=$(mktemp)
    /usr/bin/time -o "$rss_file" -f %M "$exe" "$file" >/dev/null 2>&1
    rss=$(tail -1 "$rss_file")
    rm -f "$rss_file"
    echo "$median $rss"
    exit 0
fi

self=$(realpath "$0")
cd "$(dirname "$self")/.."
root=$PWD
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
runs_small=${RUNS:-15}
runs_large=${RUNS_LARGE:-5}

scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIX_BENCH=ON -DDRAVIX_TESTS=OFF >/dev/null
cmake --build build-bench >/dev/null
bin=$root/build-bench
generator=$bin/bench/make_calendar
for exe in "$bin/dravix" "$generator" "$bin/bench/read_calendar" "$bin/bench/book_memory" "$bin/bench/window_start"; do
    [ -x "$exe" ] || { echo "scale.sh: $exe was not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <iostream>\nint main() { std::cout << "Dravix 1.21\\n"; }\n' >"$work/plain.cpp"
g++ -O2 -o "$work/plain" "$work/plain.cpp"

# The calendars, each with the checksum of the generator that made it.
calendars=$bin/calendars
mkdir -p "$calendars"
generator_sum=$(sha1sum <"$generator" | cut -d' ' -f1)
calendar_of() {
    local file=$calendars/calendar-$1.dvx
    if [ ! -f "$file" ] || [ "$(cat "$file.generator" 2>/dev/null)" != "$generator_sum" ]; then
        echo "making $file" >&2
        "$generator" "$1" "$file.new" >/dev/null
        mv "$file.new" "$file"
        echo "$generator_sum" >"$file.generator"
    fi
    echo "$file"
}

# measure SIZE RUNS ROW...: for each ROW, whose command is the array
# cmd_ROW, t[ROW,SIZE] the median wall time of RUNS runs in microseconds and
# m[ROW,SIZE] the peak RSS in KiB of one run before them, which also warms
# the cache. The rows take turns run by run, so a floor and the commands
# set beside it meet the same load of the machine.
measure() {
    local n=$1 runs=$2 i r start end
    shift 2
    for r in "$@"; do
        local -n c=cmd_$r
        if ! /usr/bin/time -o "$work/rss" -f %M "${c[@]}" >/dev/null 2>"$work/err"; then
            echo "scale.sh: failed: ${c[*]}" >&2
            cat "$work/err" >&2
            exit 1
        fi
        m[$r,$n]=$(tail -1 "$work/rss")
        : >"$work/times.$r"
    done
    for ((i = 0; i < runs; i++)); do
        for r in "$@"; do
            local -n c=cmd_$r
            start=${EPOCHREALTIME/./}
            "${c[@]}" >/dev/null
            end=${EPOCHREALTIME/./}
            echo $((end - start)) >>"$work/times.$r"
        done
    done
    for r in "$@"; do
        t[$r,$n]=$(sort -n "$work/times.$r" | sed -n "$(((runs + 1) / 2))p")
    done
}

# The periods listed: a day, a month and a year of 2020 (the calendars
# span 2010 to 2030).
day=(--from "2020/06/10" --to "2020/06/10 23:59:59")
month=(--from "2020/06/01" --to "2020/06/30 23:59:59")
year=(--from "2020/01/01" --to "2020/12/31 23:59:59")

# Figures by row and size: t[row,size] in microseconds, m[row,size] in KiB.
declare -A t m
rows=(true plain cat version read read_in day month year window_off window_x month_step week_step editor notice)
have_xvfb=0
command -v xvfb-run >/dev/null && have_xvfb=1
declare -A bytes heap
for n in "${sizes[@]}"; do
    file=$(calendar_of "$n")
    runs=$runs_small
    ((n >= 1000000)) && runs=$runs_large
    echo "measuring $n appointments ($runs runs)" >&2
    bytes[$n]=$(stat -c %s "$file")
    cmd_true=(/bin/true)
    cmd_plain=("$work/plain")
    cmd_cat=(cat "$file")
    cmd_version=("$bin/dravix" --version)
    cmd_read=("$bin/bench/read_calendar" "$file")
    cmd_day=("$bin/dravix" list "$file" "${day[@]}")
    cmd_month=("$bin/dravix" list "$file" "${month[@]}")
    cmd_year=("$bin/dravix" list "$file" "${year[@]}")
    measure "$n" "$runs" true plain cat version read day month year
    # In one process: the heap of the book with both search indexes, and the
    # medians of reading the bytes and of reading the book.
    "$bin/bench/book_memory" "$file" "$runs" >"$work/memory"
    heap[$n]=$(awk '/^book with indexes/ { print $4 }' "$work/memory")
    t[bytes_in,$n]=$(awk '/^read of the bytes/ { print $5 * 1000 }' "$work/memory")
    t[read_in,$n]=$(awk '/^read of the book/ { print $5 * 1000 }' "$work/memory")
    window_runs=$(((runs + 1) / 2))
    read -r ms kib < <(QT_QPA_PLATFORM=offscreen "$self" --window-runs "$window_runs" "$bin/bench/window_start" "$file")
    t[window_off,$n]=$(awk -v ms="$ms" 'BEGIN { printf "%d", ms * 1000 }') m[window_off,$n]=$kib
    if ((have_xvfb)); then
        read -r ms kib < <(env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" \
            "$self" --window-runs "$window_runs" "$bin/bench/window_start" "$file")
        t[window_x,$n]=$(awk -v ms="$ms" 'BEGIN { printf "%d", ms * 1000 }') m[window_x,$n]=$kib
    fi
    # The window's operations, in bench_views on a book of the same size.
    while read -r name us; do
        case $name in
        BM_MonthPreviousNext) t[month_step,$n]=$us ;;
        BM_WeekPreviousNext) t[week_step,$n]=$us ;;
        BM_EditorOpenBusyDay) t[editor,$n]=$us ;;
        BM_NoticeScanTick) t[notice,$n]=$us ;;
        esac
    done < <(DRAVIX_BENCH_BOOK_SIZE=$n QT_QPA_PLATFORM=offscreen "$bin/bench/bench_views" --benchmark_color=false \
        --benchmark_filter='BM_(MonthPreviousNext|WeekPreviousNext|EditorOpenBusyDay|NoticeScanTick)$' 2>/dev/null |
        awk '/^BM_/ { u = $3 == "ms" ? 1000 : $3 == "us" ? 1 : $3 == "ns" ? 0.001 : 1e6; printf "%s %.3f\n", $1, $2 * u }')
done

# ---------------------------------------------------------------------------
# The table

label() {
    case $1 in
    true) echo "/bin/true" ;;
    plain) echo "plain C++ program" ;;
    cat) echo "cat FILE" ;;
    version) echo "dravix --version" ;;
    read) echo "read FILE (read_calendar)" ;;
    read_in) echo "read in process (book_memory)" ;;
    day) echo "dravix list: a day" ;;
    month) echo "dravix list: a month" ;;
    year) echo "dravix list: a year" ;;
    window_off) echo "window to month view, offscreen" ;;
    window_x) echo "window to month view, Xvfb" ;;
    month_step) echo "month view Previous/Next" ;;
    week_step) echo "week view Previous/Next" ;;
    editor) echo "Editor on the busiest day" ;;
    notice) echo "clock tick: notice scan" ;;
    esac
}

# verdict RATIO LIMIT: "ok" when RATIO <= LIMIT.
verdict() {
    awk -v r="$1" -v l="$2" 'BEGIN { print (r <= l ? "ok" : "MISSED") }'
}
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'
}

# The goals, judged on the 100,000 calendar (the last lines: on 1,000,000).
goals() {
    local r=$1 n=100000 big=1000000 x
    [ -n "${t[$r,$n]:-}" ] || n=${sizes[-1]}
    case $r in
    version)
        x=$(ratio "${t[version,$n]}" "${t[true,$n]}")
        printf '%s x /bin/true (<= 2: %s); ' "$x" "$(verdict "$x" 2)"
        x=$(awk -v a="${m[version,$n]}" -v b="${m[plain,$n]}" 'BEGIN { printf "%+.1f", (a - b) / 1024 }')
        printf '%s MiB of plain C++ (<= +2: %s)' "$x" "$(verdict "$x" 2)" ;;
    read)
        x=$(ratio "${t[read,$n]}" "${t[cat,$n]}")
        printf '%s x cat (a new process: its start, pages and exit; the read itself is the next row)' "$x" ;;
    read_in)
        x=$(awk -v a="${t[read_in,$n]}" 'BEGIN { printf "%.1f", a / 1000 }')
        printf '%s ms (< 10: %s), ' "$x" "$(verdict "$x" 9.999)"
        x=$(ratio "${t[read_in,$n]}" "${t[bytes_in,$n]}")
        printf '%s x its bytes; ' "$x"
        x=$(ratio "${heap[$n]}" "${bytes[$n]}")
        printf 'book+indexes %s x file' "$x" ;;
    day)
        x=$(ratio "${t[day,$n]}" "${t[cat,$n]}")
        printf '%s x cat (<= 5: %s)' "$x" "$(verdict "$x" 5)"
        if [ -n "${t[day,$big]:-}" ]; then
            x=$(awk -v a="${t[day,$big]}" 'BEGIN { printf "%.0f", a / 1000 }')
            printf '; 1M %s ms (< 100: %s)' "$x" "$(verdict "$x" 99.999)"
        fi ;;
    month)
        x=$(ratio "${t[month,$n]}" "${t[cat,$n]}")
        printf '%s x cat (<= 10: %s); ' "$x" "$(verdict "$x" 10)"
        x=$(awk -v a="${m[month,$n]}" 'BEGIN { printf "%.1f", a / 1024 }')
        printf '%s MiB (<= 16: %s)' "$x" "$(verdict "$x" 16)"
        if [ -n "${m[month,$big]:-}" ]; then
            x=$(awk -v a="${m[month,$big]}" 'BEGIN { printf "%.0f", a / 1024 }')
            printf '; 1M %s MiB (<= 120: %s)' "$x" "$(verdict "$x" 120)"
        fi ;;
    year)
        x=$(ratio "${t[year,$n]}" "${t[cat,$n]}")
        printf '%s x cat (<= 60: %s)' "$x" "$(verdict "$x" 60)" ;;
    window_off | window_x)
        [ -n "${t[$r,$n]:-}" ] || return 0
        x=$(awk -v a="${t[$r,$n]}" 'BEGIN { printf "%.0f", a / 1000 }')
        printf '%s ms (<= 300: %s)' "$x" "$(verdict "$x" 300)" ;;
    month_step | week_step) within_us "$r" "$n" 16000 "16 ms, a frame" ;;
    editor) within_us "$r" "$n" 50000 "50 ms" ;;
    notice) within_us "$r" "$n" 10 "10 us" ;;
    esac
}

# within_us ROW SIZE LIMIT TEXT: the verdict on a figure of bench_views.
within_us() {
    [ -n "${t[$1,$2]:-}" ] || return 0
    printf '<= %s: %s' "$4" "$(verdict "${t[$1,$2]}" "$3")"
}

# How the figure grew from the 100,000 to the 1,000,000 calendar (10 times
# the appointments; at most 10 is linear).
growth() {
    local a=${t[$1,1000000]:-} b=${t[$1,100000]:-}
    [ -n "$a" ] && [ -n "$b" ] && ratio "$a" "$b" || echo "-"
}

cell() {
    local us=${t[$1,$2]:-} kib=${m[$1,$2]:-}
    if [ -z "$us" ]; then
        printf '%22s' "-"
    elif [ "$1" = notice ]; then
        awk -v us="$us" 'BEGIN { printf "%9.2f us %9s", us, "" }'
    elif [ -z "$kib" ]; then
        awk -v us="$us" 'BEGIN { printf "%9.2f ms %9s", us / 1000, "" }'
    else
        awk -v us="$us" -v kib="$kib" 'BEGIN { printf "%9.2f ms %5.1f MiB", us / 1000, kib / 1024 }'
    fi
}

echo
printf '%-32s' "appointments"
for n in "${sizes[@]}"; do printf ' %22s' "$n"; done
printf '  %-6s  %s\n' "x10" "goals (on 100,000 unless named)"
printf '%-32s' "file size"
for n in "${sizes[@]}"; do awk -v b="${bytes[$n]}" 'BEGIN { printf " %19.1f MB", b / 1e6 }'; done
printf '\n%-32s' "book+indexes heap (book_memory)"
for n in "${sizes[@]}"; do awk -v b="${heap[$n]}" 'BEGIN { printf " %19.1f MB", b / 1e6 }'; done
echo
for r in "${rows[@]}"; do
    [ "$r" != window_x ] || ((have_xvfb)) || continue
    printf '%-32s' "$(label "$r")"
    for n in "${sizes[@]}"; do printf ' '; cell "$r" "$n"; done
    line=$(printf '  %-6s  %s' "$(growth "$r")" "$(goals "$r")")
    echo "${line%"${line##*[! ]}"}"
done
echo
echo "Whole processes: medians of $runs_small runs ($runs_large for 1,000,000 and more; the window start half as"
echo "many), each with one run's peak RSS. The last four rows are bench_views (offscreen, the mean time of"
echo "one operation). x10: the 1,000,000 figure over the 100,000 one (linear growth: at most 10)."
