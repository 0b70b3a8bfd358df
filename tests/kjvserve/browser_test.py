#!/usr/bin/env python3
"""kjvserve in a real browser: headless Chromium driven by Selenium reads a
chapter, looks up references, searches and follows a hit, goes from Malachi
to Matthew and meets a bad reference; then two and three translations side
by side (the sample and two small ones imported from verse lists); then the
pages at a phone's width; a screenshot of a chapter page is left in the
output folder.

  browser_test.py KJVSERVE TEXTGEN BOOKGEN TOPICGEN KJVIMPORT SAMPLES OUTDIR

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

kjvserve, textgen, bookgen, topicgen, kjvimport, samples, outdir = (os.path.abspath(a) for a in sys.argv[1:8])

# Two small translations of a few verses, as verse lists, with their titles.
SMALL = {
    "web": ("World English Bible",
            "JHN 3:16 For God so loved the world, that he gave his only born Son, that whoever believes in him "
            "should not perish, but have eternal life.\n"
            "JHN 3:17 For God didn't send his Son into the world to judge the world, but that the world should be "
            "saved through him.\n"),
    "bbe": ("Bible in Basic English",
            "JHN 3:16 For God had such love for the world that he gave his only Son, so that whoever has faith in "
            "him may not come to destruction but have eternal life.\n"),
}


def build(folder):
    for name in os.listdir(os.path.join(samples, "kjv")):
        shutil.copy(os.path.join(samples, "kjv", name), folder)
    shutil.copy(os.path.join(samples, "topics", "TOPICS.OUT"), folder)
    for exe in (textgen, bookgen, topicgen):
        subprocess.run([exe], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)


def build_small(folder, title, vpl):
    with open(os.path.join(folder, "bible.vpl"), "w", encoding="utf-8") as f:
        f.write(vpl)
    subprocess.run([kjvimport, "bible.vpl"], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    with open(os.path.join(folder, "TITLE.TXT"), "w", encoding="utf-8") as f:
        f.write(title + "\n")
    for exe in (textgen, bookgen):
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
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    # A click that submits a form returns before the next page is there: an
    # element is looked for until it comes (or 10 s).
    driver.implicitly_wait(10)
    return driver


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def main():
    with tempfile.TemporaryDirectory() as scratch:
        db = os.path.join(scratch, "db")
        os.mkdir(db)
        build(db)
        folders = ["kjv=" + db]
        for key, (title, vpl) in SMALL.items():
            folder = os.path.join(scratch, key)
            os.mkdir(folder)
            build_small(folder, title, vpl)
            folders.append(folder)
        args = [kjvserve, "--port", "0"]
        for folder in folders:
            args += ["-C", folder]
        server = subprocess.Popen(args, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        try:
            line = server.stdout.readline()
            check("http://127.0.0.1:" in line, f"no start line: {line!r}")
            base = line.strip().split(" at ")[-1].rstrip("/")
            driver = browser(os.path.join(scratch, "profile"))
            try:
                run(driver, base)
                side_by_side(driver, base)
                phone(driver, base)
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


def side_by_side(driver, base):
    # The translations listed by title; two of them side by side.
    driver.get(base + "/")
    check("King James Version" in driver.title, driver.title)
    listed = [a.text for a in driver.find_elements(By.CSS_SELECTOR, "ul.translations a")]
    check(listed[:3] == ["King James Version", "World English Bible", "Bible in Basic English"], f"listed: {listed}")
    driver.get(base + "/John/3?t=kjv,web")
    check(driver.title == "John 3 \u2013 King James Version \u00b7 World English Bible", driver.title)
    heads = [th.text for th in driver.find_elements(By.CSS_SELECTOR, "table.parallel th")]
    check(heads == ["", "King James Version", "World English Bible"], f"columns: {heads}")
    cells = [td.text for td in driver.find_element(By.ID, "v16").find_elements(By.TAG_NAME, "td")]
    check(cells[0] == "16" and "only begotten Son" in cells[1] and "only born Son" in cells[2], f"John 3:16: {cells}")
    cells = [td.text for td in driver.find_element(By.ID, "v1").find_elements(By.TAG_NAME, "td")]
    check(cells[1].startswith("There was a man of the Pharisees") and cells[2] == "", f"John 3:1: {cells}")

    # Links keep the translations: the next chapter, and the box.
    driver.find_element(By.CSS_SELECTOR, "a[rel=next]").click()
    url = urlparse(driver.current_url)
    check(url.path == "/John/4" and url.query == "t=kjv,web", driver.current_url)
    box(driver, "John 3:16").send_keys(Keys.ENTER)
    check("t=kjv%2Cweb" in driver.current_url or "t=kjv,web" in driver.current_url, driver.current_url)
    row = [td.text for td in driver.find_elements(By.CSS_SELECTOR, "table.parallel tbody td")]
    check(len(row) == 3 and "only begotten Son" in row[1] and "only born Son" in row[2], f"John 3:16 read: {row}")

    # Three side by side, in the order asked for.
    driver.get(base + "/John/3?t=bbe,kjv,web")
    heads = [th.text for th in driver.find_elements(By.CSS_SELECTOR, "table.parallel th")]
    check(heads == ["", "Bible in Basic English", "King James Version", "World English Bible"], f"columns: {heads}")
    check("Bible in Basic English" in driver.find_element(By.CSS_SELECTOR, "p.translation").text, "heading")
    cells = [td.text for td in driver.find_element(By.ID, "v16").find_elements(By.TAG_NAME, "td")]
    check("his only Son" in cells[1] and "only begotten Son" in cells[2] and "only born Son" in cells[3],
          f"John 3:16 of three: {cells}")
    cells = [td.text for td in driver.find_element(By.ID, "v17").find_elements(By.TAG_NAME, "td")]
    check(cells[1] == "" and cells[2] and cells[3], f"John 3:17 of three: {cells}")

    # A word typed in the box is searched.
    driver.get(base + "/")
    box(driver, "begotten").send_keys(Keys.ENTER)
    check(urlparse(driver.current_url).path == "/search", driver.current_url)
    check("verses found" in driver.find_element(By.CSS_SELECTOR, "p.count").text, "no count of the search")


def phone(driver, base):
    # At a phone's width (360 CSS pixels, as a phone shows it) every page
    # fits without scrolling sideways, the search button too.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 360, "height": 740, "deviceScaleFactor": 2, "mobile": True})
    try:
        for page in ("/", "/John/3", "/John/3?t=kjv,web,bbe", "/search?q=believes&t=kjv,web", "/topics"):
            driver.get(base + page)
            width = driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
            check(width == [360, 360], f"{page} at 360 px: {width[0]} px wide in a window of {width[1]}")
            button = driver.find_element(By.XPATH, "//header//button[text()='Search']").rect
            check(button["x"] + button["width"] <= 360, f"{page}: the search button ends at {button}")
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


if __name__ == "__main__":
    main()
