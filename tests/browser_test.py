#!/usr/bin/python3
"""The page in Chromium, headless, as a person uses it, from disk with the
network off: choose a program, type each line only once its prompt shows,
press Enter (or Ctrl-D, or the end-of-input button), and read the console's
output and error text and the exit status.

usage: browser_test.py PAGE_DIR CHROMIUM CHROMEDRIVER [SCREENSHOT]
"""
import functools
import http.server
import os
import pathlib
import shutil
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

CHARGROUP = "Unesite string s\nUnesite string t\n"
BALANCEPT = "Unesite string S\n"
DIGITMAX = "Unesite prirodan trocifren broj M\n"
EOF_BUTTON = object()  # clicks "Kraj unosa" after the text in the line
CTRL_D = object()  # Ctrl-D after the text in the line

# name, program, [(prompt shown before the line is typed, line, how it ends)],
# out, err, status. A line ending in Keys.ENTER is a line and its newline.
ROWS = [
    ("chargroup_one_token_a_line", "chargroup",
     [("Unesite string s\n", "abcabc", Keys.ENTER), ("Unesite string t\n", "b", Keys.ENTER)],
     CHARGROUP + "bbacac", "", 0),
    ("chargroup_both_tokens_on_one_line", "chargroup",
     [("Unesite string s\n", "programiranje ram", Keys.ENTER)],
     CHARGROUP + "rramrapoginje", "", 0),
    ("chargroup_letters_typed_go_in_as_utf8", "chargroup",
     # čaša by ćao: č and ć share their first byte, which moves alone and
     # shows as U+FFFD, as the second byte of č does.
     [("Unesite string s\n", "čaša ćao", Keys.ENTER)],
     CHARGROUP + "\ufffdaa\ufffdš", "", 0),
    ("chargroup_end_of_input_button_ends_the_last_token", "chargroup",
     [("Unesite string s\n", "ab", Keys.ENTER), ("Unesite string t\n", "b", EOF_BUTTON)],
     CHARGROUP + "ba", "", 0),
    ("chargroup_ctrl_d_on_an_empty_line_ends_input", "chargroup",
     [("Unesite string s\n", "abc", Keys.ENTER), ("Unesite string t\n", "", CTRL_D)],
     CHARGROUP, "chargroup: string t nije unet: ulaz je zavrsen\n", 1),
    # As at a terminal: the text goes without a newline, so t may go on;
    # only a Ctrl-D on the empty line then ends it.
    ("chargroup_ctrl_d_after_text_hands_it_over", "chargroup",
     [("Unesite string s\n", "ab b", CTRL_D), ("Unesite string t\n", "", CTRL_D)],
     CHARGROUP + "ba", "", 0),
    ("chargroup_overlong_s_rejected_before_second_prompt", "chargroup",
     [("Unesite string s\n", "abcdefghijklmnopqrst", Keys.ENTER)],
     "Unesite string s\n", "chargroup: string s je duzi od 19 znakova\n", 1),
    ("balancept_finds_the_point", "balancept",
     [(BALANCEPT, "a1b1a", Keys.ENTER)], BALANCEPT + "Pozicija balansa je: 2\n", "", 0),
    ("balancept_empty_input", "balancept",
     [(BALANCEPT, "", EOF_BUTTON)], BALANCEPT, "balancept: string nije unet: ulaz je zavrsen\n", 1),
    ("balancept_empty_lines_are_waited_past", "balancept",
     [(BALANCEPT, "", Keys.ENTER), ("", "  ", Keys.ENTER), ("", "a1b1a", Keys.ENTER)],
     BALANCEPT + "Pozicija balansa je: 2\n", "", 0),
    ("digitmax_sorts_the_digits", "digitmax",
     [(DIGITMAX, "352", Keys.ENTER)], DIGITMAX + "2 5 3\n532", "", 0),
    # Cut anywhere, the zeros would leave a number that is not 352.
    ("digitmax_a_long_line_reaches_the_program_whole", "digitmax",
     [(DIGITMAX, "0" * 3000 + "352", Keys.ENTER)], DIGITMAX + "2 5 3\n532", "", 0),
    ("digitmax_out_of_range", "digitmax",
     [(DIGITMAX, "2147483648", Keys.ENTER)], DIGITMAX,
     "digitmax: M je van opsega od -2147483648 do 2147483647\n", 1),
]

TEXT = """return Array.from(document.querySelectorAll('#console [data-stream="' + arguments[0] + '"]'))
  .map(function (e) { return e.textContent; }).join('');"""


def headless(chromium, profile):
    """Options for a headless Chromium in a profile of its own, which asks
    the network for nothing of its own accord."""
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile):
        options.add_argument(flag)
    # Chromium's sandbox refuses to start as root.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return options


def offline(driver):
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": True, "latency": 0, "downloadThroughput": 0, "uploadThroughput": 0})


def start(chromium, chromedriver, width):
    profile = tempfile.mkdtemp(prefix="konzola-chromium-")
    driver = webdriver.Chrome(service=Service(chromedriver),
                              options=headless(chromium, profile))
    # A phone's screen: headless Chromium keeps its window wider than that.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": 640, "deviceScaleFactor": 1, "mobile": True})
    offline(driver)
    return driver, profile


