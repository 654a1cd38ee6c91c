#!/bin/sh
# End-to-end checks of fpreset's command-line conventions: usage errors exit
# 2 with one line and the nearest names, --version, "-" for standard input
# and output, --base-dir with or without its separator, missing base presets
# named, field and paste refusing what they cannot use, LF-ended lines for a
# shell, the meaning of info's times, and plot naming what it leaves out.
set -u
. "$(dirname "$0")/cli_lib.sh"
cd "$work" || exit 1
cp "$examples/session-chain.txt" chain.txt
cp "$examples/evening.txt" evening.txt

# Usage errors: exit status 2, one line on standard error, and for a typo
# the names it is nearest to.
while IFS='|' read -r args want; do
  # shellcheck disable=SC2086
  "$fpreset" $args >out.txt 2>err.txt
  status=$?
  [ "$status" -eq 2 ] || fail "fpreset $args: exit status $status, expected 2"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "fpreset $args: expected one line on standard error: $(cat err.txt)"
  expect_in "$(cat err.txt)" "$want" "fpreset $args"
done <<'EOF2'
|a command is required
inf chain.txt|unknown command 'inf'; did you mean 'info'?
chian a b -o x|did you mean 'chain'?
info|FILE is required
info chain.txt extra.txt|not expected: extra.txt
info chain.txt --jsn|unknown option '--jsn'; did you mean '--json'?
get chain.txt Out1_Amplitude --chlid 1|did you mean '--child'?
move chain.txt 0|--up or --down is required
set chain.txt Out1_Amplitude|"Out1_Amplitude" is not KEY=VALUE
convert evening.txt sets.txt --var novalue -o out.txt|--var needs NAME=VALUE
paste -|CHAIN cannot be "-"
new -|FILE cannot be "-"
EOF2

out=$("$fpreset" --version) || fail "--version exit status"
expect_in "$out" "^fpreset [0-9][0-9.]* (freqpreset library [0-9]" "--version"

# "-" is standard input as a FILE and standard output as an -o OUT; an edit
# of "-" writes the edited preset to standard output.
out=$("$fpreset" info - <evening.txt) || fail "info -"
expect_in "$out" "Name: Evening calm" "info -"
[ "$("$fpreset" get - Out1_Amplitude <evening.txt)" = 4.5 ] || fail "get -"
out=$(printf '"Out1_Amplitude=2"\r\n' | "$fpreset" info -) || fail "info - of a preset without a name"
expect_in "$out" "Name: stdin" "info - of a preset without a name"
out=$("$fpreset" set - Out1_Amplitude=2.5 <evening.txt 2>/dev/null) || fail "set -"
[ "$(printf '%s' "$out" | "$fpreset" get - Out1_Amplitude)" = 2.5 ] || fail "set - wrote: $out"
cmp -s evening.txt "$examples/evening.txt" || fail "set - changed the file it was given"
out=$("$fpreset" unset - Out1_Amplitude <evening.txt 2>/dev/null) || fail "unset -"
[ "$(printf '%s' "$out" | "$fpreset" get - Out1_Amplitude --own 2>&1)" = \
  "fpreset: Out1_Amplitude is not set by the preset itself" ] || fail "unset - wrote: $out"
# Standard output that cannot be written (a full disk) fails the command,
# whether it prints a result or a report.
if [ -w /dev/full ]; then
  for args in "copy chain.txt 0" "show evening.txt" "info chain.txt --json" "get chain.txt Out1_Amplitude"; do
    # shellcheck disable=SC2086
    if "$fpreset" $args >/dev/full 2>err.txt; then fail "$args >/dev/full succeeded"; fi
    expect_in "$(cat err.txt)" "Unable to write standard output" "$args >/dev/full"
  done
fi
out=$("$fpreset" csv - -o - <chain.txt) || fail "csv - -o -"
expect_in "$out" '"Warm up",CUST' "csv - -o -"
out=$("$fpreset" plot chain.txt -o -) || fail "plot -o -"
expect_in "$out" "<svg" "plot -o -"
out=$("$fpreset" check - <evening.txt) || fail "check -: $out"
[ -z "$(ls | grep -v -x -e chain.txt -e evening.txt -e out.txt -e err.txt)" ] || fail "'-' left files: $(ls)"

# --base-dir with or without the trailing separator; a base preset that
# cannot be found is named on standard error by info, get and set, and check
# reports it with exit status 1.
mkdir base
printf '"PresetName=Common"\r\n"Loaded_Frequencies=10=600,20"\r\n' >base/Common.txt
printf '"PresetName=Derived"\r\n"Base_Preset=Common"\r\n' >derived.txt
printf '"PresetName=Orphan"\r\n"Base_Preset=Nowhere"\r\n' >orphan.txt
for dir in base base/; do
  out=$("$fpreset" info derived.txt --base-dir "$dir" 2>&1) || fail "info --base-dir $dir"
  expect_in "$out" "Total run time: 00:20:00" "info --base-dir $dir"
done
for args in "info orphan.txt" "get orphan.txt Out1_Amplitude" "set orphan.txt Duty_Cycle=30"; do
  # shellcheck disable=SC2086
  "$fpreset" $args --base-dir base >/dev/null 2>err.txt || fail "$args: $(cat err.txt)"
  expect_in "$(cat err.txt)" 'warning: base preset "Nowhere" cannot be found' "$args"
done
out=$("$fpreset" check orphan.txt --base-dir base) && fail "check of a missing base succeeded"
expect_in "$out" 'base preset "Nowhere" cannot be found' "check of a missing base"

