#!/usr/bin/env bash
# The factory installer over an older install that holds the user's own files:
#   install-test.sh <installer> <built factory folder>
set -euo pipefail
installer="$1"
built="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# An older build: one pack with other bytes, one file the new build no longer has.
old="$work/old"
cp -r "$built" "$old"
pack="Varnel Crunch.varnelrig.zip"
echo "older bytes" > "$old/$pack"
mkdir -p "$old/IRs/Other"
echo "retired" > "$old/IRs/Other/99-retired.wav"
echo "IRs/Other/99-retired.wav" >> "$old/factory-files.txt"
echo "retired too" > "$old/IRs/Other/98-edited.wav"
echo "IRs/Other/98-edited.wav" >> "$old/factory-files.txt"
# Two folders of impulse responses under a group name the new build no longer ships, one of
# which the user also keeps a file of their own in.
for group in "Retired Group" "Retired Shared"; do
  mkdir -p "$old/IRs/$group"
  echo "retired $group" > "$old/IRs/$group/01-retired.wav"
  echo "IRs/$group/01-retired.wav" >> "$old/factory-files.txt"
done

to="$work/installed"
mkdir -p "$to/IRs/Other"
echo "my own pack" > "$to/My Amp.varnelrig.zip"
echo "my own ir" > "$to/IRs/Other/mine.wav"
# A user's file standing where the factory puts one of its own, never installed by us.
echo "# my own list" > "$to/README.txt"

bash "$installer" "$old" "$to" > /dev/null 2>&1
[ "$(cat "$to/$pack")" = "older bytes" ] || fail "the older install did not land"
[ "$(cat "$to/README.txt")" = "# my own list" ] || fail "a user's file was replaced"
# The user edits a factory file of the older install, and keeps a file in a factory folder.
echo "edited by the user" > "$to/IRs/Other/98-edited.wav"
echo "my own ir" > "$to/IRs/Retired Shared/mine.wav"

bash "$installer" "$built" "$to" > /dev/null 2>&1
cmp -s "$built/$pack" "$to/$pack" || fail "an unchanged file of the older install was not updated"
[ ! -e "$to/IRs/Other/99-retired.wav" ] || fail "a retired factory file was left behind"
[ "$(cat "$to/IRs/Other/98-edited.wav")" = "edited by the user" ] || fail "a file the user changed was removed"
[ ! -e "$to/IRs/Retired Group" ] || fail "a folder the factory no longer ships was left behind empty"
[ ! -e "$to/IRs/Retired Shared/01-retired.wav" ] || fail "a retired factory file beside the user's was left behind"
[ "$(cat "$to/IRs/Retired Shared/mine.wav")" = "my own ir" ] || fail "the user's file in a retired folder changed"
[ "$(cat "$to/My Amp.varnelrig.zip")" = "my own pack" ] || fail "the user's pack changed"
[ "$(cat "$to/IRs/Other/mine.wav")" = "my own ir" ] || fail "the user's impulse response changed"
[ "$(cat "$to/README.txt")" = "# my own list" ] || fail "a user's file was replaced on the second install"
while IFS= read -r path; do
  case "$path" in ''|'#'*|README.txt) continue ;; esac
  cmp -s "$built/$path" "$to/$path" || fail "$path was not installed"
done < "$built/factory-files.txt"

# Installing again changes nothing.
before="$(cd "$to" && find . -type f ! -name .installed-files -exec sha256sum {} + | sort)"
bash "$installer" "$built" "$to" > /dev/null 2>&1
after="$(cd "$to" && find . -type f ! -name .installed-files -exec sha256sum {} + | sort)"
[ "$before" = "$after" ] || fail "a second install changed files"
echo "factory install: ok"
