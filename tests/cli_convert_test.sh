#!/bin/sh
# End-to-end checks of the commands that make presets: merge, convert (one
# and two frequency-set files, --first-day, --var with a template) and chain
# (--prefs naming a base and a template), with --base-dir, and the messages
# and exit statuses of bad input.
. "$(dirname "$0")/cli_lib.sh"
cr=$(printf '\r')

evening="$examples/evening.txt"
second="$examples/second-output.txt"
sets="$examples/three-days.txt"
tpl="$examples/notes.tpl"

# merge: the first preset with the programs and notes of both.
"$fpreset" merge "$evening" "$second" -o "$work/merged.txt" || fail "merge exit status"
out=$(cat "$work/merged.txt")
expect_in "$out" "^\"Loaded_Programs=Evening calm\"$cr\$" "merge first program"
expect_in "$out" "^\"Loaded_Programs=Second output\"$cr\$" "merge second program"
expect_in "$out" "^Steady tones for output 2, to pair with a program on output 1.$cr\$" "merge notes"
printf '%s' "$out" | grep -q PresetName && fail "merge kept a PresetName"

# convert: one program per day, numbered from --first-day, and the notes
# from the template with the variables of --var ("end" is worked out).
"$fpreset" convert "$evening" "$sets" --first-day 5 --var start=10 --var "title=Three days" \
  --var "template=$tpl" -o "$work/converted.txt" || fail "convert exit status"
out=$(cat "$work/converted.txt")
expect_in "$out" "^\"Preset_Notes=Three days: days 10 to 12$cr\$" "convert template"
expect_in "$out" "^\"Loaded_Programs=5. (1) Calm\"$cr\$" "convert first day"
expect_in "$out" "^\"Loaded_Programs=6. (334) Calm, Lift, Hold\"$cr\$" "convert second day"
expect_in "$out" "^7: Hold (579/650)$cr\$" "convert day table"
expect_in "$out" "^\"Loaded_Frequencies=528=600,528=600," "convert last day"
[ "$(grep -c '^"\[Preset\]"' "$work/converted.txt")" -eq 1 ] || fail "convert wrote more than one preset"

# "-" for the frequency-set file reads it from standard input, as for every
# file fpreset reads.
"$fpreset" convert "$evening" - --first-day 5 --var start=10 --var "title=Three days" \
  --var "template=$tpl" -o "$work/converted-stdin.txt" <"$sets" || fail "convert of - exit status"
cmp -s "$work/converted.txt" "$work/converted-stdin.txt" || fail "convert of - differs from convert of the file"
"$fpreset" chain "$evening" - -o "$work/chain-stdin.txt" <"$sets" || fail "chain of - exit status"
expect_in "$(cat "$work/chain-stdin.txt")" "^\"\[Preset\]\"" "chain of - wrote presets"

# Two files: the second goes to output 2, both in 180-second units.
printf 'Count:1\nSet:1.5\nName:Under\nDuration:12\n' >"$work/under.txt"
"$fpreset" convert "$evening" "$sets" "$work/under.txt" -o "$work/two.txt" || fail "convert of two files"
expect_in "$(cat "$work/two.txt")" "^\"Loaded_Programs=1. (1) Calm, Under\"$cr\$" "convert two files"
expect_in "$(cat "$work/two.txt")" "\"Loaded_Frequencies=7.83=180 C1.5,7.83=180 C1.5," "convert output 2"

# chain: a preset per day slot; the prefs give Lift another base and the
# first preset a template.
printf 'template=%s\ntitle=Chain\nLift=%s\n' "$tpl" "$second" >"$work/prefs.txt"
"$fpreset" chain "$evening" "$sets" --first-day 4 --prefs "$work/prefs.txt" -o "$work/chain.txt" \
  || fail "chain exit status"
out=$(cat "$work/chain.txt")
[ "$(grep -c '^"\[Preset\]"' "$work/chain.txt")" -eq 5 ] || fail "chain preset count: $out"
for label in "4. Calm" "5.1 Calm" "5.2 Lift" "5.3 Hold" "6. Hold"; do
  expect_in "$out" "^\"PresetName=$label\"$cr\$" "chain label $label"
done
expect_in "$out" "^\"Preset_Notes=Chain: days  to $cr\$" "chain template"
expect_in "$out" "^\"Schedule_Run_For=6\"$cr\$" "chain run time"
expect_in "$out" "^\"Out2_Amplitude=3\"$cr\$" "chain base from the prefs"
[ "$(grep -c Repeat_Chain "$work/chain.txt")" -eq 1 ] || fail "Repeat_Chain outside the first preset"

# --base-dir reaches the job's presets.
mkdir "$work/base"
printf '"PresetName=Common"\r\n"Out1_Amplitude=8"\r\n' >"$work/base/Common.txt"
printf '"PresetName=Derived"\r\n"Base_Preset=Common"\r\n' >"$work/derived.txt"
"$fpreset" chain "$work/derived.txt" "$sets" --base-dir "$work/base/" -o "$work/based.txt" \
  || fail "chain --base-dir"
expect_in "$(cat "$work/based.txt")" "^\"Base_Preset=Common\"$cr\$" "chain keeps Base_Preset"

for cmd in merge convert chain; do
  "$fpreset" "$cmd" --help >/dev/null 2>&1 || fail "$cmd --help"
done

# Failures: the status on standard error and a non-zero exit.
printf 'Count:2\nSet:1\n' >"$work/bad.txt"
out=$("$fpreset" convert "$evening" "$work/bad.txt" -o "$work/out.txt" 2>&1) && fail "convert of a bad file succeeded"
expect_in "$out" "input file insistency: Count:2, Sets: 1" "convert bad file"
[ -s "$work/out.txt" ] && fail "a failed convert wrote to its output"
out=$("$fpreset" chain "$evening" "$sets" --prefs "$work/missing.txt" -o "$work/out.txt" 2>&1) \
  && fail "chain with missing prefs succeeded"
expect_in "$out" "Unable to open prefs file $work/missing.txt" "chain missing prefs"
out=$("$fpreset" chain "$examples/session-chain.txt" "$sets" -o "$work/out.txt" 2>&1) \
  && fail "chain on a chain succeeded"
expect_in "$out" "holds several presets" "chain on a chain"
out=$("$fpreset" merge "$evening" --var novalue -o "$work/out.txt" 2>&1) && fail "--var without = was taken"
expect_in "$out" "NAME=VALUE" "bad --var"
"$fpreset" merge "$evening" >/dev/null 2>&1 && fail "merge without -o was taken"

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
echo "cli convert: all checks passed"
