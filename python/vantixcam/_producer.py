"""Which producer a Camera has the library load, chosen as the tools choose:
the one given, else the one the CORVANE_* variables name, else the
simulated camera installed with the library (package vantixcam-tools)."""

import os

# The variables through which the environment names a producer; an empty
# one names none.
PRODUCER_VARIABLES = ("CORVANE_DEFAULT_GENTL_PRODUCER", "CORVANE_COAXPRESS_GENTL64_CTI", "CORVANE_GIGE_GENTL64_CTI")
SIMULATED_PRODUCER = "simcti.cti"


def simulated_producer_places(library_folder):
    """Where the simulated producer of the library's installation is: beside
    the library (a build folder, the Windows zip), else in the folder an
    installation keeps producers in (PREFIX/lib/vantixcam, as the tools and
    the CMake package know it)."""
    return [os.path.join(library_folder, SIMULATED_PRODUCER),
            os.path.join(library_folder, "vantixcam", SIMULATED_PRODUCER)]


def environment_names_producer():
    return any(os.environ.get(name) for name in PRODUCER_VARIABLES)


def producer_from_environment():
    """The path the library will load from the variables (as it reads them),
    or None where the chosen variable is unset."""
    choice = os.environ.get("CORVANE_DEFAULT_GENTL_PRODUCER")
    variable = "CORVANE_GIGE_GENTL64_CTI" if choice is not None and choice.lower() == "gige" \
        else "CORVANE_COAXPRESS_GENTL64_CTI"
    return os.environ.get(variable) or None


def choose(option, library_folder):
    """(path, reason, from_environment), or ValueError saying why there is none."""
    if option is not None:
        path = os.path.abspath(option)
        if not os.path.isfile(path):
            raise ValueError(f"the producer {path} is not a file")
        return path, "given to Camera", False
    if environment_names_producer():
        return producer_from_environment(), "chosen by the CORVANE_* variables", True
    places = simulated_producer_places(library_folder)
    for place in places:
        if os.path.isfile(place):
            return place, "the simulated producer: no producer given and no CORVANE_*_CTI set", False
    raise ValueError("no producer: give Camera(producer=...) or set CORVANE_COAXPRESS_GENTL64_CTI to the "
                     "card's .cti; for the simulated camera install vantixcam-tools (looked for "
                     + " and ".join(places) + ")")
