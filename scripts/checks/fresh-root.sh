#!/usr/bin/env bash
# Runs the README's commands as root on a truly fresh machine: a minimal
# Debian 12 root made by debootstrap in build-fresh-root/, with a copy of
# this checkout, the apt sources of this machine (and no other network),
# no /etc/hosts, no locale set. First scripts/run with a DISPLAY that
# cannot be opened: it must say so having installed no build package.
# Then the Install section's commands, on a
# copy that has only the build packages and what cpack needs: they must
# build, install and package the editor, and apt-get must install the
# package; what they installed is removed again. Then `bash scripts/test`
# and `bash scripts/run`: each must install what it needs itself and pass;
# run must print its screenshot line and nothing of the build on standard
# output.
# Skipped (status 77) where debootstrap is not installed (the scripts do
# not install it), when not root, and inside the fresh root itself.
set -euo pipefail
source "$(dirname "$0")/../setup.sh"

skip() { echo "fresh-root: skipped: $*"; exit 77; }
[ -z "${TINTWELL_FRESH_ROOT:-}" ] || skip "this is the fresh root's own run"
command -v debootstrap >/dev/null 2>&1 ||
	skip "debootstrap is not installed (apt-get install debootstrap to run this check)"
[ "$(id -u)" -eq 0 ] || skip "debootstrap and chroot need root"

work=$top/build-fresh-root
root=$work/root
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Codename: bookworm' 'Created-By: Packages' 2>/dev/null |
	head -n 1)
