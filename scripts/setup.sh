# Shared by the scripts: the Debian packages each command needs, their
# installation, the build into a folder, and starting a private X server.
# Source it; it sets $top.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What the commands need. The checks' lists are here as well, so that
# scripts/test can install everything before it builds anything.
build_packages=(g++ cmake make pkg-config libx11-dev libx11-xcb-dev libxt-dev libxaw7-dev libxmu-dev
	libxtst-dev libxcb-randr0-dev libdbus-1-dev xfonts-base)
run_packages=(xvfb xserver-xephyr x11-utils imagemagick)
test_packages=(xvfb x11-apps x11-xserver-utils libgtest-dev libxfixes-dev weston xwayland locales
	xfonts-scalable adwaita-icon-theme dbus-daemon)
declare -A check_packages=(
	[demo]="libgtest-dev xvfb x11-utils imagemagick"
	[fuzz]="clang-14 libclang-rt-14-dev"
	[manpage]="groff-base mandoc man-db"
	[run]="xvfb x11-utils"
	[package]="dpkg-dev file xvfb xserver-xephyr x11-utils man-db procps lintian desktop-file-utils"
	[valgrind]="valgrind xvfb libgtest-dev"
)

# root_install_line PKG...: the line to run as root on this machine, which
# installs what a run as root would (no recommends): through sudo where
# there is one, else through su (a minimal Debian has no sudo), with a
# word on the password su asks for.
root_install_line() {
	local install="apt-get install --no-install-recommends $*"
	if command -v sudo >/dev/null 2>&1; then
		echo "  sudo apt-get update && sudo $install"
	else
		echo "  su -c 'apt-get update && $install'"
		echo "su asks for root's password; where root has none (a fresh debootstrap), run the quoted command as root directly."
	fi
}

# install_packages PKG...: installs those of the Debian packages that are
# missing, in one go, as root, waiting for another apt or dpkg to let go of
# its lock; as anyone else prints one message naming them all, with the
# line to run as root, and exits.
install_packages() {
	local missing=() p
	for p in "$@"; do
		[[ " ${missing[*]} " == *" $p "* ]] && continue
		dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
	done
	[ ${#missing[@]} -eq 0 ] && return 0
	if [ "$(id -u)" -eq 0 ]; then
		echo "tintwell: installing ${missing[*]}" >&2
		local apt=(apt-get -q -o DPkg::Lock::Timeout=600) tries=1
		# the lock timeout covers dpkg's lock, not that of the package
		# lists, which another apt-get update may hold for a while
		until "${apt[@]}" update >&2; do
			[ $tries -lt 60 ] || return 1
			tries=$((tries + 1))
			echo "tintwell: apt-get update failed; trying again in 10 seconds" >&2
			sleep 10
		done
		DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends \
			"${missing[@]}" >&2
	else
		{
			echo "tintwell: ${0#"$top"/} needs these Debian packages, which are not installed:"
			echo "  ${missing[*]}"
			echo "Install them as root, then run the command again:"
			root_install_line "${missing[*]}"
		} >&2
		exit 1
	fi
}

# check_needs CHECK: sets the array $needs to the packages of
# scripts/checks/CHECK.sh
check_needs() {
	read -r -a needs <<<"${check_packages[$1]:-}"
}

# build DIR [cmake options...]
build() {
	local dir=$1; shift
	cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
	cmake --build "$dir" -j"$(nproc)"
}

# start_x_server LOG PROGRAM ARGS...: starts an X server (Xvfb, Xephyr) on
# a display number it picks itself, reachable only through its local
# socket and never reset, its output in LOG; returns once it listens.
# Sets $server_pid and $server_display (":N"). If it does not start within
# 20 seconds, shows LOG on standard error and returns 1.
start_x_server() {
	local log=$1; shift
	local fifo n=
	fifo=$(mktemp -u "${TMPDIR:-/tmp}/tintwell-displayfd.XXXXXX")
	mkfifo "$fifo"
	"$@" -displayfd 3 -nolisten tcp -noreset 3>"$fifo" >"$log" 2>&1 &
	server_pid=$!
	read -r -t 20 n <"$fifo" || true
	rm -f "$fifo"
	if [ -z "$n" ]; then
		kill "$server_pid" 2>/dev/null || true
		echo "tintwell: $1 did not start:" >&2
		cat "$log" >&2
		return 1
	fi
	server_display=:$n
}

# default_visual_class DISPLAY: the class of the display's default visual.
# The awk programs here read to the end, so that the X tool before them
# never writes into a closed pipe.
default_visual_class() {
	xdpyinfo -display "$1" 2>/dev/null | awk '
		/default visual id:/ { id = $4 }
		/visual id:/ { v = $3 }
		/class:/ && v == id && !found { print $2; found = 1 }'
}

# editor_window DISPLAY: the id of the editor's top-level window, or
# nothing while it has none
editor_window() {
	xwininfo -display "$1" -root -children 2>/dev/null |
		awk '/\("tintwell" "Tintwell"\)/ && !id { id = $1 } END { if (id) print id }'
}

# with_scratch: a scratch folder in $scratch, and the processes the
# script adds to pids, both gone when the script exits
with_scratch() {
	scratch=$(mktemp -d)
	pids=()
	trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$scratch"' EXIT
}
