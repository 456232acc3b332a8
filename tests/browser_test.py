#!/usr/bin/python3
"""The page in one browser engine, as a person uses it, from disk with no
network but this machine's: choose a program, type each line only once its
prompt shows, press Enter (or Ctrl-D, or the end-of-input button), and read
the console's output and error text and the exit status; with the keyboard
alone and on short screens; served from a local server, once, then with
the server gone; and as a school hosts it, by a server that misbehaves
(browser_host.py), a new build uploaded behind Debian's nginx
(browser_upload.py), and the console's own checks (browser_console.py). The
engines and the helpers are in browser.py; every check is written once,
against selenium's driver, and runs in each.

usage: browser_test.py PAGE_DIR ENGINE [--browser PATH] [--driver PATH] [--screenshot PNG]
                       [--cmake PATH] [--nginx PATH]
"""
import argparse
import contextlib
import functools
import json
import http.server
import pathlib
import re
import socket
import sys
import threading
import urllib.error
import urllib.parse
import urllib.request

from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

import browser_console
import browser_host
import browser_upload
from browser import (BALANCEPT, CHARGROUP, CONTROLLED, DIGITMAX, ENGINES, PROGRAMS, S_PROMPT,
                     T_PROMPT, WHOLE, Quiet, engine, languages, loopback, short_screen, skip_in,
                     status, text)

EOF_BUTTON = object()  # clicks "Kraj unosa" after the text in the line
CTRL_D = object()  # Ctrl-D after the text in the line

