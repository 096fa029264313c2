#!/usr/bin/env bash
# What scripts/run does with the display: it runs the editor on the one
# -display names (whole, abbreviated, or as -display=NAME) even without
# DISPLAY, and says nothing of a failure once the window is there; a
# display that does not open is one line, with where the name came from
# and why (no server, a server refusing the connection, a malformed
# name), before anything is built; pixel values on a TrueColor display,
# or with no display, are one line that says what to do instead.
set -euo pipefail
source "$(dirname "$0")/../setup.sh"

check_needs run
install_packages "${build_packages[@]}" "${run_packages[@]}" "${needs[@]}"
with_scratch
failures=0
fail() { echo "run: FAILED: $*"; failures=$((failures + 1)); }
run=$top/scripts/run

start_x_server "$scratch/xvfb.log" Xvfb -screen 0 800x600x24
pids+=("$server_pid")
truecolor=$server_display
# a server that lets in only who has its cookie: one entry for every
# address and display (FamilyWild)
printf '\377\377\0\0\0\0\0\022MIT-MAGIC-COOKIE-1\0\0200123456789abcdef' >"$scratch/cookies"
XAUTHORITY=$scratch/cookies start_x_server "$scratch/guarded.log" Xvfb -auth "$scratch/cookies"
pids+=("$server_pid")
guarded=$server_display
# a display number with no server
free=${truecolor#:}
while xdpyinfo -display ":$free" >/dev/null 2>&1 || [ -e "/tmp/.X11-unix/X$free" ]; do
	free=$((free + 100))
done

# the editor on the display named, with no DISPLAY: its window shows, it
# is ended (by its _NET_WM_PID), and the script said no failure
for given in "-display $truecolor" "-display=$truecolor" "-d $truecolor" "-displ $truecolor"; do
	read -r -a words <<<"$given"
	env -u DISPLAY bash "$run" "${words[@]}" -geometry 300x400 >"$scratch/out" 2>"$scratch/err" &
	script=$!
	pids+=("$script")
	window=
	for _ in $(seq 300); do
		window=$(editor_window "$truecolor")
		[ -n "$window" ] && break
		kill -0 "$script" 2>/dev/null || break
		sleep 0.1
	done
	if [ -z "$window" ]; then
		fail "scripts/run $given shows no window on $truecolor"
		cat "$scratch/err"
		continue
	fi
	pid=$(xprop -display "$truecolor" -id "$window" _NET_WM_PID | awk '{ print $3 }')
	kill "$pid" 2>/dev/null || true
	wait "$script" 2>/dev/null || true
	if grep -Eqi 'no window|private Xvfb|could not' "$scratch/err"; then
		fail "scripts/run $given says a failure of a window that showed:"
		cat "$scratch/err"
	else
		echo "run: scripts/run $given runs the editor there"
	fi
done

# one line each, status 1, nothing built
expect_line() {  # WHAT PATTERN COMMAND...
	local what=$1 pattern=$2 status=0
	shift 2
	"$@" >"$scratch/out" 2>"$scratch/err" || status=$?
	if [ $status -ne 1 ] || [ "$(wc -l <"$scratch/err")" -ne 1 ] || ! grep -Eq "$pattern" "$scratch/err" ||
		[ -s "$scratch/out" ]; then
		fail "$what: status $status, and not the one line wanted:"
		cat "$scratch/err"
	else
		echo "run: $what: $(cat "$scratch/err")"
	fi
}
expect_line "no server" \
	"^tintwell: Could not open Display \":$free\" \(from -display\): no X server answers there" \
	env -u DISPLAY bash "$run" -display ":$free"
expect_line "a server refusing the connection" \
	"^tintwell: Could not open Display \"$guarded\" \(from DISPLAY\): the server refused the connection: .+" \
	env DISPLAY="$guarded" XAUTHORITY="$scratch/none" bash "$run"
expect_line "a malformed name" \
	'^tintwell: Could not open Display "nohost" \(from DISPLAY\): not a display name' \
	env DISPLAY=nohost bash "$run"
expect_line "-display before DISPLAY" \
	"^tintwell: Could not open Display \":$free\" \(from -display\)" \
	env DISPLAY="$truecolor" bash "$run" -display=":$free"
expect_line "pixel values on TrueColor" \
	"^tintwell: pixel values .* $truecolor is TrueColor, .*tintwell-nested.*nested display" \
	env -u DISPLAY bash "$run" -display "$truecolor" 5 7
expect_line "pixel values with no display" \
	'^tintwell: pixel values need a display' \
	env -u DISPLAY bash "$run" 5 7

if [ $failures -eq 0 ]; then
	echo "run: scripts/run runs on the display named and names why one does not open"
else
	echo "run: $failures failures"
	exit 1
fi