def text(driver, stream):
    return driver.execute_script(TEXT, stream)


def check_row(driver, url, row):
    name, program, turns, out, err, status = row
    driver.get(url + "?program=" + program)
    wait = WebDriverWait(driver, 10)
    shown = ""
    line = driver.find_element(By.ID, "line")
    for prompt, typed, end in turns:
        shown += prompt
        # Nothing is typed before its prompt shows: a program that read
        # first would leave this waiting.
        try:
            wait.until(lambda d: text(d, "out") == shown)
        except TimeoutException:
            return "%s: waited for %r before typing %r, console shows %r" % (
                name, shown, typed, text(driver, "out"))
        if end is EOF_BUTTON:
            line.send_keys(typed)
            driver.find_element(By.ID, "eof").click()
        elif end is CTRL_D:
            line.send_keys(typed + Keys.CONTROL + "d" + Keys.NULL)
        else:
            line.send_keys(typed + end)
    try:
        wait.until(lambda d: d.find_element(By.ID, "status").get_attribute("data-status"))
    except TimeoutException:
        return "%s: no status; out %r, err %r" % (name, text(driver, "out"), text(driver, "err"))
    got = (text(driver, "out"), text(driver, "err"),
           int(driver.find_element(By.ID, "status").get_attribute("data-status")))
    if got != (out, err, status):
        return "%s: got out %r, err %r, status %d; want out %r, err %r, status %d" % (
            (name,) + got + (out, err, status))
    return None


def check_again(driver, url):
    """The program runs again, afresh, and the chooser picks another."""
    driver.get(url + "?program=digitmax")
    wait = WebDriverWait(driver, 10)
    line = driver.find_element(By.ID, "line")
    wait.until(lambda d: text(d, "out") == DIGITMAX)
    line.send_keys("352" + Keys.ENTER)
    wait.until(lambda d: d.find_element(By.ID, "status").get_attribute("data-status") == "0")
    driver.find_element(By.ID, "run").click()
    wait.until(lambda d: text(d, "out") == DIGITMAX)
    if driver.find_element(By.ID, "status").get_attribute("data-status") is not None:
        return "again: the status of the last run stays"
    line.send_keys("x" + Keys.ENTER)
    wait.until(lambda d: d.find_element(By.ID, "status").get_attribute("data-status") == "1")
    if (text(driver, "out"), text(driver, "err")) != (DIGITMAX, "digitmax: M nije ceo broj\n"):
        return "again: got out %r, err %r" % (text(driver, "out"), text(driver, "err"))
    # Keyboard alone: Tab back to the chooser, pick balancept with the arrows.
    chooser = driver.find_element(By.ID, "program")
    chooser.send_keys(Keys.HOME)
    wait.until(lambda d: text(d, "out") == CHARGROUP[:17])
    entries = driver.execute_script(
        "return performance.getEntriesByType('resource').map(function (e) { return e.name; });")
    folder = url.rsplit("/", 1)[0] + "/"
    outside = [e for e in entries if not e.startswith(folder)]
    if outside:
        return "again: requests outside the page's folder: %r" % outside
    return None


def check_served(driver, page):
    """Served as static files, from this machine alone, it works the same."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(Quiet, directory=page)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
        "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
    try:
        url = "http://127.0.0.1:%d/index.html" % server.server_address[1]
        for row in ROWS:
            if row[0] in SERVED:
                failure = check_row(driver, url, row)
                if failure:
                    return "served: " + failure
    finally:
        driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": True, "latency": 0, "downloadThroughput": 0, "uploadThroughput": 0})
        server.shutdown()
        server.server_close()
    return None


SERVED = ("chargroup_one_token_a_line", "balancept_finds_the_point", "digitmax_out_of_range")


def main():
    page, chromium, chromedriver = sys.argv[1:4]
    screenshot = sys.argv[4] if len(sys.argv) > 4 else None
    url = pathlib.Path(page, "index.html").resolve().as_uri()
    driver, profile = start(chromium, chromedriver, 320)
    failures = []
    try:
        for row in ROWS:
            failure = check_row(driver, url, row)
            print(("FAIL " + failure) if failure else ("ok   " + row[0]))
            if failure:
                failures.append(failure)
        failure = check_again(driver, url)
        print(("FAIL " + failure) if failure else "ok   run_again_and_choose_by_keyboard")
        if failure:
            failures.append(failure)
        failure = check_served(driver, page)
        print(("FAIL " + failure) if failure else "ok   served_from_a_folder")
        if failure:
            failures.append(failure)
        # A page too wide for a phone scrolls sideways.
        wide = driver.execute_script(
            "return document.documentElement.scrollWidth > document.documentElement.clientWidth;")
        if wide:
            failures.append("the page is wider than 320 px")
        print(("FAIL" if wide else "ok  ") + " fits_320_px")
        if screenshot:
            driver.get(url + "?program=chargroup")
            WebDriverWait(driver, 10).until(lambda d: text(d, "out") == CHARGROUP[:17])
            driver.find_element(By.ID, "line").send_keys("abcdefghijklmnopqrstuvwxyz" + Keys.ENTER)
            WebDriverWait(driver, 10).until(
                lambda d: d.find_element(By.ID, "status").get_attribute("data-status"))
            driver.save_screenshot(screenshot)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
