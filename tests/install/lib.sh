# Shared by the install checks: failing with a message, tools that must be
# there, and comparing lists of lines.

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

# A missing tool is a failure, never a reason to pass.
need()
{
    local tool package=$1
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null ||
            fail "the tool $tool is missing (Debian package $package; scripts/setup.sh installs it)"
    done
}

# expect_lines WHAT EXPECTED ACTUAL: both are lists of lines, compared in
# order; the difference is shown on failure.
expect_lines()
{
    local what=$1 expected=$2 actual=$3
    if [[ $expected != "$actual" ]]; then
        echo "FAIL: $what" >&2
        diff -u <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | tail -n +3 >&2
        exit 1
    fi
}

# A clean folder of the test's own.
fresh_dir()
{
    rm -rf "$1"
    mkdir -p "$1"
}
