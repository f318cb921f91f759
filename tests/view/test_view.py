"""vantixcam-view in a real browser on the simulated camera: the picture is
the camera's, the panel's controls reach the camera through the library, and
input from the page is checked."""
import base64
import json
import os
import socket
import struct

import numpy as np
import pytest

import reference
from conftest import ViewTool, shown_frame, wait_for

# The simulated frame (sim/SimFrame.h): the frame number (uint64
# little-endian) in bytes 0-7 and in the last 8 bytes, the delivery time in
# bytes 8-15, and body byte i = (i + frame number) & 0xFF.
HEADER, TRAILER = 16, 8

# The picture and its frame number, read in one step of the page.
READ_PICTURE = """
const picture = document.getElementById('picture');
if (!picture.complete || !picture.naturalWidth) return null;
const canvas = document.createElement('canvas');
canvas.width = picture.naturalWidth;
canvas.height = picture.naturalHeight;
const context = canvas.getContext('2d');
context.drawImage(picture, 0, 0);
const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
const channels = arguments[0];
const bytes = new Uint8Array(rgba.length / 4 * channels);
for (let i = 0, o = 0; i < rgba.length; i += 4) for (let k = 0; k < channels; ++k) bytes[o++] = rgba[i + k];
let text = '';
for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
return {frame: Number(picture.dataset.frame), width: canvas.width, height: canvas.height, data: btoa(text)};
"""


def shown_picture(driver, channels):
    """(frame number, width, height, bytes of its channels) of the picture the page shows."""
    shown = wait_for(driver, lambda d: d.execute_script(READ_PICTURE, channels), "a decoded picture")
    return (shown["frame"], shown["width"], shown["height"],
            np.frombuffer(base64.b64decode(shown["data"]), dtype=np.uint8))


def read_netpbm(path):
    """The camera bytes of a saved PGM or PPM (16-bit samples little-endian again)."""
    with open(path, "rb") as file:
        content = file.read()
    magic, width, height, maximum = content.split(maxsplit=4)[:4]
    offset = len(b" ".join([magic, width, height, maximum])) + 1
    data = np.frombuffer(content[offset:], dtype=">u2" if int(maximum) > 255 else np.uint8)
    return int(width), int(height), data.astype("<u2").view(np.uint8) if int(maximum) > 255 else data


def frame_number_of(frame):
    """The simulated frame's number, after checking every byte of the frame."""
    number = int.from_bytes(frame[:8].tobytes(), "little")
    assert number > 0
    assert int.from_bytes(frame[-TRAILER:].tobytes(), "little") == number
    body = ((np.arange(HEADER, frame.size - TRAILER) + number) & 0xFF).astype(np.uint8)
    assert np.array_equal(frame[HEADER:-TRAILER], body)
    return number


