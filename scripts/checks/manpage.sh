#!/usr/bin/env bash
# Lints the manual page with both formatters; any warning fails. Also
# fails on a line that overflows an 80-column terminal.
set -euo pipefail
source "$(dirname "$0")/../setup.sh"

install_packages groff-base mandoc man-db
page=$top/doc/tintwell.1
status=0

out=$(groff -man -ww -z "$page" 2>&1) || status=1
[ -z "$out" ] || { echo "$out"; status=1; }

out=$(mandoc -Tlint "$page" 2>&1) || status=1
[ -z "$out" ] || { echo "$out"; status=1; }

wide=$(MANWIDTH=80 man -l "$page" 2>&1 | awk 'length > 80')
[ -z "$wide" ] || { echo "lines wider than 80 columns:"; echo "$wide"; status=1; }

if [ $status -eq 0 ]; then
	echo "manpage: groff and mandoc lint clean, fits 80 columns"
else
	echo "manpage: FAILED"
fi
exit $status
