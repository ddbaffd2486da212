#!/bin/sh
# The manual pages render without a warning, every program answers --help
# and --version, and every option the door's --help names is in its page.
# Arguments: the pages' folder, the folder of the built programs.
set -u
pages=$1
programs=$2
status=0
for page in "$pages"/*.[68]; do
  warnings=$(LC_ALL=C.UTF-8 groff -ww -z -man -Tutf8 "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page: $warnings"
    status=1
  fi
done
for program in vemofang vemoedit vemorecord vemobull vemokill vemoliga; do
  [ -f "$pages/$program.6" ] || [ -f "$pages/$program.8" ] || { echo "no page for $program"; status=1; }
  version=$("$programs/$program" --version </dev/null) || { echo "$program --version failed"; status=1; }
  [ "$version" = "$program 1.2" ] || { echo "$program --version said: $version"; status=1; }
  help=$("$programs/$program" --help </dev/null) || { echo "$program --help failed"; status=1; }
  [ -n "$help" ] || { echo "$program --help said nothing"; status=1; }
done
for option in $("$programs/vemofang" --help | sed -n 's/^  \(-[-A-Za-z]*\).*/\1/p'); do
  escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
  grep -q -- "$escaped" "$pages/vemofang.6" || { echo "vemofang.6 does not name $option"; status=1; }
done
[ "$status" -eq 0 ] && echo "manual pages: all well"
exit "$status"
