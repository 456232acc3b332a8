#!/usr/bin/python3
"""What the web page costs: its unpacked size, whole and gzipped, against
150 KB and 60 KB; how long after navigation starts each program's first
prompt shows in headless Chromium, against 100 ms and beside a blank page's
load, taken in turn with it, against twice that; and that no request leaves
the page's folder. A benchmark, not a test: the times depend on the machine
and its load.

usage: /usr/bin/python3 bench/web.py [ZIP [RUNS]]
  ZIP defaults to build-web/konzola-1.0.0-web.zip, RUNS to 10.
"""
import gzip
import json
import pathlib
import shutil
import statistics
import sys
import tempfile
import zipfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

# The browser as the page's test starts it.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests"))
from browser_test import headless, offline  # noqa: E402

# Set before the page's own script runs: the moment the first piece of
# output appears, on the clock that starts with the navigation.
FIRST_OUT = """
new MutationObserver(function (changes, observer) {
  if (document.querySelector('#console [data-stream="out"]')) {
    window.firstOut = performance.now();
    observer.disconnect();
  }
}).observe(document, {subtree: true, childList: true, characterData: true});
"""


def sizes(root):
    files = sorted(p for p in root.rglob("*") if p.is_file())
    raw = sum(p.stat().st_size for p in files)
    packed = sum(len(gzip.compress(p.read_bytes(), 9, mtime=0)) for p in files)
    for p in files:
        print("  %-24s %7d bytes" % (p.relative_to(root), p.stat().st_size))
    return raw, packed


def browser(profile):
    options = headless("/usr/bin/chromium", profile)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    offline(driver)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": FIRST_OUT})
    return driver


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
        print("whole: %d bytes (target 150000), gzipped file by file %d bytes (target 60000)"
              % (raw, packed))

        # A blank page from disk, in a folder of its own.
        (work / "blank").mkdir()
        blank = work / "blank" / "index.html"
        blank.write_text("<!doctype html>\n<title>blank</title>\n")
        driver = browser(str(work / "profile"))
        url = page.as_uri()
        folder = url.rsplit("/", 1)[0] + "/"
        requests = []
        try:
            # The browser's own start-up is not the page's: it starts on a
            # blank page first.
            driver.get("about:blank")
            for program in ("chargroup", "balancept", "digitmax"):
                times = []
                blanks = []
                for _ in range(runs):
                    driver.get(blank.as_uri())
                    blanks.append(WebDriverWait(driver, 10).until(lambda d: d.execute_script(
                        "return performance.getEntriesByType('navigation')[0].loadEventEnd;")))
                    driver.get(url + "?program=" + program)
                    WebDriverWait(driver, 10).until(
                        lambda d: d.execute_script("return window.firstOut !== undefined;"))
                    times.append(driver.execute_script("return window.firstOut;"))
                    requests += driver.execute_script(
                        "return performance.getEntriesByType('resource')"
                        ".map(function (e) { return e.name; });")
                print("%-9s first prompt after navigation start: first %.1f ms, median %.1f ms,"
                      " worst %.1f ms of %d (target 100)"
                      % (program, times[0], statistics.median(times), max(times), runs))
                print("%-9s blank page loaded, in turn with it: median %.1f ms; first prompt"
                      " %.1fx that (target 2)"
                      % ("", statistics.median(blanks),
                         statistics.median(times) / statistics.median(blanks)))
            for entry in driver.get_log("performance"):
                message = json.loads(entry["message"])["message"]
                # The page's own, not those of the browser's new tab.
                params = message.get("params", {})
                if (message["method"] == "Network.requestWillBeSent"
                        and params.get("documentURL", "").startswith(folder)):
                    requests.append(params["request"]["url"])
        finally:
            driver.quit()
        outside = sorted({r for r in requests if not r.startswith(folder)})
        print("requests: %d, outside the page's folder: %d %s"
              % (len(requests), len(outside), " ".join(outside)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
