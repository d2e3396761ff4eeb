#!/usr/bin/env bash
# The browser test: installs its driver with `npm ci` (no browser is downloaded) and runs it
# against the program. Usage: run.sh PROGRAM SCREENSHOT_DIR. Exit 77 (skipped) without chromium.
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -x /usr/bin/chromium ]; then
  echo "SKIP: /usr/bin/chromium is missing (Debian package chromium); the browser test needs it."
  exit 77
fi
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
mkdir -p "$2"
TPM_PROGRAM="$1" TPM_SCREENSHOTS="$2" exec node --test web.test.mjs
