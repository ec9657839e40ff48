#!/usr/bin/env bash
# Builds the Debian package with CPack and checks its files and fields; then
# installs it on this machine and removes it again, and checks that nothing
# of it stays behind.
#
# Installing writes to /usr, so that step needs root and a disposable
# machine (CI is both). Without root the check fails, unless
# DRAVIX_NOT_DISPOSABLE=1 says that this machine must not be changed: then
# the install step is left out, as root or not.
#   check_package.sh BUILD_DIR WORK_DIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
build=$1 work=$2
need cmake cpack
need dpkg dpkg dpkg-deb dpkg-query
need dpkg-dev dpkg-shlibdeps

fresh_dir "$work"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
# The package has the program's version.
version=$("$build/dravix" --version) || fail "$build/dravix --version failed"
version=${version#Dravix }
deb=$work/dravix_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "cpack made no $deb"

expected='/usr/bin/dravix
/usr/libexec/dravix/dravix-ical.so
/usr/libexec/dravix/dravix-sync
/usr/libexec/dravix/dravix-window
/usr/share/applications/org.dravix.Dravix.desktop
/usr/share/bash-completion/completions/dravix
/usr/share/icons/hicolor/128x128/apps/dravix.png
/usr/share/icons/hicolor/16x16/apps/dravix.png
/usr/share/icons/hicolor/256x256/apps/dravix.png
/usr/share/icons/hicolor/32x32/apps/dravix.png
/usr/share/icons/hicolor/48x48/apps/dravix.png
/usr/share/icons/hicolor/64x64/apps/dravix.png
/usr/share/icons/hicolor/scalable/apps/dravix.svg
/usr/share/man/man1/dravix.1.gz
/usr/share/metainfo/org.dravix.Dravix.metainfo.xml
/usr/share/mime/packages/dravix.xml'
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | LC_ALL=C sort)
expect_lines "the files of the package" "$expected" "$actual"

field() { dpkg-deb -f "$deb" "$1"; }
expect_lines "Package" dravix "$(field Package)"
expect_lines "Version" "$version" "$(field Version)"
expect_lines "Architecture" "$(dpkg --print-architecture)" "$(field Architecture)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is not 'Name <address>': $(field Maintainer)"
[[ $(field Description) == "personal appointment calendar"$'\n'\ * ]] ||
    fail "Description lacks its summary or its long text: $(field Description)"
depends=$(field Depends)
for lib in libc6 libstdc++6 libical3 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6svg6 libqt6dbus6 libqt6network6; do
    [[ ", $depends," == *", $lib "* ]] || fail "Depends lacks $lib: $depends"
done

if [[ ${DRAVIX_NOT_DISPOSABLE:-} == 1 ]]; then
    echo "package: ok; installing it was left out (DRAVIX_NOT_DISPOSABLE=1)"
    exit 0
fi
[[ $(id -u) == 0 ]] ||
    fail "installing the package needs root on a disposable machine; set DRAVIX_NOT_DISPOSABLE=1 to leave that step out"

# installed, config-files, ...; nothing or not-installed when dpkg has none.
status()
{
    local s
    s=$(dpkg-query -W -f='${db:Status-Status}' dravix 2>/dev/null)
    [[ $s == not-installed ]] || echo "$s"
}
# What the package's triggers make of our files, besides the files.
traces()
{
    local f
    for f in /usr/share/mime/application/x-dravix-calendar.xml; do
        [[ -e $f ]] && echo "$f"
    done
    grep -l org.dravix.Dravix.desktop /usr/share/applications/mimeinfo.cache 2>/dev/null
}
present()
{
    local f
    for f in $expected; do
        [[ -e $f || -L $f ]] && echo "$f"
    done
    traces
}

# Never take over or remove a dravix that was there before.
[[ -z $(status) ]] || fail "a dravix package is installed already ($(status)); remove it first with dpkg -r dravix"
left=$(present)
[[ -z $left ]] || fail "files of dravix are on this machine already, not from this check: $left"

installed=
remove() { [[ -n $installed ]] && dpkg -r dravix >/dev/null 2>&1; installed=; }
trap remove EXIT
trap 'exit 1' HUP INT TERM

dpkg -i "$deb" >"$work/install.log" 2>&1 || { installed=1; fail "dpkg -i failed: $(cat "$work/install.log")"; }
installed=1
expect_lines "the state after dpkg -i" installed "$(status)"
expect_lines "the installed files" "$expected" "$(for f in $expected; do [[ -f $f ]] && echo "$f"; done)"
expect_lines "the version of /usr/bin/dravix" "Dravix $version" "$(/usr/bin/dravix --version)"
[[ -n $(traces) ]] || fail "the MIME database and the menus did not take in the package"

dpkg -r dravix >"$work/remove.log" 2>&1 || fail "dpkg -r failed: $(cat "$work/remove.log")"
installed=
[[ -z $(status) ]] || fail "dpkg still knows dravix after dpkg -r: $(status)"
left=$(present)
[[ -z $left ]] || fail "left behind by dpkg -r: $left"
echo "package: ok; installed and removed cleanly"
