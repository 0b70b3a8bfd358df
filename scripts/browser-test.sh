#!/usr/bin/env bash
# The browser test of kjvserve: installs headless Chromium, its WebDriver
# and Selenium when they are missing (Debian: chromium, chromium-driver,
# python3-selenium; an optional install, the other tests do not need them),
# builds, and runs the test. It leaves a screenshot of a chapter page in
# build/kjvserve-chapter.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
need=()
for package in chromium chromium-driver python3-selenium; do
  dpkg -s "$package" >/dev/null 2>&1 || need+=("$package")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq </dev/null
  apt-get install -y -qq "${need[@]}" </dev/null
fi
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target kjvserve textgen bookgen topicgen
ctest --test-dir build -R KjvserveBrowser --output-on-failure