# name, program, [(prompt shown before the line is typed, line, how it ends)],
# out, err, status. A line ending in Keys.ENTER is a line and its newline.
ROWS = [
    ("chargroup_one_token_a_line", "chargroup",
     [(S_PROMPT, "abcabc", Keys.ENTER), (T_PROMPT, "b", Keys.ENTER)],
     CHARGROUP + "bbacac", "", 0),
    ("chargroup_both_tokens_on_one_line", "chargroup",
     [(S_PROMPT, "programiranje ram", Keys.ENTER)],
     CHARGROUP + "rramrapoginje", "", 0),
    ("chargroup_letters_typed_go_in_as_utf8", "chargroup",
     # čaša by ćao: č and ć share their first byte, which moves alone and
     # shows as U+FFFD, as the second byte of č does.
     [(S_PROMPT, "čaša ćao", Keys.ENTER)],
     CHARGROUP + "\ufffdaa\ufffdš", "", 0),
    ("chargroup_end_of_input_button_ends_the_last_token", "chargroup",
     [(S_PROMPT, "ab", Keys.ENTER), (T_PROMPT, "b", EOF_BUTTON)],
     CHARGROUP + "ba", "", 0),
    ("chargroup_ctrl_d_on_an_empty_line_ends_input", "chargroup",
     [(S_PROMPT, "abc", Keys.ENTER), (T_PROMPT, "", CTRL_D)],
     CHARGROUP, "chargroup: string t nije unet: ulaz je zavrsen\n", 1),
    # As at a terminal: the text goes without a newline, so t may go on;
    # only a Ctrl-D on the empty line then ends it.
    ("chargroup_ctrl_d_after_text_hands_it_over", "chargroup",
     [(S_PROMPT, "ab b", CTRL_D), (T_PROMPT, "", CTRL_D)],
     CHARGROUP + "ba", "", 0),
    ("chargroup_overlong_s_rejected_before_second_prompt", "chargroup",
     [(S_PROMPT, "abcdefghijklmnopqrst", Keys.ENTER)],
     S_PROMPT, "chargroup: string s je duzi od 19 znakova\n", 1),
    # Each letter such as š is two bytes to the programs: ten are too long.
    ("chargroup_letters_count_as_two_bytes", "chargroup",
     [(S_PROMPT, "š" * 10, Keys.ENTER)],
     S_PROMPT, "chargroup: string s je duzi od 19 znakova\n", 1),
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

def converse(driver, url, name, program, turns):
    """Opens the program and types each line once its prompt shows; None
    once the program has ended, else what went wrong."""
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
        wait.until(status)
    except TimeoutException:
        return "%s: no status; out %r, err %r" % (name, text(driver, "out"), text(driver, "err"))
    return None


def check_row(driver, url, row):
    name, program, turns, out, err, code = row
    failure = converse(driver, url, name, program, turns)
    if failure:
        return failure
    got = (text(driver, "out"), text(driver, "err"), int(status(driver)))
    if got != (out, err, code):
        return "%s: got out %r, err %r, status %d; want out %r, err %r, status %d" % (
            (name,) + got + (out, err, code))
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
    # Home on the program list starts its first program, chargroup.
    chooser = driver.find_element(By.ID, "program")
    chooser.send_keys(Keys.HOME)
    wait.until(lambda d: text(d, "out") == S_PROMPT)
    entries = driver.execute_script(
        "return performance.getEntriesByType('resource').map(function (e) { return e.name; });")
    folder = url.rsplit("/", 1)[0] + "/"
    outside = [e for e in entries if not e.startswith(folder)]
    if outside:
        return "again: requests outside the page's folder: %r" % outside
    return None


def check_second_enter_keeps_the_result(driver, url):
    """An Enter pressed again, or held, after the line that ended the run
    leaves the result: a new run is asked for on its button."""
    failure = converse(driver, url, "second_enter", "digitmax", [(DIGITMAX, "352", Keys.ENTER)])
    if failure:
        return failure
    ActionChains(driver).send_keys(Keys.ENTER).send_keys(Keys.ENTER).perform()
    got = (text(driver, "out"), status(driver))
    if got != (DIGITMAX + "2 5 3\n532", "0"):
        return "second_enter: out %r, status %r after two more Enters" % got
    return None


def check_arrows_step_through_the_list(driver, url):
    """The arrow keys go through the program list, each program starting as
    it is reached, and the focus stays on the list."""
    driver.get(url + "?program=chargroup")
    wait = WebDriverWait(driver, 10)
    wait.until(lambda d: text(d, "out") == S_PROMPT)
    driver.execute_script("document.getElementById('program').focus();")
    for key, prompt in ((Keys.ARROW_DOWN, BALANCEPT), (Keys.ARROW_DOWN, DIGITMAX),
                        (Keys.ARROW_UP, BALANCEPT)):
        ActionChains(driver).send_keys(key).perform()
        try:
            wait.until(lambda d: text(d, "out") == prompt)
        except TimeoutException:
            return "arrows: waited for %r, console shows %r" % (prompt, text(driver, "out"))
        focused = driver.execute_script("return document.activeElement.id;")
        if focused != "program":
            return "arrows: after %r the focus is on %r" % (prompt, focused)
    return None


LOOK = """return ['line', 'eof'].map(function (id) {
  var s = getComputedStyle(document.getElementById(id));
  return [s.color, s.backgroundColor, s.borderTopStyle, s.borderTopColor, s.opacity, s.cursor];
});"""


def check_ended_controls_look_disabled(driver, url):
    """Once the program has ended, the line and the end-of-input button look
    other than while it runs, neither offers a hand cursor, and the line
    says why it takes nothing."""
    driver.get(url + "?program=digitmax")
    WebDriverWait(driver, 10).until(lambda d: text(d, "out") == DIGITMAX)
    running = driver.execute_script(LOOK)
    driver.find_element(By.ID, "line").send_keys("352" + Keys.ENTER)
    WebDriverWait(driver, 10).until(status)
    ended = driver.execute_script(LOOK)
    for name, before, after in zip(("line", "eof"), running, ended):
        if before == after:
            return "disabled_look: %s looks as while the program ran: %r" % (name, after)
        if after[5] == "pointer":
            return "disabled_look: %s keeps the hand cursor" % name
    if not driver.find_element(By.ID, "line").get_attribute("placeholder"):
        return "disabled_look: the ended line says nothing"
    return None


# A phone with its keyboard up, in EDITION, whose words take more room or
# less than another's.
def check_phone_keyboard_up(edition):
    return skip_in(
        webkit="MiniBrowser keeps its window as wide as its toolbar, some 450 px,"
        " wider than a phone's 360")(short_screen(360, 330, 1, True, edition))


# 1280 x 720 at 200% zoom, which lays the page out as 640 x 360 does.
check_zoom_200 = short_screen(640, 360, 2, False)



def check_end_of_input_is_marked(driver, url):
    """Ended after typed text, the input is marked on the screen, so that
    the result starts on a line of its own; the program writes what it
    writes at a terminal."""
    for name, program, turns, prompts, result in [
            ("button", "digitmax", [(DIGITMAX, "352", EOF_BUTTON)], DIGITMAX, "2 5 3\n532"),
            ("ctrl_d", "digitmax", [(DIGITMAX, "352", CTRL_D), ("", "", CTRL_D)], DIGITMAX,
             "2 5 3\n532"),
            ("button_chargroup", "chargroup",
             [(S_PROMPT, "ab", Keys.ENTER), (T_PROMPT, "b", EOF_BUTTON)],
             CHARGROUP, "ba")]:
        failure = converse(driver, url, "end_marked_" + name, program, turns)
        if failure:
            return failure
        whole = driver.execute_script(WHOLE)
        if text(driver, "out") != prompts + result or not whole.endswith("\n" + result):
            return "end_marked_%s: out %r, the console shows %r" % (
                name, text(driver, "out"), whole)
    return None


# How Ctrl-D comes from the keyboard: the letter the key makes, the key's
# place, and whether that is the D key.
LAYOUTS = [
    ("latin", "d", "KeyD", True),
    ("latin_shift", "D", "KeyD", True),
    ("serbian_cyrillic", "\u0432", "KeyD", True),
    ("dvorak_d", "d", "KeyH", True),
    ("dvorak_e_in_d_place", "e", "KeyD", False),
]

CTRL_KEY = """arguments[0].dispatchEvent(new KeyboardEvent('keydown', {
  key: arguments[1], code: arguments[2], ctrlKey: true, bubbles: true, cancelable: true}));"""


def check_ctrl_d_on_any_layout(driver, url):
    """Ctrl-D on an empty line ends the input on any keyboard layout; the
    key in D's place on a layout that makes another Latin letter there does
    not."""
    wait = WebDriverWait(driver, 10)
    for name, key, code, ends in LAYOUTS:
        driver.get(url + "?program=chargroup")
        wait.until(lambda d: text(d, "out") == S_PROMPT)
        line = driver.find_element(By.ID, "line")
        line.send_keys("abc" + Keys.ENTER)
        wait.until(lambda d: text(d, "out") == CHARGROUP)
        driver.execute_script(CTRL_KEY, line, key, code)
        if not ends:
            line.send_keys("b" + Keys.ENTER)
        try:
            wait.until(status)
        except TimeoutException:
            return "layout_%s: the program has not ended; console %r" % (
                name, driver.execute_script(WHOLE))
        got = (text(driver, "out"), text(driver, "err"), status(driver))
        want = ((CHARGROUP, "chargroup: string t nije unet: ulaz je zavrsen\n", "1") if ends
                else (CHARGROUP + "bac", "", "0"))
        if got != want:
            return "layout_%s: got %r, want %r" % (name, got, want)
    return None


# Names asked for, the program opened, and what the page must say: None
# for nothing, else the words its note holds.
NAMES = [
    ("digitmax", "digitmax", DIGITMAX, None),
    ("DIGITMAX", "digitmax", DIGITMAX, ["digitmax", "DIGITMAX"]),
    ("Balancept", "balancept", BALANCEPT, ["balancept", "Balancept"]),
    ("foo", "chargroup", S_PROMPT, ["foo", "chargroup", "balancept", "digitmax"]),
]


def check_program_names(driver, url):
    """A name is taken whatever its case, and the page says which program it
    opened; a name it does not have, it says is unknown, and which it has."""
    for asked, program, prompt, words in NAMES:
        driver.get(url + "?program=" + asked)
        WebDriverWait(driver, 10).until(lambda d: text(d, "out") == prompt)
        chosen = driver.find_element(By.ID, "program").get_attribute("value")
        note = driver.find_element(By.ID, "notice")
        said = note.text if note.is_displayed() else None
        if chosen != program:
            return "names: %r opens %r" % (asked, chosen)
        if (said is None) != (words is None) or any(w not in said for w in words or []):
            return "names: for %r the page says %r" % (asked, said)
    return None


def check_bytes_are_said_near_the_line(driver, url):
    """Beside the line, in one sentence, the page says that a letter such as
    č is two bytes to the programs."""
    driver.get(url + "?program=chargroup")
    WebDriverWait(driver, 10).until(lambda d: text(d, "out") == S_PROMPT)
    line = driver.find_element(By.ID, "line")
    # From the row of the line and its button, which may wrap.
    row = line.find_element(By.XPATH, "..").rect
    # Not tied to the line, which a screen reader would read again at each
    # run: read once, where it stands.
    for note in driver.find_elements(By.CSS_SELECTOR, "p"):
        if not note.is_displayed():
            continue
        gap = note.rect["y"] - (row["y"] + row["height"])
        if "č" in note.text and "dva bajta" in note.text and 0 <= gap < 32:
            return None
    return "bytes: no note beside the line says what a letter such as č is"


def check_words(driver, url):
    """The line shows that the program waits for it; the status says in
    words whether the program ended with an error."""
    for typed, code, words in (("352", "0", "bez greške"), ("x", "1", "sa greškom")):
        driver.get(url + "?program=digitmax")
        wait = WebDriverWait(driver, 10)
        wait.until(lambda d: text(d, "out") == DIGITMAX)
        line = driver.find_element(By.ID, "line")
        try:
            wait.until(lambda d: line.get_attribute("placeholder"))
        except TimeoutException:
            return "words: nothing at the line says that the program waits"
        line.send_keys(typed + Keys.ENTER)
        wait.until(status)
        said = driver.find_element(By.ID, "status").text
        if status(driver) != code or words not in said or ("stanje " + code) not in said:
            return "words: after %r the status says %r" % (typed, said)
    return None


def serve(url):
    """A static server on 127.0.0.1 of the folder of the page at URL (from
    disk), running."""
    page = pathlib.Path(urllib.parse.unquote(urllib.parse.urlparse(url).path)).parent
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Quiet, directory=page))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


