#!/bin/sh
# The web page's figures (bench/probe/web_page.mjs): builds the page and the
# browser test's tools first.
set -eu
cd "$(dirname "$0")/../.."
scripts/web.sh >/dev/null
scripts/install_packages.sh chromium
(cd tests/web && npm ci --no-audit --no-fund --silent)
node bench/probe/web_page.mjs build-web/site "$@"
