#!/bin/sh
# End-to-end checks of what fpreset writes and refuses: outputs that appear
# whole or not at all (an old file byte for byte as it was after a failure,
# no new file, no temporary file left, --append adding a whole result or
# nothing, the mode and links of a target kept), files that are no preset,
# and line ends that the reader does not read as they were meant.
set -u
. "$(dirname "$0")/cli_lib.sh"
evening="$examples/evening.txt"
cd "$work" || exit 1

printf 'Count:1\nSet:10\nName:Bad\nDuration:abc\n' >badsets.txt
printf '"PresetName=p"\r\n"Loaded_Programs=A"\r\n' >noprog.txt

# Each failing command, given an existing -o file and then a new one: the
# existing file stays as it was, the new one never appears, nothing is left
# beside them.
while IFS='|' read -r what args; do
  printf 'keep\r\n' >keep.txt
  # shellcheck disable=SC2086
  out=$("$fpreset" $args -o keep.txt 2>&1) && fail "$what succeeded: $out"
  [ "$(cat keep.txt)" = "$(printf 'keep\r\n')" ] || fail "$what: the existing output was changed"
  # shellcheck disable=SC2086
  "$fpreset" $args -o new.txt >/dev/null 2>&1 && fail "$what succeeded"
  [ -e new.txt ] && fail "$what: a new output appeared" && rm -f new.txt
  # shellcheck disable=SC2086
  "$fpreset" $args -o keep.txt --append >/dev/null 2>&1
  [ "$(cat keep.txt)" = "$(printf 'keep\r\n')" ] || fail "$what --append: the output was added to"
  left=$(ls | grep -v -x -e keep.txt -e badsets.txt -e noprog.txt)
  [ -z "$left" ] || fail "$what left files behind: $left"
done <<EOF2
convert|convert $evening badsets.txt
chain|chain $evening badsets.txt
csv|csv noprog.txt
twogen|twogen $evening $evening
EOF2
# (--append exists only for the merge outputs; convert and chain refuse it
# as a usage error, which changes nothing either.)

# A command that succeeds replaces the file; --append adds to it.
printf 'old\r\n' >real.txt
"$fpreset" csv "$examples/session-chain.txt" -o real.txt --append || fail "csv --append"
[ "$(head -1 real.txt)" = "$(printf 'old\r')" ] && [ "$(grep -c 'Warm up' real.txt)" -eq 1 ] \
  || fail "csv --append: expected the old line, then the rows: $(cat real.txt)"

# The mode is kept, and a symbolic link stays a link to the file that now
# holds the result; a FIFO is written as it is, never replaced by a plain
# file. Links, modes and FIFOs are POSIX's: a Windows fpreset (run through
# the emulator's wrapper script) has none of them to keep.
if head -c 300 "$fpreset" | grep -q -a wine; then windows=1; else windows=0; fi
if [ "$windows" -eq 0 ]; then
  chmod 640 real.txt
  ln -s real.txt link.txt
  "$fpreset" csv "$examples/session-chain.txt" -o link.txt || fail "csv through a link"
  [ -L link.txt ] || fail "the link to the output was replaced by a file"
  [ "$(grep -c 'Warm up' real.txt)" -eq 1 ] && ! grep -q '^old' real.txt || fail "csv through a link: $(cat real.txt)"
  case $(ls -l real.txt) in -rw-r-----*) ;; *) fail "the output lost its mode: $(ls -l real.txt)" ;; esac
  rm -f link.txt
  # A merge output and an edit's save alike (the reader gives up after a
  # while, should the FIFO be replaced and never opened).
  while IFS='|' read -r args want; do
    mkfifo pipe 2>/dev/null || break
    timeout 20 cat pipe >piped.txt &
    # shellcheck disable=SC2086
    "$fpreset" $args -o pipe >/dev/null || fail "$args -o FIFO"
    [ -p pipe ] || fail "$args -o FIFO replaced the FIFO with a file"
    wait
    expect_in "$(cat piped.txt)" "$want" "$args -o FIFO"
    rm -f pipe piped.txt
  done <<EOF2
csv $examples/session-chain.txt|"Warm up",CUST
set $examples/evening.txt Out1_Amplitude=2|^"Out1_Amplitude=2"
EOF2
  # /dev/stdout on a pipe: a link to a pipe, not a file beside which a
  # temporary file can be made.
  if [ -e /dev/stdout ]; then
    out=$("$fpreset" csv "$examples/session-chain.txt" -o /dev/stdout | cat) || fail "csv -o /dev/stdout"
    expect_in "$out" '"Warm up",CUST' "csv -o /dev/stdout into a pipe"
    out=$("$fpreset" set "$examples/evening.txt" Out1_Amplitude=2 -o /dev/stdout | cat) || fail "set -o /dev/stdout"
    expect_in "$out" '^"Out1_Amplitude=2"' "set -o /dev/stdout into a pipe"
  fi
else
  # Windows's devices are names (NUL, and nul.txt too), written as they are.
  "$fpreset" csv "$examples/session-chain.txt" -o NUL || fail "csv -o NUL"
  "$fpreset" csv "$examples/session-chain.txt" -o nul.txt || fail "csv -o nul.txt"
fi
rm -f real.txt

# A file in which no line has a known key and no [Preset] block is no
# preset: check says so, and every editing command refuses it unchanged.
printf 'root:x:0:0:root:/root:/bin/sh\nPresetName=looks like one\n' >passwd.txt
printf '{"Out1": 4.5}\n' >data.json
cp passwd.txt passwd.before
out=$("$fpreset" check passwd.txt data.json) && fail "check of text that is no preset succeeded"
[ "$(printf '%s\n' "$out" | grep -c 'not a preset file')" -eq 2 ] || fail "check of text: $out"
cp "$examples/evening.txt" one.txt
while IFS='|' read -r what args; do
  # shellcheck disable=SC2086
  out=$("$fpreset" $args 2>&1 </dev/null) && fail "$what of text that is no preset succeeded"
  expect_in "$out" "not a preset file" "$what of text"
  cmp -s passwd.txt passwd.before || fail "$what changed text that is no preset"
done <<EOF2
set|set passwd.txt Out1_Amplitude=4.5
import|import passwd.txt one.txt
delete|delete passwd.txt 0
move|move passwd.txt 0 --down
paste|paste passwd.txt
EOF2
"$fpreset" set passwd.txt Out1_Amplitude=4.5 --force >/dev/null || fail "set --force"
[ "$("$fpreset" get passwd.txt Out1_Amplitude)" = 4.5 ] || fail "set --force did not set"

# Line ends the reader does not read as the writer meant, as the reader
# itself reads them; CR LF, LF and a last quoted line without an end read whole.
printf '"Out1_Amplitude=1"\r"Duty_Cycle=30"\r' >old-mac.txt
printf '"Out1_Amplitude=1"\r\nDuty_Cycle=30' >cut.txt
printf '"Out1_Amplitude=1"\n"Duty_Cycle=30"\n' >lf.txt
printf '"Out1_Amplitude=1"\r\n"Duty_Cycle=30"' >quoted-end.txt
while IFS='|' read -r file status want; do
  out=$("$fpreset" check "$file")
  [ $? -eq "$status" ] || fail "check $file: exit status, output: $out"
  expect_in "$out" "$want" "check $file"
done <<'EOF2'
old-mac.txt|1|lines end with CR alone
cut.txt|1|the last line has no line end and the reader drops it: Duty_Cycle=30
lf.txt|0|lf.txt: ok
quoted-end.txt|0|quoted-end.txt: ok
EOF2

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all checks passed"
