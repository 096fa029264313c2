# Shared by scripts/run and scripts/test: install what is missing, then
# configure and build into build/. Source it; it sets $top.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# install_packages PKG...: installs the Debian packages that are missing,
# as root; as anyone else prints the line to run.
install_packages() {
	local missing=()
	for p in "$@"; do
		dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
	done
	[ ${#missing[@]} -eq 0 ] && return 0
	if [ "$(id -u)" -eq 0 ]; then
		apt-get update -q
		DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
	else
		echo "tintwell needs these Debian packages; run:" >&2
		echo "  sudo apt-get install ${missing[*]}" >&2
		exit 1
	fi
}

build_packages=(g++ cmake make pkg-config libx11-dev libxt-dev libxaw7-dev libxmu-dev
	libxtst-dev xfonts-base)

# build DIR [cmake options...]
build() {
	local dir=$1; shift
	cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
	cmake --build "$dir" -j"$(nproc)"
}
