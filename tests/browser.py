"""The engines that the page's checks and its benchmark run in, and the
helpers they share: Chromium (headless), WebKit (WebKitGTK's MiniBrowser,
under Xvfb) and Firefox (headless), each driven by selenium, started by
engine(); the programs and their prompts from the project's table
(programs.json); what the console and the status show; a quiet static
server; and the check of a short screen. It imports none of the checks.
"""
import contextlib
import glob
import http.server
import json
import os
import pathlib
import re
import shutil
import socket
import subprocess
import tempfile

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

import firefox

# The programs, their prompts and a typical run, from the project's table.
PROGRAMS = json.loads((pathlib.Path(__file__).resolve().parent.parent / "programs.json")
                      .read_text())["programs"]
PROMPTS = {p["name"]: "".join(p["prompts"]) for p in PROGRAMS}
CHARGROUP = PROMPTS["chargroup"]
BALANCEPT = PROMPTS["balancept"]
DIGITMAX = PROMPTS["digitmax"]
S_PROMPT, T_PROMPT = next(p["prompts"] for p in PROGRAMS if p["name"] == "chargroup")



def served_as(folder, name):
    """The file of the page in FOLDER that is NAME (programs.js), as the
    build names it by its content: programs.3f2a9c1e.js."""
    stem, dot, ext = name.partition(".")
    (found,) = [p.name for p in pathlib.Path(folder).iterdir()
                if re.fullmatch(r"%s\.[0-9a-f]{8}\.%s" % (re.escape(stem), re.escape(ext)), p.name)]
    return found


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
    driver.engine = "chromium"
    # A phone's screen.
    viewport(driver, width, 640)
    offline(driver)
    languages(driver, "sr-Latn")
    return driver


def languages(driver, tags):
    """Chromium's languages, as navigator.languages gives them, made TAGS
    (a comma-separated list)."""
    agent = driver.execute_script("return navigator.userAgent;")
    driver.execute_cdp_cmd("Emulation.setUserAgentOverride",
                           {"userAgent": agent, "acceptLanguage": tags})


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


SIZE = "return [window.innerWidth, window.innerHeight];"


def resized(driver, width, height):
    """The window made WIDTH x HEIGHT pixels, or as near as the browser lets
    it, and then the page's size. The driver answers once the window has its
    size, and the page may take it only later (WebKit, under load): a window
    of a new size gives its page a new size, which is waited for."""
    before = driver.get_window_rect()
    page = driver.execute_script(SIZE)
    after = driver.set_window_rect(width=width, height=height)
    if (after["width"], after["height"]) != (before["width"], before["height"]):
        WebDriverWait(driver, 30).until(lambda d: d.execute_script(SIZE) != page)
    return driver.execute_script(SIZE)


def narrow(driver, width, height=640):
    """The window sized so that the page is WIDTH x HEIGHT pixels, or as near
    as the browser lets it: what the window's frame takes is what the first
    size leaves the page."""
    frame = resized(driver, width, height)
    if frame != [width, height]:
        resized(driver, 2 * width - frame[0], 2 * height - frame[1])


def viewport(driver, width, height, scale=1, mobile=True):
    """The page WIDTH x HEIGHT CSS pixels, each SCALE device pixels: in
    Chromium by its device emulation, as its headless window keeps wider
    than a phone; elsewhere by the window's size, at the engine's own scale,
    which lays the page out alike."""
    if driver.engine == "chromium":
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile})
    else:
        narrow(driver, width, height)


