#!/usr/bin/env python3
"""soak.py ULMIX [BOOTS] [--seed S] [--jobs N]: whole-instrument boots back to back.

BOOTS power cycles at --speed max, 25 after another on each device root
(boots 1-25 on one, 26-50 on the next, ...), the roots side by side on N
processes (default: one per core). Each boot has a scenario
drawn from the seed and the boot's number (faults of every kind, battery and
charger, timed changes, accessories, the stand-in firmware's exit codes or
the real firmware with its modules' quits and restarts, the stop-on-error
parameter), records written into the stores between boots and by the
firmware's stand-in measurement routine while it runs, now and then a
damaged table of contents, in some boots the battery pulled at a random
instrument time, in others one process killed (kill -9 of the power switch,
the shell or the firmware) at an instrument time drawn from the seed, and
now and then a second run started on the busy root (it must be refused at
once, and the first run go on as if nothing happened). After each boot:

- the registry's self-test records are the boot's console table, item by item
  (once the console says the firmware was started, the records were written);
- every store is trusted, or it is untrusted, the self test said so (when it
  checked the store after the damage), and a rebuild makes it trusted again
  without losing a record that was complete before; a trusted store's TOC
  names every record whose files are on the flash;
- every record the modules' journal names as complete (its writer returned)
  is in its store as written and reads back intact (`ulmix store verify`),
  after the rebuild when the store was untrusted; a pulled battery may leave
  at most the one record being written without its journal line, a boot
  that was not pulled none;
- no process of the instrument is left, also after a kill of the power
  switch itself;
- no lock is held (`ulmix locks`), and after a boot that switched itself off
  no named mutex is left abandoned;
- every log holds whole lines only.

One line per boot, in the order of the boots, a summary, and for a failure
the command that reproduces it (boots 1..N of the same seed give the same
devices, whatever N processes run them).
"""
import concurrent.futures
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

STORES = ("datalogger", "screenshots", "demodwave")
# Each store's folder under "\NAND Flash\" and the extension of its record files.
STORE_FILES = {"datalogger": ("DataLogger", "dat"), "screenshots": ("ScreenShots", "png"),
               "demodwave": ("DemodWave", "wma")}
SLOT_BLINK = {
    "Operating System:": 1, "Hardware Check:": 2, "Memory Check:": 3,
    "Data Logger:": 4, "Flash Check:": 5, "Battery:": 6,
}
# Boots one after another on one device root; the roots are independent, so
# a boot's device depends only on the seed and the boots before it on its root.
BOOTS_PER_ROOT = 25
# Devices on the three buses (bus:address) the faults may hit.
DEVICES = ["1:0x50", "1:0x51", "1:0x52", "1:0x53", "1:0x4D", "1:0x60", "2:0x4F", "2:0x21",
           "3:0x10", "3:0x20", "3:0x21", "3:0x22", "3:0x23", "3:0x24", "3:0x48"]
EEPROMS = ["cpu", "mainboard", "rfboard", "antenna", "cable", "antenna_handle", "ext_device"]


def run(args, **kw):
    """Runs a program; its output as text with the line ends it wrote (the
    console's are "\\n\\r", which text mode would turn into two lines)."""
    r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)
    r.stdout = r.stdout.decode("utf-8", "replace")
    return r


def pick(rng, *choices):
    return choices[rng.randrange(len(choices))]


