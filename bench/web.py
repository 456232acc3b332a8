#!/usr/bin/python3
"""What the web page costs: its unpacked size (LICENSE and README aside),
whole and gzipped, against 80 KB and 35 KB, and what opening one program
fetches, against 55 KB; in each engine that the page is tested in (Chromium,
WebKit, Firefox), from disk and then served by a static server here with
the page's worker in control, how long after navigation starts each
program's first prompt shows, against 100 ms, beside a blank page's load
in the same engine, taken in turn with it, both timed inside the page; beside them the floor page, the least that can show the prompt
under the page's policy (no script inside it: one script of its own that
holds the program and runs it, nothing more), against which the page's
first prompt has a target of 1.25 times; and that no request leaves the
page's folder; then a first visit to each program, in each engine, from a
server of the bench's own on this machine that waits 150 ms before each
answer and sends at 1.6 Mbit/s (a slow mobile link), against two of
those waits, the bytes that the first prompt needs at that rate and
100 ms, and whether a file was fetched twice. A benchmark, not a test:
the times depend on the machine and its load.

usage: /usr/bin/python3 bench/web.py [ZIP [RUNS]]
  ZIP defaults to the one web ZIP in build-web/, RUNS to 10.
"""
import base64
import functools
import gzip
import hashlib
import http.server
import json
import pathlib
import re
import shutil
import statistics
import sys
import tempfile
import threading
import time
import urllib.parse
import zipfile

from selenium.webdriver.support.ui import WebDriverWait

# The engines as the page's test starts them.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
from browser import (CONTROLLED, ENGINES, PROGRAMS, Quiet, engine, loopback,  # noqa: E402
                     served_as, text)

NAMES = [p["name"] for p in PROGRAMS]

# Run first in the page, allowed by its hash as the page's own script is:
# the moment the first piece of output appears, on the clock that starts
# with the navigation, and every address that the page's policy kept it
# from loading.
FIRST_OUT = """
window.blocked = [];
document.addEventListener('securitypolicyviolation', function (e) {
  window.blocked.push(e.blockedURI);
});
new MutationObserver(function (changes, observer) {
  if (document.querySelector('#console [data-stream="out"]')) {
    window.firstOut = performance.now();
    observer.disconnect();
  }
}).observe(document, {subtree: true, childList: true, characterData: true});
"""
BLANK = "<!doctype html><title>blank</title>\n"
# The floor page: a blank page with the page's policy and one script of its
# own, which holds the program and writes its prompt into a console of one
# element, never reading from it: the least that can show the prompt under
# that policy.
FLOOR = """<!doctype html>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'self' 'wasm-unsafe-eval'">
<title>floor</title>
<script src="floor-%s.js"></script>
<div id="console"></div>
"""
FLOOR_RUN = """
(function (name) {
  function run() {
    var screen = document.getElementById('console');
    window['konzola_' + name]({
      readBytes: function () { return new Promise(function () {}); },
      writeBytes: function (fd, bytes) {
        var e = document.createElement('samp');
        e.dataset.stream = 'out';
        e.textContent = new TextDecoder().decode(bytes);
        screen.appendChild(e);
        return true;
      },
      exited: function () {}});
  }
  if (document.readyState === 'loading')
    document.addEventListener('DOMContentLoaded', run);
  else
    run();
})('%s');
"""
LOADED = """var n = performance.getEntriesByType('navigation')[0];
return n && n.loadEventEnd > 0 ? n.loadEventEnd : null;"""


# Packed beside the page, not part of it.
BESIDE = ("LICENSE", "README.md")


def named(root):
    """index.html and every file that it names, each once: what opening
    any program fetches, as one script, programs.*.js, holds them all."""
    html = (root / "index.html").read_text()
    return ["index.html"] + list(dict.fromkeys(re.findall(r'(?:href|src)="([^"?]+)', html)))


