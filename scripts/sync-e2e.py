#!/usr/bin/env python3
"""Two Brivet instances, each on an X display of its own with its own data and settings, whose
sync folders two real Syncthing daemons keep in step over 127.0.0.1 only (no discovery, no
relays, no NAT traversal). Text copied on the first shows up in the second's store.

Not part of the test suite (it takes a minute and Syncthing's timing): run it by hand after a
build, from the repository:  python3 scripts/sync-e2e.py [build directory]
Installs Debian's syncthing package when it is missing (as root)."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPOSITORY, "build"))
os.environ.setdefault("BRIVET_BINARY", os.path.join(BUILD, "src", "app", "brivet"))
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "e2e"))
import brivet_e2e  # noqa: E402  (the shared X session and brivet fixtures)

UNLOCK = os.path.join(BUILD, "tests", "brivet_sync_unlock")
PASSPHRASE = "loopback test passphrase"
SECRET = "sk_live_e2eSECRETtoken1234567890"
FOLDER_ID = "brivet-sync"


def ensure_syncthing():
    if shutil.which("syncthing"):
        return
    subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", "syncthing"],
                   check=True, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


class Syncthing:
    """One daemon with its own home, listening and serving its API on 127.0.0.1 only."""

    def __init__(self, home, gui_port, listen_port):
        self.home, self.gui_port, self.listen_port = home, gui_port, listen_port
        self.api_key = f"brivet-e2e-{gui_port}"
        self.process = None
        subprocess.run(["syncthing", "generate", f"--home={home}", "--no-default-folder",
                        "--skip-port-probing"], check=True, capture_output=True)
        config_path = os.path.join(home, "config.xml")
        with open(config_path) as f:
            config = f.read()
        for tag, value in [("listenAddress", f"tcp://127.0.0.1:{listen_port}"),
                           ("globalAnnounceEnabled", "false"), ("localAnnounceEnabled", "false"),
                           ("relaysEnabled", "false"), ("natEnabled", "false"),
                           ("startBrowser", "false"), ("urAccepted", "-1"),
                           ("crashReportingEnabled", "false"), ("autoUpgradeIntervalH", "0")]:
            config = re.sub(rf"<{tag}>[^<]*</{tag}>", f"<{tag}>{value}</{tag}>", config)
        with open(config_path, "w") as f:
            f.write(config)

    def start(self):
        self.process = subprocess.Popen(
            ["syncthing", "serve", f"--home={self.home}", "--no-browser", "--no-restart",
             "--no-upgrade", f"--gui-address=http://127.0.0.1:{self.gui_port}",
             f"--gui-apikey={self.api_key}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dict(os.environ, STNODEFAULTFOLDER="1", STNOUPGRADE="1"))
        brivet_e2e.wait_until(lambda: self.ping(), timeout=30, message="syncthing API")
        self.device_id = self.call("GET", "/rest/system/status")["myID"]
        return self

    def call(self, method, path, body=None):
        request = urllib.request.Request(
            f"http://127.0.0.1:{self.gui_port}{path}", method=method,
            data=json.dumps(body).encode() if body is not None else None,
            headers={"X-API-Key": self.api_key, "Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as response:
            text = response.read()
            return json.loads(text) if text.strip() else None

    def ping(self):
        try:
            return self.call("GET", "/rest/system/ping")["ping"] == "pong"
        except OSError:
            return False

    def share(self, folder, peer):
        self.call("POST", "/rest/config/devices", {
            "deviceID": peer.device_id, "name": f"peer-{peer.gui_port}",
            "addresses": [f"tcp://127.0.0.1:{peer.listen_port}"], "autoAcceptFolders": False})
        self.call("POST", "/rest/config/folders", {
            "id": FOLDER_ID, "label": "Brivet", "path": folder, "type": "sendreceive",
            "devices": [{"deviceID": self.device_id}, {"deviceID": peer.device_id}],
            "fsWatcherEnabled": True, "fsWatcherDelayS": 1, "rescanIntervalS": 10})

    def stop(self):
        if self.process:
            brivet_e2e.stop(self.process)


def main():
    ensure_syncthing()
    work = tempfile.mkdtemp(prefix="brivet-sync-e2e-")
    sessions, instances, daemons = [], [], []
    try:
        folders = [os.path.join(work, f"Sync{i}") for i in range(2)]
        for i, folder in enumerate(folders):
            os.makedirs(folder)
            daemons.append(Syncthing(os.path.join(work, f"syncthing{i}"), 28384 + i, 22400 + i))
        for daemon in daemons:
            daemon.start()
        daemons[0].share(folders[0], daemons[1])
        daemons[1].share(folders[1], daemons[0])

        for i in range(2):
            session = brivet_e2e.XSession().start(window_manager=False)
            sessions.append(session)
            instance = brivet_e2e.Brivet(session, home=os.path.join(work, f"home{i}"))
            settings = os.path.join(instance.home, "config", "brivet", "brivet.conf")
            os.makedirs(os.path.dirname(settings), exist_ok=True)
            if i == 1:  # the second joins once the first one's key file has arrived
                brivet_e2e.wait_until(
                    lambda: os.path.exists(os.path.join(folders[1], "brivet", "key.json")),
                    timeout=60, message="key file synced")
            subprocess.run([UNLOCK, settings, folders[i]], input=PASSPHRASE.encode(), check=True)
            instances.append(instance.start())

        started = time.monotonic()
        sessions[0].copy(f"copied on the first display: {SECRET}")
        brivet_e2e.wait_until(lambda: len(instances[0].items()) == 1, timeout=10,
                              message="captured on the first")
        captured = time.monotonic()
        brivet_e2e.wait_until(
            lambda: any(SECRET in (row[1] or "") for row in instances[1].items()),
            timeout=120, interval=0.2, message="text arrived in the second store")
        arrived = time.monotonic()

        for folder in folders:
            for directory, _, files in os.walk(folder):
                for name in files:
                    with open(os.path.join(directory, name), "rb") as f:
                        assert SECRET.encode() not in f.read(), f"plain text in {name}"
        print(f"sync e2e: captured after {captured - started:.1f} s, in the other store "
              f"{arrived - captured:.1f} s later; nothing readable in the folders")
        return 0
    finally:
        for instance in instances:
            instance.stop()
        for daemon in daemons:
            daemon.stop()
        for session in sessions:
            session.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
