"""Firefox under selenium with no geckodriver (Debian has none): Firefox
speaks Marionette itself, the protocol that geckodriver turns the W3C
WebDriver commands into, one for one. Here selenium's own WebDriver sends
its commands over a Marionette connection instead of HTTP, so a check
written against selenium's driver runs in Firefox unchanged.
"""
import json
import pathlib
import socket
import subprocess
import time

from selenium import webdriver
from selenium.webdriver.common.options import ArgOptions
from selenium.webdriver.remote.command import Command

# selenium's command -> Marionette's. Each takes the W3C WebDriver command's
# parameters, but for those that RENAMED and ADDED give.
COMMANDS = {
    Command.NEW_SESSION: "WebDriver:NewSession",
    # Ends the session and Firefox with it.
    Command.QUIT: "Marionette:Quit",
    Command.GET: "WebDriver:Navigate",
    Command.GO_BACK: "WebDriver:Back",
    Command.GO_FORWARD: "WebDriver:Forward",
    Command.REFRESH: "WebDriver:Refresh",
    Command.GET_CURRENT_URL: "WebDriver:GetCurrentURL",
    Command.GET_TITLE: "WebDriver:GetTitle",
    Command.GET_PAGE_SOURCE: "WebDriver:GetPageSource",
    Command.W3C_GET_CURRENT_WINDOW_HANDLE: "WebDriver:GetWindowHandle",
    Command.W3C_GET_WINDOW_HANDLES: "WebDriver:GetWindowHandles",
    Command.SWITCH_TO_WINDOW: "WebDriver:SwitchToWindow",
    Command.NEW_WINDOW: "WebDriver:NewWindow",
    Command.CLOSE: "WebDriver:CloseWindow",
    Command.SWITCH_TO_FRAME: "WebDriver:SwitchToFrame",
    Command.SWITCH_TO_PARENT_FRAME: "WebDriver:SwitchToParentFrame",
    Command.GET_WINDOW_RECT: "WebDriver:GetWindowRect",
    Command.SET_WINDOW_RECT: "WebDriver:SetWindowRect",
    Command.W3C_MAXIMIZE_WINDOW: "WebDriver:MaximizeWindow",
    Command.MINIMIZE_WINDOW: "WebDriver:MinimizeWindow",
    Command.FULLSCREEN_WINDOW: "WebDriver:FullscreenWindow",
    Command.SET_TIMEOUTS: "WebDriver:SetTimeouts",
    Command.GET_TIMEOUTS: "WebDriver:GetTimeouts",
    Command.W3C_EXECUTE_SCRIPT: "WebDriver:ExecuteScript",
    Command.W3C_EXECUTE_SCRIPT_ASYNC: "WebDriver:ExecuteAsyncScript",
    Command.FIND_ELEMENT: "WebDriver:FindElement",
    Command.FIND_ELEMENTS: "WebDriver:FindElements",
    Command.FIND_CHILD_ELEMENT: "WebDriver:FindElement",
    Command.FIND_CHILD_ELEMENTS: "WebDriver:FindElements",
    Command.W3C_GET_ACTIVE_ELEMENT: "WebDriver:GetActiveElement",
    Command.GET_SHADOW_ROOT: "WebDriver:GetShadowRoot",
    Command.CLICK_ELEMENT: "WebDriver:ElementClick",
    Command.CLEAR_ELEMENT: "WebDriver:ElementClear",
    Command.SEND_KEYS_TO_ELEMENT: "WebDriver:ElementSendKeys",
    Command.GET_ELEMENT_TEXT: "WebDriver:GetElementText",
    Command.GET_ELEMENT_TAG_NAME: "WebDriver:GetElementTagName",
    Command.IS_ELEMENT_SELECTED: "WebDriver:IsElementSelected",
    Command.IS_ELEMENT_ENABLED: "WebDriver:IsElementEnabled",
    Command.GET_ELEMENT_RECT: "WebDriver:GetElementRect",
    Command.GET_ELEMENT_ATTRIBUTE: "WebDriver:GetElementAttribute",
    Command.GET_ELEMENT_PROPERTY: "WebDriver:GetElementProperty",
    Command.GET_ELEMENT_VALUE_OF_CSS_PROPERTY: "WebDriver:GetElementCSSValue",
    Command.GET_ELEMENT_ARIA_ROLE: "WebDriver:GetComputedRole",
    Command.GET_ELEMENT_ARIA_LABEL: "WebDriver:GetComputedLabel",
    Command.W3C_ACTIONS: "WebDriver:PerformActions",
    Command.W3C_CLEAR_ACTIONS: "WebDriver:ReleaseActions",
    Command.W3C_DISMISS_ALERT: "WebDriver:DismissAlert",
    Command.W3C_ACCEPT_ALERT: "WebDriver:AcceptAlert",
    Command.W3C_GET_ALERT_TEXT: "WebDriver:GetAlertText",
    Command.W3C_SET_ALERT_VALUE: "WebDriver:SendAlertText",
    Command.SCREENSHOT: "WebDriver:TakeScreenshot",
    Command.ELEMENT_SCREENSHOT: "WebDriver:TakeScreenshot",
    Command.PRINT_PAGE: "WebDriver:Print",
    Command.GET_ALL_COOKIES: "WebDriver:GetCookies",
    Command.ADD_COOKIE: "WebDriver:AddCookie",
    Command.DELETE_COOKIE: "WebDriver:DeleteCookie",
    Command.DELETE_ALL_COOKIES: "WebDriver:DeleteAllCookies",
}
# Where Marionette names a parameter otherwise, or wants one more.
RENAMED = {
    Command.FIND_CHILD_ELEMENT: {"id": "element"},
    Command.FIND_CHILD_ELEMENTS: {"id": "element"},
}
ADDED = {
    Command.QUIT: {"flags": ["eForceQuit"]},
    Command.SWITCH_TO_WINDOW: {"focus": True},
    Command.SCREENSHOT: {"full": False, "hash": False, "scroll": True},
    Command.ELEMENT_SCREENSHOT: {"full": False, "hash": False, "scroll": True},
}


