"""The pytest plugin of tavboard: a `tav_board` fixture, the board named by --tav-device (or
$TAV_DEVICE), opened once for each test. Loaded by itself once tavboard is installed (its
entry point), else with `-p tavboard.pytest_plugin`."""

import os

import pytest

import tavboard


def pytest_addoption(parser):
    group = parser.getgroup("tavboard")
    group.addoption("--tav-device", default=None,
                    help="the board's port for the tav_board fixture (default: $TAV_DEVICE)")
    group.addoption("--tav-reset", default=None,
                    help="reset the board right after each opening, e.g. dtr:200 "
                         "(default: $TAV_RESET)")


@pytest.fixture
def tav_board(request):
    """The board, on one opening of its port for the test."""
    device = request.config.getoption("--tav-device") or os.environ.get("TAV_DEVICE")
    if not device:
        pytest.skip("no board: give --tav-device or set TAV_DEVICE")
    reset = request.config.getoption("--tav-reset") or os.environ.get("TAV_RESET") or None
    with tavboard.open(device, reset=reset) as board:
        yield board
