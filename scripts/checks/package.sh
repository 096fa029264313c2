#!/usr/bin/env bash
# Builds the Debian package in build-package/, checks what it holds and
# what it depends on, then unpacks it into a scratch folder and runs what
# it installs: the editor on a private 8-bit Xvfb, and the launcher on a
# private TrueColor Xvfb, where it must run the editor in a nested Xephyr
# and stop Xephyr when the editor ends.
set -euo pipefail
source "$(dirname "$0")/../setup.sh"

check_needs package
install_packages "${build_packages[@]}" "${needs[@]}"
dir=$top/build-package
build "$dir" -DTINTWELL_TESTS=OFF
(cd "$dir" && rm -f ./*.deb && cpack >/dev/null)
deb=$(ls "$dir"/tintwell_*.deb)
echo "package: $(basename "$deb")"

failures=0
fail() { echo "package: FAILED: $*"; failures=$((failures + 1)); }

contents=$(dpkg -c "$deb")
echo "$contents"
for path in ./usr/bin/tintwell ./usr/bin/tintwell-nested ./usr/share/man/man1/tintwell.1.gz \
	./usr/share/man/man1/tintwell-nested.1.gz; do
	grep -q " $path\$" <<<"$contents" || fail "$path is not in the package"
done

depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
for lib in libxaw7 libxt6 libxmu6 libx11-6 libc6; do
	grep -Eq "(^|, )$lib(t64)?( |,|$)" <<<"$depends" || fail "Depends does not name $lib"
done
grep -q xserver-xephyr <<<"$recommends" || fail "Recommends does not name xserver-xephyr"

scratch=$(mktemp -d)
pids=()
cleanup() {
	for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
	rm -rf "$scratch"
}
trap cleanup EXIT
dpkg -x "$deb" "$scratch/root"
bin=$scratch/root/usr/bin

man -l "$scratch/root/usr/share/man/man1/tintwell.1.gz" 2>&1 | grep -q '^ *tintwell - live colour editor for X' ||
	fail "the installed manual page does not format"
man -l "$scratch/root/usr/share/man/man1/tintwell-nested.1.gz" 2>&1 |
	grep -q '^ *tintwell-nested - run tintwell in a nested 8-bit X server' ||
	fail "the installed manual page of tintwell-nested does not format"

# start_xvfb DEPTH: a private Xvfb on a display it picks; sets $xdisplay
start_xvfb() {
	start_x_server "$scratch/xvfb.log" Xvfb -screen 0 1024x768x"$1"
	pids+=("$server_pid")
	xdisplay=$server_display
}

# window_on DISPLAY: waits up to 10 s for the editor's top-level window
window_on() {
	for _ in $(seq 100); do
		[ -n "$(editor_window "$1")" ] && return 0
		sleep 0.1
	done
	return 1
}

# the editor, as installed, on an 8-bit PseudoColor screen; a start that
# cannot reach a server it was just given is tried once more on a new
# one, with what both said, so that a fault of the package still fails
run_editor() {
	start_xvfb 8
	"$bin/tintwell" -display "$xdisplay" >"$scratch/out" 2>"$scratch/err" &
	editor=$!
	pids+=($editor)
	window_on "$xdisplay"
	local shown=$?
	kill "$editor" 2>/dev/null || true
	return $shown
}
if run_editor; then
	echo "package: the unpacked tintwell shows its window on $xdisplay"
elif grep -q 'Could not open Display' "$scratch/err" && run_editor; then
	echo "package: the unpacked tintwell shows its window on $xdisplay at the second start"
else
	fail "the unpacked tintwell shows no window"
	cat "$scratch/err" "$scratch/xvfb.log"
fi

# the launcher, as installed, on a TrueColor screen: it finds the editor
# beside itself and runs it inside Xephyr
start_xvfb 24
outer=$xdisplay
DISPLAY=$outer "$bin/tintwell-nested" -screen 400x400 2>"$scratch/nested" &
launcher=$!
pids+=($launcher)
nested=
for _ in $(seq 100); do
	nested=$(sed -n 's/^tintwell-nested: nested display \(:[0-9]*\)$/\1/p' "$scratch/nested")
	[ -n "$nested" ] && break
	sleep 0.1
done
if [ -z "$nested" ]; then
	fail "tintwell-nested started no nested server"
	cat "$scratch/nested"
elif ! window_on "$nested"; then
	fail "tintwell-nested shows no editor window on $nested"
	cat "$scratch/nested"
else
	class=$(default_visual_class "$nested")
	[ "$class" = PseudoColor ] || fail "the nested default visual is $class"
	echo "package: tintwell-nested runs the editor on $nested ($class) inside $outer"
	# the editor is the launcher's child beside Xephyr; ending it must
	# end the launcher and the nested server. The server is known by its
	# process: its display number may go to another server at once.
	children=$(ps --ppid "$launcher" -o pid=,comm=)
	child=$(awk '$2 == "tintwell" { print $1 }' <<<"$children")
	xephyr=$(awk '$2 == "Xephyr" { print $1 }' <<<"$children")
	[ -n "$child" ] && kill "$child"
	for _ in $(seq 50); do kill -0 "$launcher" 2>/dev/null || break; sleep 0.1; done
	if kill -0 "$launcher" 2>/dev/null; then
		fail "tintwell-nested goes on after the editor ended"
	elif [ -z "$xephyr" ] || kill -0 "$xephyr" 2>/dev/null; then
		fail "the nested server outlives the editor"
	else
		echo "package: the launcher stopped the nested server when the editor ended"
	fi
fi

if [ $failures -eq 0 ]; then
	echo "package: $(basename "$deb") holds, depends on and runs what it should"
else
	echo "package: $failures failures"
	exit 1
fi
