"""The view against a hostile local user or page: files it is made to write and
connections that hold on."""
import hashlib
import os
import threading
import urllib.request

from conftest import PATIENCE, ViewTool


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