def scenario(rng):
    """A scenario text and a short description of what it does."""
    s = {}
    what = []
    recording = None  # (every ms, records a start) when the firmware records

    def put(section, key, value):
        s.setdefault(section, []).append(f"{key} = {value}")

    put("Battery", "Voltage", pick(rng, "8.1", "7.6", "7.2", "6.6", "6.3", "5.9"))
    if rng.random() < 0.3:
        put("Battery", "DischargePerHour", pick(rng, "0.5", "2", "10"))
    if rng.random() < 0.1:
        put("Battery", "Lithium", pick(rng, "2.2", "2.3"))
    put("Charger", "Connected", rng.randrange(2))
    for acc in ("Antenna", "Cable", "AntennaHandle", "ExtDevice"):
        if rng.random() < 0.4:
            put("Accessory", acc, 1)
            if rng.random() < 0.3:
                put("Accessory", acc + "Serial", rng.randrange(1, 1000))
    if rng.random() < 0.2:
        put("DirAntenna", "Plugged", 1)
    # Faults: none, or one or two of every kind there is.
    kinds = [
        ("Faults", "NoAck", lambda: pick(rng, *DEVICES)),
        ("Faults", "BusError", lambda: pick(rng, *DEVICES)),
        ("Faults", "EraseEeprom", lambda: pick(rng, "antenna", "cable", "antenna_handle", "ext_device",
                                              "rfboard", "mainboard", "cpu")),
        ("Faults", "CorruptEeprom", lambda: f"{pick(rng, *EEPROMS)}:{rng.randrange(0, 600)}"),
        ("Faults", "PinWriteFails", lambda: pick(rng, "LI_TEST", "GPS_PWR", "LC_ENA")),
        ("Faults", "EepromWriteCycleMs", lambda: rng.randrange(0, 20)),
        ("Faults", "AdcFail", lambda: pick(rng, "8", "11", "1", "5")),
        ("FPGA", "Missing", lambda: 1),
        ("FPGA", "DownloadStatus", lambda: pick(rng, 1, 2, 3, 9)),
        ("FPGA", "Stopped", lambda: 1),
        ("FPGA", "StuckRegister", lambda: "8:1023"),
        ("DDC", pick(rng, "Missing", "InitFails", "WriteFails", "ReadFails", "ClockFault",
                     "ClockCheckFault", "BaseSetupWriteFails"), lambda: 1),
        ("DDC", "StuckRegister", lambda: "0x10:0"),
        ("RF", "LockReadFails", lambda: 1),
        ("RF", pick(rng, "Pll1", "Pll2", "Pll3", "Pll4", "Pll5"), lambda: "unlocked"),
        ("RF", "Revision", lambda: pick(rng, 0, 1, 3)),
        ("Flash", "Missing", lambda: 1),
        ("Compass", "Present", lambda: 0),
    ]
    if rng.random() < 0.7:
        for section, key, value in rng.sample(kinds, pick(rng, 1, 1, 2)):
            # EEPROM faults change what later boots find: cpu rarely.
            v = value()
            if key == "EraseEeprom" and v == "cpu" and rng.random() < 0.7:
                v = "cable"
            put(section, key, v)
            what.append(f"{section}.{key}={v}")
    # Changes while it runs.
    for _ in range(rng.choice((0, 0, 1, 2, 3))):
        ms = rng.randrange(200, 8000)
        change = pick(rng, f"Charger.Connected = {rng.randrange(2)}",
                      f"Battery.Voltage = {pick(rng, '8.0', '6.5', '6.2', '5.8')}",
                      f"Accessory.Cable = {rng.randrange(2)}",
                      f"Accessory.Antenna = {rng.randrange(2)}",
                      f"Accessory.CableSerial = {rng.randrange(1, 50)}",
                      "Modules.quit = 1", "Modules.restart = 1")
        changes = s.setdefault(f"At {ms}", [])
        if any(c.split(" = ")[0] == change.split(" = ")[0] for c in changes):
            continue  # one value per key and instant: the reader refuses a key given twice
        changes.append(change)
        what.append(f"@{ms}:{change.replace(' ', '')}")
    # The firmware: the stand-in's exit codes, or the real one's modules.
    firmware = pick(rng, "FirmwareMain", "FirmwareStandIn")
    if firmware == "FirmwareStandIn":
        codes = pick(rng, "0", "33,0", "33,33,0", "33,33,33,0", "1", "33,7")
        put("Firmware", "exit_codes", codes)
        if rng.random() < 0.5:
            put("Firmware", "run_ms", rng.randrange(0, 3000))
        if rng.random() < 0.03:
            put("Firmware", "hang", "event")
            what.append("hang")
        what.append(f"standin exits {codes}")
    else:
        if rng.random() < 0.85:
            put("Modules", "quit_after_ms", rng.randrange(100, 5000))
            put("Modules", "restart_count", pick(rng, 0, 0, 1, 2))
        if rng.random() < 0.2:
            put("Modules", "errors", pick(rng, "2", "2, 5", "3:off, 4"))
        what.append("firmware")
        if rng.random() < 0.5:
            # The stand-in measurement routine records while it runs; a few
            # records a start keep the stores small over a long soak.
            every = pick(rng, 10, 20, 20, 50, 200)
            kind = pick(rng, "single", "series", "compressed", "mixed")
            store = pick(rng, "datalogger", "datalogger", "screenshots", "demodwave")
            put("Modules", "records_every_ms", every)
            put("Modules", "records_kind", kind)
            put("Modules", "records_store", store)
            most = rng.randrange(1, 6)
            put("Modules", "records_max", most)
            recording = (every, most)
            if rng.random() < 0.3:
                put("Modules", "records_bytes", pick(rng, 16, 2000, 9000))
            if kind != "single" and rng.random() < 0.3:
                put("Modules", "records_measurements", rng.randrange(1, 9))
            what.append(f"records {kind} {store} every {every}")
    if rng.random() < 0.25:
        put("Parameters", "g_bSTOP_AT_SELFTEST_ERROR", "true")
        what.append("stop-on-error")
    text = "".join(f"[{sec}]\n" + "".join(line + "\n" for line in lines) for sec, lines in s.items())
    return text, firmware, what, recording


