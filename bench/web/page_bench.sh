#!/bin/sh
# The web page's benchmark against a trivial page (bench/web/page_bench.mjs):
# builds the page and the browser test's tools first.
# Usage: bench/web/page_bench.sh [RUNS] [CPU_SECONDS]
set -eu
cd "$(dirname "$0")/../.."
scripts/web.sh >/dev/null
scripts/install_packages.sh chromium
(cd tests/web && npm ci --no-audit --no-fund --silent)
node bench/web/page_bench.mjs build-web/site "$@"
