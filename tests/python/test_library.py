"""How the module finds and binds the library, and what it does with its output."""

import os
import re
import shutil
import subprocess
import sys
import textwrap

import pytest

import vantixcam
from vantixcam import _library
from conftest import SIMCTI, SOURCE

PACKAGE = os.path.dirname(os.path.abspath(vantixcam.__file__))
BUILT = os.environ["VANTIXCAM_LIBRARY"]


def test_both_abis_names_are_the_contracts():
    with open(os.path.join(SOURCE, "api", "vantixcam.def")) as definitions:
        pairs = set(re.findall(r"^\s*(\?\S+)\s*=\s*(_Z\S+)\s*$", definitions.read(), re.MULTILINE))
    with open(os.path.join(SOURCE, "api", "vantixcam.map")) as version_script:
        linux = set(re.findall(r"^\s*(_Z\w+);", version_script.read(), re.MULTILINE))
    bound = {(microsoft, itanium) for itanium, microsoft, _ in _library.EXPORTS.values()}
    assert len(pairs) == 12 and bound == pairs
    assert {itanium for _, itanium in pairs} == linux
    assert vantixcam.library().abi == ("microsoft" if os.name == "nt" else "itanium")


def run_python(code, environment, cwd):
    """Runs code in a fresh interpreter; its output, or a failed test."""
    completed = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=environment, cwd=cwd,
                               capture_output=True, text=True, timeout=120)
    assert completed.returncode == 0, completed.stderr
    return completed.stdout


def clean_environment(**extra):
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("VANTIXCAM_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    environment.update(extra)
    return environment


@pytest.fixture
def package_copy(tmp_path):
    """The package alone in a folder of its own."""
    shutil.copytree(PACKAGE, tmp_path / "vantixcam", ignore=shutil.ignore_patterns("__pycache__"))
    return tmp_path


WHERE = """
    import vantixcam
    try:
        print(vantixcam.library().path)
    except OSError as error:
        print("OSError:", error)
"""


def test_the_library_is_found_as_documented(package_copy):
    folder = str(package_copy)
    # A path in the variable wins; one that does not load is an error naming it.
    assert run_python(WHERE, clean_environment(PYTHONPATH=folder, VANTIXCAM_LIBRARY=BUILT), folder).strip() == BUILT
    missing = run_python(WHERE, clean_environment(PYTHONPATH=folder, VANTIXCAM_LIBRARY="/no/such/lib.so"), folder)
    assert missing.startswith("OSError: cannot load /no/such/lib.so (named by VANTIXCAM_LIBRARY)"), missing
    # An installed library, through the dynamic loader's search path.
    loader = clean_environment(PYTHONPATH=folder, LD_LIBRARY_PATH=os.path.dirname(BUILT))
    assert run_python(WHERE, loader, folder).strip() == "libvantixcam.so.0"
    # A library beside the package's files comes before the installed one.
    beside = str(package_copy / "vantixcam" / "libvantixcam.so.0")
    shutil.copy(BUILT, beside)
    assert run_python(WHERE, loader, folder).strip() == beside


def test_an_installation_under_a_prefix_finds_its_library(tmp_path):
    # PREFIX/lib/python3/dist-packages/vantixcam and PREFIX/lib/libvantixcam.so.0,
    # as cmake --install lays them out, outside the loader's search path.
    packages = tmp_path / "lib" / "python3" / "dist-packages"
    shutil.copytree(PACKAGE, packages / "vantixcam", ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copy(BUILT, tmp_path / "lib" / "libvantixcam.so.0")
    found = run_python(WHERE, clean_environment(PYTHONPATH=str(packages)), str(tmp_path))
    assert found.strip() == str(tmp_path / "lib" / "libvantixcam.so.0")


def test_messages_do_not_reach_the_standard_output_and_other_output_does(tmp_path):
    code = f"""
        import vantixcam
        print("before", flush=True)
        with vantixcam.Camera(producer={SIMCTI!r}) as camera:
            try:
                camera.get("NoSuchFeature")
            except vantixcam.Error as error:
                print("caught:", error.message)
            print("between")
            camera["Width"] = 320
        print("after")
    """
    out = run_python(code, clean_environment(PYTHONPATH=os.path.dirname(PACKAGE), VANTIXCAM_LIBRARY=BUILT),
                     str(tmp_path))
    assert out == 'before\ncaught: GenTL error -10100, GenApi error code 1: "NoSuchFeature"\nbetween\nafter\n'


CHOSEN = """
    import vantixcam
    try:
        with vantixcam.Camera() as camera:
            print(camera.producer)
    except vantixcam.Error as error:
        print("Error:", error)
"""


def test_the_simulated_producer_is_the_one_installed_with_the_library(tmp_path):
    # PREFIX/lib/libvantixcam.so.0 with and without PREFIX/lib/vantixcam/simcti.cti,
    # the library found through the dynamic loader.
    lib = tmp_path / "lib"
    lib.mkdir()
    shutil.copy(BUILT, lib / "libvantixcam.so.0")
    environment = clean_environment(PYTHONPATH=os.path.dirname(PACKAGE), LD_LIBRARY_PATH=str(lib))
    for name in ("CORVANE_DEFAULT_GENTL_PRODUCER", "CORVANE_COAXPRESS_GENTL64_CTI", "CORVANE_GIGE_GENTL64_CTI"):
        environment.pop(name, None)
    missing = run_python(CHOSEN, environment, str(tmp_path))
    assert missing.startswith("Error: Corvane_Init(0, 0): no producer: ") and "vantixcam-tools" in missing, missing
    assert str(lib / "vantixcam" / "simcti.cti") in missing
    (lib / "vantixcam").mkdir()
    shutil.copy(SIMCTI, lib / "vantixcam" / "simcti.cti")
    assert run_python(CHOSEN, environment, str(tmp_path)).strip() == str(lib / "vantixcam" / "simcti.cti")


def test_the_guides_example_prints_what_the_guide_says(tmp_path):
    with open(os.path.join(SOURCE, "docs", "python.md")) as guide:
        example = re.search(r"```python\n(.*?)```", guide.read(), re.DOTALL).group(1)
    environment = clean_environment(PYTHONPATH=os.path.dirname(PACKAGE), VANTIXCAM_LIBRARY=BUILT)
    for name in ("CORVANE_DEFAULT_GENTL_PRODUCER", "CORVANE_COAXPRESS_GENTL64_CTI", "CORVANE_GIGE_GENTL64_CTI"):
        environment.pop(name, None)
    printed = run_python(example, environment, str(tmp_path)).splitlines()
    assert printed == ["(480, 320) Mono8 500", os.path.realpath(SIMCTI)]
