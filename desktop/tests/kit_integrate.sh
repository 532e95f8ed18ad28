#!/usr/bin/env bash
# kit-integrate against a temporary home: what it writes for Nautilus and
# Thunar, that the Nautilus scripts hand the selection over one path an
# argument, and that --remove takes back exactly what was added.
set -uo pipefail
script=$1
source "${BASH_SOURCE%/*}/test_helpers.sh"

expect() { # expect DESCRIPTION COMMAND...
  local what=$1
  shift
  "$@" || bad "$what"
}

# The programs sit next to kit-integrate, in a folder whose name needs every
# kind of quoting: shell, XML and Thunar's %-sequences.
bin="$work/it's 100% & <bin>"
mkdir -p "$bin"
cp "$script" "$bin/kit-integrate"
for program in foldertwin bytetwin hexview fitcalc filecipher namecopy parentopen; do
  fake_program "$bin" "$program"
done

run_integrate() { # run_integrate HOME [--remove]
  local home=$1
  shift
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" XDG_CONFIG_DIRS="$work/system" \
    "$bin/kit-integrate" "$@" >/dev/null
}

action_ids() { grep -o '<unique-id>[^<]*</unique-id>' "$1" | sort | tr -d '\n'; }

OURS='<unique-id>kit-integrate-bytetwin</unique-id><unique-id>kit-integrate-filecipher</unique-id><unique-id>kit-integrate-foldertwin</unique-id><unique-id>kit-integrate-hexview</unique-id><unique-id>kit-integrate-namecopy</unique-id><unique-id>kit-integrate-parentopen</unique-id>'

# --- A home with actions of its own: uca.xml is a link into a dotfiles folder.
home=$work/home
uca=$home/.config/Thunar/uca.xml
scripts=$home/.local/share/nautilus/scripts
mkdir -p "$home/dotfiles" "$(dirname "$uca")" "$scripts"
cat >"$home/dotfiles/uca.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<actions>
<action>
	<icon>utilities-terminal</icon>
	<name>Open Terminal Here</name>
	<unique-id>1496309999999999-1</unique-id>
	<command>exo-open --working-directory %f --launch TerminalEmulator</command>
	<description>Example for a custom action</description>
	<patterns>*</patterns>
	<startup-notify/>
	<directories/>
</action>
</actions>
EOF
chmod 600 "$home/dotfiles/uca.xml"
ln -s ../../dotfiles/uca.xml "$uca"
cp "$home/dotfiles/uca.xml" "$work/uca.before"
printf '#!/bin/sh\necho mine\n' >"$scripts/My script"
chmod 755 "$scripts/My script"

expect "add to a home with actions" run_integrate "$home"
expect "uca.xml stays a link" test -L "$uca"
expect "uca.xml keeps its mode" test "$(stat -c %a "$home/dotfiles/uca.xml")" = 600
expect "uca.xml is well-formed" xmllint --noout "$uca"
expect "uca.xml holds the user's action and ours" \
  test "$(action_ids "$uca")" = "<unique-id>1496309999999999-1</unique-id>$OURS"
expect "the user's action is untouched" grep -qF "$(sed -n '/<action>/,/<\/action>/p' "$work/uca.before")" "$uca"
command=$(xmllint --xpath 'string(//action[unique-id="kit-integrate-foldertwin"]/command)' "$uca")
# Thunar turns %% into % and %F into the selected paths, then splits the line
# as the shell would (xargs splits quoted words alike): the first word must be
# the program, exactly.
words=$(printf '%s' "${command//%%/%}" | xargs printf '%s|')
expect "Thunar command runs $bin/foldertwin on %F (got $command)" test "$words" = "$bin/foldertwin|%F|"
hexview_command=$(xmllint --xpath 'string(//action[unique-id="kit-integrate-hexview"]/command)' "$uca")
expect "the viewer's Thunar command takes one file" test "${hexview_command##* }" = %f
expect "folders-only action is offered for folders only" \
  test "$(xmllint --xpath 'count(//action[unique-id="kit-integrate-foldertwin"]/*[self::directories or self::other-files])' "$uca")" = 1
cp "$uca" "$work/uca.added"
ls "$scripts" >"$work/scripts.added"
expect "six Nautilus scripts and the user's" test "$(wc -l <"$work/scripts.added")" = 7

expect "adding again" run_integrate "$home"
expect "adding again changes nothing in uca.xml" cmp -s "$uca" "$work/uca.added"
expect "adding again changes nothing in the scripts" diff <(ls "$scripts") "$work/scripts.added"

# --- The Nautilus scripts.
sel=$work/sel
quoted="$sel/it's \"a b\""
broken="$sel/line
break"
cyrillic="$sel/Папка с файлами"
mkdir -p "$sel" "$cyrillic"
touch "$quoted" "$broken"
list="$quoted
$broken
$cyrillic
"
bytetwin_script="$scripts/Найти одинаковые файлы"
hexview_script="$scripts/Открыть в шестнадцатеричном просмотре"
expect "Nautilus scripts are executable" test -x "$bytetwin_script" -a -x "$hexview_script"

