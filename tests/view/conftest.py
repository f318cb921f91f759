"""The view tool as a user runs it, on the simulated camera, and a headless
Chromium that loads its page."""
import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

TOOL = os.environ.get("VANTIX_VIEW_TOOL", "")
# Long enough for a loaded machine; a wait ends as soon as its condition holds.
PATIENCE = 30


class ViewTool:
    """vantixcam-view on a free port of 127.0.0.1, saving into its own folder."""

    def __init__(self, folder, pixel_format="Mono8", call_log=None, options=(), size=None):
        self.save_folder = os.path.join(folder, "saved")
        env = dict(os.environ, SIMCTI_PIXEL_FORMAT=pixel_format)
        if size:
            env.update(SIMCTI_WIDTH=str(size[0]), SIMCTI_HEIGHT=str(size[1]))
        if call_log:
            env["SIMCTI_CALL_LOG_FILE"] = call_log
        self.process = subprocess.Popen(
            [TOOL, "--port", "0", "--save-folder", self.save_folder, *options],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, bufsize=0)
        # The producer it loaded, then the address it serves. Unbuffered, so
        # that select sees the second line in the pipe, not in a buffer.
        line = ""
        for _ in range(2):
            ready, _, _ = select.select([self.process.stdout], [], [], PATIENCE)
            line = self.process.stdout.readline().decode() if ready else ""
            if "http://" in line or not line.startswith("producer: "):
                break
        if "http://" not in line:
            self.process.kill()
            raise RuntimeError("vantixcam-view did not start: " + line + self.process.stderr.read().decode())
        self.url = line.split()[1]

    def request(self, path, params=None, post=False, headers=None):
        """(HTTP status, JSON answer) of one request to the tool's API."""
        data = urllib.parse.urlencode(params or {}).encode()
        if not post and params:
            path += "?" + data.decode()
        request = urllib.request.Request(self.url.rstrip("/") + path, data=data if post else None,
                                         headers=dict({"X-Vantixcam-View": "1"}, **(headers or {})))
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        try:
            with opener.open(request, timeout=PATIENCE) as answer:
                return answer.status, json.loads(answer.read() or b"null")
        except urllib.error.HTTPError as error:
            body = error.read()
            return error.code, json.loads(body) if body else None

    def status(self):
        return self.request("/api/status")[1]

    def end(self):
        """Ends the tool as Ctrl-C does; its exit status."""
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=PATIENCE)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()


@pytest.fixture(scope="session")
def browser():
    assert TOOL, "VANTIX_VIEW_TOOL names the vantixcam-view to test"
    profile = tempfile.mkdtemp(prefix="vantix-view-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    arguments = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                 # Pixels exactly as the PNG holds them.
                 "--force-color-profile=srgb", "--window-size=1280,860"]
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")
    for argument in arguments:
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    yield driver
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)


@pytest.fixture(scope="module")
def tool(tmp_path_factory):
    folder = tmp_path_factory.mktemp("view")
    view = ViewTool(str(folder), call_log=str(folder / "calls.txt"))
    view.call_log = str(folder / "calls.txt")
    yield view
    assert view.end() == 0


def wait_for(driver, condition, what):
    """Waits until condition(driver) is true (its value is returned)."""
    return WebDriverWait(driver, PATIENCE, poll_frequency=0.05).until(condition, message="waiting for " + what)


def shown_frame(driver):
    """The number of the frame the page shows, 0 before the first."""
    return driver.execute_script("return Number(document.getElementById('picture').dataset.frame || 0)")


@pytest.fixture
def page(browser, tool):
    """The tool's page, loaded and showing frames."""
    browser.get(tool.url)
    wait_for(browser, shown_frame, "a first frame")
    return browser
