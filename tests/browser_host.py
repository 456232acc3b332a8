"""The page as a school hosts it and a student meets it, in one engine:
served by a loopback server of this test's own that misbehaves on purpose
(a 200 "not found" page for one file, a file cut in half, refused
connections, a strict Content-Security-Policy header, a newer build after
the old with sw.js uploaded first). Each check is check(driver, url), url
the page's index.html from disk, as browser_test.py runs them.
"""
import base64
import http.server
import mimetypes
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.parse

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

import browser as bt

TREE = pathlib.Path(__file__).resolve().parent.parent
CMAKE = ["cmake"]  # the command that runs a CMake script; main() may set it
STRICT = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"
NOT_FOUND = b"<!doctype html><title>404</title><h1>Stranica nije nadjena</h1>\n"
NEW_PROMPT = "Unesite prirodan trocifren broj N\n"


USED = set()  # the ports that Hosts have had


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser that has what it needs may hang up before the end.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class Host:
    """A static server of a page's folder on 127.0.0.1, which answers as
    told: FILES maps a file's name to the folder it comes from instead,
    FAULTS to "not_found" (a 200 page that is not the file) or "cut" (its
    first half); HEADERS go with every answer. It dates each file and
    tags it as nginx does (Last-Modified, an ETag of its time and size),
    and answers a browser's copy that is still the file with 304. down() stops it, so that
    connections are refused, and up() starts it again on the same port,
    the same origin to the browser."""

    def __init__(self, folder, headers=None, cache="no-store"):
        self.folder = pathlib.Path(folder)
        self.files = {}
        self.faults = {}
        self.headers = dict(headers or {})
        if cache:
            self.headers["Cache-Control"] = cache
        self.asked = []  # (file, bytes sent) for each answer, in order; 0 if none
        self.port = 0
        self.server = None
        self.up()

    def up(self):
        host = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                name = urllib.parse.urlparse(self.path).path.lstrip("/") or "index.html"
                path = host.files.get(name, host.folder) / name
                if not path.is_file():
                    self.send_error(404)
                    host.asked.append((name, 0))
                    return
                body = path.read_bytes()
                kind = mimetypes.guess_type(name)[0] or "application/octet-stream"
                fault = host.faults.get(name)
                if fault == "not_found":
                    body, kind = NOT_FOUND, "text/html"
                elif fault == "cut":
                    body = body[:len(body) // 2]
                # As a static server dates each file, for a cache to go by,
                # and answers a browser that asks whether its copy is still
                # the file: not a second fetch of its bytes.
                stat = path.stat()
                dated = self.date_time_string(int(stat.st_mtime))
                tag = '"%x-%x"' % (int(stat.st_mtime), len(body))
                asks = self.headers.get("If-None-Match")
                if not fault and (asks == tag if asks else
                                  self.headers.get("If-Modified-Since") == dated):
                    self.send_response(304)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Last-Modified", dated)
                self.send_header("ETag", tag)
                for header, value in host.headers.items():
                    self.send_header(header, value)
                self.end_headers()
                self.wfile.write(body)
                host.asked.append((name, len(body)))

            def log_message(self, *args):
                pass

        # A port of its own: one used before here is an origin whose worker
        # and caches the browser may still hold.
        while True:
            self.server = Server(("127.0.0.1", self.port), Handler)
            if self.port or self.server.server_address[1] not in USED:
                break
            self.server.server_close()
        self.port = self.server.server_address[1]
        USED.add(self.port)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def down(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    @property
    def url(self):
        return "http://127.0.0.1:%d/index.html" % self.port


def reload(driver):
    """The page loaded again as the student does it (F5), not the driver's
    own hard reload; once the new page is there."""
    old = driver.find_element(By.TAG_NAME, "html")
    driver.execute_script("location.reload();")
    WebDriverWait(driver, 20).until(lambda d: not still(old))


def still(element):
    try:
        element.tag_name
        return True
    except WebDriverException:
        return False


def page_dir(url):
    return pathlib.Path(urllib.parse.unquote(urllib.parse.urlparse(url).path)).parent


# The failure the status names, once the page has loaded: before, it names
# "loading", which the console clears as it starts.
FAILURE = """return document.readyState === 'complete' ?
  document.getElementById('status').getAttribute('data-failure') : null;"""
# Every cache of the page's origin dropped and its workers unregistered, so
# that the browser keeps no more than it must; each Host has a port of its
# own, so nothing depends on it, and a browser slow to do it is not waited
# for long.
FORGET = """var done = arguments[arguments.length - 1];
setTimeout(function () { done('slow'); }, 3000);
var sw = navigator.serviceWorker;
Promise.all([
  sw ? sw.getRegistrations().then(function (rs) {
    return Promise.all(rs.map(function (r) { return r.unregister(); }));
  }) : null,
  caches.keys().then(function (ks) {
    return Promise.all(ks.map(function (k) { return caches.delete(k); }));
  })]).then(function () { done(true); }, function (e) { done(String(e)); });"""
DROP_CACHES = """var done = arguments[arguments.length - 1];
caches.keys().then(function (ks) {
  return Promise.all(ks.map(function (k) { return caches.delete(k); }));
}).then(function () { done(true); }, function (e) { done(String(e)); });"""
# The names of the files the page's caches hold.
KEPT = """var done = arguments[arguments.length - 1];
caches.keys().then(function (ks) {
  return Promise.all(ks.map(function (k) {
    return caches.open(k).then(function (c) { return c.keys(); });
  }));
}).then(function (lists) {
  done([].concat.apply([], lists).map(function (r) {
    return new URL(r.url).pathname.replace(/^.*\\//, '');
  }).sort());
}, function (e) { done(String(e)); });"""


def kept_all(driver, folder):
    """None once the page's caches hold every file of FOLDER but sw.js;
    else what they hold."""
    files = sorted(p.name for p in folder.iterdir() if p.name != "sw.js")
    try:
        WebDriverWait(driver, 10).until(lambda d: d.execute_async_script(KEPT) == files)
    except Exception:
        return "the cache holds %r, not %r" % (driver.execute_async_script(KEPT), files)
    return None


def first_visit_kept(driver, host, folder, program, prompt):
    """PROGRAM opened from HOST for the first time, to its PROMPT, its
    worker in control and every file kept: None, or what is wrong."""
    driver.get(host.url + "?program=" + program)
    wait = WebDriverWait(driver, 10)
    wait.until(lambda d: bt.text(d, "out") == prompt)
    wait.until(lambda d: d.execute_script(bt.CONTROLLED))
    return kept_all(driver, folder)


def forget(driver):
    try:
        driver.execute_async_script(FORGET)
    except WebDriverException:
        pass  # not on a page of the origin: nothing of it to drop


def served(check):
    """CHECK(driver, url, folder) with this machine reachable (Chromium's
    offline switch lifted), and the origin forgotten after."""
    def run(driver, url):
        bt.loopback(driver, True)
        try:
            return check(driver, url, page_dir(url))
        finally:
            forget(driver)
            bt.loopback(driver, False)
    run.__doc__ = check.__doc__
    return run


def choose(driver, program):
    Select(driver.find_element(By.ID, "program")).select_by_value(program)


def said(driver):
    """The failure the status names and its words, or None."""
    failure = driver.execute_script(FAILURE)
    if failure is None:
        return None
    return failure, driver.find_element(By.ID, "status").text


def failed_plainly(driver, what):
    """None if the page says a failure in words, its line off and nothing
    of another program in the console; else what is wrong."""
    try:
        WebDriverWait(driver, 10).until(lambda d: d.execute_script(FAILURE))
    except Exception:
        return "%s: no failure said; status %r, console %r" % (
            what, driver.find_element(By.ID, "status").text, driver.execute_script(bt.WHOLE))
    key, words = said(driver)
    if not any(w in words for w in ("Osvežite", "osvežite", "Javite nastavniku")):
        return "%s: the status %r does not say what to do" % (what, words)
    if not driver.execute_script("var l = document.getElementById('line');"
                                 " return l.readOnly || l.disabled;"):
        return "%s: the line takes input though nothing runs (%r)" % (what, words)
    if bt.text(driver, "out"):
        return "%s: a program ran, it wrote %r" % (what, bt.text(driver, "out"))
    return None


def runs(driver, url, program, prompt, typed, out):
    """Opens PROGRAM and checks that it runs to OUT; None, or what is wrong."""
    driver.get(url + "?program=" + program)
    wait = WebDriverWait(driver, 10)
    try:
        wait.until(lambda d: bt.text(d, "out") == prompt or d.execute_script(FAILURE))
    except Exception:
        return "%s: shows %r" % (program, driver.execute_script(bt.WHOLE))
    if bt.text(driver, "out") != prompt:
        return "%s: %r" % (program, said(driver))
    driver.find_element(By.ID, "line").send_keys(typed + Keys.ENTER)
    wait.until(bt.status)
    if bt.text(driver, "out") != out:
        return "%s: wrote %r, want %r" % (program, bt.text(driver, "out"), out)
    return None


def mended_within(driver, url, tries, program, prompt):
    """Reloads up to TRIES times until PROGRAM shows PROMPT; None, or what
    the last try showed."""
    for _ in range(tries):
        driver.get(url + "?program=" + program)
        try:
            WebDriverWait(driver, 10).until(
                lambda d: bt.text(d, "out") == prompt or d.execute_script(FAILURE))
        except Exception:
            pass
        if bt.text(driver, "out") == prompt:
            return None
    return "after %d reloads %s shows %r, the status %r" % (
        tries, program, driver.execute_script(bt.WHOLE), said(driver))


# A file that a host gets wrong: which, and how.
WRONG = [("programs.js", "not_found"), ("programs.js", "cut"),
         ("page.js", "not_found"), ("page.js", "cut"),
         ("loader.js", "not_found"), ("page.css", "not_found"),
         ("page.css", "cut")]


@served
def check_wrong_file_runs_nothing(driver, url, folder):
    """A file that comes back as a 200 "not found" page or cut in half runs
    nothing, is kept by no cache, and the page says so; once the server is
    mended, three reloads at most run the program."""
    for kind, fault in WRONG:
        name = bt.served_as(folder, kind)
        what = "%s %s" % (kind, fault)
        host = Host(folder)
        try:
            host.faults[name] = fault
            driver.get(host.url + "?program=digitmax")
            failure = failed_plainly(driver, what + ", opened first")
            if failure:
                return "wrong_file: " + failure
            kept = driver.execute_async_script(KEPT)
            if name in kept:
                return "wrong_file: %s: a cache keeps it: %r" % (what, kept)
            del host.faults[name]
            failure = mended_within(driver, host.url, 3, "digitmax", bt.DIGITMAX)
            if failure:
                return "wrong_file: %s, mended: %s" % (what, failure)
        finally:
            forget(driver)
            host.down()
    return None


def cut_on_disk(url, work, name, fault):
    """A copy of the page's folder with NAME wrong; its index.html's URL."""
    copy = pathlib.Path(work, "%s-%s" % (name, fault))
    shutil.copytree(page_dir(url), copy)
    name = bt.served_as(copy, name)
    body = (copy / name).read_bytes()
    (copy / name).write_bytes(NOT_FOUND if fault == "not_found" else body[:len(body) // 2])
    return (copy / "index.html").as_uri()


def check_wrong_file_on_disk(driver, url):
    """Opened from disk, the programs' script cut in half or replaced runs
    nothing: the page says so."""
    with tempfile.TemporaryDirectory(prefix="konzola-disk-") as work:
        for fault in ("cut", "not_found"):
            wrong = cut_on_disk(url, work, "programs.js", fault)
            driver.get(wrong + "?program=digitmax")
            failure = failed_plainly(driver, "from disk, programs.js %s" % fault)
            if failure:
                return "wrong_file_on_disk: " + failure
    return None


@served
def check_policy_header(driver, url, folder):
    """Under a strict Content-Security-Policy header the page looks and runs
    as without it, its worker too; a header that forbids WebAssembly is
    said as such."""
    host = Host(folder, {"Content-Security-Policy": STRICT})
    try:
        failure = runs(driver, host.url, "digitmax", bt.DIGITMAX, "352", bt.DIGITMAX + "2 5 3\n532")
        if failure:
            return "policy_header: " + failure
        look = driver.execute_script(
            "return getComputedStyle(document.getElementById('console')).borderTopStyle;")
        if look != "solid":
            return "policy_header: the page is unstyled (console border %r)" % look
        try:
            WebDriverWait(driver, 10).until(lambda d: d.execute_script(bt.CONTROLLED))
        except Exception:
            return "policy_header: the worker does not control the page"
        failure = runs(driver, host.url, "balancept", bt.BALANCEPT, "a1b1a",
                       bt.BALANCEPT + "Pozicija balansa je: 2\n")
        if failure:
            return "policy_header: served by its worker: " + failure
    finally:
        host.down()
    # Another origin, which no worker of the first serves.
    host = Host(folder, {"Content-Security-Policy": "default-src 'self'"})
    try:
        driver.get(host.url + "?program=balancept")
        failure = failed_plainly(driver, "no wasm-unsafe-eval")
        if failure:
            return "policy_header: " + failure
        if said(driver)[0] != "wasm":
            return "policy_header: without 'wasm-unsafe-eval' the page says %r" % (said(driver),)
    finally:
        host.down()
    return None


@served
def check_offline_mends_itself(driver, url, folder):
    """With the page's cache cleared, its worker kept and the server gone,
    the programs the page came with still run; with the server back the
    page fills its cache again, and then runs offline."""
    host = Host(folder)
    try:
        # Once the worker has filled its cache, it fetches nothing more of
        # its own: with the server gone first, nothing refills what is
        # dropped.
        failure = first_visit_kept(driver, host, folder, "chargroup", bt.S_PROMPT)
        if failure:
            return "offline_mends: first visit: " + failure
        wait = WebDriverWait(driver, 10)
        host.down()
        driver.execute_async_script(DROP_CACHES)
        # The programs came with the page: a choice fetches nothing.
        choose(driver, "digitmax")
        try:
            wait.until(lambda d: bt.text(d, "out") == bt.DIGITMAX)
        except Exception:
            return "offline_mends: cache cleared, server gone: the page shows %r, the status %r" % (
                driver.execute_script(bt.WHOLE), said(driver))
        host.up()
        driver.get(host.url + "?program=digitmax")
        wait.until(lambda d: bt.text(d, "out") == bt.DIGITMAX)
        failure = kept_all(driver, folder)
        if failure:
            return "offline_mends: " + failure
        host.down()
        for program, prompt, typed, out in (
                ("balancept", bt.BALANCEPT, "a1b1a", bt.BALANCEPT + "Pozicija balansa je: 2\n"),
                ("digitmax", bt.DIGITMAX, "352", bt.DIGITMAX + "2 5 3\n532")):
            failure = runs(driver, host.url, program, prompt, typed, out)
            if failure:
                return "offline_mends: offline again: " + failure
        host.up()
    finally:
        host.down()
    return None


# How the server fails programs.js once the page's worker has lost its
# copy, and the failure the page then names.
WORKER_SAYS = [("not_found", "damaged"), ("cut", "damaged"), ("absent", "missing")]


@served
def check_worker_says_why(driver, url, folder):
    """Once the page's worker has lost its copy of a program, it says why
    the server did not give it: a file not as built, or none at all."""
    with tempfile.TemporaryDirectory(prefix="konzola-empty-") as empty:
        host = Host(folder)
        try:
            driver.get(host.url + "?program=chargroup")
            wait = WebDriverWait(driver, 10)
            wait.until(lambda d: d.execute_script(bt.CONTROLLED))
            name = bt.served_as(folder, "programs.js")
            for fault, want in WORKER_SAYS:
                driver.execute_async_script(DROP_CACHES)
                if fault == "absent":
                    host.files[name] = pathlib.Path(empty)
                else:
                    host.faults[name] = fault
                driver.get(host.url + "?program=digitmax")
                failure = failed_plainly(driver, "programs.js " + fault)
                if failure:
                    return "worker_says: " + failure
                try:
                    wait.until(lambda d: d.execute_script(FAILURE) == want)
                except Exception:
                    return "worker_says: programs.js %s: the page says %r, want %r" % (
                        fault, said(driver), want)
                host.files, host.faults = {}, {}
        finally:
            host.down()
    return None


def newer_build(folder, work, version=None):
    """The page built again from the same tree, in WORK, with one visible
    byte changed in the page (its heading) and in digitmax's prompt; or, given
    a VERSION, with nothing changed but the version. Its files are dated
    as the build dates them: with the newest of its sources."""
    web = pathlib.Path(work, "web")
    shutil.copytree(TREE / "web", web)
    html = (web / "index.html").read_text()
    page = pathlib.Path(work, "page")
    index = (folder / "index.html").read_text()
    old = re.search(r"Verzija ([^,<]+),", index).group(1)
    script = (folder / bt.served_as(folder, "programs.js")).read_text()
    programs = pathlib.Path(work, "programs.js")
    build = ["-DPAGE=%s" % page, "-DSOURCE=%s" % web, "-DPROGRAMS_SCRIPT=%s" % programs,
             "-P", str(TREE / "cmake" / "web-page.cmake")]
    if version:
        programs.write_text(script)
        subprocess.run(CMAKE + ["-DVERSION=%s" % version] + build, check=True)
        return page
    (web / "index.html").write_text(html.replace("<h1>konzola</h1>", "<h1>Konzola</h1>"))
    # The programs' module, inside the script as Base64: digitmax's prompt
    # is in its data.
    found = re.search(r"konzolaPrograms\([\"']([A-Za-z0-9+/=]+)[\"']", script)
    wasm = base64.b64decode(found.group(1))
    if b"trocifren broj M" not in wasm:
        raise RuntimeError("digitmax's wasm holds no prompt to change")
    wasm = wasm.replace(b"trocifren broj M", b"trocifren broj N")
    programs.write_text(script[:found.start(1)] + base64.b64encode(wasm).decode()
                        + script[found.end(1):])
    subprocess.run(CMAKE + ["-DVERSION=%s" % old] + build, check=True)
    return page


BUILD = "return [document.querySelector('h1').textContent, document.getElementById('build').textContent];"
# The state of the registration's workers, installing, waiting, active.
WORKERS = """var done = arguments[arguments.length - 1];
navigator.serviceWorker.getRegistration().then(function (r) {
  done(r ? [r.installing, r.waiting, r.active].map(function (w) {
    return w && w.state;
  }) : null);
}, function (e) { done(String(e)); });"""
NOTICE = """var n = document.getElementById('update');
return n && !n.hidden && n.offsetParent !== null ? n.textContent : null;"""


def one_build(driver, heading, prompt, build):
    """None if the page shows HEADING and BUILD and digitmax's PROMPT, and,
    while it runs, no notice; else what it shows."""
    WebDriverWait(driver, 10).until(lambda d: bt.text(d, "out") or d.execute_script(FAILURE))
    shown = driver.execute_script(BUILD)
    if shown != [heading, build] or bt.text(driver, "out") != prompt:
        return "a mix or the wrong build: heading and build %r, digitmax %r, status %r" % (
            shown, bt.text(driver, "out"), said(driver))
    if driver.execute_script(NOTICE):
        return "a notice in the middle of a run: %r" % driver.execute_script(NOTICE)
    return None


def old_run(driver, host, build, reload=True):
    """Digitmax opened from HOST (or as it is, without RELOAD) is of the old
    BUILD, whole, with no notice while it runs; its run then ends. None, or
    what is wrong."""
    if reload:
        driver.get(host.url + "?program=digitmax")
    failure = one_build(driver, "konzola", bt.DIGITMAX, build)
    if failure:
        return failure
    driver.find_element(By.ID, "line").send_keys("352" + Keys.ENTER)
    WebDriverWait(driver, 10).until(bt.status)
    return None


def visited(driver, host):
    """Digitmax opened from HOST once, run to its end, its worker in
    control: the build it shows, and None; or None and what is wrong."""
    driver.get(host.url + "?program=digitmax")
    old = driver.execute_script(BUILD)
    failure = old_run(driver, host, old[1], reload=False)
    if failure:
        return None, "first visit: " + failure
    WebDriverWait(driver, 10).until(lambda d: d.execute_script(bt.CONTROLLED))
    return old, None


def offered(driver, host, build):
    """Reloads, running the old BUILD each time, until the page offers the
    new one, at most 4 times; None, or what is wrong."""
    for n in range(4):
        failure = old_run(driver, host, build)
        if failure:
            return "before the word, load %d: %s" % (n + 1, failure)
        try:
            WebDriverWait(driver, 5).until(lambda d: d.execute_script(NOTICE))
            break
        except Exception:
            pass
    notice = driver.execute_script(NOTICE)
    if not notice or "Nova verzija" not in notice:
        return "no notice of the new build after 4 loads (%r); workers %r" % (
            notice, driver.execute_async_script(WORKERS))
    return None


@served
def check_update_at_the_students_word(driver, url, folder):
    """A newer build uploaded sw.js first leaves the student on the old one,
    whole; once all of it is there, a notice "Nova verzija" with a button
    comes within a few reloads, between runs only, and the button gives the
    new build whole, page and program, which then runs offline. Each build
    shows its version and an id of its own. The server lets the browser's
    HTTP cache keep every file."""
    with tempfile.TemporaryDirectory(prefix="konzola-newer-") as work:
        newer = newer_build(folder, work)
        host = Host(folder, cache="max-age=600")
        try:
            old, failure = visited(driver, host)
            if failure:
                return "update: " + failure
            # sw.js first: the new worker cannot install, the old one serves.
            host.files["sw.js"] = newer
            for n in range(3):
                failure = old_run(driver, host, old[1])
                if failure:
                    return "update: sw.js alone new, load %d: %s" % (n + 1, failure)
                if driver.execute_script(NOTICE):
                    return "update: a notice though only sw.js is new"
            host.folder = newer
            host.files = {}
            failure = offered(driver, host, old[1])
            if failure:
                return "update: all new: " + failure
            # Not taken, the new build waits: the next load is the old one,
            # with no notice until its run has ended.
            failure = old_run(driver, host, old[1])
            if failure:
                return "update: new build waiting: " + failure
            WebDriverWait(driver, 10).until(lambda d: d.execute_script(NOTICE))
            new_build = "Verzija %s" % old[1].split("Verzija ")[1].split(",")[0]
            driver.find_element(By.CSS_SELECTOR, "#update button").click()
            WebDriverWait(driver, 10, ignored_exceptions=(WebDriverException,)).until(
                lambda d: d.execute_script(BUILD)[0] == "Konzola")
            new = driver.execute_script(BUILD)
            if new[1] == old[1] or not new[1].startswith(new_build):
                return "update: the builds show %r and %r" % (old[1], new[1])
            failure = one_build(driver, "Konzola", NEW_PROMPT, new[1])
            if failure:
                return "update: taken: " + failure
            host.down()
            for program, prompt in (("digitmax", NEW_PROMPT), ("balancept", bt.BALANCEPT)):
                driver.get(host.url + "?program=" + program)
                try:
                    WebDriverWait(driver, 10).until(lambda d: bt.text(d, "out") == prompt)
                except Exception:
                    return "update: offline, %s shows %r, status %r" % (
                        program, driver.execute_script(bt.WHOLE), said(driver))
                if driver.execute_script(BUILD) != new:
                    return "update: offline, the page shows %r" % driver.execute_script(BUILD)
        finally:
            host.down()
    return None


@served
def check_worker_asks_once_a_visit(driver, url, folder):
    """A newer build uploaded but for its programs' script: each load of the
    old build, as the student reloads it, has the new worker ask the server
    for that script once at most; once it is there, the new build is
    offered."""
    with tempfile.TemporaryDirectory(prefix="konzola-partial-") as work:
        newer = newer_build(folder, work)
        script = bt.served_as(newer, "programs.js")
        host = Host(folder)
        try:
            old, failure = visited(driver, host)
            if failure:
                return "once_a_visit: " + failure
            host.folder = newer
            host.files[script] = pathlib.Path(work)
            # Each load has the new worker, installed by the first and
            # waiting, ask for the script: it has, once the server has
            # answered it.
            def asked():
                return [name for name, _ in host.asked if name == script]
            loads = 3
            for n in range(loads):
                if n:
                    reload(driver)
                failure = old_run(driver, host, old[1], reload=n == 0)
                if failure:
                    return "once_a_visit: load %d: %s" % (n + 1, failure)
                try:
                    WebDriverWait(driver, 20).until(lambda d: len(asked()) > n)
                except Exception:
                    return "once_a_visit: load %d: %s asked for %d times; workers %r" % (
                        n + 1, script, len(asked()), driver.execute_async_script(WORKERS))
            del host.files[script]
            for n in range(4):
                reload(driver)
                loads += 1
                failure = old_run(driver, host, old[1], reload=False)
                if failure:
                    return "once_a_visit: mended, load %d: %s" % (n + 1, failure)
                try:
                    WebDriverWait(driver, 5).until(lambda d: d.execute_script(NOTICE))
                    break
                except Exception:
                    pass
            if not driver.execute_script(NOTICE) or len(asked()) > loads:
                return "once_a_visit: %s asked for %d times in %d loads; notice %r" % (
                    script, len(asked()), loads, driver.execute_script(NOTICE))
        finally:
            host.down()
    return None


@served
def check_new_version_alone_delivered(driver, url, folder):
    """A build that changes nothing but the project's version is a new
    build: offered between runs, and, once taken, the page and its copy
    offline show the new version."""
    with tempfile.TemporaryDirectory(prefix="konzola-version-") as work:
        newer = newer_build(folder, work, version="9.8.7")
        host = Host(folder)
        try:
            old, failure = visited(driver, host)
            if failure:
                return "version_alone: " + failure
            host.folder = newer
            failure = offered(driver, host, old[1])
            if failure:
                return "version_alone: " + failure
            driver.find_element(By.CSS_SELECTOR, "#update button").click()
            WebDriverWait(driver, 10, ignored_exceptions=(WebDriverException,)).until(
                lambda d: "9.8.7" in d.execute_script(BUILD)[1])
            host.down()
            driver.get(host.url + "?program=digitmax")
            WebDriverWait(driver, 10).until(lambda d: bt.text(d, "out") == bt.DIGITMAX)
            shown = driver.execute_script(BUILD)[1]
            if not shown.startswith("Verzija 9.8.7,") or shown == old[1]:
                return "version_alone: offline, taken, the page shows %r (was %r)" % (shown, old[1])
        finally:
            host.down()
    return None


# The scripts that the page runs, each once, by its name.
SCRIPTS = """return Array.from(document.scripts, function (s) {
  return s.src.replace(/^.*\\/|\\?.*$/g, '');
});"""


@served
def check_one_step_to_the_prompt(driver, url, folder):
    """Every script that the page runs, and every script that the server
    is asked for but the worker's, is one that index.html names itself, so
    that the browser fetches them all at once, none waiting for another
    to ask for it; and the program's prompt shows."""
    named = re.findall(r'<script src="([^"?]+)', (folder / "index.html").read_text())
    host = Host(folder)
    try:
        driver.get(host.url + "?program=digitmax")
        WebDriverWait(driver, 10).until(lambda d: bt.text(d, "out") == bt.DIGITMAX)
        ran = driver.execute_script(SCRIPTS)
        asked = sorted({name for name, _ in host.asked
                        if name.endswith(".js") and name != "sw.js"})
        if sorted(ran) != sorted(named) or not set(asked) <= set(named):
            return "one_step: index.html names %r; the page ran %r; the server was asked for %r" % (
                named, ran, asked)
    finally:
        host.down()
    return None


@bt.skip_in(webkit="WebKit under its WebDriver keeps no HTTP cache for a fetch: the worker,"
            " and the page's own fetch too, with force-cache and max-age=600, ask the server"
            " for every file again")
@served
def check_first_visit_fetches_each_file_once(driver, url, folder):
    """A first visit, from a server that dates its files as a static server
    does, asks for each file once, the worker's copy of all three programs
    too: the bytes on the wire are at most 1.05 times the page's files."""
    host = Host(folder, cache=None)
    try:
        failure = first_visit_kept(driver, host, folder, "digitmax", bt.DIGITMAX)
        if failure:
            return "fetched_once: " + failure
        names = [name for name, _ in host.asked]
        twice = sorted({n for n in names if names.count(n) > 1})
        if twice:
            return "fetched_once: asked for more than once: %r (all: %r)" % (twice, names)
        sent = sum(size for _, size in host.asked)
        whole = sum(p.stat().st_size for p in folder.iterdir())
        if sent > 1.05 * whole:
            return "fetched_once: %d bytes sent for %d of files" % (sent, whole)
    finally:
        host.down()
    return None


@served
def check_missing_worker_said(driver, url, folder):
    """A host without sw.js: the page runs, and says that it is not kept
    for use offline."""
    with tempfile.TemporaryDirectory(prefix="konzola-empty-") as empty:
        host = Host(folder)
        host.files["sw.js"] = pathlib.Path(empty)
        try:
            failure = runs(driver, host.url, "balancept", bt.BALANCEPT, "a1b1a",
                           bt.BALANCEPT + "Pozicija balansa je: 2\n")
            if failure:
                return "missing_worker: " + failure
            try:
                WebDriverWait(driver, 10).until(lambda d: d.execute_script(bt.OFFLINE))
            except Exception:
                return "missing_worker: the page does not say that it is not kept offline"
            if "sw.js" not in driver.execute_script(bt.OFFLINE):
                return "missing_worker: the page says %r" % driver.execute_script(bt.OFFLINE)
        finally:
            host.down()
    return None


CHECKS = [
    ("host_wrong_file_runs_nothing", check_wrong_file_runs_nothing),
    ("host_new_version_alone_delivered", check_new_version_alone_delivered),
    ("host_worker_asks_once_a_visit", check_worker_asks_once_a_visit),
    ("host_one_step_to_the_prompt", check_one_step_to_the_prompt),
    ("host_first_visit_fetches_each_file_once", check_first_visit_fetches_each_file_once),
    ("host_missing_worker_said", check_missing_worker_said),
    ("host_wrong_file_on_disk", check_wrong_file_on_disk),
    ("host_policy_header", check_policy_header),
    ("host_offline_mends_itself", check_offline_mends_itself),
    ("host_worker_says_why", check_worker_says_why),
    ("host_update_at_the_students_word", check_update_at_the_students_word),
]
