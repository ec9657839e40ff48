#!/usr/bin/env bash
# The installed man page renders without a warning and documents every
# subcommand and option that the program's own usage text names.
#   check_man.sh PREFIX_IN_DESTDIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
prefix=$1
need groff-base groff
need man-db man
page=$prefix/share/man/man1/dravix.1.gz
[[ -f $page ]] || fail "no man page $page"

out=$(gzip -dc "$page" | groff -man -ww -z 2>&1) || fail "groff: $out"
[[ -z $out ]] || fail "groff warns: $out"
out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >/dev/null) ||
    fail "man -l: $out"
[[ -z $out ]] || fail "man -l warns: $out"

source=$(gzip -dc "$page")
usage=$("$prefix/bin/dravix" --help) || fail "dravix --help failed"
# "  name ARGS   what it does": the subcommands, then --help and --version.
subcommands=$(sed -n 's/^  \([a-z][a-z]*\) .*/\1/p' <<<"$usage")
[[ -n $subcommands ]] || fail "no subcommands in the usage text"
for sub in $subcommands; do
    grep -q "^\.SS \"$sub[ \"]" <<<"$source" || fail "the man page has no section for the subcommand $sub"
done
for option in $(grep -o -- '--[a-z][a-z]*' <<<"$usage" | sort -u); do
    grep -qF -- "\\-\\-${option#--}" <<<"$source" || fail "the man page does not mention $option"
done
echo "man page: ok"
