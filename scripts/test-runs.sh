#!/bin/sh
# Usage: test-runs.sh run LOGS NAME BUILD [CTEST-ARGUMENT...]
#        test-runs.sh verdict LOGS
# The runs of CTest that make up `make test`, and their one verdict. `run` runs the tests
# of the build tree BUILD once, says so in a line, and keeps CTest's output and every
# test's own output in the folder LOGS (NAME.log and NAME-tests.log); on the screen are
# only the failing tests, each with its output, as they end. It exits 0 whatever the
# tests did, so that every run is made. `verdict` then names each failed test and each
# skipped one with its reason (GoogleTest's message, from the test's own output), and
# ends on one line, the count across all the runs; it exits 1 if any test failed or a
# run did not end in CTest's summary.
set -e

command=${1:?Usage: test-runs.sh run LOGS NAME BUILD [CTEST-ARGUMENT...] | verdict LOGS}
logs=${2:?Usage: test-runs.sh run LOGS NAME BUILD [CTEST-ARGUMENT...] | verdict LOGS}

# The file name of a run's logs: its name in lower case, with dashes for the rest.
slug() {
    echo "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9]\{1,\}/-/g; s/^-//; s/-$//'
}

run() {
    name=$1
    build=$2
    shift 2
    mkdir -p "$logs"
    log=$logs/$(slug "$name")
    echo "tests: $name (ctest${*:+ $*}); log: $log.log"
    # CTest's output, with the output of each failing test after its line, goes to the
    # log; the lines of failing tests and their output go to the screen too.
    { ctest --test-dir "$build" --output-on-failure "$@" 2>&1 && echo 0 >"$log.status" ||
        echo $? >"$log.status"; } | awk -v file="$log.log" '
        { print >file; fflush(file) }
        /^[0-9]+% tests passed/ { summary = 1 }
        summary { next }
        /^ *Start +[0-9]+: / { shown = 0; next }
        /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { shown = /\*\*\*/ && !/\*\*\*Skipped/ }
        shown && NF { print; fflush() }'
    cp "$build/Testing/Temporary/LastTest.log" "$log-tests.log" 2>/dev/null || :
    printf '%s\n' "$name" >>"$logs/runs"
}

# Each skipped test of a run, with GoogleTest's message: "NAME<tab>REASON", one a line.
skips() {
    awk '
        /^[0-9]+\/[0-9]+ Test: / {
            name = $0
            sub(/^[^:]*: /, "", name)
            sub(/  # GetParam.*/, "", name)
            reason = ""
            kept = 0
            next
        }
        /^[^ ].*: Skipped$/ { kept = 1; next }
        kept && /^\[  SKIPPED \]/ { kept = 0; next }
        kept && NF { reason = reason (reason == "" ? "" : " ") $0; next }
        /^Skip regular expression found in output/ {
            print name "\t" (reason == "" ? "(no reason given)" : reason)
        }' "$1"
}

verdict() {
    passed=0
    failed=0
    skipped=0
    broken=no
    : >"$logs/skipped"
    : >"$logs/failed"
    while read -r name; do
        log=$logs/$(slug "$name")
        # "N% tests passed, F tests failed out of T", where T counts the skipped as passed.
        counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$log.log")
        if [ -z "$counts" ]; then
            echo "tests: $name ended without CTest's summary; the end of $log.log:"
            tail -n 10 "$log.log"
            broken=yes
            continue
        fi
        set -- $counts
        run_skipped=$(grep -c '^[[:space:]]*[0-9]* - .* (Skipped)$' "$log.log" || :)
        passed=$((passed + $2 - $1 - run_skipped))
        failed=$((failed + $1))
        skipped=$((skipped + run_skipped))
        [ "$(cat "$log.status")" -eq 0 ] || [ "$1" -gt 0 ] || broken=yes
        sed -n '/^The following tests FAILED:/,/^$/s/^[[:space:]]*[0-9]* - \(.*\) (\([^()]*\))$/\1	\2/p' \
            "$log.log" | sed "s/  # GetParam[^	]*//; s/	\(.*\)/ ($name): \1/" >>"$logs/failed"
        [ ! -f "$log-tests.log" ] || skips "$log-tests.log" | sed "s/\$/	$name/" >>"$logs/skipped"
    done <"$logs/runs"
    # A test skipped in several runs for the same reason is one line, naming the runs.
    sort -s -t '	' -k 1,2 "$logs/skipped" | awk -F '\t' '
        $1 "\t" $2 != last {
            if (line) print line ")"
            line = "skipped: " $1 ": " $2 " (" $3
            last = $1 "\t" $2
            next
        }
        { line = line ", " $3 }
        END { if (line) print line ")" }'
    sed 's/^/failed: /' "$logs/failed"
    if [ $broken = yes ]; then
        echo "tests: a run did not end as it should: see its log in $logs"
    fi
    echo "$passed passed, $failed failed, $skipped skipped"
    [ $failed -eq 0 ] && [ $broken = no ]
}

case $command in
run)
    shift 2
    run "$@"
    ;;
verdict) verdict ;;
*)
    echo "test-runs.sh: no command $command: run or verdict" >&2
    exit 2
    ;;
esac
