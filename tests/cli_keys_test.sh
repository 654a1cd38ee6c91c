#!/bin/sh
# End-to-end checks of fpreset's key-level commands: get and set of keys
# without a field (own, inherited from a base preset, or refused), unset,
# show, new and diff, on the examples and a small base preset written here.
set -u
. "$(dirname "$0")/cli_lib.sh"

cp "$examples/session-chain.txt" "$work/chain.txt"
cp "$examples/evening.txt" "$work/evening.txt"
mkdir "$work/base"
printf '"PresetName=Soft"\r\n"Out1_Amplitude=2"\r\n"Loaded_Frequencies=33=60"\r\n"Custom_Thing=7"\r\n' \
  > "$work/base/Soft.txt"
printf '"PresetName=Leaning"\r\n"Base_Preset=Soft"\r\n"Duty_Cycle=40"\r\n' > "$work/leaning.txt"
base="--base-dir $work/base/"

# get: keys without a field, own and inherited; --own only what the preset
# sets itself. Each line: get arguments|expected output (exit 0).
while IFS='|' read -r args want; do
  # shellcheck disable=SC2086
  out=$("$fpreset" get $args 2>&1) || fail "get $args: $out"
  [ "$out" = "$want" ] || fail "get $args: expected '$want', got '$out'"
done <<EOF2
$work/evening.txt Loaded_Frequencies|7.83,10=300,14.1,20-30=240 W2
$work/evening.txt Loaded_Programs|Evening calm
$work/chain.txt Repeat_Chain --child 0|2
$work/chain.txt Loaded_Frequencies --child 2|528
$work/evening.txt List5|
$base $work/leaning.txt Loaded_Frequencies|33=60
$base $work/leaning.txt Custom_Thing|7
$base $work/leaning.txt Base_Preset|Soft
$base $work/leaning.txt Out1_Amplitude|2
$base $work/leaning.txt Duty_Cycle --own|40
$base $work/leaning.txt Base_Preset --own|Soft
EOF2
out=$("$fpreset" get $base "$work/leaning.txt" Custom_Thing --json) || fail "get --json of a key"
expect_json "$out" "d['value'] == '7' and d['origin'] == 'inherited' and d['from'] == 'Soft'" "get --json origin"
# Refused: a value only a base preset or the default gives (--own), a key
# nobody has.
for args in "Out1_Amplitude --own" "Loaded_Frequencies --own" "Duty_Cyle"; do
  # shellcheck disable=SC2086
  if out=$("$fpreset" get $base "$work/leaning.txt" $args 2>&1); then fail "get $args: expected failure: $out"; fi
done
expect_in "$("$fpreset" get "$work/evening.txt" No_Such_Key 2>&1)" 'unknown key "No_Such_Key"' "get unknown key"

# set: a key without a field is written and read back; a frequency program
# is checked entry by entry and a bad one changes nothing.
out=$("$fpreset" set "$work/evening.txt" "Loaded_Frequencies=100,7.83=60" "Base_Preset=Soft" 2>&1) ||
  fail "set keys: $out"
[ "$("$fpreset" get "$work/evening.txt" Loaded_Frequencies)" = "100,7.83=60" ] || fail "set Loaded_Frequencies"
[ "$("$fpreset" get "$work/evening.txt" Base_Preset)" = "Soft" ] || fail "set Base_Preset"
expect_in "$("$fpreset" info "$work/evening.txt")" "Total run time: 00:.*" "info after set"
cp "$work/evening.txt" "$work/before.txt"
while IFS='|' read -r pair want; do
  if out=$("$fpreset" set "$work/evening.txt" "Duty_Cycle=20" "$pair" 2>&1); then fail "set $pair accepted"; fi
  expect_in "$out" "$want" "set $pair message"
  cmp -s "$work/evening.txt" "$work/before.txt" || fail "refused set $pair changed the file"