@contextlib.contextmanager
def served_page(driver, url):
    """The address of the page at URL served from this machine, which the
    browser reaches while it lasts."""
    server = serve(url)
    loopback(driver, True)
    try:
        yield "http://127.0.0.1:%d/index.html" % server.server_address[1]
    finally:
        loopback(driver, False)
        server.shutdown()
        server.server_close()


def check_served(driver, url):
    """Served as static files, from this machine alone, it works the same."""
    with served_page(driver, url) as served:
        for row in ROWS:
            if row[0] in SERVED:
                failure = check_row(driver, served, row)
                if failure:
                    return "served: " + failure
    return None


MANIFEST = """var link = document.querySelector('link[rel="manifest"]');
return link && link.href;"""


def manifest_faults(href):
    """What keeps the manifest at HREF from making the page an app of its
    own on a home screen: a name, a start, a display of its own, an icon
    that its server has, and a shortcut to each program that says what it
    does."""
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(href, timeout=10) as r:
        manifest = json.load(r)
    faults = [k for k in ("name", "start_url") if not manifest.get(k)]
    if manifest.get("display") not in ("standalone", "fullscreen", "minimal-ui"):
        faults.append("display %r" % manifest.get("display"))
    icons = manifest.get("icons") or [{}]
    for icon in icons:
        try:
            with opener.open(urllib.parse.urljoin(href, icon.get("src", "")), timeout=10) as r:
                if not r.headers.get("Content-Type", "").startswith("image/"):
                    faults.append("icon %r is no image" % icon.get("src"))
        except urllib.error.HTTPError as e:
            faults.append("icon %r: %s" % (icon.get("src"), e))
    shortcuts = {s.get("url"): s.get("description") for s in manifest.get("shortcuts", [])}
    for program in PROGRAMS:
        if not shortcuts.get("index.html?program=" + program["name"]):
            faults.append("a shortcut to %s that says what it does" % program["name"])
    return faults


