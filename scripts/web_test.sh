#!/bin/sh
# Builds the web page and drives it in headless Chromium (Debian's), against
# the headless backend of the native build in build/: one stage of the tests.
# Screens that differ go to build-web/test-output as NAME-ACTUAL.png and
# NAME-EXPECTED.png; the page's screenshots (phone, desktop, scaled) go
# there too, for a person to look at.
set -eu
cd "$(dirname "$0")/.."
scripts/web.sh -DMARU_WERROR=ON >/dev/null
scripts/install_packages.sh chromium
command -v npm >/dev/null 2>&1 || scripts/install_packages.sh npm
cmake --build build --target md md-server pictures >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --silent)
rm -rf build-web/test-output
# The page's engine (scripts/web.sh installed it) and the native one the
# engine test compares with: setup.sh installs Debian's fairy-stockfish.
node tests/web/web_test.mjs build-web/site build/bin/md build-web/test-output
node tests/web/input_test.mjs build-web/site build/bin/md build-web/test-output
node tests/web/taps_test.mjs build-web/site build/bin/md build-web/test-output
# Online games: the page against a headless md through a real md-server.
node tests/web/online_test.mjs build-web/site build/bin
# The page over https and wss:// against md-server with TLS.
node tests/web/tls_test.mjs build-web/site build/bin
