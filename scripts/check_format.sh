#!/usr/bin/env bash
# Checks that every C++ file of src/, tests/, bench/ and fuzz/ is laid out as
# .clang-format says, and names those that are not; fails when any is not.
#   scripts/check_format.sh          check
#   scripts/check_format.sh --fix    lay them out so (in place)
set -euo pipefail
cd "$(dirname "$0")/.."

# One version of the formatter: another one lays some lines out otherwise.
format=clang-format-14
if ! command -v "$format" >/dev/null; then
  echo "check_format: $format is missing; scripts/setup.sh installs it." >&2
  exit 1
fi

mapfile -d '' files < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

case "${1-}" in
  --fix)
    "$format" -i "${files[@]}"
    exit 0
    ;;
  "") ;;
  *)
    echo "usage: scripts/check_format.sh [--fix]" >&2
    exit 2
    ;;
esac

# The formatter reports each line it would change as an error of its file;
# any other failure (an unreadable .clang-format) is shown as it comes.
status=0
report=$("$format" --dry-run --Werror "${files[@]}" 2>&1) || status=$?
mapfile -t drifted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
if [ ${#drifted[@]} -ne 0 ]; then
  echo "These files are not laid out as .clang-format says:" >&2
  printf '  %s\n' "${drifted[@]}" >&2
  echo "scripts/check_format.sh --fix lays them out (then look at the change and commit it)." >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "$report" >&2
  echo "check_format: $format failed." >&2
  exit 1
fi
