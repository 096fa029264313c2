#!/usr/bin/env bash
# Runs every end-to-end robustness test (tests/test_robust.cpp: a whole
# session, hostile selection requests, floods, freed cells) with the
# editor under valgrind's memcheck, in the plain RelWithDebInfo build.
# Fails when the tests fail or when any error report has a frame of
# tintwell's own code: an invalid read or write, a jump on an
# uninitialised value, a definite leak. Reports that lie wholly inside
# the libraries are counted and shown, not failed.
set -euo pipefail
source "$(dirname "$0")/../setup.sh"

check_needs valgrind
install_packages "${build_packages[@]}" "${needs[@]}"
build "$top/build" -DTINTWELL_TESTS=ON -DTINTWELL_SANITIZE=OFF >/dev/null

logs=$top/build-valgrind
rm -rf "$logs"
mkdir -p "$logs"
export TINTWELL_TEST_WRAPPER="valgrind --tool=memcheck --track-origins=yes --num-callers=40
	--leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite
	--log-file=$logs/memcheck.%p.log"
status=0
"$top/build/tests/test_robust" >"$logs/tests.log" 2>&1 || status=1
grep -E '^\[ *(OK|FAILED) *\]' "$logs/tests.log" || true
[ $status -eq 0 ] || tail -n 60 "$logs/tests.log"

# One block per report: from a line of text after a blank line to the
# next blank line. A block is the editor's if a frame names tintwell::
# or main.cpp.
own=0 foreign=0 runs=0
for log in "$logs"/memcheck.*.log; do
	[ -e "$log" ] || continue
	runs=$((runs + 1))
	read -r o f < <(awk '
		{ sub(/^==[0-9]+== ?/, "") }
		/^$/ { if (inblock) { if (mine) o++; else f++ } inblock = 0; mine = 0; next }
		!inblock && /^(Invalid|Conditional|Use of uninitialised|Syscall param|Mismatched|Source and destination|Argument|[0-9,]+ bytes in [0-9,]+ blocks are definitely)/ { inblock = 1 }
		inblock && /(tintwell::|main\.cpp:)/ { mine = 1 }
		END { if (inblock) { if (mine) o++; else f++ } print o + 0, f + 0 }' "$log")
	if [ "$o" -gt 0 ]; then
		echo "== errors in tintwell's own code: $log"
		cat "$log"
	elif [ "$f" -gt 0 ]; then
		echo "== library-internal reports, not tintwell's: $log"
		grep -E '^==[0-9]+== [A-Z]' "$log" | head -n 20
	fi
	own=$((own + o))
	foreign=$((foreign + f))
done
[ "$runs" -gt 0 ] || status=1
[ "$own" -eq 0 ] || status=1
echo "valgrind: $runs editor runs, $own reports in tintwell's code, $foreign inside libraries only"
held="no invalid access, uninitialised use or definite leak in tintwell's frames"
[ "$own" -eq 0 ] || held="$own reports in tintwell's frames"
[ $status -eq 0 ] || [ "$own" -gt 0 ] || held="the tests failed"
[ "$foreign" -eq 0 ] || held="$held; $foreign library-internal reports"
echo "robustness|valgrind|memcheck over the end-to-end robustness tests (session, hostile peers, floods, freed cells)|$runs editor runs, $own errors in tintwell's frames|$held|$([ $status -eq 0 ] && echo pass || echo FAIL)"
exit $status
