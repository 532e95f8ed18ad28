#!/usr/bin/env bash
# The software-centre entries: each windowed program has one that
# appstreamcli accepts without a single remark, under the id of its desktop
# entry, in Russian and English, with everything a software centre shows.
set -euo pipefail
src=$1
shift
source "${BASH_SOURCE%/*}/test_helpers.sh"

ID_PREFIX=org.example.kit.
for program in "$@"; do
  id=$ID_PREFIX$program
  file=$src/metainfo/$id.metainfo.xml
  [ -f "$file" ] || {
    bad "$program: no $file"
    continue
  }
  report=$(appstreamcli validate --no-net --pedantic --no-color "$file" 2>&1) || bad "$program: $report"
  [ -f "$src/applications/$id.desktop" ] || bad "$program: no desktop entry $id.desktop"
  # value XPATH: the text the entry gives there.
  value() { xmllint --xpath "string($1)" "$file"; }
  [ "$(value /component/id)" = "$id" ] || bad "$program: id $(value /component/id)"
  [ "$(value "/component/launchable[@type='desktop-id']")" = "$id.desktop" ] || bad "$program: launchable"
  [ "$(value "/component/provides/binary")" = "$program" ] || bad "$program: provides no binary $program"
  for lang in en ru; do
    if [ $lang = en ]; then at='[not(@xml:lang)]'; else at="[@xml:lang='$lang']"; fi
    for what in name summary description/p screenshots/screenshot/caption; do
      [ -n "$(value "/component/$what$at")" ] || bad "$program: no $lang $what"
    done
  done
  ru_name=$(grep -m1 '^Name=' "$src/applications/$id.desktop" | cut -d= -f2-)
  [ "$(value "/component/name[@xml:lang='ru']")" = "$ru_name" ] || bad "$program: Russian name is not the menu's $ru_name"
  [ -n "$(value '/component/categories/category')" ] || bad "$program: no categories"
  [[ $(value '/component/screenshots/screenshot/image') == https://* ]] || bad "$program: no screenshot image"
  [ "$(value '/component/content_rating/@type')" = oars-1.1 ] || bad "$program: no content rating"
done
exit $fail