class Soak:
    """Boots first..last on one fresh device root. Its lines go to stdout as
    they come (live) or are kept in self.lines for the caller to print."""
    COUNTS = ("failures", "pulls", "untrusted", "compared", "journalled", "unjournalled", "pulled_in_toc_save",
              "kill_switch", "kill_shell", "kill_firmware", "refused")

    def __init__(self, ulmix, first, last, seed, live=True):
        self.ulmix = ulmix
        self.first, self.last = first, last
        self.seed = seed
        self.live = live
        self.lines = []
        self.root = tempfile.mkdtemp(prefix="ulmix-soak.", dir=os.environ.get("TMPDIR") or None)
        self.known = {store: {} for store in STORES}  # complete records: index -> fields
        self.failures = 0
        self.pulls = 0
        self.untrusted = 0
        self.compared = 0
        self.journalled = 0  # records the modules' journal named as complete
        self.unjournalled = 0  # complete records a pull left without their journal line
        self.pulled_in_toc_save = 0  # pulls that left a journalled record to a rebuild
        self.kill_switch = self.kill_shell = self.kill_firmware = 0  # kill -9 by --kill-at
        self.refused = 0  # second runs refused on a busy root

    def say(self, text, end="\n"):
        if self.live:
            print(text, end=end, flush=True)
        else:
            self.lines.append(text + end)

    def tool(self, *args, check=False):
        r = run([self.ulmix, *args[:1], "--root", self.root, *args[1:]])
        if check and r.returncode != 0:
            raise RuntimeError(f"ulmix {' '.join(args)}: exit {r.returncode}: {r.stdout[-400:]}")
        return r

    # --- the checks -------------------------------------------------------
    def console_table(self, out):
        """The entries the console printed: formatted lines after the header."""
        m = re.search(r"\n\r   NrOfTests: (\d+)\n\r   Name .*?Error((?:\n\r   .*)*)", out)
        if not m:
            return None, None
        lines = m.group(2).split("\n\r")[1:]
        return int(m.group(1)), [line.rstrip() for line in lines[:int(m.group(1))]]

    def registry_records(self):
        def query(key):
            r = self.tool("reg", "query", key)
            values = {}
            if r.returncode != 0:
                return None
            for line in r.stdout.splitlines():
                parts = line.split("\t", 3)
                if len(parts) == 4:
                    values[parts[0]] = (parts[1], int(parts[2]), parts[3])
            return values

        base = query("_SelfTest")
        tests = [query(f"_SelfTest\\Test{i}") for i in range(6)]
        return base, tests

    def check_records(self, out, problems):
        count, lines = self.console_table(out)
        if count is None:
            return
        if "\n\r\n\r  Starting Firmware  " not in out:
            return  # pulled between the table and the records' write: either may be there
        base, tests = self.registry_records()
        self.compared += 1
        if not base or "NrOfTests" not in base:
            problems.append("registry: _SelfTest has no NrOfTests")
            return
        if base["NrOfTests"][0] != "REG_DWORD" or int(base["NrOfTests"][2], 0) != count:
            problems.append(f"registry NrOfTests {base['NrOfTests']} but the console table has {count}")
        for i, line in enumerate(lines):
            v = tests[i]
            if v is None:
                problems.append(f"registry: _SelfTest\\Test{i} missing")
                continue
            try:
                fields = {k: v[k][2] for k in ("Name", "Step", "State", "Comment")}
                error = int(v["ErrorCode"][2], 0)
                blink = int(v["BlinkCode"][2], 0)
            except (KeyError, ValueError):
                problems.append(f"registry: Test{i} incomplete: {sorted(v)}")
                continue
            for k in ("Name", "Step", "State", "Comment"):
                if v[k][0] != "REG_SZ" or v[k][1] != 2 * len(fields[k]):
                    problems.append(f"registry: Test{i} {k} stored as {v[k][0]} of {v[k][1]} bytes")
            if error >= 2**31:
                error -= 2**32
            expect = "   %-20s %-15s %-8s %-18s %-4d" % (fields["Name"], fields["Step"], fields["State"],
                                                       fields["Comment"], error)
            if expect.rstrip() != line:
                problems.append(f"Test{i}: registry {expect.strip()!r} but console {line.strip()!r}")
            if SLOT_BLINK.get(fields["Name"]) != blink:
                problems.append(f"Test{i}: blink code {blink} for {fields['Name']!r}")

    def store_records(self, store):
        r = self.tool("store", store, "list")
        records = {}
        for line in r.stdout.splitlines():
            f = dict(kv.split("=", 1) for kv in line.split(" ") if "=" in kv)
            if "index" in f and f.get("state") in ("valid", "marked"):
                # Not the bytes: a rebuild counts a series index at its full
                # size, the writer at the size of its compressed file.
                records[f["index"]] = (f["state"], f["series"], f["files"], f["measurements"])
        return r.returncode, records

    def indexes_on_flash(self, store):
        """The record indexes whose files are on the flash, found as the
        rebuild finds them: files of the store's extension in the folders
        whose names begin with a digit, the index in their first four
        (hexadecimal) characters."""
        folder, ext = STORE_FILES[store]
        top = os.path.join(self.root, "fs", "NAND Flash", folder)
        found = set()
        try:
            folders = [d for d in os.listdir(top) if d[:1].isdigit() and os.path.isdir(os.path.join(top, d))]
        except OSError:
            return found
        for d in folders:
            for name in os.listdir(os.path.join(top, d)):
                if name.startswith(".") or not name.lower().endswith("." + ext):
                    continue
                try:
                    found.add(str(int(name[:4], 16)))
                except ValueError:
                    pass
        return found

    def journalled_records(self):
        """The records the firmware's modules wrote this power cycle (the
        journal is emptied at power-on): store -> index -> fields."""
        found = {store: {} for store in STORES}
        try:
            with open(os.path.join(self.root, "hw", "modules.log"), "rb") as f:
                lines = f.read().decode("utf-8", "replace").splitlines()
        except OSError:
            return found
        for line in lines:
            if " record store=" not in line:
                continue
            f = dict(kv.split("=", 1) for kv in line.split(" ") if "=" in kv)
            series = "0" if f.get("kind") == "single" else "1"
            found.setdefault(f["store"], {})[f["index"]] = ("valid", series, f["files"], f["measurements"])
        return found

    def check_stores(self, out, damaged, pulled, problems):
        journal = self.journalled_records()
        for store in STORES:
            check = self.tool("store", store, "check")
            trusted = check.returncode == 0 and "trusted=1" in check.stdout
            written = journal.get(store, {})
            self.journalled += len(written)
            if not trusted and pulled and written:
                self.pulled_in_toc_save += 1
            if trusted:
                # A TOC the EEPROM vouches for names every record on the flash:
                # one it does not name would have its index, files and all,
                # given to the next record written.
                unnamed = self.indexes_on_flash(store) - set(self.store_records(store)[1])
                if unnamed:
                    problems.append(f"{store} trusted, but its TOC does not name the records on the flash "
                                    f"{sorted(unnamed, key=int)[:5]}")
            if not trusted:
                self.untrusted += 1
                # The self test reported it, when it looked at the store after the damage.
                if store in damaged and re.search(r"Data Logger:\s+Reorg \w+\s+ERROR", out) is None \
                        and "\n\r   DL Test          ok" in out:
                    problems.append(f"{store} untrusted but the self test passed its check")
                reorg = self.tool("store", store, "reorg")
                check = self.tool("store", store, "check")
                if reorg.returncode != 0 or "trusted=1" not in check.stdout:
                    problems.append(f"{store} not trusted after a rebuild")
                    continue
            rc, now = self.store_records(store)
            for index, before in self.known[store].items():
                after = now.get(index)
                if before[0] == "marked":
                    # On its way out: deleted by the clean-up (its index maybe taken
                    # by a new record), or, cut short by a pull, found again by the
                    # rebuild with what was left of it.
                    continue
                if after is None:
                    problems.append(f"{store} lost record {index} {before}")
                elif after[1:] != before[1:]:
                    problems.append(f"{store} record {index} changed {before} -> {after}")
            for index, rec in written.items():
                after = now.get(index)
                if after is None:
                    problems.append(f"{store} lost journalled record {index} {rec}")
                elif after[1:] != rec[1:]:
                    problems.append(f"{store} journalled record {index} {rec} is {after}")
            new = [i for i in now if i not in self.known[store] and i not in written]
            if pulled:
                self.unjournalled += len(new)
            if len(new) > (1 if pulled else 0):
                problems.append(f"{store} has records no one journalled: {sorted(new)}")
            if written or new:
                verify = self.tool("store", store, "verify")
                if verify.returncode != 0:
                    bad = [line for line in verify.stdout.splitlines() if " bad" in line]
                    problems.append(f"{store} records not intact: {'; '.join(bad[:3]) or verify.stdout[-200:]}")
            self.known[store] = now

    def instrument_processes(self):
        """Processes whose program is one installed in the device root."""
        found = []
        windows = os.path.realpath(os.path.join(self.root, "fs", "Windows"))
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                exe = os.readlink(f"/proc/{pid}/exe")
                with open(f"/proc/{pid}/stat") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except OSError:
                continue
            if exe.startswith(windows + "/") and state not in ("Z", "X"):
                found.append(f"{os.path.basename(exe)} (pid {pid})")
        return found

    def check_processes(self, problems):
        left = self.instrument_processes()
        for _ in range(40):  # a killed process may take a moment to be gone
            if not left:
                break
            time.sleep(0.05)
            left = self.instrument_processes()
        if left:
            problems.append("left running: " + ", ".join(left))
            for p in left:
                try:
                    os.kill(int(p.rsplit(" ", 1)[1].rstrip(")")), 9)
                except OSError:
                    pass

    def check_locks(self, clean_end, problems):
        r = self.tool("locks")
        for line in r.stdout.splitlines():
            if "held by" in line or (clean_end and line.startswith("mutex") and "abandoned" in line):
                problems.append("lock: " + line)
        if r.returncode not in (0, 1):
            problems.append(f"ulmix locks: exit {r.returncode}: {r.stdout.strip()[-200:]}")

    def check_logs(self, problems):
        for folder, _, files in os.walk(self.root):
            for name in files:
                if not name.lower().endswith(".log"):
                    continue
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    data = f.read()
                rel = os.path.relpath(path, self.root)
                if data and not data.endswith(b"\n"):
                    problems.append(f"torn last line in {rel}: {data[-60:]!r}")
                if b"\0" in data:
                    problems.append(f"NUL bytes in {rel}")
                if name.lower() == "trace.log":
                    # Every trace line starts with its date and time; but the
                    # trim at a log's construction keeps the tail from a byte
                    # position, so the first line may be the end of one.
                    for line in data.split(b"\n")[1 if len(data) >= 25600 else 0:-1]:
                        if not re.match(rb"[ \d]\d\.\d\d\.\d\d+ +\d?\d:\d\d:\d\d", line):
                            problems.append(f"torn line in {rel}: {line[:60]!r}")
                            break

    # --- the boots --------------------------------------------------------
    def damage(self, rng):
        """Now and then the TOC of a store is damaged between boots."""
        damaged = []
        if rng.random() < 0.05:
            store = pick(rng, "DataLogger", "ScreenShots", "DemodWave")
            toc = os.path.join(self.root, "fs", "NAND Flash", store, pick(rng, "TOC.dat", "TOC1.dat"))
            if os.path.exists(toc):
                with open(toc, "r+b") as f:
                    f.seek(rng.randrange(0, max(1, os.path.getsize(toc))))
                    f.write(bytes([rng.randrange(256)]))
                damaged.append({"DataLogger": "datalogger", "ScreenShots": "screenshots",
                                "DemodWave": "demodwave"}[store])
        return damaged

    def write_records(self, rng, boot):
        """Records into the stores between boots, as the firmware keeps them."""
        if boot == 1 or rng.random() < 0.15:
            store = "datalogger" if boot == 1 else pick(rng, *STORES)
            n = rng.randrange(1, 4)
            r = self.tool("store", store, "fill", "--records", str(n), "--series", str(rng.randrange(1, 4)),
                          "--marked", str(rng.randrange(0, n)))
            if r.returncode == 0:
                self.known[store] = self.store_records(store)[1]
            return r.returncode == 0
        return True

    def boot(self, n):
        rng = random.Random(f"{self.seed}:{n}")
        text, firmware, what, recording = scenario(rng)
        path = self.root + ".scenario.ini"
        with open(path, "w") as f:
            f.write(text)
        startup = os.path.join(self.root, "fs", "Windows", "startup.txt")
        if os.path.isdir(os.path.dirname(startup)):
            with open(startup, "wb") as f:
                f.write(f"\\Windows\\{firmware}.exe\r\n".encode())
        damaged = self.damage(rng) if n > 1 else []
        pull = rng.randrange(50, 7000) if rng.random() < 0.3 else 0
        if recording and rng.random() < 0.4:
            # Into the recording: the modules start about a second after
            # power-on, and the records follow at their period.
            every, most = recording
            pull = rng.randrange(1000, 1100 + every * most)
        kill = None
        if not pull and rng.random() < 0.3:
            # kill -9 of one process at an instrument time: the firmware's
            # start is about a second in, its records follow.
            kill = (pick(rng, "switch", "shell", "firmware"), rng.randrange(50, 7000))
            if recording and rng.random() < 0.5:
                every, most = recording
                kill = (kill[0], rng.randrange(1000, 1100 + every * most))
        second = rng.random() < 0.1
        args = [self.ulmix, "run", "--root", self.root, "--console", "--speed", "max", "--timeout", "20",
                "--scenario", path]
        if pull:
            args += ["--pull-battery", str(pull)]
            self.pulls += 1
        if kill:
            args += ["--kill-at", f"{kill[1]}:{kill[0]}"]
            setattr(self, "kill_" + kill[0], getattr(self, "kill_" + kill[0]) + 1)
        problems = []
        r = self.run_boot(args, second, problems)
        out = r.stdout
        m = re.search(r"\nEnd: ([^\n]*)", out)
        end = m.group(1) if m else ("killed" if kill and kill[0] == "switch" else "no report")
        if not m and end != "killed":
            problems.append(f"no boot report (exit {r.returncode})")
        self.check_records(out, problems)
        self.check_processes(problems)
        self.check_locks(end == "switched off", problems)
        self.check_logs(problems)
        # A kill, like a pull, may cut the one record being written short.
        self.check_stores(out, damaged, pull != 0 or kill is not None, problems)
        if not self.write_records(rng, n):
            problems.append("writing records between boots failed")
        starts = re.search(r"\nFirmware starts: (\d+)", out)
        records = sum(len(v) for v in self.known.values())
        written = sum(len(v) for v in self.journalled_records().values())
        self.say(f"boot {n:4d}: {end:<34} starts={starts.group(1) if starts else '-'} records={records:<3}"
              f"{' written=%d' % written if written else ''}"
              f"{' pulled at %d ms' % pull if pull else ''}"
              f"{' kill -9 %s at %d ms' % kill if kill else ''}"
              f"{' ' + self.second_run if second else ''}"
              f"{' damaged ' + ','.join(damaged) if damaged else ''} [{'; '.join(what)}]"
              f"{' FAIL: ' + ' | '.join(problems) if problems else ''}")
        if problems:
            self.failures += 1
            self.say(f"  reproduce: {sys.argv[0]} ULMIX {n} --seed {self.seed}   (boot {n}, on the root of boots "
                     f"{self.first}-{self.last})")
            self.say("  scenario:\n" + "".join("  | " + line + "\n" for line in text.splitlines()), end="")
            self.say("".join("  > " + line + "\n" for line in out.splitlines()[-25:]), end="")

    def run_boot(self, args, second, problems):
        """The boot; with second, a second run on the root while it is busy
        (the first is held still meanwhile, so that it cannot end before)."""
        self.second_run = "no second run: the first had ended"
        if not second:
            return run(args, start_new_session=True)
        first = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        lock = os.path.join(self.root, "run.lock")
        held = False
        while first.poll() is None and not held:
            try:
                with open(lock) as f:
                    held = f.read().split(" ")[0] == str(first.pid)
            except OSError:
                held = False
            if not held:
                time.sleep(0.001)
        if held:
            os.kill(first.pid, signal.SIGSTOP)
            # The stop is delivered some time after the kill: wait for it (or
            # the end), leaving the child to be collected by communicate().
            state = os.waitid(os.P_PID, first.pid, os.WSTOPPED | os.WEXITED | os.WNOWAIT)
            if state.si_code == os.CLD_STOPPED:
                started = time.monotonic()
                r = run([self.ulmix, "run", "--root", self.root, "--console", "--speed", "max"])
                took = time.monotonic() - started
                want = f"is in use by another run (pid {first.pid})"
                if r.returncode != 1 or want not in r.stdout or took > 1.0:
                    problems.append(f"second run on a busy root: exit {r.returncode} after {took:.2f} s: "
                                    f"{r.stdout.strip()[-200:]}")
                else:
                    self.refused += 1
                    self.second_run = "a second run refused"
            os.kill(first.pid, signal.SIGCONT)
        data, _ = first.communicate()
        return subprocess.CompletedProcess(args, first.returncode, data.decode("utf-8", "replace"))

    def run(self):
        try:
            for n in range(self.first, self.last + 1):
                self.boot(n)
        finally:
            shutil.rmtree(self.root, ignore_errors=True)
            try:
                os.remove(self.root + ".scenario.ini")
            except OSError:
                pass
        return self