def start_webkit(stack, minibrowser, webkitwebdriver, work, width, capabilities):
    os.environ["DISPLAY"] = xvfb(stack)
    # WebKitGTK takes its languages from the locale; C.UTF-8 gives "C", which
    # has no edition, and so the page's Latin one, as elsewhere.
    for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
        os.environ.pop(name, None)
    os.environ["LANG"] = "C.UTF-8"
    # Skia paints on the CPU: painted on the GPU, here Mesa's software GL
    # under Xvfb, its worker thread was seen to crash the page's process now
    # and then (SkiaGPUWorker, in swrast_dri.so), ending the session.
    os.environ["WEBKIT_SKIA_ENABLE_CPU_RENDERING"] = "1"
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
        # A phone's scrollbars lie over the page, as Chromium's do in its
        # phone's screen: they take none of its width.
        "ui.useOverlayScrollbars": 1,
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
        # The page's Latin edition, as in the other engines.
        "intl.accept_languages": "sr-Latn",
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


def status(driver):
    return driver.find_element(By.ID, "status").get_attribute("data-status")



# The last character the program wrote, the line, the status: whether each
# is in the viewport (the character in the console's box too).
IN_VIEW = """var view = {top: 0, bottom: window.innerHeight};
function inside(r, box) { return r.height > 0 && r.top >= box.top - 1 && r.bottom <= box.bottom + 1; }
var out = [];
var written = Array.from(document.querySelectorAll(
  '#console [data-stream="out"], #console [data-stream="err"]')).pop();
var node = written.firstChild, end = node.data.replace(/\\s+$/, '').length;
var range = document.createRange();
range.setStart(node, end - 1);
range.setEnd(node, end);
var rects = range.getClientRects(), r = rects[rects.length - 1];
if (!inside(r, view) || !inside(r, document.getElementById('console').getBoundingClientRect()))
  out.push('the last line written');
arguments[0].forEach(function (id) {
  if (!inside(document.getElementById(id).getBoundingClientRect(), view))
    out.push(id);
});
return out;"""

def short_screen(width, height, scale, mobile, edition="sr-Latn"):
    """A check that on a screen of WIDTH x HEIGHT CSS pixels, the page in
    EDITION, the prompt and the line stay in view, and at the end the
    result, the status and both buttons."""
    def check(driver, url):
        name = "short_screen_%dx%d_%s" % (width, height, edition)
        try:
            viewport(driver, width, height, scale, mobile)
            driver.get(url + "?program=digitmax&lang=" + edition)
            wait = WebDriverWait(driver, 10)
            wait.until(lambda d: text(d, "out") == DIGITMAX)
            # The page's own size: a phone's is the one its viewport asks for.
            try:
                WebDriverWait(driver, 30).until(lambda d: d.execute_script(SIZE) == [width, height])
            except TimeoutException:
                got = driver.execute_script(SIZE)
                return "%s: the page is %d x %d px, never %d x %d" % (
                    name, got[0], got[1], width, height)
            for step, ids in (("prompt", ["line"]), ("result", ["status", "run", "copy"])):
                if step == "result":
                    driver.find_element(By.ID, "line").send_keys("352" + Keys.ENTER)
                    wait.until(status)
                try:
                    wait.until(lambda d: not d.execute_script(IN_VIEW, ids))
                except TimeoutException:
                    return "%s: at the %s, out of view: %s" % (
                        name, step, ", ".join(driver.execute_script(IN_VIEW, ids)))
        finally:
            viewport(driver, 320, 640)
        return None
    return check



WHOLE = "return document.getElementById('console').textContent;"


def loopback(driver, reachable):
    """Chromium's offline switch cuts this machine off too; the other
    engines' proxy never did."""
    if driver.engine == "chromium":
        driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": not reachable, "latency": 0,
            "downloadThroughput": -1 if reachable else 0,
            "uploadThroughput": -1 if reachable else 0})


class Quiet(http.server.SimpleHTTPRequestHandler):
    """Static files, none of them for the browser's HTTP cache to keep: what
    serves them once the server is gone is the page's own cache alone."""
    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass



# What the page says of its copy for use offline, if anything.
OFFLINE = """var p = document.getElementById('offline');
return p && !p.hidden ? p.textContent : null;"""

CONTROLLED = """var c = navigator.serviceWorker && navigator.serviceWorker.controller;
return !!c && c.state === 'activated';"""
