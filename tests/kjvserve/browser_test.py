#!/usr/bin/env python3
"""kjvserve in a real browser: headless Chromium driven by Selenium reads a
chapter, looks up references, searches and follows a hit, goes from Malachi
to Matthew and meets a bad reference; a screenshot of a chapter page is left
in the output folder.

  browser_test.py KJVSERVE TEXTGEN BOOKGEN TOPICGEN SAMPLES OUTDIR

Exits 77 (skipped) with a line saying what is missing when Chromium, its
driver or Selenium is not installed (bash scripts/browser-test.sh installs
them)."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
from urllib.parse import urlparse

SKIP = 77


def skip(why):
    print(f"SKIPPED: {why} (bash scripts/browser-test.sh installs it)")
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    skip(f"Selenium is not installed for {sys.executable}")

BROWSER = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver") or "/usr/lib/chromium/chromedriver"
if not BROWSER:
    skip("Chromium is not installed")
if not os.access(DRIVER, os.X_OK):
    skip("chromedriver is not installed")

kjvserve, textgen, bookgen, topicgen, samples, outdir = (os.path.abspath(a) for a in sys.argv[1:7])


def build(folder):
    for name in os.listdir(os.path.join(samples, "kjv")):
        shutil.copy(os.path.join(samples, "kjv", name), folder)
    shutil.copy(os.path.join(samples, "topics", "TOPICS.OUT"), folder)
    for exe in (textgen, bookgen, topicgen):
        subprocess.run([exe], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = BROWSER
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=800,1000", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service(DRIVER), options=options)


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def main():
    with tempfile.TemporaryDirectory() as scratch:
        db = os.path.join(scratch, "db")
        os.mkdir(db)
        build(db)
        server = subprocess.Popen([kjvserve, "-C", db, "--port", "0"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        try:
            line = server.stdout.readline()
            check("http://127.0.0.1:" in line, f"no start line: {line!r}")
            base = line.strip().split(" at ")[-1].rstrip("/")
            driver = browser(os.path.join(scratch, "profile"))
            try:
                run(driver, base)
            finally:
                driver.quit()
        finally:
            server.send_signal(signal.SIGTERM)
            status = server.wait(timeout=20)
        check(status == 0, f"kjvserve ended with {status} after SIGTERM")
    print("browser test passed")


def box(driver, text):
    field = driver.find_element(By.NAME, "q")
    field.clear()
    field.send_keys(text)
    return field


def verses(driver):
    return [p.text for p in driver.find_elements(By.CSS_SELECTOR, "p.v")]


def run(driver, base):
    # The books, Genesis, its chapter 1, verse 1.
    driver.get(base + "/")
    genesis = driver.find_element(By.XPATH, "//li[a[text()='Genesis']]")
    genesis.find_element(By.LINK_TEXT, "1").click()
    check(urlparse(driver.current_url).path == "/Gen/1", driver.current_url)
    check(driver.find_element(By.TAG_NAME, "h1").text == "Genesis 1", "heading of Genesis 1")
    verse = driver.find_element(By.ID, "v1").text
    check(verse == "1 In the beginning God created the heaven and the earth.", verse)

    # References typed in the box.
    box(driver, "John 3:16,18").send_keys(Keys.ENTER)
    found = verses(driver)
    check(len(found) == 2, f"John 3:16,18 gave {found}")
    check(found[0].startswith("John 3:16 For God so loved the world"), found[0])
    check(found[1].startswith("John 3:18 He that believeth on him"), found[1])

    # A search, and its first hit in its chapter.
    box(driver, "living water")
    driver.find_element(By.XPATH, "//header//button[text()='Search']").click()
    check("verses found" in driver.find_element(By.CSS_SELECTOR, "p.count").text, "no count of the search")
    marks = [m.text.lower() for m in driver.find_elements(By.TAG_NAME, "mark")]
    check("living" in marks and "water" in marks, f"marked: {marks}")
    first = driver.find_element(By.CSS_SELECTOR, "p.v a.ref")
    place = first.text
    first.click()
    url = urlparse(driver.current_url)
    target = driver.find_element(By.ID, url.fragment)
    check(url.fragment.startswith("v") and target.text.split(" ")[0] == url.fragment[1:], driver.current_url)
    check(driver.find_element(By.TAG_NAME, "h1").text == place.split(":")[0], f"{place} in {driver.current_url}")
    check("living" in target.text.lower(), target.text)

    # From the last chapter of the Old Testament to the first of the New.
    driver.get(base + "/Mal/4")
    driver.find_element(By.CSS_SELECTOR, "a[rel=next]").click()
    check(urlparse(driver.current_url).path == "/Matt/1", driver.current_url)
    check(driver.find_element(By.TAG_NAME, "h1").text == "Matthew 1", "heading of Matthew 1")

    # A bad reference shows its message.
    box(driver, "Hezekiah 3:1").send_keys(Keys.ENTER)
    errors = [e.text for e in driver.find_elements(By.CSS_SELECTOR, "p.error")]
    check(errors == ['Hezekiah 3:1: no book is named "Hezekiah"'], f"errors: {errors}")
    check(verses(driver) == [], "verses for a bad reference")

    # A chapter page for the test's output.
    driver.get(base + "/Ps/23")
    shot = os.path.join(outdir, "kjvserve-chapter.png")
    check(driver.save_screenshot(shot), "no screenshot")
    print(f"screenshot: {shot}")


if __name__ == "__main__":
    main()
