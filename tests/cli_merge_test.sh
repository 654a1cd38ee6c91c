#!/bin/sh
# End-to-end checks of the merge commands of the fpreset host: csv, freqlist,
# field and twogen on the examples, to standard output and to -o OUT with and
# without --append, with --base-dir, and the messages and exit statuses of
# bad input (a refused job leaves an existing output file as it was).
. "$(dirname "$0")/cli_lib.sh"
cr=$(printf '\r')
expect_file() {  # expect_file FILE EXPECTED-BYTES WHAT
  printf '%s' "$2" >"$work/expected"
  cmp -s "$1" "$work/expected" || fail "$3: got $(od -c "$1" | head -5)"
}

chain="$examples/session-chain.txt"
evening="$examples/evening.txt"
second="$examples/second-output.txt"

# csv: one row per program, CR LF line ends.
"$fpreset" csv "$chain" "$evening" >"$work/csv.txt" || fail "csv exit status"
expect_file "$work/csv.txt" "\"Warm up\",CUST,,\"\",\"1.2,2.5,3.3=120\",,,180$cr
\"Main set\",CUST,,\"\",\"72,95=300,120,440-880=600\",,,180$cr
\"Long hold\",CUST,,\"\",\"528\",,,180$cr
\"Cool down\",CUST,,\"\",\"10=60,7.83=60,4=60\",,,180$cr
\"Evening calm\",CUST,,\"\",\"7.83,10=300,14.1,20-30=240 W2\",,,180$cr
" "csv rows"

# freqlist: Repeat_Each_Program repeats a program's list.
out=$("$fpreset" freqlist "$chain") || fail "freqlist exit status"
expect_in "$out" "^10=60,7.83=60,4=60,10=60,7.83=60,4=60$cr\$" "freqlist repeat"

# field: one line per child and per preset, -o OUT, then --append.
"$fpreset" field Out1_Amplitude "$chain" "$evening" -o "$work/field.txt" || fail "field exit status"
expect_file "$work/field.txt" "3$cr
6$cr
5$cr
2.5$cr
4.5$cr
" "field to a file"
"$fpreset" field Out2_Amplitude "$evening" "$second" -o "$work/field.txt" --append || fail "field --append"
expect_file "$work/field.txt" "3$cr
6$cr
5$cr
2.5$cr
4.5$cr
$cr
3$cr
" "field appended"
"$fpreset" field PresetName "$second" -o "$work/field.txt" || fail "field replace"
expect_file "$work/field.txt" "Second output$cr
" "field replaces without --append"

# twogen: output 1 from the first file, output 2 from the second.
"$fpreset" twogen "$evening" "$second" >"$work/twogen.txt" || fail "twogen exit status"
expect_file "$work/twogen.txt" "7.83 F0 C1.5,10=300 C3,14.1=300 C4.5,20-30 W2 F0 C6," "twogen"

# --base-dir: a base preset supplies the key.
mkdir "$work/base"
printf '"PresetName=Common"\r\n"Out1_Amplitude=8"\r\n' >"$work/base/Common.txt"
printf '"PresetName=Derived"\r\n"Base_Preset=Common"\r\n' >"$work/derived.txt"
out=$("$fpreset" field Out1_Amplitude "$work/derived.txt" --base-dir "$work/base/") || fail "field --base-dir"
expect_in "$out" "^8$cr\$" "field with a base"

for cmd in csv freqlist field twogen; do
  "$fpreset" "$cmd" --help >/dev/null 2>&1 || fail "$cmd --help"
done

# Failures: the status text on standard error, a non-zero exit, and an
# existing output file left as it was when the job cannot start.
printf 'keep\r\n' >"$work/keep.txt"
cp "$work/keep.txt" "$work/before.txt"
out=$("$fpreset" csv "$work/missing.txt" -o "$work/keep.txt" 2>&1) && fail "csv of a missing file succeeded"
expect_in "$out" "Unable to open preset file $work/missing.txt" "csv missing"
out=$("$fpreset" twogen "$evening" "$work/missing.txt" -o "$work/keep.txt" 2>&1) && fail "twogen of a missing file succeeded"
cmp -s "$work/keep.txt" "$work/before.txt" || fail "a refused job changed its output file"
out=$("$fpreset" csv "$evening" -o "$work/no/such/dir/out.txt" 2>&1) && fail "csv to a missing directory succeeded"
expect_in "$out" "Unable to open $work/no/such/dir/out.txt" "csv unwritable output"

out=$("$fpreset" twogen "$evening" "$evening" --append -o "$work/keep.txt" 2>&1) && fail "colliding twogen succeeded"
expect_in "$out" "colliding sweeps in $evening and $evening" "twogen collision"
cmp -s "$work/keep.txt" "$work/before.txt" || fail "a failed twogen wrote to its output"

printf '"PresetName=Bad"\r\n"Loaded_Programs=1. A"\r\n' >"$work/bad.txt"
out=$("$fpreset" csv "$evening" "$work/bad.txt" 2>&1 >/dev/null) && fail "csv without Loaded_Frequencies succeeded"
expect_in "$out" "$work/bad.txt missing Loaded_Frequencies entries" "csv missing frequencies"
printf '"PresetName=Bad"\r\n"Loaded_Frequencies=1"\r\n"Repeat_Each_Program=often"\r\n' >"$work/bad.txt"
out=$("$fpreset" freqlist "$work/bad.txt" 2>&1) && fail "freqlist with a bad repeat succeeded"
expect_in "$out" "Invalid program repeat in $work/bad.txt" "freqlist bad repeat"
out=$("$fpreset" field Out1_Amplitude "$evening" --append 2>&1) && fail "--append without -o was taken"

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
echo "cli merge: all checks passed"
