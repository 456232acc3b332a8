#!/usr/bin/python3
"""What the web page costs: its unpacked size (LICENSE and README aside),
whole and gzipped, against 150 KB and 60 KB, and what opening one program
fetches; in each engine that the page is tested in (Chromium,
WebKit, Firefox), how long after navigation starts each program's first
prompt shows, against 100 ms, beside a blank page's load in the same
engine, taken in turn with it, against twice that, both timed inside the
page; beside them the floor page, the least that can show the prompt
under the page's policy (no script inside it: one script of its own that
holds the program and runs it, nothing more), against which the page's
first prompt has a target of 1.25 times; and that no request leaves the
page's folder. A benchmark,
not a test: the times depend on the machine and its load.

usage: /usr/bin/python3 bench/web.py [ZIP [RUNS]]
  ZIP defaults to build-web/konzola-1.0.0-web.zip, RUNS to 10.
"""
import base64
import gzip
import hashlib
import json
import pathlib
import shutil
import statistics
import sys
import tempfile
import zipfile

from selenium.webdriver.support.ui import WebDriverWait

# The engines as the page's test starts them.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
from browser import ENGINES, PROGRAMS, engine  # noqa: E402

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
SCRIPTS = [name + ".js" for name in NAMES]


def sizes(root):
    """The page's files, LICENSE and README aside: their size, whole and
    gzipped file by file; and what opening one program fetches, every file
    but the other programs' scripts."""
    files = sorted(p for p in root.rglob("*") if p.is_file())
    for p in files:
        print("  %-24s %7d bytes" % (p.relative_to(root), p.stat().st_size))
    page = [p for p in files if p.name not in BESIDE]
    raw = sum(p.stat().st_size for p in page)
    packed = sum(len(gzip.compress(p.read_bytes(), 9, mtime=0)) for p in page)
    for program in SCRIPTS:
        print("  fetched to open %-9s %7d bytes" % (program[:-3], sum(
            p.stat().st_size for p in page if p.name == program or p.name not in SCRIPTS)))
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
    (copy / "blank.html").write_text(BLANK)
    for name in NAMES:
        (copy / ("floor-%s.html" % name)).write_text(with_first_out(FLOOR % name))
        (copy / ("floor-%s.js" % name)).write_text(
            (copy / (name + ".js")).read_text() + FLOOR_RUN % name)
    return copy


def summary(times):
    return "first %.1f ms, median %.1f ms, worst %.1f ms of %d" % (
        times[0], statistics.median(times), max(times), len(times))


def measure(name, folder, runs):
    url = (folder / "index.html").as_uri()
    folder_url = url.rsplit("/", 1)[0] + "/"
    requests = []
    # Chromium also lists every request that it sends; the others show only
    # those that the page's policy blocked, and resource timing's.
    log = {"goog:loggingPrefs": {"performance": "ALL"}} if name == "chromium" else {}
    with engine(name, 320, capabilities=log) as driver:
        # The browser's own start-up is not the page's: it starts on a blank
        # page first; then, in turn with each load of the page, the same
        # blank page's, as the engine's floor.
        driver.get((folder / "blank.html").as_uri())
        WebDriverWait(driver, 10).until(lambda d: d.execute_script(LOADED))
        for program in NAMES:
            times = []
            loads = []
            floor = []
            for _ in range(runs):
                driver.get((folder / "blank.html").as_uri())
                loads.append(WebDriverWait(driver, 10).until(lambda d: d.execute_script(LOADED)))
                driver.get((folder / ("floor-%s.html" % program)).as_uri())
                floor.append(WebDriverWait(driver, 10).until(
                    lambda d: d.execute_script("return window.firstOut;")))
                driver.get(url + "?program=" + program)
                times.append(WebDriverWait(driver, 10).until(
                    lambda d: d.execute_script("return window.firstOut;")))
                requests += driver.execute_script(
                    "return window.blocked.concat(performance.getEntriesByType('resource')"
                    ".map(function (e) { return e.name; }));")
            print("%-8s %-9s first prompt after navigation start: %s (target 100)"
                  % (name, program, summary(times)))
            print("%-8s %-9s blank page loaded, in turn with it: %s; first prompt %.1fx"
                  " that (target 2)" % (name, "", summary(loads),
                                        statistics.median(times) / statistics.median(loads)))
            print("%-8s %-9s the floor page's first prompt, in turn with them: %s; %.1fx the"
                  " blank page; the page's is %.2fx it (target 1.25)" % (
                      name, "", summary(floor), statistics.median(floor) / statistics.median(loads),
                      statistics.median(times) / statistics.median(floor)))
        if log:
            for entry in driver.get_log("performance"):
                message = json.loads(entry["message"])["message"]
                # The page's own, not those of the browser's new tab.
                params = message.get("params", {})
                if (message["method"] == "Network.requestWillBeSent"
                        and params.get("documentURL", "").startswith(folder_url)):
                    requests.append(params["request"]["url"])
    outside = sorted({r for r in requests if not r.startswith(folder_url)})
    print("%-8s requests %s: %d, outside the page's folder: %d %s"
          % (name, "sent" if log else "blocked or timed", len(requests), len(outside),
             " ".join(outside)))


def main():
    archive = sys.argv[1] if len(sys.argv) > 1 else "build-web/konzola-1.0.0-web.zip"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    work = pathlib.Path(tempfile.mkdtemp(prefix="konzola-bench-"))
    try:
        with zipfile.ZipFile(archive) as z:
            z.extractall(work / "unpacked")
        (page,) = (work / "unpacked").glob("*/index.html")
        print("unpacked %s:" % archive)
        raw, packed = sizes(page.parent)
        print("the page, LICENSE and README aside: %d bytes (target 150000), gzipped file by"
              " file %d bytes (target 60000)" % (raw, packed))
        folder = timed(page)
        for name in ENGINES:
            measure(name, folder, runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