def open_once(driver, url):
    """Opens the page from its server and waits for its service worker to
    control it; None, or what went wrong."""
    driver.get(url + "?program=chargroup")
    wait = WebDriverWait(driver, 10)
    try:
        wait.until(lambda d: text(d, "out") == S_PROMPT)
    except TimeoutException:
        return "served, the page shows %r" % driver.execute_script(WHOLE)
    try:
        wait.until(lambda d: d.execute_script(CONTROLLED))
    except TimeoutException:
        return "the page's service worker does not control it"
    href = driver.execute_script(MANIFEST)
    if not href:
        return "the page links no manifest"
    faults = manifest_faults(href)
    if faults:
        return "the manifest lacks: %s" % "; ".join(faults)
    # Chromium alone says whether it would install the page as an app.
    if driver.engine == "chromium":
        manifest = driver.execute_cdp_cmd("Page.getAppManifest", {})
        errors = driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})
        if manifest.get("errors") or errors.get("installabilityErrors"):
            return "not installable: %r %r" % (
                manifest.get("errors"), errors.get("installabilityErrors"))
    return None


def check_offline_once_opened(driver, url):
    """Opened once from a static server, the page is an app for a home
    screen, and it opens and runs with the server gone and nothing of it in
    the browser's HTTP cache: only its own copy is left to serve it,
    digitmax's script too, which the first visit did not load."""
    server = serve(url)
    port = server.server_address[1]
    base = "http://127.0.0.1:%d/" % port
    loopback(driver, True)
    try:
        try:
            failure = open_once(driver, base + "index.html")
        finally:
            server.shutdown()
            server.server_close()
        if failure:
            return "offline: " + failure
        try:
            socket.create_connection(("127.0.0.1", port), 5).close()
            return "offline: the server still answers"
        except ConnectionRefusedError:
            pass
        # The server told every engine to keep nothing; Chromium is told so
        # again.
        if driver.engine == "chromium":
            driver.execute_cdp_cmd("Network.clearBrowserCache", {})
        # The folder itself opens the page as index.html does.
        for served, row in zip((base, base + "index.html", base + "index.html"),
                               (r for r in ROWS if r[0] in SERVED)):
            try:
                failure = check_row(driver, served, row)
            except WebDriverException as e:
                failure = "%s does not load: %s" % (served, e.msg)
            if failure:
                return "offline: " + failure
        # Installed, the Cyrillic edition too.
        failure = cyrillic_runs(driver, base + "index.html")
        if failure:
            return "offline: " + failure
    finally:
        loopback(driver, False)
    return None


