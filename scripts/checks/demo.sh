#!/usr/bin/env bash
# Plays scripts/demo twice, at scale 1 and at scale 2, each into a scratch
# folder, the loupe's picture with it: both runs must give the same
# pictures, byte for byte, and the same colour report, and the demo must
# write nothing anywhere else (the pictures in doc/ stay as they are).
set -euo pipefail
source "$(dirname "$0")/../setup.sh"

check_needs demo
install_packages "${build_packages[@]}" "${needs[@]}"
with_scratch
tracked_before=$(cd "$top" && git status --porcelain -- doc 2>/dev/null || true)

status=0
for scale in 1 2; do
	for run in 1 2; do
		if ! bash "$top/scripts/demo" --loupe "$scratch/$scale-$run.loupe.png" \
			"$scratch/$scale-$run.png" -scale "$scale" \
			>"$scratch/$scale-$run.report" 2>"$scratch/$scale-$run.err"; then
			cat "$scratch/$scale-$run.err"
			echo "demo: FAILED: run $run at scale $scale"
			exit 1
		fi
	done
	if ! cmp -s "$scratch/$scale-1.png" "$scratch/$scale-2.png"; then
		echo "demo: FAILED: two runs at scale $scale give different pictures"
		status=1
	elif ! cmp -s "$scratch/$scale-1.loupe.png" "$scratch/$scale-2.loupe.png"; then
		echo "demo: FAILED: two runs at scale $scale give different pictures of the loupe"
		status=1
	elif ! cmp -s "$scratch/$scale-1.report" "$scratch/$scale-2.report"; then
		echo "demo: FAILED: two runs at scale $scale give different reports"
		status=1
	else
		echo "demo: scale $scale: the same picture twice ($(wc -c <"$scratch/$scale-1.png") bytes)," \
			"the same loupe ($(wc -c <"$scratch/$scale-1.loupe.png") bytes)" \
			"and the same report of $(wc -l <"$scratch/$scale-1.report") colours"
	fi
done
tracked_after=$(cd "$top" && git status --porcelain -- doc 2>/dev/null || true)
if [ "$tracked_before" != "$tracked_after" ]; then
	echo "demo: FAILED: the demo changed doc/"
	status=1
fi
exit $status