done <<'EOF2'
Loaded_Frequencies=100,7.83x|Entry 2 "7.83x" of Loaded_Frequencies does not parse
Loaded_Frequencies=1,2,3,,9=zz|Entry 5 "9=zz"
Loaded_Programs=a"b|cannot hold
List5=abc|never written by a save
Not_A_Key=1|unknown key "Not_A_Key"
EOF2
# Children of a chain: only those named change.
"$fpreset" set "$work/chain.txt" "Loaded_Frequencies=5,6" --children 1 2 >/dev/null || fail "set --children"
[ "$("$fpreset" get "$work/chain.txt" Loaded_Frequencies --children 1 2)" = "5,6" ] || fail "set children value"
[ "$("$fpreset" get "$work/chain.txt" Loaded_Frequencies --child 0)" = "1.2,2.5,3.3=120" ] || fail "set touched child 0"

# unset: the inherited value shows through again; a misspelt key is refused.
"$fpreset" set $base "$work/leaning.txt" "Custom_Thing=1" "Out1_Amplitude=9" >/dev/null || fail "set before unset"
"$fpreset" unset $base "$work/leaning.txt" Custom_Thing Out1_Amplitude >/dev/null || fail "unset"
[ "$("$fpreset" get $base "$work/leaning.txt" Custom_Thing)" = 7 ] || fail "unset: base value not back"
[ "$("$fpreset" get $base "$work/leaning.txt" Out1_Amplitude)" = 2 ] || fail "unset: typed field not from base"
"$fpreset" unset "$work/evening.txt" Out1_Amplitude >/dev/null || fail "unset field"
[ "$("$fpreset" get "$work/evening.txt" Out1_Amplitude)" = 5 ] || fail "unset: default not back"
cp "$work/chain.txt" "$work/before.txt"
if "$fpreset" unset "$work/chain.txt" Out1_Amplitde 2>/dev/null; then fail "unset of a misspelt key"; fi
cmp -s "$work/chain.txt" "$work/before.txt" || fail "refused unset changed the file"
"$fpreset" unset "$work/chain.txt" Out1_Amplitude --children 1 >/dev/null || fail "unset --children"
[ "$("$fpreset" get "$work/chain.txt" Out1_Amplitude --child 1)" = 5 ] || fail "unset child 1"
[ "$("$fpreset" get "$work/chain.txt" Out1_Amplitude --child 0)" = 3 ] || fail "unset touched child 0"

# show: every value, each with its origin, in write order; a chain child by child.
out=$("$fpreset" show $base "$work/leaning.txt") || fail "show"
for want in '^Duty_Cycle=40  (own)$' '^Custom_Thing=7  (inherited from Soft)$' \
            '^Loaded_Frequencies=33=60  (inherited from Soft)$' '^Gate_Hz_Option=True  (default)$'; do
  expect_in "$out" "$want" "show line"
done
first=$(printf '%s\n' "$out" | grep -n '^PresetName=' | cut -d: -f1)
last=$(printf '%s\n' "$out" | grep -n '^Loaded_Frequencies=' | cut -d: -f1)
[ "$first" -lt "$last" ] || fail "show: not in write order"
out=$("$fpreset" show "$examples/evening.txt") || fail "show notes"
expect_in "$out" '^Preset_Notes=A gentle evening program.\\r\\nTwo passes' "show: notes on one line"
out=$("$fpreset" show "$examples/session-chain.txt") || fail "show chain"
[ "$(printf '%s\n' "$out" | grep -c '^\[child [0-9]\] ')" -eq 4 ] || fail "show: four children"
expect_in "$out" '^\[child 1\] Main set$' "show child header"
out=$("$fpreset" show "$examples/session-chain.txt" --child 1) || fail "show --child"
expect_in "$out" '^Out1_Amplitude=6  (own)$' "show --child value"
if printf '%s\n' "$out" | grep -q '^\[child'; then fail "show --child prints headers"; fi
out=$("$fpreset" show "$examples/session-chain.txt" --json) || fail "show --json"
expect_json "$out" "len(d['children']) == 4 and {'key': 'Out1_Amplitude', 'value': '6', 'origin': 'own'} in d['children'][1]['values']" "show --json"
# An index out of range, a negative one included, is refused (not read as
# "every child").
for args in "show --child 9" "show --child -1" "show --child -3" "get Out1_Amplitude --child -1"; do
  set -- $args
  cmd=$1
  shift
  if out=$("$fpreset" "$cmd" "$examples/session-chain.txt" "$@" 2>&1); then fail "$args accepted: $out"; fi
  expect_in "$out" "out of range" "$args"
