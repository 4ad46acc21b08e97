#!/bin/sh
# The product's folders include downwards only: platform/ nothing of the
# product above it, chips/ platform/ only, an item family items/framework/,
# chips/ and platform/, never another family. Prints each include that
# breaks this and fails when there is one.
root=${1:-.}
status=0
check() { # folder, pattern of includes it must not have
    hits=$(find "$root/$1" -path '*/tests' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print |
        xargs grep -nE "#include \"($2)" 2>/dev/null)
    if [ -n "$hits" ]; then
        echo "$hits"
        status=1
    fi
}
check platform 'chips/|items/'
check chips 'items/'
check items/framework 'items/(cpu|board|power)/|chips/'
for family in cpu board power; do
    others=$(echo cpu board power | tr ' ' '\n' | grep -vx "$family" | paste -sd'|' -)
    check "items/$family" "items/($others)/"
done
exit $status
