#!/usr/bin/env bash
# Lints the manual pages (the editor's and the launcher's) with both
# formatters; any warning fails. Also fails on a line that overflows an
# 80-column terminal.
set -euo pipefail
source "$(dirname "$0")/../setup.sh"

check_needs manpage
install_packages "${needs[@]}"
pages=("$top/doc/tintwell.1" "$top/doc/tintwell-nested.1")
status=0

for page in "${pages[@]}"; do
	name=${page#$top/}
	out=$(groff -man -ww -z "$page" 2>&1) || status=1
	[ -z "$out" ] || { echo "$name: $out"; status=1; }

	out=$(mandoc -Tlint "$page" 2>&1) || status=1
	[ -z "$out" ] || { echo "$out"; status=1; }

	wide=$(MANWIDTH=80 man -l "$page" 2>&1 | awk 'length > 80')
	[ -z "$wide" ] || { echo "$name: lines wider than 80 columns:"; echo "$wide"; status=1; }
done

if [ $status -eq 0 ]; then
	echo "manpage: ${#pages[@]} pages, groff and mandoc lint clean, fit 80 columns"
else
	echo "manpage: FAILED"
fi
exit $status
