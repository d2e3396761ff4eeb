#!/usr/bin/env bash
# Soak run of the real program: a fresh data folder with 200 plans (all four kinds) due within
# ten minutes, the program headless (offscreen windows, SDL's dummy sound driver), its memory
# sampled every 10 s. Passes when every plan has exactly one run-log row "成功完成", every
# one-time plan is stored "成功完成", and the resident memory at the end is within 5 MB of the
# memory after the first minute.
#
# It takes about 11 minutes, so it is not part of the CTest run. Build first, then:
#
#   tests/soak/soak.sh                      # uses build/timingplaymusic
#   TPM_BUILD_DIR=/path/to/build tests/soak/soak.sh
#
# Knobs (environment): SOAK_PLANS (200), SOAK_SPAN (seconds over which the starts are spread,
# 560), SOAK_LEAD (seconds from start-up to the first plan, 30), SOAK_RSS_LIMIT_KB (5120),
# SOAK_KEEP=1 keeps the work folder. The program is ended with SIGTERM, as a service manager
# would; its close question is never reached. The first start creates the database and is
# ended the same way, so the run also shows that a program killed so starts again on its
# data folder.
#
# Needs: sox, lame, a C compiler, pkg-config and the SQLCipher development files.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${TPM_BUILD_DIR:-$repo/build}
exe=$build/timingplaymusic
plans=${SOAK_PLANS:-200}
span=${SOAK_SPAN:-560}
lead=${SOAK_LEAD:-30}
limit_kb=${SOAK_RSS_LIMIT_KB:-5120}

[ -x "$exe" ] || { echo "soak: no program at $exe (build first or set TPM_BUILD_DIR)" >&2; exit 2; }

work=$(mktemp -d /tmp/tpm-soak.XXXXXX)
data=$work/Data
pid=
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; fi
    if [ "${SOAK_KEEP:-0}" = 1 ]; then echo "soak: work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy TIMINGPLAY_DATA_DIR=$data
export QT_LOGGING_RULES='qt.qpa.*=false'

say() { printf 'soak: %s\n' "$*"; }
fail() { printf 'soak: FAIL: %s\n' "$*" >&2; status=1; }
status=0

# shellcheck disable=SC2046
cc -O1 -DSQLITE_HAS_CODEC -o "$work/soakdb" "$here/soakdb.c" $(pkg-config --cflags --libs sqlcipher)
db() { "$work/soakdb" "$data/Data.dll" "$@"; }

# Music: one-second and two-second tones.
for n in 1 2; do
    sox -q -n -r 44100 -c 2 -b 16 "$work/tone$n.wav" synth "$n" sine $((330 * n)) vol 0.3
    lame --quiet -b 128 "$work/tone$n.wav" "$work/tone$n.mp3"
done

start_program() {
    "$exe" >>"$work/program.log" 2>&1 &
    pid=$!
}

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"; }

# Sets rc to the exit status.
stop_program() {
    kill -TERM "$pid"
    rc=0
    wait "$pid" || rc=$?
    pid=
}

# 1. First start: the program creates its keyed database; SIGTERM ends it.
start_program
for _ in $(seq 100); do [ -s "$data/Data.dll" ] && break; sleep 0.2; done
[ -s "$data/Data.dll" ] || { fail "the program created no database"; exit 1; }
sleep 3
stop_program
say "first start created the database; SIGTERM ended it with status $rc"
[ "$(db 'select count(*) from tb_Plan')" = 0 ] || fail "new database not empty"

# 2. The plans: starts spread over $span s from $lead s after the program starts; every 20th
#    plan shares its second with the one before, so the queue holds two.
weekday_chars=(x 一 二 三 四 五 六 日)
base=$(($(date +%s) + 3 + lead))
: >"$work/plans.tsv"
for ((i = 0; i < plans; i++)); do
    offset=$((i * span / plans))
    if ((i % 20 == 19)); then offset=$(((i - 1) * span / plans)); fi
    at=$((base + offset))
    begin=$(date -d "@$at" +%H:%M:%S)
    end=$(date -d "@$((at + 120))" +%H:%M:%S)
    [[ "$end" < "$begin" ]] && end=23:59:59 # never across midnight
    day=$(date -d "@$at" +%F)
    limit_begin=无限制 limit_end=无限制
    case $((i % 4)) in
        0) type=一次性定时播放 play=$day ;;
        1) type=每天定时播放 play=每天 ;;
        2) type=每周定时播放 play="周${weekday_chars[$(date -d "@$at" +%u)]}" ;;
        3) type=每月定时播放 play="每月 $(date -d "@$at" +%-d) 号" ;;
    esac
    if ((i % 4 != 0 && i % 7 == 0)); then
        limit_begin=$(date -d "$day -1 day" +%F) limit_end=$(date -d "$day +1 day" +%F)
    fi
    music=$work/tone1.mp3
    ((i % 5 == 4)) && music=$work/tone2.mp3
    printf '%s\t已启用\tsoak-%03d\t%s\t%s\t%s\t%s\t%s\t%s\n' "$type" "$i" "$play" "$begin" "$end" \
        "$music" "$limit_begin" "$limit_end" >>"$work/plans.tsv"
