#!/usr/bin/env bash
# The installed bash completion, sourced alone as bash-completion would load
# it, completes subcommands, options and file names.
#   check_completion.sh PREFIX_IN_DESTDIR WORK_DIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
prefix=$1 work=$2
script=$prefix/share/bash-completion/completions/dravix
[[ -f $script ]] || fail "no completion script $script"

fresh_dir "$work"
mkdir "$work/sub"
touch "$work/a.dvx" "$work/b.txt"

# The candidates, sorted, one a line, for a command line typed up to its end
# (a trailing blank starts a new, empty word).
complete_line()
{
    (
        cd "$work" || exit 1
        . "$script" || exit 1
        read -r -a COMP_WORDS <<<"$1"
        [[ $1 == *' ' ]] && COMP_WORDS+=('')
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE=$1 COMP_POINT=${#1}
        registered=$(complete -p dravix) || exit 1
        function=$(sed -n 's/.* -F \([^ ]*\) .*/\1/p' <<<"$registered")
        [[ -n $function ]] || exit 1
        COMPREPLY=()
        "$function" dravix "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | sed '/^$/d'
    ) || fail "completing '$1' failed"
}

# Each case: the command line, a bar, the candidates separated by blanks.
while IFS='|' read -r line expected; do
    actual=$(complete_line "$line" | paste -sd' ')
    expect_lines "completing '$line'" "$expected" "$actual"
done <<'TABLE'
dravix li|list
dravix |--help --version add change export import list new parse print remove sync
dravix --v|--version
dravix list a.dvx --|-- --from --notice --to
dravix list --n|--notice
dravix list -- --|
dravix list --from |
dravix list --from tomorrow |a.dvx sub
dravix list a.dvx |
dravix parse --t|--today
dravix parse --today |
dravix new |a.dvx sub
dravix new --|
dravix export |a.dvx sub
dravix export a.dvx |a.dvx b.txt sub
dravix export a.dvx out.txt |
dravix import -- |a.dvx sub
dravix import -- a.dvx b|b.txt
dravix import a.dvx b.txt |
dravix pr|print
dravix print a.dvx --|-- --from --landscape --to --view
dravix print --view |day month week
dravix print --view w|week
dravix print --from |
dravix print |a.dvx sub
dravix print a.dvx |a.dvx b.txt sub
dravix print --view day a.dvx out.pdf |
dravix sy|sync
dravix sync |a.dvx sub
dravix sync -|--
dravix sync a.dvx |
dravix add |a.dvx sub
dravix add a.dvx --|-- --minutes
dravix add a.dvx --minutes |
dravix add a.dvx today |
dravix change a.dvx today Lunch --|-- --minutes --start --summary
dravix change --start |
dravix change --summary Lunch |a.dvx sub
dravix remove -|--
dravix remove a.dvx |
dravix frobnicate |
TABLE

# Whatever the program's usage text names is offered.
usage=$("$prefix/bin/dravix" --help) || fail "dravix --help failed"
named=$( (sed -n 's/^  \([a-z][a-z]*\) .*/\1/p' <<<"$usage"; grep -o -- '^  --[a-z]*' <<<"$usage" | tr -d ' ') |
    LC_ALL=C sort | paste -sd' ')
offered=$(complete_line "dravix " | paste -sd' ')
expect_lines "the subcommands offered against those of dravix --help" "$named" "$offered"
echo "bash completion: ok"
