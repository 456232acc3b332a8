"""The page as a terminal inside a course page: in a frame it minds its host,
a paste is handed over line by line and whole however long, the keys are a
terminal's, the line is named by the prompt it answers, the icons are the
sizes they state, a phone zoomed in keeps the result in view, and the
transcript is copied and printed. Each check is check(driver, url), as in
browser_test.py, whose helpers it uses.
"""
import base64
import contextlib
import functools
import http.server
import json
import pathlib
import tempfile
import threading
import urllib.parse
import urllib.request

from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

import browser as page


def note(driver, what, why):
    """Says in the test's output what this engine could not be made to do."""
    print("skip %s in %s: %s" % (what, driver.engine, why))


def opened(driver, url, program, prompt):
    driver.get(url + "?program=" + program)
    WebDriverWait(driver, 10).until(lambda d: page.text(d, "out") == prompt)
    return driver.find_element(By.ID, "line")


def ended(driver):
    """The status, once the run has ended: (out, err, status)."""
    WebDriverWait(driver, 10).until(page.status)
    return page.text(driver, "out"), page.text(driver, "err"), page.status(driver)


# Two frames later, so that what a frame did to its host has been laid out.
SETTLED = """var done = arguments[arguments.length - 1];
requestAnimationFrame(function () { requestAnimationFrame(function () { done(true); }); });"""