def kept(root):
    """How many files the page's worker keeps: one hash in sw.js each."""
    return len(re.findall("sha256-[A-Za-z0-9+/]{43}=", (root / "sw.js").read_text()))


def sizes(root):
    """The page's files, LICENSE and README aside: their size, whole and
    gzipped file by file; and what opening one program fetches."""
    files = sorted(p for p in root.rglob("*") if p.is_file())
    for p in files:
        print("  %-24s %7d bytes" % (p.relative_to(root), p.stat().st_size))
    page = [p for p in files if p.name not in BESIDE]
    raw = sum(p.stat().st_size for p in page)
    packed = sum(len(gzip.compress(p.read_bytes(), 9, mtime=0)) for p in page)
    opened = named(root)
    print("  fetched to open any program: %d bytes (target 55000): %s" % (
        sum((root / f).stat().st_size for f in opened), " ".join(opened)))
    return raw, packed


def with_first_out(html):
    """HTML with FIRST_OUT as its first script, allowed by its hash in the
    page's policy, and run under it, as the page's own script is."""
    digest = base64.b64encode(hashlib.sha256(FIRST_OUT.encode()).digest()).decode()
    policy = "script-src 'self' "
    if policy not in html:
        raise SystemExit("the page's policy has no %r to add the timing script's hash to" % policy)
    html = html.replace(policy, policy + "'sha256-%s' " % digest, 1)
    at = html.index(">", html.index("Content-Security-Policy")) + 1
    return html[:at] + "\n<script>%s</script>" % FIRST_OUT + html[at:]


def timed(page):
    """A copy of the page whose first script is FIRST_OUT, and a blank page
    and a floor page for each program beside it, timed as the page is."""
    copy = page.parent.parent / "timed"
    shutil.copytree(page.parent, copy)
    (copy / "index.html").write_text(with_first_out((copy / "index.html").read_text()))
    # The worker keeps the timed page as the page's own.
    sum_of = "sha256-" + base64.b64encode(
        hashlib.sha256((copy / "index.html").read_bytes()).digest()).decode()
    worker = (copy / "sw.js").read_text()
    (copy / "sw.js").write_text(re.sub(r"""(["']index\.html["']:\s*["'])sha256-[^"']+""",
                                       lambda m: m.group(1) + sum_of, worker, count=1))
    (copy / "blank.html").write_text(BLANK)
    for name in NAMES:
        (copy / ("floor-%s.html" % name)).write_text(with_first_out(FLOOR % name))
        (copy / ("floor-%s.js" % name)).write_text(
            (copy / served_as(copy, "programs.js")).read_text() + FLOOR_RUN % name)
    return copy


def summary(times):
    return "first %.1f ms, median %.1f ms, worst %.1f ms of %d" % (
        times[0], statistics.median(times), max(times), len(times))


