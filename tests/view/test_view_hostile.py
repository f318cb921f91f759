"""The view against a hostile local user or page: files it is made to write and
connections that hold on."""
import hashlib
import json
import os
import socket
import subprocess
import threading
import time
import urllib.request

from conftest import PATIENCE, TOOL, ViewTool


def shown_frame(view):
    """The number of a frame the page would show (one the tool keeps for saving)."""
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(view.url + "frame.png?after=0", timeout=PATIENCE) as answer:
        return answer.headers["X-Frame-Number"]


def save(view, name):
    """(HTTP status, answer) of saving a shown frame as name."""
    while True:
        answer = view.request("/api/save", {"frame": shown_frame(view), "name": name}, post=True)
        if answer[0] != 410:
            return answer


def digests(folder):
    """Each file under folder (links not followed) and its content's digest."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            if os.path.islink(path):
                found[path] = "link to " + os.readlink(path)
            else:
                with open(path, "rb") as file:
                    found[path] = hashlib.sha256(file.read()).hexdigest()
    return found


def test_a_link_swapped_in_while_saving_is_never_written_through(tool, tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    (outside / "precious.png").write_bytes(b"the user's own file")
    (outside / "other.txt").write_bytes(b"another")
    before = digests(str(outside))
    link = os.path.join(tool.save_folder, "race.png")
    stop = threading.Event()

    def swap():
        # The name flips between nothing, a link out of the folder and back,
        # as fast as the system allows.
        while not stop.is_set():
            try:
                os.unlink(link)
            except FileNotFoundError:
                pass
            try:
                os.symlink(str(outside / "precious.png"), link)
            except FileExistsError:
                pass

    swapper = threading.Thread(target=swap)
    swapper.start()
    answers = []
    try:
        for _ in range(200):
            answers.append(save(tool, "race.png"))
    finally:
        stop.set()
        swapper.join()
    assert digests(str(outside)) == before
    # Each save either made race.png, a file of its own, in the folder (the
    # swapper then removes it), or found the name taken.
    refused = [body["message"] for status, body in answers if status != 200]
    assert all("race.png exists in the save folder already" in text for text in refused), refused[:3]
    assert len(refused) < len(answers)


def test_the_save_folder_is_kept_open_when_its_path_is_swapped_for_a_link(tmp_path):
    view = ViewTool(str(tmp_path))
    try:
        outside = tmp_path / "outside"
        outside.mkdir()
        # The folder the tool opened is moved away and a link to another
        # folder takes its name: saves still land in the folder opened.
        moved = str(tmp_path / "moved")
        os.rename(view.save_folder, moved)
        os.symlink(str(outside), view.save_folder)
        status, body = save(view, "kept.png")
        assert status == 200, body
        assert os.listdir(str(outside)) == []
        assert os.listdir(moved) == ["kept.png"]
    finally:
        assert view.end() == 0


def address_of(view):
    host, port = view.url.split("/")[2].rsplit(":", 1)
    return host, int(port)


def raw_exchange(view, request):
    """The server's whole answer to the bytes of one request."""
    with socket.create_connection(address_of(view), timeout=PATIENCE) as connection:
        connection.sendall(request)
        answer = b""
        while chunk := connection.recv(65536):
            answer += chunk
    return answer


def test_idle_and_slow_connections_hold_up_neither_status_nor_stop(tool):
    host, port = address_of(tool)
    idle = [socket.create_connection((host, port), timeout=PATIENCE) for _ in range(300)]
    slow = [socket.create_connection((host, port), timeout=PATIENCE) for _ in range(64)]
    stop = threading.Event()

    def dribble():
        # One header byte at a time, never the end of the header.
        header = b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Padding: " % port + b"x" * 100000
        for byte in header:
            for connection in slow:
                try:
                    connection.send(bytes([byte]))
                except OSError:
                    pass
            if stop.wait(0.5):
                return

    dribbler = threading.Thread(target=dribble)
    dribbler.start()
    try:
        started = time.monotonic()
        assert tool.status()["acquiring"]
        status_seconds = time.monotonic() - started
        started = time.monotonic()
        assert tool.request("/api/stop", post=True) == (200, {"ok": True})
        stop_seconds = time.monotonic() - started
        assert tool.request("/api/start", post=True) == (200, {"ok": True})
        print(f"with 300 idle and 64 slow connections: status {status_seconds * 1000:.0f} ms, "
              f"stop {stop_seconds * 1000:.0f} ms")
        # Each connection ends, the slow ones too, however long the client
        # goes on: the server closes them.
        for connection in idle + slow:
            try:
                assert connection.recv(1) == b""
            except ConnectionResetError:
                pass
    finally:
        stop.set()
        dribbler.join()
        for connection in idle + slow:
            connection.close()
    assert tool.status()["acquiring"]


def test_the_address_given_to_listen_is_a_host_the_view_answers_to(tmp_path):
    view = ViewTool(str(tmp_path), options=("--listen", "127.0.0.2"))
    try:
        status, body = view.request("/api/status")
        assert status == 200, body
        status, body = view.request("/api/status", headers={"Host": "127.0.0.3:%d" % address_of(view)[1]})
        assert status == 403 and "127.0.0.2" in body["message"]
    finally:
        assert view.end() == 0


def test_a_request_with_two_hosts_is_refused(tool):
    _, port = address_of(tool)
    answer = raw_exchange(tool, b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nHost: camera.example\r\n"
                                b"Connection: close\r\n\r\n" % port)
    head, _, body = answer.partition(b"\r\n\r\n")
    assert head.startswith(b"HTTP/1.1 400 ")
    assert json.loads(body)["message"] == "a request with more than one Host header"


def test_a_second_view_on_a_served_port_refuses_to_start(tool, tmp_path):
    host, port = address_of(tool)
    second = subprocess.run([TOOL, "--port", str(port), "--listen", host], capture_output=True,
                            timeout=PATIENCE, env=dict(os.environ), text=True)
    assert second.returncode == 1
    assert f"vantixcam-view: cannot serve on {host} port {port}" in second.stderr, second.stderr
    assert tool.status()["acquiring"]


def test_the_message_capture_file_is_private_and_nameless(tool):
    # The file that catches the library's messages: open in the tool, only
    # its user may read it, and no name in the temporary folder leads to it.
    found = []
    for entry in os.listdir("/proc/%d/fd" % tool.process.pid):
        target = os.readlink("/proc/%d/fd/%s" % (tool.process.pid, entry))
        if "vantixcam-grab-" in target:
            found.append((target, os.stat("/proc/%d/fd/%s" % (tool.process.pid, entry)).st_mode & 0o777))
    assert found and all(target.endswith(" (deleted)") and mode == 0o600 for target, mode in found), found