# field refuses a key no field and no line has, and takes a key a file has.
out=$("$fpreset" field Out1_Amplitued chain.txt 2>&1) && fail "field of a misspelt key succeeded"
expect_in "$out" 'unknown key "Out1_Amplitued"' "field of a misspelt key"
expect_in "$("$fpreset" field --help)" "fpreset get" "field --help"
printf '"PresetName=x"\r\n"Made_Up_Key=7"\r\n' >made-up.txt
[ "$("$fpreset" field Made_Up_Key made-up.txt)" = "$(printf '7\r')" ] || fail "field of a file's own key"
printf '"PresetName=Common"\r\n"Loaded_Frequencies=10=600,20"\r\n"Made_Up_Key=8"\r\n' >base/Common.txt
[ "$("$fpreset" field Made_Up_Key derived.txt --base-dir base)" = "$(printf '8\r')" ] \
  || fail "field of a key that only a base preset has"

# paste of text without a preset, and of nothing, changes nothing.
cp chain.txt chain.before
for input in "" "just some words" "Made_Up_Key=1"; do
  out=$(printf '%s' "$input" | "$fpreset" paste chain.txt 2>&1) && fail "paste of '$input' succeeded"
  cmp -s chain.txt chain.before || fail "paste of '$input' changed the chain"
done
out=$(printf '' | "$fpreset" paste chain.txt 2>&1)
expect_in "$out" "nothing to paste" "paste of nothing"
out=$(printf 'some words' | "$fpreset" paste chain.txt 2>&1)
expect_in "$out" "holds no preset" "paste of words"

# Lines for a shell end with LF, a multi-line notes value included; the
# merge outputs keep CR LF.
printf '"PresetName=n"\r\n"Out1_Amplitude=3"\r\n"Preset_Notes=line one\r\nline two"\r\n' >notes.txt
for args in "get notes.txt Preset_Notes" "info notes.txt" "info chain.txt" "check notes.txt" "keys"; do
  # shellcheck disable=SC2086
  "$fpreset" $args >out.txt 2>/dev/null
  if od -c out.txt | grep -q '\\r'; then fail "$args: a CR in its output"; fi
done
"$fpreset" csv chain.txt -o out.txt || fail "csv"
od -c out.txt | grep -q '\\r  \\n' || fail "csv: lost its CR LF"

# info says what its times count: each child's own run, one pass of the
# chain, and the total as the pass times Repeat_Chain (no Repeat_Sequence
# above 1 here, so the times are each child's program once).
printf '"[Preset]"\r\n"PresetName=A"\r\n"Repeat_Chain=3"\r\n"Loaded_Frequencies=10=60"\r\n"[/Preset]"\r\n"[Preset]"\r\n"PresetName=B"\r\n"Loaded_Frequencies=10=120"\r\n"[/Preset]"\r\n' >three.txt
out=$("$fpreset" info three.txt) || fail "info of a chain"
expect_in "$out" "its own run, its repeats included" "info of a chain"
expect_in "$out" "One pass of the chain: 00:03:00 (each child run once" "info of a chain"
expect_in "$out" "Total run time: 00:09:00 (one pass times Repeat_Chain=3)" "info of a chain"
out=$("$fpreset" info three.txt --json) || fail "info --json of a chain"
printf '%s' "$out" | python3 -c "import json,sys; d=json.load(sys.stdin)
sys.exit(0 if d['pass']['seconds'] == 180 and d['repeat_chain'] == 3 and d['runtime']['seconds'] == 540 else 1)" \
  || fail "info --json of a chain: $out"

# plot of a chain with more presets than a picture can label says which it
# left out; --from/--to draws a span; a bad span is refused.
python3 -c "
for i in range(120):
    print('\"[Preset]\"\r\n\"PresetName=Step %d\"\r\n\"Loaded_Frequencies=10=60,20=60\"\r\n\"[/Preset]\"\r' % i)
" >long.txt
"$fpreset" plot long.txt -o long.svg >/dev/null 2>err.txt || fail "plot of a long chain: $(cat err.txt)"
expect_in "$(cat err.txt)" "narrow presets do not fit under the axis and are left out: presets" "plot of a long chain"
"$fpreset" plot long.txt -o span.svg --from 3 --to 5 >/dev/null 2>err.txt || fail "plot --from --to"
[ -s err.txt ] && fail "plot of a span that fits said: $(cat err.txt)"
expect_in "$(cat span.svg)" "presets 3 to 5 of 120" "plot --from --to"
# Presets past the steps a picture holds are named together, once.
python3 -c "
for i in range(30):
    print('\"[Preset]\"\r\n\"PresetName=Big %d\"\r\n\"Loaded_Frequencies=%s\"\r\n\"[/Preset]\"\r' % (i, ','.join('%d=1' % (10 + j) for j in range(1000))))
" >big.txt
"$fpreset" plot big.txt -o big.svg >/dev/null 2>err.txt || fail "plot of a chain of many steps: $(cat err.txt)"
[ "$(grep -c 'drawn in part' err.txt)" -eq 1 ] || fail "plot of many steps: expected one line: $(cat err.txt)"
expect_in "$(cat err.txt)" "presets drawn in part or not at all (more steps than a picture shows): 19 to 29" \
  "plot of a chain of many steps"
"$fpreset" plot big.txt -o big.svg --from 25 >/dev/null 2>err.txt || fail "plot --from 25: $(cat err.txt)"
grep -q 'drawn in part' err.txt && fail "plot of a span that fits: $(cat err.txt)"
out=$("$fpreset" plot long.txt -o bad.svg --from 5 --to 3 2>&1) && fail "plot of a reversed span succeeded"
expect_in "$out" "is no span" "plot of a reversed span"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all checks passed"
