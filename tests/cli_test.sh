#!/bin/sh
# End-to-end checks of the fpreset host: each command on a scratch copy of
# the example chain, the messages and exit statuses of bad input, and that a
# refused command leaves the file byte for byte as it was.
set -u
. "$(dirname "$0")/cli_lib.sh"

# Every path given is absolute (it starts with "/"): a file, never an option.
cp "$examples/session-chain.txt" "$work/chain.txt"
cp "$examples/evening.txt" "$work/evening.txt"

out=$("$fpreset" info "$work/chain.txt") || fail "info exit status"
expect_in "$out" "Children: 4" "info"
expect_in "$out" "Main set" "info"
expect_in "$out" "Total run time: 02:37:00" "info"

# Two passes of 17 minutes: the text shows the 34 minutes the run takes.
out=$("$fpreset" info "$work/evening.txt") || fail "info of a single preset"
expect_in "$out" "Total run time: 00:34:00" "info counts Repeat_Sequence once"

out=$("$fpreset" info "$work/missing.txt" 2>&1) && fail "info of a missing file succeeded"
expect_in "$out" "Unable to open preset file $work/missing.txt" "info missing"

# A base preset supplies what a preset lacks, from the --base-dir directory.
mkdir "$work/base"
printf '"PresetName=Common"\r\n"Loaded_Frequencies=10=600,20"\r\n' >"$work/base/Common.txt"
printf '"PresetName=Derived"\r\n"Base_Preset=Common"\r\n' >"$work/derived.txt"
out=$("$fpreset" info "$work/derived.txt" --base-dir "$work/base/") || fail "info with a base: $out"
expect_in "$out" "Total run time: 00:20:00" "info with a base"
out=$("$fpreset" info "$work/derived.txt") || fail "info without a base: $out"
expect_in "$out" "Total run time: 00:00:00" "info without a base"

for cmd in info import delete move copy paste; do
  "$fpreset" "$cmd" --help >/dev/null 2>&1 || fail "$cmd --help"
done

# Refused commands leave the file untouched.
cp "$work/chain.txt" "$work/before.txt"
out=$("$fpreset" delete "$work/chain.txt" 9 2>&1) && fail "delete of index 9 succeeded"
expect_in "$out" "index 9 is out of range" "delete bad index"
out=$("$fpreset" move "$work/chain.txt" -- -1 --up 2>&1) && fail "move of index -1 succeeded"
out=$("$fpreset" import "$work/chain.txt" "$work/missing.txt" 2>&1) && fail "import of a missing file succeeded"
expect_in "$out" "Unable to open preset file" "import missing"
out=$("$fpreset" import "$work/chain.txt" "$work/evening.txt" --at 12 2>&1) && fail "import at 12 succeeded"
out=$("$fpreset" delete "$work/evening.txt" 0 2>&1) && fail "delete in a single preset succeeded"
out=$("$fpreset" delete "$work/chain.txt" 0 1 2 3 2>&1) && fail "deleting every child saved an empty chain"
expect_in "$out" "the chain holds no presets" "delete all"
cmp -s "$work/chain.txt" "$work/before.txt" || fail "a refused command changed the chain"
ls "$work" | grep -q '\.tmp$' && fail "a refused command left a temporary file"

# import, then the order after a move and a delete
out=$("$fpreset" import "$work/chain.txt" "$work/evening.txt" --at 1) || fail "import: $out"
expect_in "$out" "Imported 1 preset into" "import"
out=$("$fpreset" info "$work/chain.txt")
expect_in "$out" "  1  Evening calm" "import position"
out=$("$fpreset" move "$work/chain.txt" 1 --down) || fail "move: $out"
expect_in "$out" "  2  Evening calm" "move down"
out=$("$fpreset" delete "$work/chain.txt" 0 3) || fail "delete: $out"
expect_in "$out" "now holds 3" "delete"
out=$("$fpreset" info "$work/chain.txt")
expect_in "$out" "  0  Main set" "delete order"
expect_in "$out" "  1  Evening calm" "delete order"
expect_in "$out" "  2  Cool down" "delete order"

# copy two children out, paste them back at the front
"$fpreset" copy "$work/chain.txt" 2 1 >"$work/copied.txt" 2>/dev/null || fail "copy"
expect_in "$(cat "$work/copied.txt")" "PresetName=Evening calm" "copy text"
# Standard output is binary: lines end in CR LF, never CR CR LF.
grep -q "$(printf '\r\r')" "$work/copied.txt" && fail "copy doubled the CR of its line ends"
grep -q "$(printf '\r')\$" "$work/copied.txt" || fail "copy lost the CR of its line ends"
out=$("$fpreset" paste "$work/chain.txt" --at 0 <"$work/copied.txt") || fail "paste: $out"
expect_in "$out" "Pasted 2 presets" "paste"
out=$("$fpreset" info "$work/chain.txt")
expect_in "$out" "  0  Evening calm" "paste order"
expect_in "$out" "  1  Cool down" "paste order"
expect_in "$out" "Children: 5" "paste count"
out=$(printf 'garbage without lines' | "$fpreset" paste "$work/chain.txt" 2>&1) && fail "paste of garbage succeeded"

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
echo "cli: all checks passed"