# nautilus_run SCRIPT DIR LIST ARGS...: starts SCRIPT as Nautilus does.
nautilus_run() {
  local script=$1 dir=$2 list=$3
  shift 3
  rm -f "$work/runs/"*
  (cd "$dir" && NAUTILUS_SCRIPT_SELECTED_FILE_PATHS=$list "$script" "$@")
}

# wait_runs PROGRAM COUNT: waits for runs started in the background.
wait_runs() {
  for _ in $(seq 50); do
    [ "$(find "$work/runs" -name "$1.*" | wc -l)" -ge "$2" ] && return
    sleep 0.1
  done
}

# Arguments relative to the folder on view: taken whole, made absolute.
nautilus_run "$bytetwin_script" "$sel" "$list" "it's \"a b\"" "line
break" "Папка с файлами"
expect "script passes the selected names whole (got $(runs bytetwin '#'))" \
  test "$(runs bytetwin '#')" = "$quoted|$broken|$cyrillic|#"
# Paths from a search view arrive absolute.
nautilus_run "$bytetwin_script" / "$list" "$quoted" "$broken" "$cyrillic"
expect "script passes absolute paths whole (got $(runs bytetwin '#'))" \
  test "$(runs bytetwin '#')" = "$quoted|$broken|$cyrillic|#"
# Without arguments matching the list, the list is split at its line breaks.
nautilus_run "$bytetwin_script" / "$quoted
$cyrillic
"
expect "script reads the list (got $(runs bytetwin '#'))" test "$(runs bytetwin '#')" = "$quoted|$cyrillic|#"
nautilus_run "$bytetwin_script" / ""
expect "script without a selection runs the program without paths" test "$(runs bytetwin '#')" = "#"
nautilus_run "$hexview_script" "$sel" "$quoted
$cyrillic
" "it's \"a b\"" "Папка с файлами"
wait_runs hexview 2
expect "the viewer's script opens each file in a window of its own (got $(runs hexview '#'))" \
  test "$(runs hexview '#')" = "$(printf '%s|#\n%s|#\n' "$quoted" "$cyrillic" | sort | tr -d '\n')"

# --- Removing.
expect "remove" run_integrate "$home" --remove
expect "uca.xml is as before" cmp -s "$home/dotfiles/uca.xml" "$work/uca.before"
expect "uca.xml stays a link" test -L "$uca"
expect "only the user's script is left" test "$(ls "$scripts")" = "My script"
expect "remove again" run_integrate "$home" --remove
expect "removing again changes nothing" cmp -s "$home/dotfiles/uca.xml" "$work/uca.before"

# Thunar rewrites uca.xml in its own layout when the user edits an action;
# ours are still found by their ids.
run_integrate "$home"
sed -i 's/^\t\+//; s|</action>|</action>\n|' "$home/dotfiles/uca.xml"
expect "remove after Thunar rewrote uca.xml" run_integrate "$home" --remove
expect "none of ours left" test "$(action_ids "$uca")" = "<unique-id>1496309999999999-1</unique-id>"
expect "still well-formed" xmllint --noout "$uca"

# --- A home without uca.xml: Thunar shows the system-wide actions, which
# must stay; removing leaves no uca.xml behind.
mkdir -p "$work/system/Thunar"
cp "$work/uca.before" "$work/system/Thunar/uca.xml"
home2=$work/home2
expect "add to a fresh home" run_integrate "$home2"
expect "the system-wide action is kept" \
  test "$(action_ids "$home2/.config/Thunar/uca.xml")" = "<unique-id>1496309999999999-1</unique-id>$OURS"
expect "remove from the fresh home" run_integrate "$home2" --remove
expect "no uca.xml left" test ! -e "$home2/.config/Thunar/uca.xml"
expect "no scripts left" test -z "$(ls -A "$home2/.local/share/nautilus/scripts")"

rm -r "$work/system"
home3=$work/home3
expect "add without any uca.xml" run_integrate "$home3"
expect "new uca.xml is well-formed" xmllint --noout "$home3/.config/Thunar/uca.xml"
expect "new uca.xml holds ours" test "$(action_ids "$home3/.config/Thunar/uca.xml")" = "$OURS"
expect "remove" run_integrate "$home3" --remove
expect "no uca.xml left" test ! -e "$home3/.config/Thunar/uca.xml"

# --- A uca.xml it cannot read is left alone, and nothing is added.
home4=$work/home4
mkdir -p "$home4/.config/Thunar"
printf '<actions>\n<action><name>cut short' >"$home4/.config/Thunar/uca.xml"
cp "$home4/.config/Thunar/uca.xml" "$work/broken.before"
run_integrate "$home4" 2>/dev/null && bad "add to a broken uca.xml succeeded"
expect "broken uca.xml untouched" cmp -s "$home4/.config/Thunar/uca.xml" "$work/broken.before"
expect "no scripts added beside a broken uca.xml" test ! -e "$home4/.local/share/nautilus/scripts/Найти одинаковые файлы"

# --- Without the programs beside it, it writes nothing.
mkdir "$work/alone"
cp "$script" "$work/alone/kit-integrate"
HOME=$work/home5 "$work/alone/kit-integrate" >/dev/null 2>&1 && bad "add without the programs succeeded"
expect "nothing written without the programs" test ! -e "$work/home5"

exit $fail
