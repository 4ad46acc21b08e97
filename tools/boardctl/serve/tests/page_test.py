#!/usr/bin/python3
"""The page of boardctl serve in headless Chromium, driven over the DevTools
protocol: a wrong token is refused, the page loads with a token, its plots
change as the simulated board's readings move, and a set from the page
changes the item (checked through the API). Screenshots go to the folder
given; one browser serves every step.

page_test.py BOARDCTL CHROMIUM SCREENSHOT_FOLDER
"""
import base64
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket

BOARDCTL, CHROMIUM, SHOTS = sys.argv[1], sys.argv[2], sys.argv[3]
WAIT = 60  # seconds any one step may take before the test fails


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def start_server(state):
    server = subprocess.Popen([BOARDCTL, "--state", state, "serve", "--port", "0", "--interval", "0.1"],
                              stdout=subprocess.PIPE, text=True)
    port = ro = rw = None
    for line in server.stdout:
        if "listening on http://127.0.0.1:" in line:
            port = int(line.split("127.0.0.1:")[1].split("/")[0])
        if "read-only:" in line:
            ro = line.split()[-1]
        if "read-write:" in line:
            rw = line.split()[-1]
            break
    if not (port and ro and rw):
        fail("boardctl serve did not start")
    return server, port, ro, rw


def api(port, token, path):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (port, path),
                                     headers={"Authorization": "Bearer " + token})
    with urllib.request.urlopen(request, timeout=WAIT) as answer:
        return json.load(answer)


class Browser:
    def __init__(self, profile):
        self.process = subprocess.Popen(
            [CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
             "--no-first-run", "--no-default-browser-check", "--disable-extensions", "--hide-scrollbars",
             "--remote-debugging-port=0", "--user-data-dir=" + profile, "--window-size=1280,1500", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(profile, "DevToolsActivePort")
        self.until(lambda: os.path.exists(port_file) and open(port_file).read().count("\n") >= 1,
                   "Chromium did not open its DevTools port")
        port = int(open(port_file).read().split("\n")[0])
        targets = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=WAIT))
        page = next(t for t in targets if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=WAIT,
                                                  suppress_origin=True)
        self.next_id = 0

    def send(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    fail("%s: %s" % (method, message["error"]))
                return message["result"]

    def js(self, expression):
        result = self.send("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            fail("page script failed: %s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    @staticmethod
    def until(condition, what):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.05)
        fail(what)

    def wait_js(self, expression, what):
        return self.until(lambda: self.js(expression), what)

    def screenshot(self, name):
        data = base64.b64decode(self.send("Page.captureScreenshot", format="png")["data"])
        with open(os.path.join(SHOTS, name), "wb") as file:
            file.write(data)
        return data

    def close(self):
        try:
            self.send("Browser.close")
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    os.makedirs(SHOTS, exist_ok=True)
    work = tempfile.mkdtemp(prefix="boardctl-page-test-")
    server, port, ro, rw = start_server(os.path.join(work, "state"))
    browser = None
    try:
        browser = Browser(os.path.join(work, "profile"))
        browser.send("Page.enable")
        browser.send("Page.navigate", url="http://127.0.0.1:%d/" % port)
        browser.wait_js("document.readyState === 'complete' && !!document.getElementById('token')",
                        "the page did not load")

        # A wrong token: refused, nothing kept, the readings stay hidden.
        browser.js("document.getElementById('token').value = 'rw_%s';"
                   "document.getElementById('token-form').requestSubmit(); true" % ("0" * 64))
        browser.wait_js("document.getElementById('login-error').textContent.startsWith('Refused')",
                        "a wrong token was not refused")
        if browser.js("sessionStorage.getItem('boardctl-token')") is not None:
            fail("a refused token was kept")
        if not browser.js("document.getElementById('readings').hidden"):
            fail("the readings show without a token")
        browser.screenshot("page-wrong-token.png")

        # The read-write token: kept for the session, the samples arrive.
        browser.js("document.getElementById('token').value = '%s';"
                   "document.getElementById('token-form').requestSubmit(); true" % rw)
        browser.wait_js("/sample [0-9]+/.test(document.getElementById('status').textContent)",
                        "no sample reached the page")
        if browser.js("sessionStorage.getItem('boardctl-token')") != rw:
            fail("the token was not kept in the session storage")
        browser.wait_js("document.querySelectorAll('#plots canvas').length >= 3",
                        "the page did not plot temperatures, fans and voltages")

        # The plots move as the board's readings do: the server moves the
        # simulated board's clock by its interval at every sample, and the
        # default board's fans and temperatures ramp up from its fifth second.
        sample = lambda: int(browser.js(
            "document.getElementById('status').textContent.match(/sample ([0-9]+)/)[1]"))
        browser.until(lambda: sample() >= 55, "the samples stopped")
        first_sample = sample()
        plot = "document.querySelector('#plots .plot[data-unit=\"rpm\"] canvas').toDataURL()"
        first_plot = browser.js(plot)
        first_shot = browser.screenshot("page-first.png")
        browser.until(lambda: sample() >= first_sample + 15, "the samples stopped")
        second_plot = browser.js(plot)
        second_shot = browser.screenshot("page-second.png")
        if first_plot == second_plot:
            fail("the fan plot did not change while the readings moved")
        if first_shot == second_shot:
            fail("the page looked the same while the readings moved")
        legend = browser.js("document.querySelector('#plots .plot[data-unit=\"rpm\"] .legend li').textContent")
        moved = re.search(r"([0-9.]+) rpmmin ([0-9.]+) max ([0-9.]+)", legend)
        if not moved or float(moved.group(2)) >= float(moved.group(3)):
            fail("the CPU fan's legend shows no last value and a window that moved: " + legend)

        # A set from the page: its read-back shows, and the API sees the item changed.
        row = "document.querySelector('#settings-table tr[data-item=\"0x0B070061\"]')"
        browser.wait_js(row + " !== null", "the settings table has no CPU C states")
        before = api(port, ro, "/api/items/0x0B070061")["get"]["value"]["raw"]
        wanted = 0 if before != 0 else 1
        browser.js("(() => { const r = %s; r.querySelector('input').value = '%d';"
                   " r.querySelector('button').click(); return true; })()" % (row, wanted))
        verdict = browser.wait_js("(() => { const t = document.getElementById('set-verdict').textContent;"
                                  " return t.startsWith('CPU C states:') ? t : null; })()",
                                  "the set from the page showed no verdict")
        if "stored" not in verdict:
            fail("the verdict does not say the value was stored: " + verdict)
        after = api(port, ro, "/api/items/0x0B070061")["get"]["value"]["raw"]
        if after != wanted:
            fail("the set from the page did not change the item (%r, wanted %r)" % (after, wanted))
        browser.wait_js("document.querySelectorAll('#changes-table tbody tr').length === 1",
                        "the change is not listed under the changes")
        browser.screenshot("page-after-set.png")

        # A phone's width: one column, no side scrolling of the page.
        browser.send("Emulation.setDeviceMetricsOverride", width=390, height=1400, deviceScaleFactor=1, mobile=True)
        browser.wait_js("document.documentElement.scrollWidth <= 390", "the page is wider than a phone")
        browser.screenshot("page-phone.png")
        print("page test: passed; screenshots in " + SHOTS)
    finally:
        if browser:
            browser.close()
        server.send_signal(signal.SIGTERM)
        try:
            code = server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()
            code = -1
        shutil.rmtree(work, ignore_errors=True)
    if code != 0:
        fail("boardctl serve ended with %d after SIGTERM" % code)


if __name__ == "__main__":
    main()