@contextlib.contextmanager
def served(folder):
    """A static server of FOLDER on 127.0.0.1, a port (and an origin) of its
    own: its base URL."""
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(page.Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        yield "http://127.0.0.1:%d/" % server.server_address[1]
    finally:
        server.shutdown()
        server.server_close()


def pathname(url):
    return pathlib.Path(urllib.parse.unquote(urllib.parse.urlparse(url).path)).parent


LESSON = "<p>Lekcija, pasus %d: niska je niz znakova, a program je čita red po red.</p>\n"
COURSE = """<!doctype html><html lang="sr-Latn"><meta charset="utf-8"><title>kurs</title>
<h1>Lekcija</h1>
%s<iframe id="same" title="konzola: digitmax" src="%s" width="360" height="420"></iframe>
%s<iframe id="cross" title="konzola: chargroup" src="%s" width="360" height="420"></iframe>
%s"""

# Each frame: its id, the prompt it shows first, each line typed once the
# console shows what goes before it, the status it ends with, and the
# transcript that Kopiraj copies there.
FRAMES = [
    ("same", page.DIGITMAX, [(page.DIGITMAX, "352")], "0",
     page.DIGITMAX + "352\n2 5 3\n532"),
    ("cross", page.S_PROMPT,
     [(page.S_PROMPT, "programiranje"), (page.CHARGROUP, "ram")], "0",
     page.S_PROMPT + "programiranje\n" + page.T_PROMPT + "ram\nrramrapoginje"),
]


def in_frame(driver, id, then):
    driver.switch_to.default_content()
    driver.switch_to.frame(driver.find_element(By.ID, id))
    try:
        return then()
    finally:
        driver.switch_to.default_content()


def host_state(driver):
    return driver.execute_script(
        "return [window.scrollY, document.activeElement.tagName, document.hasFocus()];")


def check_course_frames(driver, url):
    """A course page's lesson, then a frame of the page from the course's own
    origin and one from another: as they load, neither scrolls the course
    nor takes its focus; each, clicked and typed into, runs its program and
    leaves the course page where it was."""
    with tempfile.TemporaryDirectory(prefix="konzola-course-") as course, \
            served(course) as own, served(pathname(url)) as other:
        (pathlib.Path(course) / "konzola").symlink_to(pathname(url))
        text = [("".join(LESSON % (i + 1) for i in range(at, at + 40))) for at in (0, 40, 80)]
        pathlib.Path(course, "course.html").write_text(COURSE % (
            text[0], own + "konzola/index.html?program=digitmax",
            text[1], other + "index.html?program=chargroup", text[2]))
        page.loopback(driver, True)
        try:
            driver.get(own + "course.html")
            # The course's load waits for each frame's, which waits for the
            # program's script, which shows the prompt as it runs. The course
            # is looked at before going into a frame, which WebKit's driver
            # focuses; a frame out of view may draw no frame (Chromium), so
            # the course draws its own, and those in view with it.
            WebDriverWait(driver, 10).until(
                lambda d: d.execute_script("return document.readyState;") == "complete")
            driver.execute_async_script(SETTLED)
            scrolled, focused, _ = host_state(driver)
            for id, prompt, _, _, _ in FRAMES:
                shown = in_frame(driver, id, lambda: page.text(driver, "out"))
                if shown != prompt:
                    return "frames: the %s frame shows %r, not %r" % (id, shown, prompt)
            if scrolled != 0 or focused != "BODY":
                return "frames: loaded, the course is scrolled %r px, its focus on %s" % (
                    scrolled, focused)
            clipboard = keyboard_copy(driver, "probe\nline")
            if not clipboard:
                note(driver, "frames (Kopiraj)", "its clipboard gives back no text that"
                     " Ctrl-C copied")
            for id, _, lines, code, transcript in FRAMES:
                driver.execute_script(
                    "document.getElementById(arguments[0]).scrollIntoView({block: 'start'});"
                    " window.scrollBy(0, -8);", id)

                def click():
                    line = driver.find_element(By.ID, "line")
                    line.click()
                    try:
                        WebDriverWait(driver, 3).until(lambda d: d.execute_script(
                            "return document.activeElement === arguments[0];", line))
                    except TimeoutException:
                        note(driver, "frames (the click)", "a click into the %s frame does not"
                             " focus the line (the window has no focus here): focused by"
                             " script" % id)
                        driver.execute_script("arguments[0].focus({preventScroll: true});", line)

                def run():
                    for shown, typed in lines:
                        WebDriverWait(driver, 10).until(lambda d: page.text(d, "out") == shown)
                        ActionChains(driver).send_keys(typed + Keys.ENTER).perform()
                    got = ended(driver)[2]
                    driver.execute_async_script(SETTLED)
                    return got
                # Where the click left it, which may have scrolled it so that
                # the line shows: WebDriver's doing, not the page's.
                in_frame(driver, id, click)
                before = host_state(driver)[0]
                got = in_frame(driver, id, run)
                after = host_state(driver)[0]
                if got != code or after != before:
                    return "frames: run in the %s frame ended %r; the course was at %r px," \
                        " then %r" % (id, got, before, after)
                # Kopiraj in a frame that the course allows nothing more.
                if clipboard:
                    in_frame(driver, id, lambda: copied_here(driver))
                    held = pasted_back(driver)
                    if held != transcript:
                        return "frames: Kopiraj in the %s frame copies %r" % (id, held)
        finally:
            page.loopback(driver, False)
    return None


SANDBOXED = """<!doctype html><html lang="sr-Latn"><meta charset="utf-8"><title>kurs</title>
<h1>Lekcija</h1>
<iframe id="boxed" sandbox="allow-scripts allow-forms" title="konzola: digitmax" src="%s"
  width="360" height="480"></iframe>
"""


def in_course(driver, url, html, id, then):
    """THEN() in the frame ID of a course page, HTML with %s for the address
    of digitmax, each served by a server of its own; what it returns."""
    with tempfile.TemporaryDirectory(prefix="konzola-course-") as course, \
            served(course) as own, served(pathname(url)) as other:
        pathlib.Path(course, "course.html").write_text(html % (other + "index.html?program=digitmax"))
        page.loopback(driver, True)
        try:
            driver.get(own + "course.html")
            return in_frame(driver, id, then)
        finally:
            page.loopback(driver, False)


def check_sandboxed_frame(driver, url):
    """In a frame sandboxed without allow-same-origin, as a course page may
    frame it, the program runs, and the page says that it keeps no copy
    for use offline there; WebKit runs no script of the page's own there
    (its policy's 'self' matches nothing in an opaque origin), and the
    page says what the frame must allow."""
    def unrun():
        try:
            WebDriverWait(driver, 10).until(lambda d: d.execute_script(
                "return document.readyState;") == "complete")
            shown = driver.find_element(By.ID, "unrun")
            if not shown.is_displayed() or "allow-same-origin" not in shown.text:
                return "sandboxed: the frame does not say what it must allow: %r" % (
                    driver.execute_script(page.WHOLE),)
        except TimeoutException:
            return "sandboxed: the frame never loads"
        return None

    def run():
        if driver.find_element(By.ID, "unrun").is_displayed():
            return "sandboxed: the page says its scripts did not run"
        try:
            WebDriverWait(driver, 10).until(lambda d: page.text(d, "out") == page.DIGITMAX)
        except TimeoutException:
            return "sandboxed: the frame shows %r, the status %r" % (
                driver.execute_script(page.WHOLE), page.status(driver) or
                driver.find_element(By.ID, "status").text)
        driver.find_element(By.ID, "line").send_keys("352" + Keys.ENTER)
        WebDriverWait(driver, 10).until(page.status)
        if page.text(driver, "out") != page.DIGITMAX + "2 5 3\n532" or \
                page.status(driver) != "0":
            return "sandboxed: the run wrote %r, status %r" % (
                page.text(driver, "out"), page.status(driver))
        said = driver.execute_script(page.OFFLINE)
        if not said or not any(w in said for w in ("bez mreže", "без мреже", "offline")):
            return "sandboxed: the page says %r of its copy offline" % said
        return None
    return in_course(driver, url, SANDBOXED, "boxed", unrun if driver.engine == "webkit" else run)


# A paste event as the browser makes it, holding TEXT, at the line.
PASTE = """var line = arguments[0], text = arguments[1];
var data = new DataTransfer();
data.setData('text/plain', text);
var e = new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true});
if (!e.clipboardData || e.clipboardData.getData('text/plain') !== text)
  return 'a paste event made here holds no text';
if (line) {
  line.focus();
  line.dispatchEvent(e);
}
return null;"""

# Where a paste lands: program, the lines pasted (as the clipboard holds
# them), what stays in the line, then what the run ends with after an
# Enter when something stays, (out, err, status).
PASTES = [
    ("two_lines", "chargroup", "programiranje\nram\n", "",
     (page.CHARGROUP + "rramrapoginje", "", "0")),
    ("last_line_stays_for_enter", "chargroup", "programiranje\nram", "ram",
     (page.CHARGROUP + "rramrapoginje", "", "0")),
    ("windows_line_ends", "chargroup", "programiranje\r\nram\r\n", "",
     (page.CHARGROUP + "rramrapoginje", "", "0")),
    # Longer than WebKit lets an input hold (524,288), kept for Enter.
    ("a_million_zeros_whole", "digitmax", "0" * 1000000 + "352", "0" * 1000000 + "352",
     (page.DIGITMAX + "2 5 3\n532", "", "0")),
    ("empty_lines_each_a_line", "balancept", "\n\n\na1b1a\n", "",
     (page.BALANCEPT + "Pozicija balansa je: 2\n", "", "0")),
]

# Each program's first prompt.
PROMPTS = {p["name"]: p["prompts"][0] for p in page.PROGRAMS}


def pasted(driver, url, name, program, clip, stays, want, paste):
    line = opened(driver, url, program, PROMPTS[program])
    failure = paste(driver, line, clip)
    if failure:
        return failure
    value = driver.execute_script("return arguments[0].value;", line)
    if value != stays:
        return "paste_%s: the line holds %r (%d characters), not %r" % (
            name, value[:40], len(value), stays[:40])
    if stays:
        line.send_keys(Keys.ENTER)
    got = ended(driver)
    if got != want:
        return "paste_%s: got %r, want %r" % (name, tuple(g[-60:] for g in got), want)
    return None


def event_paste(driver, line, clip):
    return driver.execute_script(PASTE, line, clip)


COPY_OUT = """var area = document.createElement('textarea');
area.id = 'clip';
area.value = arguments[0];
document.body.appendChild(area);
area.focus();
area.select();"""


def keyboard_copy(driver, clip):
    """CLIP on the browser's own clipboard, by its own Ctrl-C on a selection;
    whether the clipboard then gives it back to a Ctrl-V."""
    driver.execute_script(COPY_OUT, clip)
    ctrl(driver, "c")
    driver.execute_script(COPY_OUT, "")
    ctrl(driver, "v")
    back = driver.execute_script(
        "var all = document.querySelectorAll('#clip'), v = all[all.length - 1].value;"
        " all.forEach(function (e) { e.remove(); }); return v;")
    # A textarea holds a CR LF as LF.
    return back == clip.replace("\r\n", "\n")


def copied_here(driver):
    """Clicks Kopiraj and waits until it says how it went."""
    driver.find_element(By.ID, "copy").click()
    WebDriverWait(driver, 10).until(lambda d: d.find_element(By.ID, "copy").text != "Kopiraj")


def pasted_back(driver):
    """What the browser's own Ctrl-V gives a field of the page."""
    driver.execute_script(COPY_OUT, "")
    ctrl(driver, "v")
    return driver.execute_script(
        "var e = document.getElementById('clip'), v = e.value; e.remove(); return v;")


def ctrl(driver, key):
    ActionChains(driver).key_down(Keys.CONTROL).send_keys(key).key_up(Keys.CONTROL).perform()


def keyboard_paste(driver, line, clip):
    if not keyboard_copy(driver, clip):
        return "the clipboard gives back no text that Ctrl-C copied"
    line.click()
    ctrl(driver, "v")
    return None


def check_paste(driver, url):
    """A paste made as the browser makes it, an event that holds the text,
    goes in at the caret and hands over each line it ends, whatever its line
    ends; what follows the last newline stays for Enter, a million
    characters too. The browser's own Ctrl-V from its clipboard too, which
    Chromium's must give."""
    ways = []
    cannot = driver.execute_script(PASTE, None, "probe")
    if cannot:
        note(driver, "paste by an event", cannot)
    else:
        ways.append(("event", event_paste))
    if keyboard_copy(driver, "probe\nline"):
        ways.append(("ctrl_v", keyboard_paste))
    elif driver.engine == "chromium":
        return "paste: Chromium's Ctrl-V gives back no text that its Ctrl-C copied"
    else:
        note(driver, "paste by Ctrl-V", "its clipboard gives back no text that Ctrl-C copied")
    for way, paste in ways:
        for name, program, clip, stays, want in PASTES:
            failure = pasted(driver, url, name, program, clip, stays, want, paste)
            if failure:
                return "%s (%s)" % (failure, way)
    return None


COMPOSING = """var e = new KeyboardEvent('keydown', {key: 'Enter', code: 'Enter', keyCode: 229,
  isComposing: arguments[1], bubbles: true, cancelable: true});
if (e.keyCode !== 229 || e.isComposing !== arguments[1])
  return 'no keydown of code 229 and isComposing ' + arguments[1] + ' is made here';
arguments[0].dispatchEvent(e);
return null;"""


def check_ime_enter(driver, url):
    """An Enter that confirms an input method's composition, as Chromium and
    Firefox send it (isComposing) and as Safari does (after the composition,
    still code 229), hands nothing over; the next Enter does."""
    line = opened(driver, url, "digitmax", page.DIGITMAX)
    line.send_keys("352")
    for composing in (True, False):
        failure = driver.execute_script(COMPOSING, line, composing)
        if failure:
            note(driver, "ime_enter", failure)
            continue
        typed = (page.text(driver, "in"), driver.execute_script("return arguments[0].value;", line))
        if typed != ("", "352"):
            return "ime_enter: an Enter confirming a composition (isComposing %r) leaves %r," \
                " the line %r" % (composing, typed[0], typed[1])
    line.send_keys(Keys.ENTER)
    got = ended(driver)
    if got != (page.DIGITMAX + "2 5 3\n532", "", "0"):
        return "ime_enter: then Enter gives %r" % (got,)
    return None


def check_ctrl_z_ends_input(driver, url):
    """Ctrl-Z on an empty line ends the input, as at a Windows console: not
    the browser's undo, which brought the line typed back."""
    line = opened(driver, url, "chargroup", page.S_PROMPT)
    line.send_keys("abc" + Keys.ENTER)
    WebDriverWait(driver, 10).until(lambda d: page.text(d, "out") == page.CHARGROUP)
    line.send_keys(Keys.CONTROL + "z" + Keys.NULL)
    try:
        got = ended(driver)
    except TimeoutException:
        return "ctrl_z: the input goes on; the line holds %r" % line.get_attribute("value")
    want = (page.CHARGROUP, "chargroup: string t nije unet: ulaz je zavrsen\n", "1")
    if got != want or line.get_attribute("value") != "":
        return "ctrl_z: got %r, the line %r; want %r" % (got, line.get_attribute("value"), want)
    return None


def check_ctrl_c_interrupts(driver, url):
    """Ctrl-C ends the run as an interrupt: the console shows ^C, the status
    says so, 130 as a shell shows it; with text chosen in the line it copies
    and the run goes on."""
    line = opened(driver, url, "digitmax", page.DIGITMAX)
    line.send_keys("352")
    line.send_keys(Keys.CONTROL + "a" + Keys.NULL)
    line.send_keys(Keys.CONTROL + "c" + Keys.NULL)
    if page.status(driver) is not None or driver.execute_script(page.WHOLE) != page.DIGITMAX:
        return "ctrl_c: with the line chosen, Ctrl-C ends the run: %r" % (
            driver.execute_script(page.WHOLE))
    line.send_keys(Keys.END + Keys.BACKSPACE)
    line.send_keys(Keys.CONTROL + "c" + Keys.NULL)
    try:
        got = ended(driver)
    except TimeoutException:
        return "ctrl_c: the run goes on; the console shows %r" % driver.execute_script(page.WHOLE)
    said = driver.find_element(By.ID, "status").text
    whole = driver.execute_script(page.WHOLE)
    if got != (page.DIGITMAX, "", "130") or whole != page.DIGITMAX + "^C\n" \
            or "prekinut" not in said or "130" not in said:
        return "ctrl_c: got %r, the console %r, the status %r" % (got, whole, said)
    keys = driver.find_element(By.ID, "keys").text
    if any(k not in keys for k in ("Enter", "Ctrl-D", "Ctrl-Z", "Ctrl-C")):
        return "ctrl_c: the keys are listed as %r" % keys
    return None


def check_line_named_by_its_prompt(driver, url):
    """The line's accessible name, as the engine's accessibility tree gives
    it, is the prompt that it answers; the hints are not tied to it, to be
    read again at each run; the line has the focus from the start, and
    ended keeps it, read-only, not disabled."""
    line = opened(driver, url, "chargroup", page.S_PROMPT)
    # Opened alone, not in a frame, the page gives the line the focus.
    if not driver.execute_script("return document.activeElement === arguments[0];", line):
        return "line_name: opened alone, the focus is not on the line"
    for prompt in (page.S_PROMPT.strip(), page.T_PROMPT.strip()):
        try:
            WebDriverWait(driver, 10).until(lambda d: line.accessible_name == prompt)
        except WebDriverException as e:
            if not isinstance(e, TimeoutException):
                note(driver, "line_name", "its driver gives no accessible name (%s)" % e.msg)
                break
            return "line_name: the line is named %r, not %r" % (line.accessible_name, prompt)
        line.send_keys("ab" + Keys.ENTER)
    if line.get_attribute("aria-describedby"):
        return "line_name: the line is described by %r" % line.get_attribute("aria-describedby")
    ended(driver)
    state = driver.execute_script(
        "var l = arguments[0]; return [document.activeElement === l, l.disabled, l.readOnly];",
        line)
    if state != [True, False, True]:
        return "line_name: ended, the line is focused, disabled, read-only: %r" % state
    return None


def image_of(driver, src):
    """Opens the image at SRC alone: its size, and whether every pixel that
    differs from its corner's lies inside the circle, 80% of its width
    across, that a maskable icon's art keeps to, and the corner's colour is
    opaque."""
    driver.get(src)
    return driver.execute_script("""
var img = document.images[0];
var w = img.naturalWidth, h = img.naturalHeight;
var c = document.createElement('canvas');
c.width = w; c.height = h;
var g = c.getContext('2d');
g.drawImage(img, 0, 0);
var px = g.getImageData(0, 0, w, h).data;
var outside = 0, art = 0;
for (var y = 0; y < h; y++)
  for (var x = 0; x < w; x++) {
    var i = 4 * (y * w + x), d = 0;
    for (var k = 0; k < 4; k++)
      d += Math.abs(px[i + k] - px[k]);
    if (d <= 12)
      continue;
    art++;
    if (Math.hypot(x + 0.5 - w / 2, y + 0.5 - h / 2) > 0.4 * w)
      outside++;
  }
return [w + 'x' + h, px[3] === 255 && art > 0 && outside === 0];""")


def check_icons(driver, url):
    """The manifest lists a 512 x 512 icon and a maskable one, whose art
    stays inside the safe zone on an opaque ground; each loads at the size
    it states."""
    with served(pathname(url)) as base:
        page.loopback(driver, True)
        try:
            opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
            manifest = page.served_as(pathname(url), "manifest.json")
            with opener.open(base + manifest, timeout=10) as r:
                icons = json.load(r).get("icons", [])
            purposes = {(i.get("sizes"), i.get("purpose", "any")) for i in icons}
            for want in (("512x512", "any"), ("512x512", "maskable")):
                if not any(s == want[0] and want[1] in p.split() for s, p in purposes):
                    return "icons: no %s icon of purpose %s in %r" % (want + (icons,))
            for icon in icons:
                size, safe = image_of(driver, base + icon["src"])
                if size != icon.get("sizes"):
                    return "icons: %s is %s, not %s" % (icon["src"], size, icon.get("sizes"))
                if "maskable" in icon.get("purpose", "").split() and not safe:
                    return "icons: %s has art outside the safe zone" % icon["src"]
        finally:
            page.loopback(driver, False)
    return None


def check_phone_zoomed(edition):
    """A phone at 200% zoom, 180 x 320 CSS pixels, the page in EDITION: the
    result, and under it the status and both buttons, stay in view."""
    return page.skip_in(webkit="MiniBrowser keeps its window as wide as its toolbar, some"
                        " 450 px, wider than a phone's 180 at 200%")(
        page.short_screen(180, 320, 2, True, edition))


SMALL = """<!doctype html><html lang="sr-Latn"><meta charset="utf-8"><title>kurs</title>
<iframe id="small" title="konzola: digitmax" src="%s" width="180" height="320"
  style="border: 0"></iframe>
"""
TYPED = """arguments[0].value = arguments[1];
arguments[0].dispatchEvent(new Event('input'));"""
SIDEWAYS = """var e = document.scrollingElement;
return e.scrollWidth > e.clientWidth ? e.scrollWidth : 0;"""


def check_small_frame(driver, url):
    """In a frame of 180 x 320 CSS pixels, as a phone at 200% zoom shows the
    page, in every engine: the prompt and the line stay in view, and at the
    end the result, the status and both buttons; the page never scrolls
    sideways."""
    def run():
        wait = WebDriverWait(driver, 10)
        try:
            wait.until(lambda d: page.text(d, "out") == page.DIGITMAX)
        except TimeoutException:
            return "small_frame: the frame shows %r" % (driver.execute_script(page.WHOLE),)
        for step, ids in (("prompt", ["line"]), ("result", ["status", "run", "copy"])):
            if step == "result":
                # Typed as a phone's keyboard gives a line: WebKit's
                # driver types into no frame that lacks the focus.
                driver.execute_script(TYPED, driver.find_element(By.ID, "line"), "352\n")
                try:
                    wait.until(page.status)
                except TimeoutException:
                    return "small_frame: the run does not end: %r" % (
                        driver.execute_script(page.WHOLE),)
            try:
                wait.until(lambda d: not d.execute_script(page.IN_VIEW, ids))
            except TimeoutException:
                return "small_frame: at the %s, out of view: %s" % (
                    step, ", ".join(driver.execute_script(page.IN_VIEW, ids)))
            wide = driver.execute_script(SIDEWAYS)
            if wide:
                return "small_frame: at the %s the page is %d px wide" % (step, wide)
        return None
    return in_course(driver, url, SMALL, "small", run)


def check_unknown_name_wraps(driver, url):
    """A long unknown name in the address (40 letters) wraps: the page does
    not scroll sideways."""
    driver.get(url + "?program=" + "W" * 40)
    WebDriverWait(driver, 10).until(lambda d: page.text(d, "out") == page.S_PROMPT)
    if driver.execute_script("return document.documentElement.scrollWidth"
                             " > document.documentElement.clientWidth;"):
        return "unknown_name: the page is %r px wide in %r" % tuple(driver.execute_script(
            "return [document.documentElement.scrollWidth, window.innerWidth];"))
    return None


TRANSCRIPT = page.S_PROMPT + "ab\n" + page.T_PROMPT + "b\nba"


def check_copy_transcript(driver, url):
    """Kopiraj puts on the clipboard the console's text as it shows it: the
    prompts, the lines typed, what the program wrote, in order."""
    if not keyboard_copy(driver, "probe\nline"):
        note(driver, "copy_transcript", "its clipboard gives back no text that Ctrl-C copied")
        return None
    line = opened(driver, url, "chargroup", page.S_PROMPT)
    line.send_keys("ab" + Keys.ENTER)
    WebDriverWait(driver, 10).until(lambda d: page.text(d, "out") == page.CHARGROUP)
    line.send_keys("b" + Keys.ENTER)
    ended(driver)
    copied_here(driver)
    got = pasted_back(driver)
    if got != TRANSCRIPT:
        return "copy_transcript: the clipboard holds %r, not %r" % (got, TRANSCRIPT)
    return None


# Every rule of the page's print style applied to the screen, where an
# engine cannot be told over WebDriver that it prints.
# The page's style may come from a file that a page from disk may not read
# back (WebKit): its print rules are given to the page again, as a sheet of
# their own for every medium.
AS_PRINTED = """var sheet = new CSSStyleSheet();
sheet.replaceSync(arguments[0]);
document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);"""


def print_rules(url):
    """The rules inside the @media print block of the page's style."""
    css = (pathname(url) / page.served_as(pathname(url), "page.css")).read_text()
    at = css.index("{", css.index("@media print")) + 1
    depth, end = 1, at
    while depth:
        depth += {"{": 1, "}": -1}.get(css[end], 0)
        end += 1
    return css[at:end - 1]

PRINTED = """function shown(e) { return e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden'; }
var c = document.getElementById('console'), s = document.getElementById('status');
return {
  controls: Array.from(document.querySelectorAll('select, textarea, input, button')).filter(shown)
    .map(function (e) { return e.id; }),
  console: shown(c) && c.scrollHeight <= c.clientHeight + 1 && c.textContent,
  status: shown(s) && s.textContent};"""


def check_printed(driver, url):
    """Printed, the page shows the whole transcript, longer than the console
    shows on the screen, and the status, and none of its controls."""
    opened(driver, url, "balancept", page.BALANCEPT).send_keys(
        Keys.ENTER * 40 + "a1b1a" + Keys.ENTER)
    ended(driver)
    if driver.engine == "chromium":
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    else:
        note(driver, "printed (as printed)", "no print media over its WebDriver: the page's"
             " print rules are applied to the screen instead")
        driver.execute_script(AS_PRINTED, print_rules(url))
    try:
        got = driver.execute_script(PRINTED)
    finally:
        if driver.engine == "chromium":
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
    want = page.BALANCEPT + "\n" * 40 + "a1b1a\nPozicija balansa je: 2\n"
    if got["controls"] or got["console"] != want or "stanje 0" not in (got["status"] or ""):
        return "printed: shows controls %r, the console %r, the status %r" % (
            got["controls"], got["console"] and got["console"][-40:], got["status"])
    return None


# digitmax run on the page's own runtime and module with reads that the
# page fails to give: each is answered by a promise that rejects.
FAILING_READS = """var real = window.konzola_digitmax;
window.konzola_digitmax = function (io) {
  return real({readBytes: function () { return Promise.reject(new Error('no line')); },
               writeBytes: io.writeBytes, exited: io.exited});
};
window.konzola_digitmax.build = real.build;"""

# Each edition, and the words in which it says that a program stopped on a
# fault.
FAULTS = [("sr-Latn", "neočekivano prekinut"), ("sr-Cyrl", "неочекивано прекинут"),
          ("en", "stopped on a fault")]


def check_fault_ends_the_run(driver, url):
    """A read that fails ends the run as a fault: the status 134, as a
    program that aborts at a terminal shows, and the page says, in the
    reader's edition, that the program stopped on a fault."""
    for edition, words in FAULTS:
        opened(driver, url, "digitmax&lang=" + edition, page.DIGITMAX)
        driver.execute_script(FAILING_READS)
        driver.find_element(By.ID, "run").click()
        try:
            got = ended(driver)
        except TimeoutException:
            return "fault_%s: the run never ends; the console shows %r" % (
                edition, driver.execute_script(page.WHOLE))
        said = driver.find_element(By.ID, "status").text
        if got != (page.DIGITMAX, "", "134") or words not in said or "134" not in said:
            return "fault_%s: got %r, the status says %r" % (edition, got, said)
    return None


# A module that imports a function the page does not give, env.getpid:
# its header, its one type, () -> (), and the import.
NEEDS = base64.b64encode(bytes([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 1, 4, 1, 0x60, 0, 0,
                                2, 14, 1, 3]) + b"env" + bytes([6]) + b"getpid" + bytes([0, 0]))
# That module as digitmax, by the page's own runtime.
AS_DIGITMAX = "konzolaPrograms(arguments[0], ['digitmax']);"


def check_needs_is_said(driver, url):
    """A module that names an import the page does not give is said as
    needing what the page does not have, not as WebAssembly refused."""
    opened(driver, url, "digitmax", page.DIGITMAX)
    driver.execute_script(AS_DIGITMAX, NEEDS.decode())
    driver.find_element(By.ID, "run").click()
    status = driver.find_element(By.ID, "status")
    try:
        WebDriverWait(driver, 10).until(lambda d: status.get_attribute("data-failure"))
    except TimeoutException:
        return "needs: nothing is said; the console shows %r" % driver.execute_script(page.WHOLE)
    said = (status.get_attribute("data-failure"), status.text)
    if said[0] != "needs" or "nije pokrenut" not in said[1] or "stranica nema" not in said[1]:
        return "needs: the page says %r" % (said,)
    return None


CHECKS = [
    ("sandboxed_frame_runs_and_says_offline_is_not_kept", check_sandboxed_frame),
    ("course_frames_mind_their_host", check_course_frames),
    ("paste_hands_over_each_line", check_paste),
    ("ime_enter_only_confirms", check_ime_enter),
    ("ctrl_z_ends_input", check_ctrl_z_ends_input),
    ("ctrl_c_interrupts", check_ctrl_c_interrupts),
    ("fault_ends_the_run_with_134", check_fault_ends_the_run),
    ("needs_what_the_page_lacks_is_said", check_needs_is_said),
    ("line_named_by_its_prompt", check_line_named_by_its_prompt),
    ("icons_at_their_sizes", check_icons),
] + [("phone_zoomed_200_keeps_the_result_" + edition, check_phone_zoomed(edition))
       for edition in ("sr-Latn", "sr-Cyrl", "en")] + [
    ("small_frame_keeps_the_end_in_view", check_small_frame),
    ("unknown_name_wraps", check_unknown_name_wraps),
    ("copy_transcript", check_copy_transcript),
    ("printed_transcript_and_status", check_printed),
]
