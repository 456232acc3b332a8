#!/usr/bin/python3
"""The page in one browser engine, as a person uses it, from disk with no
network but this machine's: choose a program, type each line only once its
prompt shows, press Enter (or Ctrl-D, or the end-of-input button), and read
the console's output and error text and the exit status. The engines, in
ENGINES: Chromium (headless), WebKit (WebKitGTK's MiniBrowser, under Xvfb)
and Firefox (headless), each driven by selenium; every check is written
once, against selenium's driver, and runs in each.

usage: browser_test.py PAGE_DIR ENGINE [--browser PATH] [--driver PATH] [--screenshot PNG]
"""
import argparse
import contextlib
import functools
import glob
import http.server
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import urllib.parse

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

import firefox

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


def start_chromium(stack, chromium, chromedriver, work, width, capabilities):
    options = headless(chromium, os.path.join(work, "profile"))
    for name, value in capabilities.items():
        options.set_capability(name, value)
    driver = webdriver.Chrome(service=Service(chromedriver), options=options)
    stack.callback(driver.quit)
    # A phone's screen: headless Chromium keeps its window wider than that.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": 640, "deviceScaleFactor": 1, "mobile": True})
    offline(driver)
    return driver


def refused(stack):
    """A loopback port that refuses every connection: bound, never listening.
    A proxy there leaves a browser no network but this machine's, which it
    reaches without one."""
    sock = socket.socket()
    stack.callback(sock.close)
    sock.bind(("127.0.0.1", 0))
    return sock.getsockname()[1]


def xvfb(stack):
    """A display of its own: Xvfb takes a free number and writes it once it
    listens."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp",
                               "-screen", "0", "1280x1024x24"],
                              pass_fds=(write,), stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    stack.callback(server.wait)
    stack.callback(server.terminate)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        raise RuntimeError("Xvfb ended with status %r before it listened" % server.wait())
    return ":" + number


def narrow(driver, width):
    """The window sized so that the page is WIDTH pixels wide, or as near as
    the browser lets it."""
    driver.set_window_rect(width=width, height=640)
    frame = driver.execute_script("return window.innerWidth;") - width
    if frame:
        driver.set_window_rect(width=width - frame, height=640)


def start_webkit(stack, minibrowser, webkitwebdriver, work, width, capabilities):
    os.environ["DISPLAY"] = xvfb(stack)
    options = webdriver.WebKitGTKOptions()
    options.binary_location = minibrowser
    for flag in ("--automation", "--proxy=http://127.0.0.1:%d" % refused(stack),
                 "--ignore-host=127.0.0.1"):
        options.add_argument(flag)
    for name, value in capabilities.items():
        options.set_capability(name, value)
    driver = webdriver.WebKitGTK(executable_path=webkitwebdriver, options=options,
                                 service_log_path=os.devnull)
    stack.callback(driver.quit)
    narrow(driver, width)
    return driver


def start_firefox(stack, firefox_esr, _, work, width, capabilities):
    profile = pathlib.Path(work, "profile")
    (profile / "chrome").mkdir(parents=True)
    # Its toolbars keep Firefox's window 500 px wide or more: let them shrink.
    (profile / "chrome" / "userChrome.css").write_text(
        ":root, toolbar, #navigator-toolbox, #browser, #tabbrowser-tabbox,"
        " #urlbar-container { min-width: 0 !important; }\n")
    port = refused(stack)
    prefs = {
        "toolkit.legacyUserProfileCustomizations.stylesheets": True,
        # Every request but those to this machine goes to the refusing port.
        "network.proxy.type": 1,
        "network.proxy.http": "127.0.0.1", "network.proxy.http_port": port,
        "network.proxy.ssl": "127.0.0.1", "network.proxy.ssl_port": port,
        "network.proxy.no_proxies_on": "",
        "network.dns.disablePrefetch": True,
        "network.captive-portal-service.enabled": False,
        "browser.shell.checkDefaultBrowser": False,
        "app.update.disabledForTesting": True,
        "datareporting.policy.dataSubmissionEnabled": False,
    }
    driver = firefox.driver(firefox_esr, str(profile), prefs, capabilities)
    stack.callback(driver.quit)
    narrow(driver, width)
    return driver


# name: how it starts, its browser and its driver (Firefox needs none).
ENGINES = {
    "chromium": (start_chromium, "/usr/bin/chromium", "/usr/bin/chromedriver"),
    "webkit": (start_webkit,
               (glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser") + ["MiniBrowser"])[0],
               "/usr/bin/WebKitWebDriver"),
    "firefox": (start_firefox, "/usr/bin/firefox-esr", None),
}


@contextlib.contextmanager
def engine(name, width, browser=None, driver=None, capabilities=None):
    """selenium's driver on engine NAME, its page WIDTH pixels wide where it
    can be, with CAPABILITIES ({name: value}) besides the engine's own, and
    the engine's name in its attribute engine; all ended after."""
    start, default_browser, default_driver = ENGINES[name]
    with contextlib.ExitStack() as stack:
        work = tempfile.mkdtemp(prefix="konzola-%s-" % name)
        stack.callback(shutil.rmtree, work, ignore_errors=True)
        d = start(stack, browser or default_browser, driver or default_driver, work, width,
                  capabilities or {})
        d.engine = name
        yield d


