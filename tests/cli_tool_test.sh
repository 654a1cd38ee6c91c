#!/bin/sh
# End-to-end checks of fpreset's reading and scripting commands (keys, get,
# set, check, plot and --json) on the examples and small inline fixtures:
# exit statuses, messages, JSON that parses, and that a refused set leaves the
# file byte for byte as it was.
set -u
. "$(dirname "$0")/cli_lib.sh"

cp "$examples/session-chain.txt" "$work/chain.txt"
cp "$examples/evening.txt" "$work/evening.txt"

# keys: the 75 rows of the library's field table, with kind and default.
out=$("$fpreset" keys) || fail "keys exit status"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 75 ] || fail "keys: expected 75 rows"
expect_in "$out" "^Out1_Amplitude  *real  *5 " "keys real row"
expect_in "$out" "^Gate_Hz_Option  *boolean  *True " "keys boolean row"
expect_in "$out" "^Frequency_Sort_Option  *text  *\"Do NOT sort frequencies\"" "keys text row"
out=$("$fpreset" keys --json) || fail "keys --json"
expect_json "$out" "len(d) == 75 and d[0]['key'] == 'PresetName'" "keys --json"

# get: a child, a selection that agrees, one that differs, the whole chain,
# inheritance of Out2_Amplitude from Out1_Amplitude, and defaults.
while IFS='|' read -r args want; do
  # shellcheck disable=SC2086
  out=$("$fpreset" get "$work/chain.txt" $args 2>&1) || fail "get $args: $out"
  [ "$out" = "$want" ] || fail "get $args: expected '$want', got '$out'"
done <<'EOF'
Out1_Amplitude --child 1|6
Out2_Amplitude --child 1|4
Out2_Amplitude --child 0|3
Out1_Amplitude --children 0 3|<mixed>
Out1_Amplitude|<mixed>
Duty_Cycle|50
Gate_Hz_Option|True
PresetName --child 2|Long hold
Frequency_Sort_Option --children 1 2|Do NOT sort frequencies
EOF
out=$("$fpreset" get "$work/evening.txt" Repeat_Sequence) || fail "get in a single preset"
[ "$out" = 2 ] || fail "get Repeat_Sequence of a single preset: $out"
out=$("$fpreset" get "$work/chain.txt" Out1_Amplitude --children 1 --json) || fail "get --json"
expect_json "$out" "d['value'] == 6 and d['kind'] == 'real' and d['children'] == [1] and not d['mixed']" "get --json"
out=$("$fpreset" get "$work/chain.txt" Out1_Amplitude --json) || fail "get --json mixed"
expect_json "$out" "d['value'] is None and d['mixed'] and d['children'] == [0, 1, 2, 3]" "get --json mixed"

out=$("$fpreset" get "$work/chain.txt" No_Such_Field 2>&1) && fail "get of an unknown key succeeded"
expect_in "$out" 'unknown key "No_Such_Field"' "get unknown key"
out=$("$fpreset" get "$work/chain.txt" Out1_Amplitude --child 4 2>&1) && fail "get of child 4 succeeded"
expect_in "$out" "index 4 is out of range" "get bad child"
out=$("$fpreset" get "$work/missing.txt" Out1_Amplitude 2>&1) && fail "get in a missing file succeeded"
expect_in "$out" "Unable to open preset file" "get missing file"

# set: every refused pair names key and value, saves nothing and leaves the
# file as it was, also when good pairs come before it.
cp "$work/chain.txt" "$work/before.txt"
while IFS='|' read -r pair message; do
  out=$("$fpreset" set "$work/chain.txt" Out1_Amplitude=1 "$pair" 2>&1) && fail "set $pair succeeded"
  expect_in "$out" "$message" "set $pair"
  cmp -s "$work/chain.txt" "$work/before.txt" || fail "refused set $pair changed the file"