class Marionette:
    """What selenium's WebDriver wants of a command executor, over one
    Marionette connection to a Firefox that it starts and ends."""

    def __init__(self, firefox, profile, args, log):
        # Port 0: Firefox takes a free one and writes it into the profile.
        self.active = pathlib.Path(profile, "MarionetteActivePort")
        self.active.unlink(missing_ok=True)
        self.process = subprocess.Popen(
            [firefox, "--marionette", "--headless", "--no-remote", "--profile", profile] + args,
            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.socket = self.stream = None
        self.last = 0
        self.quitting = False
        try:
            port = self.port()
            self.socket = socket.create_connection(("127.0.0.1", port))
            self.stream = self.socket.makefile("rb")
            hello = self.receive()
            if hello.get("marionetteProtocol") != 3:
                raise RuntimeError("Marionette protocol %r, not 3" % hello)
        except BaseException:
            self.close()
            raise

    def port(self):
        # Written once Marionette listens: wait for it, or for Firefox's end.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                text = self.active.read_text()
                if text.strip():
                    return int(text)
            except FileNotFoundError:
                pass
            try:
                status = self.process.wait(timeout=0.05)
                raise RuntimeError("Firefox ended with status %d before Marionette listened"
                                   % status)
            except subprocess.TimeoutExpired:
                pass
        raise RuntimeError("Firefox's Marionette did not listen within a minute")

    def receive(self):
        # A message is its length in decimal, a colon, and that much JSON.
        length = b""
        while not length.endswith(b":"):
            byte = self.stream.read(1)
            if not byte:
                raise ConnectionError("Firefox closed its Marionette connection")
            length += byte
        return json.loads(self.stream.read(int(length[:-1])))

    def call(self, name, params):
        self.last += 1
        body = json.dumps([0, self.last, name, params]).encode()
        self.socket.sendall(b"%d:%s" % (len(body), body))
        kind, number, error, result = self.receive()
        if (kind, number) != (1, self.last):
            raise ConnectionError("Marionette answered %r to command %d" % ([kind, number],
                                                                            self.last))
        return error, result

    def execute(self, command, params):
        if command not in COMMANDS:
            raise NotImplementedError("no Marionette command for selenium's %r" % command)
        params = {k: v for k, v in (params or {}).items() if k != "sessionId"}
        if command == Command.NEW_SESSION:
            # Marionette takes the capabilities themselves.
            w3c = params["capabilities"]
            params = dict(w3c.get("alwaysMatch", {}), **(w3c.get("firstMatch") or [{}])[0])
        names = RENAMED.get(command, {})
        params = dict({names.get(k, k): v for k, v in params.items()}, **ADDED.get(command, {}))
        self.quitting = command == Command.QUIT
        error, result = self.call(COMMANDS[command], params)
        if error:
            # As a W3C WebDriver server's error reads to selenium's ErrorHandler.
            return {"status": 500, "value": json.dumps({"value": error})}
        # Marionette sends a lone value as {"value": ...}, an object or a list
        # as itself.
        if isinstance(result, dict) and list(result) == ["value"]:
            return result
        return {"value": result}

    def close(self):
        for end in (self.stream, self.socket):
            if end:
                end.close()
        self.socket = self.stream = None
        # Told to quit, Firefox ends by itself; else it is ended here.
        if not self.quitting:
            self.process.terminate()
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def driver(firefox, profile, prefs, capabilities=None, args=(), log=subprocess.DEVNULL):
    """selenium's WebDriver on a new headless Firefox in PROFILE (a folder),
    with PREFS ({name: value}) in its user.js, the session's CAPABILITIES
    ({name: value}) and ARGS on its command line."""
    with open(pathlib.Path(profile, "user.js"), "w") as f:
        for name, value in dict(prefs, **{"marionette.port": 0}).items():
            f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
    connection = Marionette(firefox, profile, list(args), log)
    try:
        options = ArgOptions()
        for name, value in (capabilities or {}).items():
            options.set_capability(name, value)
        return webdriver.Remote(command_executor=connection, options=options)
    except BaseException:
        connection.close()
        raise