done

# new: a preset, a chain, never over a file without --force.
"$fpreset" new "$work/fresh.txt" >/dev/null || fail "new"
expect_in "$("$fpreset" info "$work/fresh.txt")" "^Name: fresh$" "new preset read by info"
"$fpreset" new "$work/three.txt" --children 3 --name Morning >/dev/null || fail "new --children"
out=$("$fpreset" info "$work/three.txt") || fail "info of a new chain"
expect_in "$out" "^Children: 3 " "new chain count"
expect_in "$out" "  2  Morning 3 " "new chain names"
cp "$work/evening.txt" "$work/before.txt"
if out=$("$fpreset" new "$work/evening.txt" 2>&1); then fail "new over an existing file"; fi
expect_in "$out" "exists" "new refusal message"
cmp -s "$work/evening.txt" "$work/before.txt" || fail "refused new changed the file"
"$fpreset" new "$work/evening.txt" --force --name Blank >/dev/null || fail "new --force"
[ "$("$fpreset" get "$work/evening.txt" PresetName)" = Blank ] || fail "new --force content"
[ -z "$(ls "$work" | grep -v -e '\.txt$' -e '^base$')" ] || fail "new left files behind: $(ls "$work")"

# diff: exit 0 same, 1 differ (per child and key, both values, run times), 2 trouble.
# A file saved once gets the Repeat_Chain line every save writes: the same
# count as the default, so no difference.
cp "$examples/evening.txt" "$work/saved.txt"
"$fpreset" set "$work/saved.txt" Duty_Cycle=50 >/dev/null || fail "set for diff"
while IFS='|' read -r a b status; do
  "$fpreset" diff "$a" "$b" >/dev/null 2>&1
  rc=$?
  [ "$rc" -eq "$status" ] || fail "diff $a $b: exit $rc, expected $status"
done <<EOF2
$examples/evening.txt|$examples/evening.txt|0
$examples/evening.txt|$work/saved.txt|0
$examples/session-chain.txt|$examples/session-chain.txt|0
$examples/session-chain.txt|$work/chain.txt|1
$examples/evening.txt|$work/missing.txt|2
EOF2
out=$("$fpreset" diff "$examples/session-chain.txt" "$work/chain.txt")
expect_in "$out" '^child 1 "Main set": Out1_Amplitude: 6  (own) | 5  (default)$' "diff line"
expect_in "$out" '^child 2 "Long hold": Loaded_Frequencies: 528  (own) | 5,6  (own)$' "diff program line"
expect_in "$out" '^--- .*session-chain.txt  (run time ' "diff run time of a"
out=$("$fpreset" diff "$work/three.txt" "$examples/session-chain.txt")
expect_in "$out" '^child 3 "Cool down": only in ' "diff child only in b"
out=$("$fpreset" diff "$examples/session-chain.txt" "$work/chain.txt" --json)
expect_json "$out" "not d['same'] and any(x['child'] == 1 and x['key'] == 'Out1_Amplitude' and x['a']['value'] == '6' and x['b']['origin'] == 'default' for x in d['differences']) and 'seconds' in d['a']['runtime']" "diff --json"

for cmd in unset show new diff; do
  out=$("$fpreset" "$cmd" --help 2>&1) || fail "$cmd --help"
  expect_in "$out" "Example: fpreset $cmd" "$cmd --help example"
done

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
echo "cli keys: all checks passed"