done <<'EOF'
Dwell_Multiplier=abc|value "abc" for Dwell_Multiplier (real) is not a finite number
Dwell_Multiplier=nan|value "nan" for Dwell_Multiplier (real) is not a finite number
Padlock=2147483648|value "2147483648" for Padlock (integer) is out of the 32-bit integer range
Padlock=-2147483649|value "-2147483649" for Padlock (integer) is out of the 32-bit integer range
Padlock=12abc|value "12abc" for Padlock (integer) is not an integer
Gate_Hz_Option=yes|value "yes" for Gate_Hz_Option (boolean) is not True or False
PresetName=a"b|value "a"b" for PresetName (text) holds a double quote
No_Such_Field=1|unknown key "No_Such_Field"
Out1_Amplitude|"Out1_Amplitude" is not KEY=VALUE
EOF
out=$("$fpreset" set "$work/chain.txt" Padlock=1 --children 7 2>&1) && fail "set in child 7 succeeded"
expect_in "$out" "index 7 is out of range" "set bad child"
cmp -s "$work/chain.txt" "$work/before.txt" || fail "set in child 7 changed the file"
ls "$work" | grep -q '\.tmp$' && fail "a refused set left a temporary file"

out=$("$fpreset" set "$work/chain.txt" Out1_Amplitude=4.5 Gate_Hz_Option=False Padlock=-2147483648 \
  --children 1 2) || fail "set: $out"
expect_in "$out" "Set 3 fields in $work/chain.txt (2 presets)" "set message"
[ "$("$fpreset" get "$work/chain.txt" Out1_Amplitude --children 1 2)" = 4.5 ] || fail "set amplitude"
[ "$("$fpreset" get "$work/chain.txt" Out1_Amplitude --child 0)" = 3 ] || fail "set touched child 0"
[ "$("$fpreset" get "$work/chain.txt" Gate_Hz_Option --child 2)" = False ] || fail "set boolean"
[ "$("$fpreset" get "$work/chain.txt" Padlock --child 1)" = -2147483648 ] || fail "set smallest integer"
grep -q '"Gate_Hz_Option=False"' "$work/chain.txt" || fail "set boolean not stored as False"
# -o saves to another file and leaves FILE alone; a single preset takes no selection.
out=$("$fpreset" set "$work/evening.txt" "Preset_Notes=Short notes" Repeat_Sequence=0 -o "$work/out.txt") \
  || fail "set -o: $out"
cmp -s "$work/evening.txt" "$examples/evening.txt" || fail "set -o changed FILE"
[ "$("$fpreset" get "$work/out.txt" Preset_Notes)" = "Short notes" ] || fail "set -o text"
out=$("$fpreset" info "$work/out.txt")
expect_in "$out" "Total run time: forever  00:17:00" "set Repeat_Sequence=0 resets the run time"

# check: a fixture with one bad entry, one unknown key, one missing base and
# one legacy name, each named on its own line with file, child and key.
mkdir "$work/base"
printf '"PresetName=A"\r\n"Base_Preset=B"\r\n' >"$work/base/A.txt"
printf '"PresetName=B"\r\n"Base_Preset=A"\r\n' >"$work/base/B.txt"
printf '"PresetName=Fine"\r\n"Loaded_Frequencies=1"\r\n' >"$work/base/Fine.txt"
printf '"[Preset]"\r\n"PresetName=One"\r\n"Loaded_Frequencies=7.83,10x,20-30=60"\r\n"Made_Up_Key=1"\r\n"[/Preset]"\r\n"[Preset]"\r\n"PresetName=Two"\r\n"Base_Preset=Nowhere"\r\n"Text4=2"\r\n"[/Preset]"\r\n' \
  >"$work/bad.txt"
