#!/usr/bin/env bash
# The browser test of kjvserve: installs headless Chromium, its WebDriver
# and Selenium when they are missing (Debian: chromium, chromium-driver,
# python3-selenium; an optional install, the other tests do not need them),
# builds, and runs the test. It leaves a screenshot of a chapter page in
# build/kjvserve-chapter.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh chromium chromium-driver:/usr/bin/chromedriver \
  python3-selenium:/usr/lib/python3/dist-packages/selenium
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target kjvserve textgen bookgen topicgen kjvimport
ctest --test-dir build -R KjvserveBrowser --output-on-failure
