#!/usr/bin/env bash
# The installed desktop entry and metainfo pass their validators, and the
# metainfo finds its desktop entry and icon in the installed tree.
#   check_desktop.sh PREFIX_IN_DESTDIR
set -uo pipefail
. "$(dirname "$0")/lib.sh"
prefix=$1
need desktop-file-utils desktop-file-validate
need appstream appstreamcli

out=$(desktop-file-validate "$prefix/share/applications/org.dravix.Dravix.desktop" 2>&1) ||
    fail "desktop-file-validate: $out"
[[ -z $out ]] || fail "desktop-file-validate warns: $out"

out=$(appstreamcli validate --no-net "$prefix/share/metainfo/org.dravix.Dravix.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate: $out"
out=$(appstreamcli validate-tree --no-net "$prefix" 2>&1) || fail "appstreamcli validate-tree: $out"
echo "desktop entry and metainfo: ok"