printf '"PresetName=Loop"\r\n"Base_Preset=A"\r\n' >"$work/loop.txt"
printf '"PresetName=Good"\r\n"Base_Preset=Fine"\r\n' >"$work/good.txt"
cp "$work/bad.txt" "$work/bad-before.txt"
out=$("$fpreset" check "$work/bad.txt" --base-dir "$work/base/") && fail "check of bad.txt found nothing"
expect_in "$out" "^$work/bad.txt: child 0: Loaded_Frequencies: invalid attribute 'x' in \"10x\"$" "check bad entry"
expect_in "$out" "^$work/bad.txt: child 0: Made_Up_Key: unknown key$" "check unknown key"
expect_in "$out" "^$work/bad.txt: child 1: Base_Preset: base preset \"Nowhere\" cannot be found: Unable to open preset file $work/base/Nowhere.txt" "check missing base"
expect_in "$out" "^$work/bad.txt: child 1: Text4: legacy key name; a save writes it as Repeat_Sequence$" "check legacy name"
expect_in "$out" "^4 problems found.$" "check count"
cmp -s "$work/bad.txt" "$work/bad-before.txt" || fail "check changed the file"
out=$("$fpreset" check "$work/loop.txt" "$work/good.txt" --base-dir "$work/base/") && fail "check of a loop found nothing"
expect_in "$out" "^$work/loop.txt: Base_Preset: base presets loop: A -> B -> A$" "check base loop"
expect_in "$out" "^$work/good.txt: ok$" "check good file"
out=$("$fpreset" check "$work/good.txt" 2>&1) && fail "check without --base-dir found the base"
expect_in "$out" "no base directory given" "check without --base-dir"
out=$("$fpreset" check "$work/good.txt" "$work/evening.txt" "$work/chain.txt" --base-dir "$work/base/") \
  || fail "check of good files: $out"
out=$("$fpreset" check "$work/bad.txt" "$work/missing.txt" --json --base-dir "$work/base/") \
  && fail "check --json of bad files succeeded"
expect_json "$out" "d['problems'] == 5 and not d['files'][0]['ok'] and d['files'][1]['problems'][0]['kind'] == 'open'
  and {(p['child'], p['key'], p['kind']) for p in d['files'][0]['problems']} == {(0, 'Loaded_Frequencies', 'entry'),
  (0, 'Made_Up_Key', 'unknown_key'), (1, 'Base_Preset', 'base'), (1, 'Text4', 'legacy_key')}" "check --json"

# info --json: names, children and times; a byte that is not part of valid
# UTF-8 is kept as the escaped Latin-1 character of its number, valid UTF-8
# as it is.
out=$("$fpreset" info "$work/before.txt" --json) || fail "info --json"
expect_json "$out" "len(d['children']) == 4 and d['children'][3]['index'] == 3" "info --json children"
expect_json "$out" "d['children'][1]['name'] == 'Main set' and d['runtime']['text'] == '02:37:00'
  and d['runtime']['seconds'] == 9420 and d['children'][2]['runtime']['seconds'] == 1800" "info --json times"
printf '"PresetName=Caf\351 \303\251 \342\202 \355\240\200"\r\n"Loaded_Frequencies=1=60"\r\n' >"$work/latin1.txt"
out=$("$fpreset" info "$work/latin1.txt" --json) || fail "info --json of a Latin-1 name"
# A lone byte, valid UTF-8, a cut sequence, an encoded surrogate.
expect_json "$out" "d['name'] == 'Caf\u00e9 \u00e9 \u00e2\u0082 \u00ed\u00a0\u0080' and d['children'] == []" \
  "info --json Latin-1 name"
case "$out" in *'Caf\u00e9 \u00e9'*) ;; *) fail "info --json: non-ASCII not escaped" ;; esac
out=$("$fpreset" get "$work/latin1.txt" PresetName --json) || fail "get --json of a Latin-1 name"
expect_json "$out" "d['value'].startswith('Caf\u00e9 ')" "get --json Latin-1 name"

# plot: an SVG that parses as XML, with each child a labelled band, level
# steps and sloped sweeps of output 1, output 2 in its own colour, the
# repeating program marked; PNG where the build has cairo.
svg_check() {  # svg_check FILE PYTHON-EXPRESSION WHAT; t: all texts, lines: (x1,y1,x2,y2,stroke)
  python3 - "$1" "$2" <<'PY' || fail "$3: $2"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
ns = '{http://www.w3.org/2000/svg}'
t = [e.text or '' for e in root.iter(ns + 'text')]
lines = [(float(e.get('x1')), float(e.get('y1')), float(e.get('x2')), float(e.get('y2')), e.get('stroke'))
         for e in root.iter(ns + 'line')]
sys.exit(0 if eval("(" + sys.argv[2] + ")") else 1)
PY
}
out=$("$fpreset" plot "$work/before.txt" -o "$work/chain.svg") || fail "plot: $out"
svg_check "$work/chain.svg" "'1 Main set  00:34:30' in t and '2 Long hold  00:30:00' in t and '3' in t
  and '0 Warm up  00:08:00    3 Cool down  00:06:00' in t" "plot bands"
