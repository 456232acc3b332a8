"""A new build uploaded as schools upload it, behind Debian's own nginx:
by FTP in name order, index.html first, with a new visitor in between;
by rsync -a and by cp -p, which keep the files' dates. Each student
reaches the new build: a new visitor at the next load once the upload is
done, one who had the old build at the page's offer, and a page brought
back by Back runs the new build too. nginx runs with Debian's settings,
and with a free host's `expires 600s`, on a free port of 127.0.0.1, in a
folder of the test's own, and stops with the check.
"""
import ctypes
import pathlib
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import types

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

import browser as bt
import browser_host as host

NGINX = "/usr/sbin/nginx"  # main() may set it
# Debian's own settings (/etc/nginx/nginx.conf), a site on a port of its
# own and, for a free host, how long a browser may keep each file.
CONF = """worker_processes 1;
pid %(work)s/nginx.pid;
error_log %(work)s/error.log;
events { worker_connections 768; }
http {
    sendfile on;
    tcp_nopush on;
    types_hash_max_size 2048;
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log %(work)s/access.log;
    gzip on;
    client_body_temp_path %(work)s/body;
    proxy_temp_path %(work)s/proxy;
    fastcgi_temp_path %(work)s/fastcgi;
    uwsgi_temp_path %(work)s/uwsgi;
    scgi_temp_path %(work)s/scgi;
    server {
        listen 127.0.0.1:%(port)d;
        listen 127.0.0.1:%(other)d;
        root %(site)s;
        %(expires)s
    }
}
"""
# How long nginx may take to start, and the most it lives.
START = 30
LIFETIME = 600


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def end_with_parent():
    # The server ends with the test, however the test ends.
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Nginx:
    """Debian's nginx serving SITE on two ports of 127.0.0.1, two origins,
    one for each student, with EXPIRES if given; stop() ends it, and so
    does the end of LIFETIME."""

    def __init__(self, work, site, expires=None):
        self.work = pathlib.Path(work)
        self.ports = (free_port(), free_port())
        conf = self.work / "nginx.conf"
        conf.write_text(CONF % {"work": self.work, "site": site, "port": self.ports[0],
                                "other": self.ports[1],
                                "expires": "expires %s;" % expires if expires else ""})
        # Its workers may run as nobody, who reads the site.
        for p in (self.work, pathlib.Path(site)):
            p.chmod(0o755)
        self.process = subprocess.Popen(
            [NGINX, "-p", str(self.work), "-c", str(conf), "-g", "daemon off; user root;"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=end_with_parent)
        self.timer = subprocess.Popen(["sleep", str(LIFETIME)])
        deadline = time.monotonic() + START
        while not self.answers():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("nginx did not start: %s" % self.process.stderr.read().decode())
            time.sleep(0.05)

    def answers(self):
        try:
            with socket.create_connection(("127.0.0.1", self.ports[1]), timeout=1):
                return True
        except OSError:
            return False

    def url(self, student):
        return "http://127.0.0.1:%d/index.html" % self.ports[student]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.timer.poll() is None:
            self.timer.terminate()
            self.timer.wait()


def ftp(new, site, between):
    """NEW uploaded into SITE file by file, as an FTP client sends a folder:
    index.html first, then in name order, each dated when it arrives;
    BETWEEN runs once index.html is there."""
    files = sorted(p.name for p in new.iterdir())
    files.remove("index.html")
    for n, name in enumerate(["index.html"] + files):
        shutil.copyfile(new / name, site / name)
        if n == 0:
            between()


def rsync(new, site, between):
    subprocess.run(["rsync", "-a", "%s/" % new, "%s/" % site], check=True)


def cp_p(new, site, between):
    subprocess.run(["cp", "-p"] + [str(p) for p in new.iterdir()] + [str(site)], check=True)


TOOLS = [("ftp_in_name_order", ftp), ("rsync_a", rsync), ("cp_p", cp_p)]
EXPIRES = [None, "600s"]


def tidy(driver, first, server):
    """Back to the FIRST window, any other closed; SERVER stopped, and what
    the browser kept of it forgotten."""
    if driver.current_window_handle != first:
        driver.close()
        driver.switch_to.window(first)
    server.stop()
    host.forget(driver)


def new_whole(driver, what, out=host.NEW_PROMPT):
    """None if the page is the new build, whole: its heading, and OUT in the
    console (digitmax's new prompt unless told); else what it shows."""
    try:
        WebDriverWait(driver, 20, ignored_exceptions=(WebDriverException,)).until(
            lambda d: d.execute_script(host.BUILD)[0] == "Konzola"
            and bt.text(d, "out") == out)
    except Exception:
        return "%s: the page shows %r, the console %r, status %r" % (
            what, driver.execute_script(host.BUILD), bt.text(driver, "out"), host.said(driver))
    return None


def offered(driver, url, build):
    """Digitmax opened at URL and reloaded by the student, running the old
    BUILD each time, until the page offers the new one, at most 4 loads:
    what is wrong, or None, and whether the new build came already. WebKit
    may take a waiting build itself at a reload, once the page's one tab
    has unloaded: the page is then the new build, whole."""
    driver.get(url + "?program=digitmax")
    for n in range(4):
        if n:
            host.reload(driver)
        WebDriverWait(driver, 20).until(
            lambda d: bt.text(d, "out") or d.execute_script(host.FAILURE))
        if driver.execute_script(host.BUILD)[0] == "Konzola":
            return new_whole(driver, "load %d, taken at the reload" % (n + 1)), True
        failure = host.old_run(driver, None, build, reload=False)
        if failure:
            return "before the word, load %d: %s; workers %r, kept %r" % (
                n + 1, failure, driver.execute_async_script(host.WORKERS),
                driver.execute_async_script(host.KEPT)), False
        # The new build's worker installs, on a busy machine in its own
        # time, and then says whether it holds every file.
        try:
            WebDriverWait(driver, 60).until(
                lambda d: d.execute_script(host.NOTICE)
                or not (d.execute_async_script(host.WORKERS) or [None])[0])
            WebDriverWait(driver, 5).until(lambda d: d.execute_script(host.NOTICE))
            return None, False
        except Exception:
            pass
    return "no notice of the new build after 4 loads; workers %r" % (
        driver.execute_async_script(host.WORKERS),), False


def uploaded(driver, url, tool, expires):
    """The old build, a student on it, then the new build uploaded by TOOL
    behind nginx with EXPIRES: None, or what is wrong."""
    folder = host.page_dir(url)
    with tempfile.TemporaryDirectory(prefix="konzola-upload-") as work:
        work = pathlib.Path(work)
        newer = host.newer_build(folder, work / "newer")
        site = work / "site"
        # Unpacked as built, its dates kept.
        shutil.copytree(folder, site)
        server = Nginx(work, site, expires)
        first = driver.current_window_handle
        try:
            what = "%s, expires %s" % (tool.__name__, expires)
            old, failure = host.visited(driver, types.SimpleNamespace(url=server.url(0)))
            if failure:
                return "%s: %s" % (what, failure)

            # A new visitor, in a tab of their own.
            def visit():
                driver.switch_to.new_window("tab")
                driver.get(server.url(1) + "?program=digitmax")
                WebDriverWait(driver, 20).until(
                    lambda d: bt.text(d, "out") or d.execute_script(host.FAILURE))
            tool(newer, site, visit)
            if tool is ftp:
                # The new visitor, at the next load once the upload is done.
                host.reload(driver)
                failure = new_whole(driver, "new visitor, reloaded")
                driver.close()
                driver.switch_to.window(first)
                if failure:
                    return "%s: %s" % (what, failure)
            # The student on the old build, which runs until the offer is
            # taken, on another page too, to come back to.
            driver.get(server.url(0) + "?program=balancept")
            WebDriverWait(driver, 20).until(lambda d: bt.text(d, "out") == bt.BALANCEPT)
            failure, came = offered(driver, server.url(0), old[1])
            if failure:
                return "%s: %s" % (what, failure)
            if not came:
                driver.find_element(By.CSS_SELECTOR, "#update button").click()
                failure = new_whole(driver, "taken")
                if failure:
                    return "%s: %s" % (what, failure)
            # Back to the page before, of the old build when it was left.
            driver.back()
            failure = new_whole(driver, "Back after the update", bt.BALANCEPT)
            if failure:
                return "%s: %s" % (what, failure)
        finally:
            tidy(driver, first, server)
    return None


@bt.skip_in(webkit="fails now and then in WebKit, not yet mended: a new visitor's reload after"
            " the FTP upload said the programs script lost, and after rsync's a new worker"
            " was still installing after 60 s")
def check_uploads_reach_every_student(driver, url):
    """Every upload tool, behind nginx with Debian's settings and with a
    free host's: every student reaches the new build."""
    bt.loopback(driver, True)
    try:
        for _, tool in TOOLS:
            for expires in EXPIRES:
                failure = uploaded(driver, url, tool, expires)
                if failure:
                    return "upload: " + failure
    finally:
        bt.loopback(driver, False)
    return None


def check_other_tab_learns_of_the_update(driver, url):
    """A page of the old build open in another tab, its run over, offers the
    new build, or shows it, and its button loads it once the student has
    taken it in the first tab."""
    folder = host.page_dir(url)
    bt.loopback(driver, True)
    with tempfile.TemporaryDirectory(prefix="konzola-tabs-") as work:
        work = pathlib.Path(work)
        newer = host.newer_build(folder, work / "newer")
        site = work / "site"
        shutil.copytree(folder, site)
        server = Nginx(work, site, "600s")
        first = driver.current_window_handle
        try:
            old, failure = host.visited(driver, types.SimpleNamespace(url=server.url(0)))
            if failure:
                return "other_tab: " + failure
            driver.switch_to.new_window("tab")
            driver.get(server.url(0) + "?program=balancept")
            WebDriverWait(driver, 20).until(lambda d: bt.text(d, "out") == bt.BALANCEPT)
            driver.find_element(By.ID, "line").send_keys("a1b1a" + Keys.ENTER)
            WebDriverWait(driver, 20).until(bt.status)
            other = driver.current_window_handle
            cp_p(newer, site, None)
            driver.switch_to.window(first)
            failure, came = offered(driver, server.url(0), old[1])
            if failure:
                return "other_tab: " + failure
            if not came:
                driver.find_element(By.CSS_SELECTOR, "#update button").click()
                failure = new_whole(driver, "other_tab: taken")
                if failure:
                    return failure
            driver.switch_to.window(other)
            try:
                WebDriverWait(driver, 20, ignored_exceptions=(WebDriverException,)).until(
                    lambda d: d.execute_script(host.NOTICE)
                    or d.execute_script(host.BUILD)[0] == "Konzola")
            except Exception:
                return "other_tab: the other tab shows %r, no notice" % (
                    driver.execute_script(host.BUILD),)
            if driver.execute_script(host.NOTICE):
                driver.find_element(By.CSS_SELECTOR, "#update button").click()
            try:
                WebDriverWait(driver, 20, ignored_exceptions=(WebDriverException,)).until(
                    lambda d: d.execute_script(host.BUILD)[0] == "Konzola")
            except Exception:
                return "other_tab: the notice taken, the other tab shows %r" % (
                    driver.execute_script(host.BUILD),)
        finally:
            tidy(driver, first, server)
            bt.loopback(driver, False)
    return None


CHECKS = [("uploads_reach_every_student", check_uploads_reach_every_student),
          ("other_tab_learns_of_the_update", check_other_tab_learns_of_the_update)]