done
db 'insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl,
    LimitBeginDate, LimitEndDate) values (?,?,?,?,?,?,?,?,?)' - <"$work/plans.tsv"
say "$(db 'select count(*) from tb_Plan') plans from $(date -d "@$base" +%T) to $(date -d "@$((base + span))" +%T)"

# 3. The run, second start on the same data folder.
start_program
started=$(date +%s)
last=$((base + span + 30))
rss_first=
: >"$work/rss.csv"
while (($(date +%s) < last)); do
    sleep 10
    kill -0 "$pid" 2>/dev/null || { fail "the program died (see $work/program.log)"; SOAK_KEEP=1; exit 1; }
    t=$(($(date +%s) - started))
    kb=$(rss_kb)
    echo "$t,$kb" >>"$work/rss.csv"
    if [ -z "$rss_first" ] && ((t >= 60)); then rss_first=$kb; fi
done
rss_last=$(rss_kb)
hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
stop_program
say "SIGTERM ended the run with status $rc"
say "VmRSS samples (s,kB): $(paste -sd' ' "$work/rss.csv")"
say "VmRSS after the first minute ${rss_first} kB, at the end ${rss_last} kB, growth $((rss_last - rss_first)) kB (limit $limit_kb kB); VmHWM $hwm kB"
((rss_last - rss_first <= limit_kb)) || fail "memory grew by $((rss_last - rss_first)) kB"

# 4. The run log: every plan once, all "成功完成"; one-time plans stored so.
rows=$(db 'select count(*) from tb_Log')
done_rows=$(db 'select count(*) from tb_Log where Status = ?' 成功完成)
distinct=$(db 'select count(distinct PlanName) from tb_Log')
once_done=$(db 'select count(*) from tb_Plan where PlanType = ? and Status = ?' 一次性定时播放 成功完成)
once_all=$(db 'select count(*) from tb_Plan where PlanType = ?' 一次性定时播放)
say "tb_Log: $rows rows, $done_rows \"成功完成\", $distinct plans; one-time plans stored \"成功完成\": $once_done of $once_all"
# From the plan's start second to its logged end: the music's length plus the count-down's step.
db 'select BeginTime, substr(CreateTime, 12) from tb_Log' | awk -F'\t' '
    function s(t) { split(t, a, ":"); return a[1] * 3600 + a[2] * 60 + a[3] }
    { d = s($2) - s($1); sum += d; if (NR == 1 || d < min) min = d; if (d > max) max = d }
    END { if (NR) printf "soak: start to logged end: min %d s, mean %.1f s, max %d s\n", min, sum / NR, max }'
((rows == plans && done_rows == plans && distinct == plans)) || fail "log rows do not match the plans"
((once_done == once_all)) || fail "one-time plans not all stored as done"
missing=$(cut -f3 "$work/plans.tsv" | sort >"$work/want"; db 'select PlanName from tb_Log' | sort | comm -23 "$work/want" - | head -5)
[ -z "$missing" ] || fail "not in the log: $missing"
warnings=$(grep -c . "$work/program.log" || true)
say "program output: $warnings lines"
[ "$warnings" = 0 ] || sed 's/^/soak:   | /' "$work/program.log" | head -20

# 5. Killed twice now: it must start again on the same folder and keep its data.
start_program
sleep 5
kill -0 "$pid" 2>/dev/null || fail "no restart after SIGTERM"
stop_program
[ "$(db 'select count(*) from tb_Log')" = "$rows" ] || fail "log changed across a restart"

if [ "$status" = 0 ]; then say "PASS"; else say "FAILED"; fi
exit "$status"