svg_check "$work/chain.svg" "'00:10:00' in t and '1 Hz' in t and '100 Hz' in t and '1 kHz' in t" "plot axes"
svg_check "$work/chain.svg" "any('the chain runs 2 times' in x for x in t)" "plot chain repeat"
# 22 level steps (Long hold's one entry ten times over its half hour) and the
# legend's line; one sweep.
svg_check "$work/chain.svg" "sum(1 for l in lines if l[4] == '#1f5ebf' and l[1] == l[3] and l[0] < l[2]) == 23
  and sum(1 for l in lines if l[4] == '#1f5ebf' and l[1] > l[3] and l[0] < l[2]) == 1" "plot steps and sweep"
printf '"PresetName=Pairs \351"
"Loaded_Frequencies=100 C30,200-400=300,l650 Wx"
' >"$work/broken.txt"
out=$("$fpreset" plot "$work/broken.txt" -o "$work/broken.svg" 2>&1) && fail "plot of a program that does not run"
expect_in "$out" "nothing to draw" "plot of a program that does not run"
expect_in "$out" "does not run: Invalid wave in l650 Wx" "plot names the entry that stops the program"
printf '"PresetName=Pairs \351"
"Loaded_Frequencies=100 C30,200-400=300,m5=60"
"Repeat_Sequence=0"
' \
  >"$work/pairs.txt"
out=$("$fpreset" plot "$work/pairs.txt" -o "$work/pairs.svg") || fail "plot of output 2: $out"
svg_check "$work/pairs.svg" "any(l[4] == '#e07a00' and l[1] == l[3] for l in lines)" "plot output 2"
svg_check "$work/pairs.svg" "'Pairs \ufffd' in t and any('repeats forever' in x for x in t)" "plot name and repeat mark"
svg_check "$work/pairs.svg" "'1 entry without a frequency in Hz not drawn' in t" "plot undrawn entry"
# An entry text read again keeps the dwell of its first reading, as the
# library's run time has it: 300 + 300 + 60 + 300 seconds, not 300 + 300 + 60 + 60.
printf '"PresetName=Again"\r\n"Loaded_Frequencies=10=300,7.83,20=60,7.83"\r\n' >"$work/again.txt"
out=$("$fpreset" plot "$work/again.txt" -o "$work/again.svg" 2>&1) || fail "plot of a repeated entry: $out"
printf '%s' "$out" | grep -q "the drawing lasts" && fail "plot of a repeated entry disagrees: $out"
svg_check "$work/again.svg" "'run time 00:16:00' in t and max(l[2] for l in lines if l[4] == '#1f5ebf') > 1000" \
  "plot of a repeated entry"
# Two thousand million repeats of a step are drawn in part, not all.
printf '"PresetName=Many"\r\n"Loaded_Frequencies=5=0,9=10"\r\n"Repeat_Each_Frequency=2000000000"\r\n' \
  >"$work/many.txt"
out=$("$fpreset" plot "$work/many.txt" -o "$work/many.svg" 2>&1) || fail "plot of many repeats: $out"
expect_in "$out" "Many  5555555:33:20: drawn in part" "plot of many repeats"
out=$("$fpreset" plot "$work/missing.txt" -o "$work/missing.svg" 2>&1) && fail "plot of a missing file succeeded"
expect_in "$out" "Unable to open preset file" "plot missing file"
out=$("$fpreset" plot "$work/before.txt" -o "$work/no/such/dir.svg" 2>&1) && fail "plot into a missing folder succeeded"
expect_in "$out" "Unable to write $work/no/such/dir.svg" "plot unwritable"
if out=$("$fpreset" plot "$work/evening.txt" -o "$work/evening.png" 2>&1); then
  [ "$(head -c 8 "$work/evening.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "plot PNG signature"
else
  expect_in "$out" "built without cairo" "plot PNG without cairo"
fi

for cmd in keys get set check plot info import delete move copy paste; do
  out=$("$fpreset" "$cmd" --help 2>&1) || fail "$cmd --help"
  expect_in "$out" "Example: fpreset $cmd" "$cmd --help example"
done

if [ "$failures" -ne 0 ]; then echo "$failures failed"; exit 1; fi
echo "cli tool: all checks passed"