@skip_in(webkit="WebKitWebDriver keeps no log of the browser's console to read",
         firefox="Marionette keeps no log of the browser's console to read (Firefox gives"
         " it over WebDriver BiDi only)")
def check_quiet_from_disk(driver, url):
    """Opened from disk, the page asks for nothing that it is refused: the
    browser logs no error."""
    driver.get_log("browser")
    driver.get(url + "?program=digitmax")
    WebDriverWait(driver, 10).until(lambda d: text(d, "out") == DIGITMAX)
    driver.find_element(By.ID, "line").send_keys("352" + Keys.ENTER)
    WebDriverWait(driver, 10).until(status)
    errors = [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE"]
    if errors:
        return "quiet_from_disk: the browser logs %r" % errors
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


# The browser's languages, first first, and the edition they give.
LANGUAGES = [
    ("sr-Latn", "sr-Latn"), ("sr-Latn-RS", "sr-Latn"), ("sr-ME", "sr-Latn"),
    ("hr", "sr-Latn"), ("bs", "sr-Latn"),
    ("sr", "sr-Cyrl"), ("sr-RS", "sr-Cyrl"), ("sr-Cyrl", "sr-Cyrl"),
    ("en", "en"), ("en-GB", "en"),
    ("de", "sr-Latn"), ("hu,fr", "sr-Latn"),
    # The first language that has an edition decides.
    ("de,sr", "sr-Cyrl"), ("en,sr-Latn", "en"), ("hr,sr-Cyrl", "sr-Latn"),
]

# Every word of the page that a reader reads, outside the console and the
# line's name, its prompt (the programs' own, Latin in each edition), and
# the edition switch (each label in its own script): the texts, the labels,
# the line's placeholder.
WORDS = """var out = [];
document.querySelectorAll('body *').forEach(function (e) {
  if (e.closest('#console, #editions, noscript, script, style') || e.offsetParent === null)
    return;
  var own = Array.from(e.childNodes).filter(function (n) { return n.nodeType === 3; })
    .map(function (n) { return n.data; }).join('').trim();
  if (own) out.push(own);
  ['aria-label', 'placeholder'].forEach(function (a) {
    if (e.getAttribute(a) && !(e.id === 'line' && a === 'aria-label')) out.push(e.getAttribute(a));
  });
});
return out;"""

# Latin words that stay so in every edition: the name that the tests ask
# for and is not there, the programs', the project's and Windows' names,
# the variables s and t, key names.
KEPT_LATIN = {"nema", "chargroup", "balancept", "digitmax", "konzola", "s", "t", "Enter", "Ctrl",
              "Ctrl-C", "Ctrl-D", "Ctrl-Z", "JavaScript", "Windows"}


def script_of(words):
    """The edition that the page's words are written in, judged from them:
    Cyrillic where no Latin word is left but names, Serbian Latin where
    Latin letters carry Serbian marks, English otherwise; or a reason."""
    import re
    # Less the build's id, in hex.
    text = re.sub("\\b[0-9a-f]{10}\\b", "", " ".join(words))
    cyrillic = re.findall("[\u0400-\u04ff]", text)
    latin = [w for w in re.findall("[A-Za-zčćšžđČĆŠŽĐ]+(?:-[A-Za-z]+)?", text)
             if w not in KEPT_LATIN]
    if cyrillic:
        return "sr-Cyrl" if not latin else "mixed: Latin %r beside Cyrillic" % latin[:5]
    # English has no Serbian marks but the č it gives as an example.
    marks = len(re.findall("[čćšžđ]", text)) - text.count(" č ")
    return "sr-Latn" if marks > 0 else "en"


def edition_shown(driver):
    return (driver.execute_script("return document.documentElement.lang;"),
            script_of(driver.execute_script(WORDS)))


@skip_in(webkit="WebKitGTK takes its languages from the machine's locales, not set here;"
         " the address opens each edition",
         firefox="this Firefox is given its languages once, in its profile, as it starts;"
         " the address opens each edition")
def check_browser_languages(driver, url):
    """The browser's languages choose the edition, first match wins."""
    try:
        for tags, edition in LANGUAGES:
            languages(driver, tags)
            driver.get(url + "?program=digitmax")
            WebDriverWait(driver, 10).until(lambda d: text(d, "out") == DIGITMAX)
            got = edition_shown(driver)
            if got != (edition, edition):
                return "languages: %r gives html lang %r, words %r; want %r" % (
                    tags, got[0], got[1], edition)
    finally:
        languages(driver, "sr-Latn")
    return None


EDITIONS = [("sr-Latn", "Latinica"), ("sr-Cyrl", "Ћирилица"), ("en", "English")]

SWITCH = """return Array.from(document.querySelectorAll('#editions button')).map(function (b) {
  return [b.lang, b.textContent, b.getAttribute('aria-pressed'), b.offsetParent !== null];
});"""


def check_switch(driver, url):
    """The switch offers each edition in its own script and tag; choosing
    one changes the page at once and keeps the console and the run that has
    begun; the choice is remembered for the next visit."""
    try:
        driver.get(url + "?program=chargroup")
        wait = WebDriverWait(driver, 10)
        wait.until(lambda d: text(d, "out") == S_PROMPT)
        line = driver.find_element(By.ID, "line")
        line.send_keys("programiranje" + Keys.ENTER)
        wait.until(lambda d: text(d, "out") == CHARGROUP)
        before = driver.execute_script(WHOLE)
        for edition, label in [EDITIONS[1], EDITIONS[2], EDITIONS[0], EDITIONS[1]]:
            driver.find_element(By.CSS_SELECTOR, '#editions [lang="%s"]' % edition).click()
            got = edition_shown(driver)
            if got != (edition, edition):
                return "switch: %s shows html lang %r, words %r" % (label, got[0], got[1])
            buttons = driver.execute_script(SWITCH)
            want = [[e, l, str(e == edition).lower(), True] for e, l in EDITIONS]
            if buttons != want:
                return "switch: after %s the switch is %r" % (label, buttons)
            if driver.execute_script(WHOLE) != before:
                return "switch: %s changed the console to %r" % (label, driver.execute_script(WHOLE))
        # The run goes on where it was, and ends in the edition chosen.
        line.send_keys("ram" + Keys.ENTER)
        wait.until(status)
        said = driver.find_element(By.ID, "status").text
        if text(driver, "out") != CHARGROUP + "rramrapoginje" or "без грешке" not in said:
            return "switch: the run ends with out %r, status %r" % (text(driver, "out"), said)
        # Remembered, with no edition in the address. Chromium hands a
        # page's storage to the next page a moment later.
        def next_visit(d):
            d.get(url + "?program=digitmax")
            wait.until(lambda d: text(d, "out") == DIGITMAX)
            return edition_shown(d) == ("sr-Cyrl", "sr-Cyrl")
        try:
            wait.until(next_visit)
        except TimeoutException:
            return "switch: the next visit shows %r" % (edition_shown(driver),)
        # The address wins over what was remembered.
        driver.get(url + "?program=digitmax&lang=en")
        wait.until(lambda d: text(d, "out") == DIGITMAX)
        if edition_shown(driver) != ("en", "en"):
            return "switch: ?lang=en over a remembered edition shows %r" % (edition_shown(driver),)
    finally:
        driver.get(url)
        driver.execute_script("localStorage.clear();")
    return None


# Each text of the page, named by where it stands, in the edition shown.
TEXTS = """var out = {};
document.querySelectorAll('[data-text]').forEach(function (e) { out[e.dataset.text] = e.textContent; });
document.querySelectorAll('[data-label]').forEach(function (e) {
  out[e.dataset.label] = e.getAttribute('aria-label'); });
['status', 'notice'].forEach(function (id) { out[id] = document.getElementById(id).textContent; });
out.placeholder = document.getElementById('line').placeholder;
out.title = document.title;
out.console_lang = document.getElementById('console').closest('[lang]').lang;
out.console = document.getElementById('console').textContent;
return out;"""

# Texts that are the same words in English as in Serbian Latin.
SAME = {"program", "title", "console_lang", "console"}


def check_every_text_in_each_edition(driver, url):
    """Every text around the console is the edition's own: each English one
    differs from the Latin, and a Cyrillic page has no Latin words but
    names; the console stays the programs', Latin and marked so, and a run
    shows the same transcript in each edition."""
    seen = {}
    for edition, _ in EDITIONS:
        # An unknown name, so that the notice speaks too; then the status.
        driver.get(url + "?program=nema&lang=" + edition)
        wait = WebDriverWait(driver, 10)
        wait.until(lambda d: text(d, "out") == S_PROMPT)
        driver.find_element(By.ID, "line").send_keys("programiranje ram" + Keys.ENTER)
        wait.until(status)
        got = edition_shown(driver)
        if got != (edition, edition):
            return "texts: ?lang=%s shows html lang %r, words %r" % (edition, got[0], got[1])
        seen[edition] = driver.execute_script(TEXTS)
        if seen[edition]["console_lang"] != "sr-Latn":
            return "texts: in %s the console is marked %r" % (
                edition, seen[edition]["console_lang"])
    latin, english = seen["sr-Latn"], seen["en"]
    for name in latin:
        if name not in SAME and latin[name] == english[name]:
            return "texts: %s is %r in English and in Latin" % (name, latin[name])
    for edition in seen:
        if seen[edition]["console"] != latin["console"]:
            return "texts: the transcript in %s is %r, in Latin %r" % (
                edition, seen[edition]["console"], latin["console"])
    return None


def cyrillic_runs(driver, page):
    """None if PAGE (index.html's address) opens in Cyrillic by its address
    and runs digitmax to its result; else what it shows."""
    driver.get(page + "?lang=sr-Cyrl&program=digitmax")
    wait = WebDriverWait(driver, 10)
    wait.until(lambda d: text(d, "out") == DIGITMAX)
    driver.find_element(By.ID, "line").send_keys("352" + Keys.ENTER)
    wait.until(status)
    shown = edition_shown(driver)
    if shown != ("sr-Cyrl", "sr-Cyrl") or text(driver, "out") != DIGITMAX + "2 5 3\n532":
        return "the Cyrillic edition shows %r, out %r" % (shown, text(driver, "out"))
    return None


def check_cyrillic_served(driver, url):
    """Served, the Cyrillic edition opens by its address and runs."""
    with served_page(driver, url) as served:
        failure = cyrillic_runs(driver, served)
    return failure and "cyrillic_served: " + failure


WIDE = ("digitmax_out_of_range", "digitmax_a_long_line_reaches_the_program_whole",
        "chargroup_overlong_s_rejected_before_second_prompt")

# Each check as check(driver, url), url the page's index.html from disk; a
# failure is the text it returns.
CHECKS = [(row[0], functools.partial(check_row, row=row)) for row in ROWS] + [
    ("run_again_and_choose_by_keyboard", check_again),
    ("second_enter_keeps_the_result", check_second_enter_keeps_the_result),
    ("arrows_step_through_the_list", check_arrows_step_through_the_list),
    ("ended_controls_look_disabled", check_ended_controls_look_disabled),
] + [("phone_keyboard_up_keeps_the_prompt_and_the_end_in_view_" + edition,
       check_phone_keyboard_up(edition)) for edition, _ in EDITIONS] + [
    ("zoom_200_keeps_the_prompt_in_view", check_zoom_200),
    ("end_of_input_is_marked", check_end_of_input_is_marked),
    ("ctrl_d_on_any_layout", check_ctrl_d_on_any_layout),
    ("program_names", check_program_names),
    ("bytes_are_said_near_the_line", check_bytes_are_said_near_the_line),
    ("words_for_the_end_and_the_wait", check_words),
    ("quiet_from_disk", check_quiet_from_disk),
    ("served_from_a_folder", check_served),
    ("offline_once_opened", check_offline_once_opened),
    ("fits_320_px", check_fits),
    ("browser_languages_choose_the_edition", check_browser_languages),
    ("switch_changes_the_edition_and_keeps_the_run", check_switch),
    ("every_text_in_each_edition", check_every_text_in_each_edition),
    ("cyrillic_served_by_its_address", check_cyrillic_served),
]

# The console's own checks, in a module of their own.
CHECKS += browser_console.CHECKS


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("page", help="the folder that holds index.html")
    parser.add_argument("engine", choices=ENGINES)
    parser.add_argument("--browser", help="the browser's program, if not the usual")
    parser.add_argument("--driver", help="its WebDriver, if not the usual")
    parser.add_argument("--screenshot", help="a PNG of the page after a long line")
    parser.add_argument("--cmake", default="cmake", help="cmake, which builds a newer page")
    parser.add_argument("--nginx", default=browser_upload.NGINX,
                        help="nginx, which serves the uploads")
    parser.add_argument("--only", help="run only the checks whose names match this regex")
    args = parser.parse_args()
    browser_host.CMAKE = [args.cmake]
    browser_upload.NGINX = args.nginx
    # The checks of the page as a school hosts it (browser_host.py) and
    # uploads it (browser_upload.py).
    checks = CHECKS + browser_host.CHECKS + browser_upload.CHECKS
    if args.only:
        checks = [c for c in checks if re.search(args.only, c[0])]
    url = pathlib.Path(args.page, "index.html").resolve().as_uri()
    failures = 0
    with engine(args.engine, 320, args.browser, args.driver) as driver:
        for name, check in checks:
            why = getattr(check, "skips", {}).get(args.engine)
            if why:
                print("skip %s in %s: %s" % (name, args.engine, why))
                continue
            try:
                failure = check(driver, url)
            except TimeoutException:
                failure = "%s: timed out; the console shows %r, the status %r" % (
                    name, driver.execute_script(WHOLE), status(driver))
            print(("FAIL " + failure) if failure else ("ok   " + name))
            failures += failure is not None
        if args.screenshot:
            driver.get(url + "?program=chargroup")
            WebDriverWait(driver, 10).until(lambda d: text(d, "out") == S_PROMPT)
            driver.find_element(By.ID, "line").send_keys("abcdefghijklmnopqrstuvwxyz" + Keys.ENTER)
            WebDriverWait(driver, 10).until(
                lambda d: d.find_element(By.ID, "status").get_attribute("data-status"))
            driver.save_screenshot(args.screenshot)
    print("%s: %d checks, %d failed" % (args.engine, len(checks), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