def measure(name, folder, runs, served):
    """Each program's first prompt in engine NAME, beside the blank and the
    floor page, RUNS times each in turn: from disk, or SERVED by a static
    server on this machine with the page's worker in control, after a
    first visit that leaves every file in its hands."""
    requests = []
    # Chromium also lists every request that it sends; the others show only
    # those that the page's policy blocked, and resource timing's.
    log = {"goog:loggingPrefs": {"performance": "ALL"}} if name == "chromium" else {}
    server = None
    if served:
        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        folder_url = "http://127.0.0.1:%d/" % server.server_address[1]
    else:
        folder_url = folder.as_uri() + "/"
    where = "served" if served else "disk"
    try:
        with engine(name, 320, capabilities=log) as driver:
            loopback(driver, True)
            if served:
                driver.get(folder_url + "index.html?program=" + NAMES[0])
                WebDriverWait(driver, 30).until(lambda d: d.execute_script(CONTROLLED))
                WebDriverWait(driver, 30).until(
                    lambda d: d.execute_async_script(HELD) >= kept(folder))
            # The browser's own start-up is not the page's: it starts on a
            # blank page first; then, in turn with each load of the page, the
            # same blank page's, as the engine's floor.
            driver.get(folder_url + "blank.html")
            WebDriverWait(driver, 10).until(lambda d: d.execute_script(LOADED))
            for program in NAMES:
                times = []
                loads = []
                floor = []
                for _ in range(runs):
                    driver.get(folder_url + "blank.html")
                    loads.append(WebDriverWait(driver, 10).until(
                        lambda d: d.execute_script(LOADED)))
                    driver.get(folder_url + "floor-%s.html" % program)
                    floor.append(WebDriverWait(driver, 10).until(
                        lambda d: d.execute_script("return window.firstOut;")))
                    driver.get(folder_url + "index.html?program=" + program)
                    times.append(WebDriverWait(driver, 10).until(
                        lambda d: d.execute_script("return window.firstOut;")))
                    requests += driver.execute_script(
                        "return window.blocked.concat(performance.getEntriesByType('resource')"
                        ".map(function (e) { return e.name; }));")
                print("%-8s %-6s %-9s first prompt after navigation start: %s (target 100)"
                      % (name, where, program, summary(times)))
                print("%-8s %-6s %-9s blank page loaded, in turn with it: %s; first prompt"
                      " %.1fx that" % (name, where, "", summary(loads),
                                       statistics.median(times) / statistics.median(loads)))
                print("%-8s %-6s %-9s the floor page's first prompt, in turn with them: %s;"
                      " %.1fx the blank page; the page's is %.2fx it (target 1.25)" % (
                          name, where, "", summary(floor),
                          statistics.median(floor) / statistics.median(loads),
                          statistics.median(times) / statistics.median(floor)))
            if log:
                for entry in driver.get_log("performance"):
                    message = json.loads(entry["message"])["message"]
                    # The page's own, not those of the browser's new tab.
                    params = message.get("params", {})
                    if (message["method"] == "Network.requestWillBeSent"
                            and params.get("documentURL", "").startswith(folder_url)):
                        requests.append(params["request"]["url"])
    finally:
        if server:
            server.shutdown()
            server.server_close()
    outside = sorted({r for r in requests if not r.startswith(folder_url)})
    print("%-8s %-6s requests %s: %d, outside the page's folder: %d %s"
          % (name, where, "sent" if log else "blocked or timed", len(requests), len(outside),
             " ".join(outside)))


# A slow mobile link: each answer waits DELAY, and every answer shares the
# link's RATE (1.6 Mbit/s).
DELAY = 0.150
RATE = 1.6e6 / 8
CHUNK = 1460


class SlowLink:
    """A server of FOLDER on 127.0.0.1 alone, over a slow link: each answer
    after DELAY, all of them sharing RATE. It counts what it sends, file by
    file, and stops by itself after LIFETIME seconds, should the bench not
    stop it first."""

    LIFETIME = 120

    def __init__(self, folder):
        link = self
        self.sent = []  # (file, bytes)
        self.checked = []  # the files asked for again, unchanged (304)
        self.free = time.monotonic()  # when the link has sent all it was given
        self.lock = threading.Lock()

        class Handler(http.server.BaseHTTPRequestHandler):
            timeout = 30

            def do_GET(self):
                name = urllib.parse.urlparse(self.path).path.lstrip("/") or "index.html"
                path = folder / name
                time.sleep(DELAY)
                if not path.is_file():
                    self.send_error(404)
                    return
                body = path.read_bytes()
                kind = {"html": "text/html", "js": "text/javascript", "css": "text/css",
                        "json": "application/manifest+json", "png": "image/png"}
                dated = self.date_time_string(int(path.stat().st_mtime))
                # As a static server answers a browser that asks whether its
                # copy is still the file: not a second fetch of its bytes.
                if self.headers.get("If-Modified-Since") == dated:
                    self.send_response(304)
                    self.end_headers()
                    link.checked.append(name)
                    return
                self.send_response(200)
                self.send_header("Content-Type", kind.get(name.rsplit(".", 1)[-1], "text/plain"))
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Last-Modified", dated)
                self.end_headers()
                for at in range(0, len(body), CHUNK):
                    piece = body[at:at + CHUNK]
                    with link.lock:
                        link.free = max(link.free, time.monotonic()) + len(piece) / RATE
                        due = link.free
                    time.sleep(max(0, due - time.monotonic()))
                    self.wfile.write(piece)
                link.sent.append((name, len(body)))

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.timer = threading.Timer(self.LIFETIME, self.stop)
        self.timer.daemon = True
        self.timer.start()

    @property
    def url(self):
        return "http://127.0.0.1:%d/index.html" % self.server.server_address[1]

    def stop(self):
        self.timer.cancel()
        self.server.shutdown()
        self.server.server_close()


