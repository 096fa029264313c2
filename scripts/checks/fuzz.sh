#!/usr/bin/env bash
# Fuzzes what stands between untrusted text and the editor: the value
# format (value/format.cpp, with the colour names of %N), the pixel
# arguments (app/args.cpp) and the colour text of pastes and palette files
# (colour/text.cpp). Each target runs for FUZZ_SECONDS (60) from the seeds
# in tests/fuzz/corpus/, all at once; any failed check or sanitizer report
# fails the run, and the failing input is kept in build-fuzz/.
set -euo pipefail
source "$(dirname "$0")/../setup.sh"

check_needs fuzz
install_packages "${build_packages[@]}" "${needs[@]}"

seconds=${FUZZ_SECONDS:-60}
out=$top/build-fuzz
mkdir -p "$out"
read -r -a x_flags <<<"$(pkg-config --cflags x11 xt xmu)"
flags=(-std=c++17 -g -O1 -Wall -Wextra -D_CONST_X_STRING
	-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
	-I"$top" "${x_flags[@]}")

# target       sources under test
targets=(
	"format      value/format.cpp colour/names.cpp colour/x_colour_names.cpp"
	"pixel       app/args.cpp"
	"colour_text colour/text.cpp"
)

for entry in "${targets[@]}"; do
	read -r name sources <<<"$entry"
	paths=()
	for s in $sources; do
		paths+=("$top/$s")
	done
	clang++-14 "${flags[@]}" "$top/tests/fuzz/fuzz_$name.cpp" "${paths[@]}" -o "$out/fuzz_$name"
done

# New inputs go to a scratch corpus beside the build; the committed seeds
# are only read.
pids=()
for entry in "${targets[@]}"; do
	read -r name _ <<<"$entry"
	rm -rf "$out/corpus-$name"
	mkdir -p "$out/corpus-$name"
	"$out/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
		-artifact_prefix="$out/crash-$name-" \
		"$out/corpus-$name" "$top/tests/fuzz/corpus/$name" >"$out/fuzz_$name.log" 2>&1 &
	pids+=($!)
done

status=0
i=0
for entry in "${targets[@]}"; do
	read -r name source _ <<<"$entry"
	if wait "${pids[$i]}"; then
		runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$out/fuzz_$name.log")
		echo "fuzz_$name: $runs executions in ${seconds}s, no failure"
		echo "robustness|fuzzing|libFuzzer + ASan/UBSan on $source, ${seconds} s|$runs executions|no crash, no failed property|pass"
	else
		status=1
		tail -n 40 "$out/fuzz_$name.log"
		echo "fuzz_$name: FAILED; input kept as $out/crash-$name-*"
		why=$(grep -m1 -E 'accepted|ERROR: |runtime error' "$out/fuzz_$name.log" | tr '|' '/' || true)
		echo "robustness|fuzzing|libFuzzer + ASan/UBSan on $source, ${seconds} s|-|${why:-a check failed}|FAIL"
	fi
	i=$((i + 1))
done
exit $status