mirror=${mirror:-http://deb.debian.org/debian/}

# Unmounts what is mounted below the root; removes the root only once
# nothing is, so that no bound folder of this machine is ever deleted.
unmount_all() {
	local m
	for m in $(findmnt -rn -o TARGET | grep "^$root/" | sort -r); do
		umount -l "$m" 2>/dev/null || true
	done
}
cleanup() {
	unmount_all
	if findmnt -rn -o TARGET | grep -q "^$root/"; then
		echo "fresh-root: $root still has mounts; left in place"
	else
		rm -rf --one-file-system "$root"
	fi
}
trap cleanup EXIT
cleanup
mkdir -p "$work"

start=$(date +%s)
echo "fresh-root: debootstrap --variant=minbase bookworm from $mirror"
if ! debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
	tail -n 30 "$work/debootstrap.log"
	echo "fresh-root: FAILED: debootstrap did not make a root"
	exit 1
fi
made=$(date +%s)

# The apt sources and settings of this machine, its name server, nothing else.
rm -f "$root"/etc/apt/sources.list
cp -a /etc/apt/sources.list.d/. "$root"/etc/apt/sources.list.d/
[ -e /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root"/etc/apt/
cp -a /etc/apt/apt.conf.d/. "$root"/etc/apt/apt.conf.d/
cp /etc/resolv.conf "$root"/etc/resolv.conf
rm -f "$root"/etc/hosts

mkdir -p "$root/src"
tar -C "$top" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$root/src" -xf -
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

# A clean environment: no DISPLAY, no LANG, no proxy of the caller's.
inside() {
	chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
		HOME=/root TINTWELL_FRESH_ROOT=1 "$@"
}
failures=0

# A DISPLAY that cannot be opened, first of all: scripts/run says so in
# one line and installs nothing but the tool that checks the display.
bad_status=0
inside env DISPLAY=:99 bash -c 'cd /src && bash scripts/run' >"$work/bad-display.out" \
	2>"$work/bad-display.err" || bad_status=$?
installed=$(inside dpkg-query -W -f='${Package} ${Status}\n' "${build_packages[@]}" xvfb 2>/dev/null |
	awk '/ installed$/ { print $1 }' | tr '\n' ' ' || true)
if [ $bad_status -ne 1 ] || ! grep -q '^tintwell: Could not open Display ":99" (from DISPLAY)' \
	"$work/bad-display.err"; then
	failures=$((failures + 1))
	tail -n 5 "$work/bad-display.err"
	echo "fresh-root: FAILED: scripts/run with DISPLAY=:99 (status $bad_status) does not say it cannot open it"
elif [ -n "$installed" ]; then
	failures=$((failures + 1))
	echo "fresh-root: FAILED: scripts/run with DISPLAY=:99 installed $installed before it failed"
else
	echo "fresh-root: scripts/run with DISPLAY=:99: $(tail -n 1 "$work/bad-display.err")"
fi

# The README's Install section as a new user runs it, with only the build
# packages and dpkg-dev and file: its commands as the README has them, in
# a copy of the checkout, as root (so without sudo, which a minimal Debian
# does not have), every question of apt-get answered yes. The first
# command that fails stops them.
install_commands=$(awk '/^## / { on = ($0 == "## Install"); next } on && /^    /' "$top/README.md" |
	sed 's/^    //')
cp -a "$root/src" "$root/readme"
{
	echo 'set -x'
	echo 'sudo() { "$@"; }'
	echo 'cd /readme'
	sed 's/$/ || exit/' <<<"$install_commands"
} >"$root/readme-install.sh"
readme_ok=
if [ -z "$install_commands" ]; then
	echo "fresh-root: FAILED: the README has no commands under ## Install"
elif ! inside bash -c 'apt-get -q update && DEBIAN_FRONTEND=noninteractive apt-get -q install -y \
	--no-install-recommends "$@"' - "${build_packages[@]}" dpkg-dev file >"$work/readme.log" 2>&1; then
	tail -n 20 "$work/readme.log"
	echo "fresh-root: FAILED: the build packages do not install"
elif ! inside env DEBIAN_FRONTEND=noninteractive bash /readme-install.sh >>"$work/readme.log" 2>&1 < <(yes); then
	tail -n 20 "$work/readme.log"
	echo "fresh-root: FAILED: the README's Install commands (log: ${work#$top/}/readme.log)"
elif ! inside dpkg-query -W -f='${Status}\n' tintwell 2>/dev/null | grep -q 'install ok installed'; then
	echo "fresh-root: FAILED: the README's Install commands leave tintwell's package not installed"
elif ! inside test -x /usr/local/bin/tintwell -a -f /usr/local/share/applications/tintwell.desktop \
	-a -x /usr/bin/tintwell; then
	echo "fresh-root: FAILED: the README's Install commands leave no tintwell and desktop entry in /usr/local," \
		"or no /usr/bin/tintwell"
else
	readme_ok=1
	echo "fresh-root: the README's Install commands build, install and package tintwell, and apt-get installs the package"
fi
[ -n "$readme_ok" ] || failures=$((failures + 1))
# the package goes, and what cmake --install put in /usr/local, where a
# minimal Debian has no files (cpack's own install rewrites the manifest)
inside bash -c '{ ! dpkg-query -W tintwell >/dev/null 2>&1 ||
		DEBIAN_FRONTEND=noninteractive apt-get -q purge -y tintwell; } &&
	find /usr/local -depth -path "*tintwell*" -exec rm -rf {} + &&
	rm -rf /readme /readme-install.sh' >>"$work/readme.log" 2>&1 ||
	echo "fresh-root: could not remove what the README's Install commands installed"
readme=$(date +%s)

inside bash -c 'cd /src && bash scripts/test' >"$work/test.log" 2>&1 || failures=$((failures + 1))
tested=$(date +%s)
grep -E '^summary: |tests passed|tests failed' "$work/test.log" || true
if [ $failures -ne 0 ]; then
	grep -E '\(Failed\)|FAILED|\*\*\*|CMake Error|log: ' "$work/test.log" | head -n 40 || true
	grep -hE '\(Failed\)|FAILED|\*\*\*|CMake Error' "$root"/src/build/logs/*.log 2>/dev/null | head -n 40 || true
	echo "fresh-root: FAILED: scripts/test in the fresh root (log: ${work#$top/}/test.log)"
fi

inside bash -c 'cd /src && bash scripts/run' >"$work/run.out" 2>"$work/run.err" || {
	failures=$((failures + 1))
	tail -n 20 "$work/run.err"
	echo "fresh-root: FAILED: scripts/run in the fresh root"
}
shot=$(sed -n 's/^screenshot: //p' "$work/run.err")
if [ -z "$shot" ]; then
	failures=$((failures + 1))
	echo "fresh-root: FAILED: scripts/run printed no screenshot line"
elif [ "$(head -c 4 "$root$shot" | tail -c 3)" != PNG ]; then
	failures=$((failures + 1))
	echo "fresh-root: FAILED: $shot is no PNG"
else
	cp "$root$shot" "$work/run-screenshot.png"
fi
# the editor's own output is its report: lines of the default format
if grep -qvE '^#[0-9a-f]{6}$' "$work/run.out"; then
	failures=$((failures + 1))
	echo "fresh-root: FAILED: scripts/run wrote more than the editor's report to standard output:"
	head -n 10 "$work/run.out"
fi
ran=$(date +%s)

echo "fresh-root: debootstrap $((made - start)) s, README Install $((readme - made)) s," \
	"scripts/test $((tested - readme)) s, scripts/run $((ran - tested)) s"
if [ $failures -eq 0 ]; then
	echo "fresh-root: the README's Install commands, scripts/test and scripts/run pass as root on a fresh minimal Debian 12"
else
	echo "fresh-root: $failures failures"
	exit 1
fi