def skip_in(**reasons):
    """Marks a check that an engine cannot run, with why: skip_in(engine=why)."""
    def mark(check):
        check.skips = reasons
        return check
    return mark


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
            # WebKit's driver refuses to type nothing.
            if typed:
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


def loopback(driver, reachable):
    """Chromium's offline switch cuts this machine off too; the other
    engines' proxy never did."""
    if driver.engine == "chromium":
        driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": not reachable, "latency": 0,
            "downloadThroughput": -1 if reachable else 0,
            "uploadThroughput": -1 if reachable else 0})


def check_served(driver, url):
    """Served as static files, from this machine alone, it works the same."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    page = pathlib.Path(urllib.parse.unquote(urllib.parse.urlparse(url).path)).parent
    handler = functools.partial(Quiet, directory=page)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    loopback(driver, True)
    try:
        served = "http://127.0.0.1:%d/index.html" % server.server_address[1]
        for row in ROWS:
            if row[0] in SERVED:
                failure = check_row(driver, served, row)
                if failure:
                    return "served: " + failure
    finally:
        loopback(driver, False)
        server.shutdown()
        server.server_close()
    return None


SERVED = ("chargroup_one_token_a_line", "balancept_finds_the_point", "digitmax_out_of_range")


@skip_in(webkit="MiniBrowser keeps its window as wide as its toolbar, some 450 px,"
         " wider than a phone's 320")
def check_fits(driver, url):
    """A page too wide for a phone scrolls sideways: not even with a long
    line typed, or a long error line."""
    width = driver.execute_script("return window.innerWidth;")
    if width != 320:
        return "fits: the page is %d px wide, not 320" % width
    for row in ROWS:
        if row[0] in WIDE:
            failure = check_row(driver, url, row)
            if failure:
                return "fits: " + failure
            if driver.execute_script("return document.documentElement.scrollWidth"
                                     " > document.documentElement.clientWidth;"):
                return "fits: after %s the page is wider than 320 px" % row[0]
    return None


WIDE = ("digitmax_out_of_range", "digitmax_a_long_line_reaches_the_program_whole",
        "chargroup_overlong_s_rejected_before_second_prompt")

# Each check as check(driver, url), url the page's index.html from disk; a
# failure is the text it returns.
CHECKS = [(row[0], functools.partial(check_row, row=row)) for row in ROWS] + [
    ("run_again_and_choose_by_keyboard", check_again),
    ("served_from_a_folder", check_served),
    ("fits_320_px", check_fits),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("page", help="the folder that holds index.html")
    parser.add_argument("engine", choices=ENGINES)
    parser.add_argument("--browser", help="the browser's program, if not the usual")
    parser.add_argument("--driver", help="its WebDriver, if not the usual")
    parser.add_argument("--screenshot", help="a PNG of the page after a long line")
    args = parser.parse_args()
    url = pathlib.Path(args.page, "index.html").resolve().as_uri()
    failures = 0
    with engine(args.engine, 320, args.browser, args.driver) as driver:
        for name, check in CHECKS:
            why = getattr(check, "skips", {}).get(args.engine)
            if why:
                print("skip %s in %s: %s" % (name, args.engine, why))
                continue
            failure = check(driver, url)
            print(("FAIL " + failure) if failure else ("ok   " + name))
            failures += failure is not None
        if args.screenshot:
            driver.get(url + "?program=chargroup")
            WebDriverWait(driver, 10).until(lambda d: text(d, "out") == CHARGROUP[:17])
            driver.find_element(By.ID, "line").send_keys("abcdefghijklmnopqrstuvwxyz" + Keys.ENTER)
            WebDriverWait(driver, 10).until(
                lambda d: d.find_element(By.ID, "status").get_attribute("data-status"))
            driver.save_screenshot(args.screenshot)
    print("%s: %d checks, %d failed" % (args.engine, len(CHECKS), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