def shown_as(frame, pixel_format):
    """What the page shows of a frame: Mono16 scaled so that its highest sample is 255."""
    if pixel_format != "Mono16":
        return frame
    samples = frame.view("<u2").astype(np.uint32)
    return (samples * 255 // samples.max()).astype(np.uint8)


def save_in_page(page, name):
    type_into(page, "save-name", name)
    text, failed = click_and_read(page, "save", "save-result")
    assert not failed, text
    return int(text.split()[1])  # "frame N saved as NAME"


@pytest.mark.parametrize("pixel_format, channels, extension", [
    ("Mono8", 1, "pgm"), ("RGB8", 3, "ppm"), ("Mono16", 1, "pgm")])
def test_the_page_shows_the_simulated_frames(browser, tmp_path, pixel_format, channels, extension):
    view = ViewTool(str(tmp_path), pixel_format)
    try:
        browser.get(view.url)
        first_shown = shown_picture(browser, channels)[0]
        save_in_page(browser, "first." + extension)
        wait_for(browser, lambda d: shown_picture(d, channels)[0] > first_shown, "a later frame")
        # Stopped, the page comes to the last frame and stays: the one read
        # is the one saved.
        assert click_and_read(browser, "stop", "control-result") == ("stopped", False)
        last = view.status()["frames"]
        wait_for(browser, lambda d: shown_picture(d, channels)[0] == last, "the last frame, " + str(last))
        number, width, height, picture = shown_picture(browser, channels)
        assert save_in_page(browser, "shown." + extension) == number
        first = read_netpbm(os.path.join(view.save_folder, "first." + extension))[2]
        saved_width, saved_height, shown = read_netpbm(os.path.join(view.save_folder, "shown." + extension))
        assert (width, height) == (saved_width, saved_height) == (640, 480)
        assert frame_number_of(shown) > frame_number_of(first)
        assert np.array_equal(picture, shown_as(shown, pixel_format))
    finally:
        assert view.end() == 0


def test_the_page_shows_every_pixel_format_chosen_in_it(browser, tmp_path):
    width, height = 32, 6
    view = ViewTool(str(tmp_path), size=(width, height))
    try:
        browser.get(view.url)
        wait_for(browser, shown_frame, "a first frame")
        wait_for(browser, lambda d: d.find_element("id", "pixel-format").get_attribute("value") == "Mono8",
                 "the camera's pixel format in the choice")
        offered = browser.execute_script(
            "return Array.from(document.getElementById('pixel-format').options).map((o) => o.value)")
        assert sorted(offered) == sorted(reference.FORMATS)
        for pixel_format in offered:
            browser.execute_script("document.getElementById('pixel-format').value = arguments[0]", pixel_format)
            assert click_and_read(browser, "set-pixel-format", "pixel-format-result") == (
                "PixelFormat is now " + pixel_format, False)
            # Frames counted so far may be of the format before.
            status = view.status()
            before = status["frames"]
            assert status["acquiring"] and status["pixelFormat"] == pixel_format
            channels = 1 if reference.FORMATS[pixel_format][0] == "mono" else 3
            wait_for(browser, lambda d: shown_picture(d, channels)[0] > before, "a " + pixel_format + " frame")
            number, shown_width, shown_height, picture = shown_picture(browser, channels)
            # The frame shown (one the tool still keeps while the camera
            # runs), saved as the camera's bytes, is the camera's ...
            name = pixel_format + ".raw"
            assert view.request("/api/save", {"frame": number, "name": name}, post=True) == (
                200, {"ok": True, "file": name, "frame": number})
            with open(os.path.join(view.save_folder, name), "rb") as file:
                raw = np.frombuffer(file.read(), np.uint8)
            assert raw.size == reference.frame_bytes(pixel_format, width, height)
            assert frame_number_of(raw) == number
            # ... and the page shows its picture, pixel for pixel.
            expected = reference.display(pixel_format, width, height, raw).reshape(-1)
            assert (shown_width, shown_height) == (width, height)
            assert np.array_equal(picture, expected), pixel_format
    finally:
        assert view.end() == 0


def test_a_pixel_format_the_view_does_not_show_is_refused_with_the_reason(tool):
    status, body = tool.request("/api/pixel-format", {"value": "Mono32"}, post=True)
    assert status == 422 and "the view does not show Mono32 frames (it shows Mono8, Mono10" in body["message"]
    assert tool.status()["acquiring"] and tool.status()["pixelFormat"] == "Mono8"


def click_and_read(page, button, result):
    """Clicks a button and returns the text its request leaves in `result`."""
    element = page.find_element("id", result)
    page.execute_script("arguments[0].textContent = ''; arguments[0].className = 'result';", element)
    page.find_element("id", button).click()
    wait_for(page, lambda d: element.text, "an answer in #" + result)
    return element.text, "error" in element.get_attribute("class")


def type_into(page, field, text):
    element = page.find_element("id", field)
    element.clear()
    element.send_keys(text)


def test_the_exposure_set_in_the_page_reaches_the_camera(page, tool):
    type_into(page, "exposure", "2500")
    text, failed = click_and_read(page, "set-exposure", "exposure-result")
    assert (text, failed) == ("ExposureTime is now 2500", False)
    # Read back through the library's Corvane_GetConfigration ...
    assert tool.request("/api/feature", {"name": "ExposureTime"}) == (200, {"ok": True, "value": "2500"})
    # ... and seen by the producer itself.
    with open(tool.call_log) as log:
        assert 'GenapiSetString PORT1 "ExposureTime" "2500" = 0' in log.read()


def test_a_feature_written_in_the_panel_reads_back(page):
    type_into(page, "feature-name", "DeviceUserText")
    type_into(page, "feature-value", "bench 3, left")
    assert click_and_read(page, "feature-write", "feature-result") == ("DeviceUserText set to bench 3, left", False)
    type_into(page, "feature-value", "")
    assert click_and_read(page, "feature-read", "feature-result") == ("DeviceUserText = bench 3, left", False)


@pytest.mark.parametrize("module, name, value, button, message", [
    ("camera", "NoSuchFeature", "", "feature-read", "unknown feature"),
    ("camera", "ExposureTime", "5", "feature-write", "value out of range"),
    ("camera", "ExposureTime", "fast", "feature-write", "GenApi error"),
    ("card", "NoSuchFeature", "1", "feature-write", "unknown feature"),
    ("card", "LineTermination", "", "feature-read", "the library reads camera features only"),
    ("camera", "", "", "feature-read", "a feature name is needed"),
])
def test_a_bad_feature_request_shows_the_reason(page, tool, module, name, value, button, message):
    page.find_element("css selector", "#feature-module option[value=%s]" % module).click()
    type_into(page, "feature-name", name)
    type_into(page, "feature-value", value)
    text, failed = click_and_read(page, button, "feature-result")
    assert failed and message in text
    assert tool.status()["acquiring"]


@pytest.mark.parametrize("value, message", [("abc", "the exposure must be a number"),
                                            ("1e9", "value out of range")])
def test_a_bad_exposure_shows_the_reason(page, value, message):
    type_into(page, "exposure", value)
    text, failed = click_and_read(page, "set-exposure", "exposure-result")
    assert failed and message in text


def test_stop_holds_the_camera_and_start_goes_on(page, tool):
    assert click_and_read(page, "stop", "control-result") == ("stopped", False)
    wait_for(page, lambda d: d.find_element("id", "state").get_attribute("data-acquiring") == "false", "stopped")
    frames = tool.status()["frames"]
    shown = shown_frame(page)
    # The page's status and frame requests went on meanwhile; no frame came.
    wait_for(page, lambda d: d.find_element("id", "lost").get_attribute("data-frames") == str(frames), "the count")
    assert tool.status()["frames"] == frames
    assert click_and_read(page, "start", "control-result") == ("started", False)
    wait_for(page, lambda d: shown_frame(d) > max(shown, frames),
             "a frame after the start")
    assert tool.status()["lost"] == 0


def test_stop_ends_a_frame_call_that_waits_for_a_frame_that_does_not_come(browser, tmp_path):
    # Passive, with frames only on triggers that nobody sends: the frame call
    # waits up to its time-out of ten minutes, unless Stop ends it.
    view = ViewTool(str(tmp_path), options=["--mode", "passive", "--frame-timeout", "600000"])
    try:
        browser.get(view.url)
        wait_for(browser, shown_frame, "a first frame")
        type_into(browser, "feature-name", "TriggerMode")
        type_into(browser, "feature-value", "On")
        assert click_and_read(browser, "feature-write", "feature-result") == ("TriggerMode set to On", False)
        assert click_and_read(browser, "stop", "control-result") == ("stopped", False)
        status = view.status()
        assert not status["acquiring"] and status["lost"] == 0 and status["lastFrameError"] == ""
        type_into(browser, "feature-value", "Off")
        assert click_and_read(browser, "feature-write", "feature-result") == ("TriggerMode set to Off", False)
        assert click_and_read(browser, "start", "control-result") == ("started", False)
        frames = status["frames"]
        wait_for(browser, lambda d: shown_frame(d) > frames, "frames after the start")
    finally:
        assert view.end() == 0


def png_header(path):
    with open(path, "rb") as file:
        head = file.read(33)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR"
    return struct.unpack(">IIBB", head[16:26])  # width, height, bit depth, colour type


def test_save_writes_the_shown_frame_into_the_save_folder(page, tool):
    type_into(page, "save-name", "")
    text, failed = click_and_read(page, "save", "save-result")
    assert not failed, text
    name = text.split(" saved as ")[1]
    assert os.listdir(tool.save_folder) == [name]
    assert png_header(os.path.join(tool.save_folder, name)) == (640, 480, 8, 0)
    type_into(page, "save-name", name)
    text, failed = click_and_read(page, "save", "save-result")
    assert failed and "exists in the save folder already" in text


@pytest.mark.parametrize("name", ["../outside.png", "sub/inside.png", "/tmp/outside.png", ".hidden.png",
                                  "frame.txt", "frame.png\\..\\x.png", "a" * 200 + ".png"])
def test_save_refuses_a_name_that_is_not_a_plain_file_name(page, tool, name):
    before = sorted(os.listdir(tool.save_folder))
    type_into(page, "save-name", name)
    text, failed = click_and_read(page, "save", "save-result")
    assert failed and "the name must be a file name" in text
    assert sorted(os.listdir(tool.save_folder)) == before
    assert not os.path.exists(os.path.join(tool.save_folder, "..", "outside.png"))


def test_a_client_that_stops_reading_holds_up_neither_camera_nor_page(page, tool):
    stalled = []
    for _ in range(3):
        connection = socket.socket()
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
        connection.connect((tool.url.split("/")[2].split(":")[0], int(tool.url.split(":")[2].strip("/"))))
        connection.sendall(b"GET /frame.png?after=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        stalled.append(connection)
    try:
        frames = tool.status()["frames"]
        shown = shown_frame(page)
        wait_for(page, lambda d: shown_frame(d) > max(shown, frames),
                 "the page's next frames")
        assert tool.status()["frames"] > frames
    finally:
        for connection in stalled:
            connection.close()


@pytest.mark.parametrize("path, params, post, headers, status", [
    ("/api/stop", {}, True, {"X-Vantixcam-View": ""}, 403),  # a form of another site
    ("/api/status", {}, False, {"Host": "camera.example:80"}, 403),  # a name rebound to loopback
    ("/api/feature", {"module": "camera", "name": "DeviceUserText", "value": "x" * 100000}, True, {}, 413),
    ("/api/feature", {"module": "camera", "name": "DeviceUserText", "value": "x" * 5000}, True, {}, 400),
    ("/api/feature", {"module": "camera", "name": "Device\nUserText", "value": "x"}, True, {}, 400),
    ("/api/feature", {"module": "disk", "name": "Width", "value": "8"}, True, {}, 400),
    ("/frame.png", {"after": "-1"}, False, {}, 400),
    ("/api/save", {"frame": "1x"}, True, {}, 400),
])
def test_requests_the_tool_refuses(tool, path, params, post, headers, status):
    answer = tool.request(path, params, post, headers)
    assert answer[0] == status
    assert tool.status()["acquiring"]


def test_screenshot_for_the_docs(page):
    """Writes the page's picture to VANTIX_VIEW_SCREENSHOT when it is set."""
    target = os.environ.get("VANTIX_VIEW_SCREENSHOT")
    if not target:
        pytest.skip("VANTIX_VIEW_SCREENSHOT is not set")
    type_into(page, "feature-name", "DeviceModelName")
    click_and_read(page, "feature-read", "feature-result")
    wait_for(page, lambda d: "frames/s" in d.find_element("id", "frame-rate").text, "the statistics")
    page.save_screenshot(target)


# --- The page explains itself: the camera's features as its node map
# describes them, why it stopped, the producer's counts, zoom, histogram.

def feature_facts(page, name):
    """The facts line and the enumeration choice the panel shows for a camera feature."""
    page.find_element("css selector", "#feature-module option[value=camera]").click()
    type_into(page, "feature-name", name)
    facts = wait_for(page, lambda d: d.find_element("id", "feature-facts").text, "the facts of " + name)
    entries = page.find_element("id", "feature-entries")
    options = [option.get_attribute("value") for option in entries.find_elements("tag name", "option")]
    return facts, (options if entries.is_displayed() else None)


def test_the_feature_panel_offers_the_node_maps_public_features_with_their_limits(page, tool):
    features = tool.request("/api/features")[1]
    assert features["nodeMap"].startswith("Local:SimCtiCamera.xml;")
    offered = page.execute_script(
        "return Array.from(document.querySelectorAll('#feature-names option')).map((o) => o.value)")
    assert offered == features["camera"]
    assert {"Width", "PixelFormat", "ExposureTime", "TriggerSoftware"} <= set(offered)
    assert not [name for name in offered if name.endswith("Reg")], "registers are not features"

    assert feature_facts(page, "Width") == ("integer, read-write; 16 to 16384", None)
    assert feature_facts(page, "ExposureTime") == ("float, read-write; us, 10 to 1000000", None)
    assert feature_facts(page, "DeviceModelName") == ("string, read-only", None)
    facts, entries = feature_facts(page, "TriggerMode")
    assert (facts, entries) == ("enumeration, read-write", ["Off", "On"])
    # Choosing an entry puts it in the value field, for Write.
    page.find_element("css selector", "#feature-entries option[value=On]").click()
    assert page.find_element("id", "feature-value").get_attribute("value") == "On"
    # A read puts the camera's value in the choice again.
    assert click_and_read(page, "feature-read", "feature-result") == ("TriggerMode = On", False)
    assert page.find_element("id", "feature-entries").get_attribute("value") == "On"
    type_into(page, "feature-name", "NoSuchFeature")
    wait_for(page, lambda d: d.find_element("id", "feature-facts").text == "", "no facts for an unknown name")
    assert not page.find_element("id", "feature-entries").is_displayed()


def test_the_exposure_shows_its_unit_and_range(page):
    limits = wait_for(page, lambda d: d.find_element("id", "exposure-limits").text, "the exposure's limits")
    assert limits.startswith("ExposureTime: us, 10 to 1000000")


def test_the_page_shows_why_the_camera_stopped_and_the_producers_counts(page, tool):
    counts = wait_for(page, lambda d: d.find_element("id", "producer-counts").text, "the producer's counts")
    assert counts.endswith(" incomplete, 0 lost (no buffer)") and " delivered, 0" in counts
    assert page.find_element("id", "stop-reason").text == ""
    assert click_and_read(page, "stop", "control-result") == ("stopped", False)
    wait_for(page, lambda d: d.find_element("id", "stop-reason").text == "stopped with Stop", "the reason")
    status = tool.status()
    assert status["stopReason"] == "stopped with Stop"
    # Stopped, the producer has delivered every frame the library took.
    wait_for(page, lambda d: d.find_element("id", "producer-counts").text.startswith(
        str(tool.status()["producer"]["delivered"]) + " delivered"), "the counts at the stop")
    assert tool.status()["producer"]["delivered"] >= status["frames"]
    assert click_and_read(page, "start", "control-result") == ("started", False)
    wait_for(page, lambda d: d.find_element("id", "stop-reason").text == "", "no reason while acquiring")


def test_zoom_fits_the_picture_or_shows_it_pixel_for_pixel(page):
    page.set_window_size(480, 860)
    try:
        width = lambda d: d.execute_script("return document.getElementById('picture').getBoundingClientRect().width")
        page.find_element("id", "zoom-actual").click()
        wait_for(page, lambda d: width(d) == 640, "the picture at 1:1")
        page.find_element("id", "zoom-fit").click()
        wait_for(page, lambda d: 0 < width(d) < 640, "the picture fitted to the narrow window")
        assert page.find_element("id", "zoom-fit").get_attribute("aria-pressed") == "true"
    finally:
        page.set_window_size(1280, 860)


def test_the_histogram_is_of_the_frame_shown(page, tool):
    assert click_and_read(page, "stop", "control-result") == ("stopped", False)
    try:
        last = tool.status()["frames"]
        wait_for(page, lambda d: shown_frame(d) == last, "the last frame")
        stats = page.find_element("id", "histogram-stats")
        wait_for(page, lambda d: stats.get_attribute("data-frame") == str(last), "the histogram of the last frame")
        number, _, _, picture = shown_picture(page, 1)
        assert number == last
        assert int(stats.get_attribute("data-min")) == picture.min()
        assert int(stats.get_attribute("data-max")) == picture.max()
        assert float(stats.get_attribute("data-mean")) == pytest.approx(picture.mean(), abs=1e-9)
        assert stats.text == "min %d, max %d, mean %.2f (frame %d)" % (picture.min(), picture.max(), picture.mean(), last)
    finally:
        assert click_and_read(page, "start", "control-result") == ("started", False)


def post_without_body(tool, path):
    """(status, JSON answer) of a POST that has no body and no Content-Length,
    sent on a socket of its own (urllib would add a Content-Length)."""
    host, port = tool.url.split("/")[2].split(":")
    request = ("POST %s HTTP/1.1\r\nHost: %s:%s\r\nX-Vantixcam-View: 1\r\nConnection: close\r\n\r\n"
               % (path, host, port))
    with socket.create_connection((host, int(port)), timeout=30) as connection:
        connection.sendall(request.encode())
        answer = b""
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                break
            answer += chunk
    head, _, content = answer.partition(b"\r\n\r\n")
    return int(head.split()[1]), json.loads(content)


@pytest.mark.parametrize("send, status, reason", [
    (lambda tool: post_without_body(tool, "/api/stop"), 400, "a POST needs a body"),
    (lambda tool: tool.request("/no/such/page"), 404, "no such page or call: /no/such/page"),
    (lambda tool: tool.request("/api/feature", {"module": "camera", "name": "DeviceUserText", "value": "x" * 100000},
                               post=True), 413, "larger than 8 KiB"),
])
def test_every_refusal_gives_its_reason(tool, send, status, reason):
    answer_status, message = send(tool)
    assert answer_status == status
    assert message["ok"] is False and reason in message["message"]
    assert tool.status()["acquiring"]
