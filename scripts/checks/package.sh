#!/usr/bin/env bash
# Builds the Debian package in build-package/, checks what it holds, what
# it depends on and what lintian says of it, then installs it and runs
# what it installs: the editor on a private 8-bit Xvfb, its usage, the
# manual pages, the desktop entry and icons, and the launcher on a private
# TrueColor Xvfb, where it must run the editor in a nested Xephyr and stop
# Xephyr when the editor ends.
# In the fresh root's own run (TINTWELL_FRESH_ROOT set: a throwaway root
# made for the check) the package is installed for real with apt-get and
# run from /usr. Anywhere else it must not be installed: apt-get only
# simulates the install, which shows that every package it depends on can
# be had, and the package is unpacked into a scratch folder and run there.
set -euo pipefail
source "$(dirname "$0")/../setup.sh"

check_needs package
install_packages "${build_packages[@]}" "${needs[@]}"
dir=$top/build-package
# a maintainer of one's own, as the README says to set it
maintainer="Package Check <package-check@tintwell.example>"
build "$dir" -DTINTWELL_TESTS=OFF -DTINTWELL_MAINTAINER="$maintainer"
(cd "$dir" && rm -f ./*.deb && cpack >/dev/null 2>&1)
deb=$(ls "$dir"/tintwell_*.deb)
echo "package: $(basename "$deb")"

failures=0
fail() { echo "package: FAILED: $*"; failures=$((failures + 1)); }
finish() {
	if [ $failures -eq 0 ]; then
		echo "package: $(basename "$deb") holds, depends on, installs and runs what it should"
	else
		echo "package: $failures failures"
		exit 1
	fi
}

contents=$(dpkg -c "$deb")
echo "$contents"
desktop=usr/share/applications/tintwell.desktop
svg_icon=usr/share/icons/hicolor/scalable/apps/tintwell.svg
png_icon=usr/share/icons/hicolor/48x48/apps/tintwell.png
for path in usr/bin/tintwell usr/bin/tintwell-nested usr/share/man/man1/tintwell.1.gz \
	usr/share/man/man1/tintwell-nested.1.gz "$desktop" "$svg_icon" "$png_icon" \
	usr/share/doc/tintwell/copyright usr/share/doc/tintwell/changelog.gz; do
	grep -q " \./$path\$" <<<"$contents" || fail "/$path is not in the package"
done

depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
for lib in libxaw7 libxt6 libxmu6 libx11-6 libxcb-randr0 libdbus-1-3 libc6; do
	grep -Eq "(^|, )$lib(t64)?( |,|$)" <<<"$depends" || fail "Depends does not name $lib"
done
for p in xserver-xephyr xfonts-scalable; do
	grep -q "$p" <<<"$recommends" || fail "Recommends does not name $p"
done
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
	fail "the Maintainer is '$(dpkg-deb -f "$deb" Maintainer)', not the one configured"

# lintian, pedantic and experimental tags too: every tag fails the check
# (there is none that this package must live with)
lintian --display-info --pedantic --display-experimental "$deb" >"$dir/lintian.log" 2>&1 || true
tags=$(grep -E '^[EWIPXNO]: ' "$dir/lintian.log" || true)
if [ -n "$tags" ]; then
	echo "$tags"
	fail "lintian has tags"
else
	echo "package: lintian has no tag, pedantic ones included"
fi

# the distribution's hardening: bound at once, read-only relocations,
# fortified calls of the C library, the stack protector
binary=$(mktemp -d)
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$binary" ./usr/bin/tintwell
dynamic=$(readelf -d "$binary/usr/bin/tintwell")
symbols=$(readelf --dyn-syms -W "$binary/usr/bin/tintwell")
grep -Eq '\(FLAGS\).*BIND_NOW' <<<"$dynamic" || fail "the binary is not bound at once (no BIND_NOW)"
readelf -l "$binary/usr/bin/tintwell" | grep -q GNU_RELRO || fail "the binary has no RELRO segment"
fortified=$(grep -oE '__[a-z]+_chk' <<<"$symbols" | grep -v '^__stack_chk$' | sort -u | tr '\n' ' ')
[ -n "$fortified" ] || fail "the binary calls no fortified function"
grep -q __stack_chk_fail <<<"$symbols" || fail "the binary has no stack protector"
echo "package: hardened: BIND_NOW, RELRO, stack protector, fortified ${fortified% }"
rm -rf "$binary"

with_scratch
if [ -n "${TINTWELL_FRESH_ROOT:-}" ]; then
	# a root made for this run: install the package as a user would
	if DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600 install -y "$deb" \
		>"$scratch/apt" 2>&1; then
		echo "package: apt-get installed $(basename "$deb")"
	else
		cat "$scratch/apt"
		fail "apt-get does not install the package"
		finish
	fi
	root=
	where=installed
else
	# every package it depends on is installed or can be had; nothing is
	# installed
	if apt-get -q install -s "$deb" >"$scratch/apt" 2>&1; then
		echo "package: apt-get can install $(basename "$deb") (simulated)"
	else
		sed -n '/unmet dependencies/,$p' "$scratch/apt"
		fail "apt-get cannot install the package"
	fi
	root=$scratch/root
	where=unpacked
	dpkg -x "$deb" "$root"
fi
bin=$root/usr/bin

# the manual pages: by name where the package is installed
if [ -z "$root" ]; then
	page() { man "$1"; }
else
	page() { man -l "$root/usr/share/man/man1/$1.1.gz"; }
fi
page tintwell 2>&1 | grep -q '^ *tintwell - live colour editor for X' ||
	fail "the installed manual page does not format"
page tintwell-nested 2>&1 | grep -q '^ *tintwell-nested - run tintwell in a nested 8-bit X server' ||
	fail "the installed manual page of tintwell-nested does not format"

# the usage, printed without a display
usage=0
env -u DISPLAY timeout 10 "$bin/tintwell" -help >"$scratch/usage" 2>"$scratch/usage.err" || usage=$?
if [ $usage -ne 0 ] || ! grep -q -- '-format' "$scratch/usage"; then
	fail "tintwell -help exits with $usage and prints no usage naming -format"
	head -n 5 "$scratch/usage.err"
fi

# the desktop entry validates and names the installed program and icons
validated=$(desktop-file-validate "$root/$desktop" 2>&1) || fail "desktop-file-validate refuses /$desktop"
if [ -n "$validated" ]; then
	echo "${validated//"$root/"//}"
	fail "desktop-file-validate has something to say of /$desktop, a hint at least"
fi
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$root/$desktop" 2>/dev/null) || true
icon_name=$(sed -n 's/^Icon=//p' "$root/$desktop" 2>/dev/null) || true
[ -n "$exec_name" ] && [ -x "$bin/$exec_name" ] || fail "the desktop entry runs '$exec_name', which is not installed"
[ "$icon_name" = tintwell ] || fail "the desktop entry's icon is '$icon_name', not tintwell"
file -b "$root/$png_icon" | grep -q '^PNG image data, 48 x 48,' || fail "/$png_icon is no 48x48 PNG"
file -b "$root/$svg_icon" | grep -q '^SVG ' || fail "/$svg_icon is no SVG"

# the changelog's last entry is of the version packaged
changes=$(gzip -dc "$root/usr/share/doc/tintwell/changelog.gz" | dpkg-parsechangelog -l - -S Version) || true
version=$(dpkg-deb -f "$deb" Version)
[ "$changes" = "$version" ] || fail "the changelog's last entry is $changes, the package $version"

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
	echo "package: the $where tintwell shows its window on $xdisplay"
elif grep -q 'Could not open Display' "$scratch/err" && run_editor; then
	echo "package: the $where tintwell shows its window on $xdisplay at the second start"
else
	fail "the $where tintwell shows no window"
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

# the fresh root gets back what it had: the package goes, and all of it
if [ -z "$root" ]; then
	if ! DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600 purge -y tintwell \
		>"$scratch/apt" 2>&1; then
		cat "$scratch/apt"
		fail "apt-get does not remove the package"
	fi
	for path in usr/bin/tintwell usr/bin/tintwell-nested "$desktop" "$png_icon" usr/share/doc/tintwell; do
		[ ! -e "/$path" ] || fail "/$path is still there after the package was removed"
	done
fi

finish