def soak_root(ulmix, first, last, seed):
    """One root's boots in a worker process: its lines and counts."""
    s = Soak(ulmix, first, last, seed, live=False).run()
    return s.lines, {k: getattr(s, k) for k in Soak.COUNTS}


def soak(ulmix, boots, seed, jobs):
    start = time.monotonic()
    roots = [(first, min(first + BOOTS_PER_ROOT - 1, boots)) for first in range(1, boots + 1, BOOTS_PER_ROOT)]
    totals = dict.fromkeys(Soak.COUNTS, 0)
    jobs = max(1, min(jobs, len(roots)))
    if jobs == 1:
        for first, last in roots:
            s = Soak(ulmix, first, last, seed).run()
            for k in Soak.COUNTS:
                totals[k] += getattr(s, k)
    else:
        # The roots' lines in the order of the boots, each root's as it ends.
        with concurrent.futures.ProcessPoolExecutor(max_workers=jobs) as pool:
            futures = [pool.submit(soak_root, ulmix, first, last, seed) for first, last in roots]
            for f in futures:
                lines, counts = f.result()
                sys.stdout.write("".join(lines))
                sys.stdout.flush()
                for k in Soak.COUNTS:
                    totals[k] += counts[k]
    wall = time.monotonic() - start
    t = totals
    print(f"soak: {boots} boots on {len(roots)} device roots, {jobs} at a time, seed {seed}, {t['pulls']} batteries "
          f"pulled, {t['compared']} record sets compared with the console, {t['untrusted']} stores untrusted and "
          f"rebuilt, {t['journalled']} records written by the firmware ({t['pulled_in_toc_save']} pulls "
          f"left journalled ones to a rebuild, {t['unjournalled']} complete but not journalled), "
          f"kill -9 of {t['kill_switch']} power switches, {t['kill_shell']} shells and {t['kill_firmware']} "
          f"firmwares, {t['refused']} second runs refused on a busy root, "
          f"{t['failures']} failed; {wall:.1f} s ({boots / wall * 60:.0f} boots per minute)")
    return 0 if t["failures"] == 0 else 1


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    ulmix, boots, seed, jobs = argv[1], 30, int(time.time()) % 100000, os.cpu_count() or 1
    rest = argv[2:]
    while rest:
        if rest[0] == "--seed" and len(rest) > 1:
            seed, rest = int(rest[1]), rest[2:]
        elif rest[0] == "--jobs" and len(rest) > 1 and rest[1].isdigit() and int(rest[1]) > 0:
            jobs, rest = int(rest[1]), rest[2:]
        elif rest[0].isdigit():
            boots, rest = int(rest[0]), rest[1:]
        else:
            print(f"soak: unexpected argument {rest[0]}", file=sys.stderr)
            return 2
    # Stopped from outside: the device root is still removed (SIGINT is
    # ignored by a soak started in the background of a script).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(130))
    return soak(ulmix, boots, seed, jobs)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
