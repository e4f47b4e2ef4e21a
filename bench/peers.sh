#!/bin/sh
# Start-up, memory and key-to-preview figures of our program beside Debian's peer Markdown editors
# (ghostwriter, Apostrophe, ReText), printed as one table with the goals. The peers are installed from
# Debian's packages only to be run as black boxes.
#   bench/peers.sh [--binary PATH] [--runs N] [--quick]      (ZUVRA_BINARY also names the program)
set -eu
cd "$(dirname "$0")/.."

packages="ghostwriter apostrophe retext python3-xlib python3-numpy"
missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    echo "installing$missing" >&2
    # shellcheck disable=SC2086
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing >&2 || {
        $sudo apt-get update >&2
        # shellcheck disable=SC2086
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing >&2
    }
fi

exec node bench/desktop.mjs --peers "$@"
