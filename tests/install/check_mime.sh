#!/usr/bin/env bash
# The installed MIME type and desktop entry as a desktop sees them: in a
# private XDG data folder that holds only what we install, xdg-mime finds
# calendars by name and by their first bytes and names our entry as the
# program that opens them.
#   check_mime.sh PREFIX_IN_DESTDIR WORK_DIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
prefix=$1 work=$2
need xdg-utils xdg-mime
need shared-mime-info update-mime-database
need desktop-file-utils update-desktop-database
# xdg-mime asks gio on the common desktops; without one it asks file(1),
# which knows nothing of the shared MIME database.
need libglib2.0-bin gio

fresh_dir "$work"
mkdir -p "$work/data/mime/packages" "$work/data/applications" "$work/none" "$work/config" "$work/files"
cp "$prefix/share/mime/packages/dravix.xml" "$work/data/mime/packages/"
cp "$prefix/share/applications/org.dravix.Dravix.desktop" "$work/data/applications/"
# Nothing of the system's or the user's: an installed package must not be
# what answers.
export XDG_DATA_HOME=$work/data XDG_DATA_DIRS=$work/none
export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/none
export XDG_CURRENT_DESKTOP=GNOME GIO_USE_VFS=local
unset DISPLAY WAYLAND_DISPLAY
update-mime-database "$work/data/mime" || fail "update-mime-database failed"
update-desktop-database "$work/data/applications" || fail "update-desktop-database failed"

cd "$work/files" || fail "no folder $work/files"
"$prefix/bin/dravix" new cal.dvx Test || fail "dravix new cal.dvx failed"
cp cal.dvx calendar
printf 'plain text\n' >plain.dvx
printf ':\0\2\0\0[\napp_book_c\1\0\0\0]' >other-version
printf ':\0\1\0\0[\napp_book_x\1\0\0\0]' >other-type
printf ':\0\1\0\0' >short

ours=application/x-dravix-calendar
while read -r name expect; do
    type=$(xdg-mime query filetype "$name") || fail "xdg-mime query filetype $name failed"
    case $expect in
        ours) [[ $type == "$ours" ]] || fail "$name: $type, expected $ours" ;;
        other) [[ -n $type && $type != "$ours" ]] || fail "$name: '$type', expected a type not ours" ;;
    esac
done <<'TABLE'
cal.dvx ours
calendar ours
plain.dvx ours
other-version other
other-type other
short other
TABLE

for type in application/x-dravix-calendar text/calendar; do
    app=$(xdg-mime query default "$type") || fail "xdg-mime query default $type failed"
    expect_lines "the program for $type" org.dravix.Dravix.desktop "$app"
done
echo "MIME type and default program: ok"
