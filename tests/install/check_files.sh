#!/usr/bin/env bash
# Installs the build into a DESTDIR under /usr/local and checks that exactly
# the expected files arrive, that the icons have their sizes and that the
# installed program runs. The tree stays for the other install checks.
#   check_files.sh BUILD_DIR DESTDIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
build=$1 root=$2
need file file

fresh_dir "$root"
DESTDIR=$root cmake --install "$build" --prefix /usr/local >/dev/null ||
    fail "cmake --install into $root failed"

expected='bin/dravix
libexec/dravix/dravix-ical.so
libexec/dravix/dravix-sync
libexec/dravix/dravix-window
share/applications/org.dravix.Dravix.desktop
share/bash-completion/completions/dravix
share/icons/hicolor/128x128/apps/dravix.png
share/icons/hicolor/16x16/apps/dravix.png
share/icons/hicolor/256x256/apps/dravix.png
share/icons/hicolor/32x32/apps/dravix.png
share/icons/hicolor/48x48/apps/dravix.png
share/icons/hicolor/64x64/apps/dravix.png
share/icons/hicolor/scalable/apps/dravix.svg
share/man/man1/dravix.1.gz
share/metainfo/org.dravix.Dravix.metainfo.xml
share/mime/packages/dravix.xml'
actual=$(cd "$root/usr/local" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
expect_lines "the installed files" "$expected" "$actual"
[[ -z $(cd "$root" && find . -mindepth 1 -maxdepth 2 ! -path ./usr ! -path ./usr/local) ]] ||
    fail "files were installed outside /usr/local"

# Each PNG drawn at the size its folder names.
while read -r size dims; do
    png=$root/usr/local/share/icons/hicolor/${size}/apps/dravix.png
    file -b "$png" | grep -q "^PNG image data, $dims," || fail "$png: $(file -b "$png"), not $dims"
done <<'TABLE'
16x16 16 x 16
32x32 32 x 32
48x48 48 x 48
64x64 64 x 64
128x128 128 x 128
256x256 256 x 256
TABLE

[[ -x $root/usr/local/bin/dravix ]] || fail "bin/dravix is not executable"
version=$("$root/usr/local/bin/dravix" --version) || fail "the installed dravix --version failed"
[[ $version =~ ^Dravix\ [0-9]+\.[0-9]+$ ]] || fail "dravix --version is not 'Dravix MAJOR.MINOR': $version"
# A new version is given in CMakeLists.txt; the man page's header and the
# metainfo's newest release are written by hand and must follow it.
man_version=$(gzip -dc "$root/usr/local/share/man/man1/dravix.1.gz" | sed -n '1s/^\.TH [^"]*"\([^"]*\)".*/\1/p')
expect_lines "the man page's version" "$version" "$man_version"
release=$(grep -o -m 1 '<release version="[^"]*"' "$root/usr/local/share/metainfo/org.dravix.Dravix.metainfo.xml" |
    cut -d '"' -f 2)
expect_lines "the metainfo's newest release" "$version" "Dravix $release"
# dravix sync is the installed libexec/dravix/dravix-sync: its own usage
# error shows that dravix found it and started it.
sync_usage=$("$root/usr/local/bin/dravix" sync 2>&1)
[[ $? -eq 2 && $sync_usage == *"Usage: dravix sync FILE"* ]] ||
    fail "the installed dravix sync did not reach dravix-sync: $sync_usage"
# The installed dravix loads the iCalendar module from libexec/dravix.
work=$(mktemp -d) || fail "mktemp failed"
trap 'rm -rf "$work"' EXIT
"$root/usr/local/bin/dravix" new "$work/c.dvx" >/dev/null 2>&1 || fail "the installed dravix new failed"
ics=$("$root/usr/local/bin/dravix" export "$work/c.dvx" --ics 2>&1) ||
    fail "the installed dravix export --ics failed: $ics"
[[ $ics == BEGIN:VCALENDAR* ]] || fail "the installed dravix export --ics wrote no iCalendar file: $ics"
echo "installed files: ok"