# Every file of the build held by the page's worker.
HELD = """var done = arguments[arguments.length - 1];
caches.keys().then(function (ks) {
  return Promise.all(ks.map(function (k) {
    return caches.open(k).then(function (c) { return c.keys(); });
  }));
}).then(function (lists) { done([].concat.apply([], lists).length); }, function () { done(0); });"""


def first_visit(name, folder, program):
    """A first visit to PROGRAM over the slow link, in a browser of its own,
    to the timed page in FOLDER: when its first prompt showed, against two
    delays, the bytes that the first prompt needs at the link's rate, and
    100 ms; and whether any file was fetched twice, once the worker holds
    every file."""
    needs = [f for f in named(folder) if not f.endswith(".png")]
    bound = 2 * DELAY + sum((folder / f).stat().st_size for f in needs) / RATE + 0.100
    files = kept(folder)
    link = SlowLink(folder)
    try:
        with engine(name, 320) as driver:
            loopback(driver, True)
            driver.get(link.url + "?program=" + program)
            shown = WebDriverWait(driver, 30, 0.01).until(
                lambda d: d.execute_script("return window.firstOut;"))
            try:
                WebDriverWait(driver, 30).until(lambda d: d.execute_script(CONTROLLED))
                WebDriverWait(driver, 30).until(lambda d: d.execute_async_script(HELD) >= files)
                held = "the worker holds every file"
            except Exception:
                held = "the worker holds %s files of %d" % (
                    driver.execute_async_script(HELD), files)
    finally:
        link.stop()
    names = [n for n, _ in link.sent]
    twice = sorted({n for n in names if names.count(n) > 1})
    print("%-8s %-9s first visit over 1.6 Mbit/s, 150 ms a response: first prompt at %.0f ms,"
          " bound %.0f ms; %d bytes sent in %d answers, %s; fetched twice: %s; asked again,"
          " unchanged (304): %s"
          % (name, program, shown, 1000 * bound, sum(b for _, b in link.sent), len(names), held,
             ", ".join(twice) or "none", ", ".join(link.checked) or "none"))


def main():
    if len(sys.argv) > 1:
        archive = sys.argv[1]
    else:
        zips = sorted(pathlib.Path("build-web").glob("konzola-*-web.zip"))
        if len(zips) != 1:
            sys.exit("bench: build-web/ holds %d web ZIPs; name one" % len(zips))
        archive = zips[0]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    work = pathlib.Path(tempfile.mkdtemp(prefix="konzola-bench-"))
    try:
        with zipfile.ZipFile(archive) as z:
            z.extractall(work / "unpacked")
        (page,) = (work / "unpacked").glob("*/index.html")
        print("unpacked %s:" % archive)
        raw, packed = sizes(page.parent)
        print("the page, LICENSE and README aside: %d bytes (target 80000), gzipped file by"
              " file %d bytes (target 35000)" % (raw, packed))
        folder = timed(page)
        for served in (False, True):
            for name in ENGINES:
                measure(name, folder, runs, served)
        for name in ENGINES:
            for program in NAMES:
                first_visit(name, folder, program)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
