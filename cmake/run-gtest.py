#!/usr/bin/python3
"""Runs one registered test (a GoogleTest executable, a share of its cases, or a wrapper that runs one) for CTest.

Usage: run-gtest.py [--timeout SECONDS] [--require-cases] -- COMMAND [ARGS...]

The output passes through unchanged. When the process crashes, ends with a sanitizer's report or runs out of time, a
last line names the case that was running (the last "[ RUN      ]" line without its result), so that a failure in a
process of many cases is found without rerunning it. The command runs in a process group of its own: on its time-out
the group (the executable and whatever it started and left running) gets SIGTERM, then SIGKILL; the runner's own limit
lies a few seconds inside CTest's, so that this happens before CTest kills the runner alone.

--require-cases fails a run in which no case ran at all (a filter that matched nothing).
"""

import os
import re
import signal
import subprocess
import sys
import threading

RUN = re.compile(rb"^\[ RUN      \] (\S+)")
ENDED = re.compile(rb"^\[ +(OK|FAILED|SKIPPED) +\] (\S+)")


def main(argv):
    timeout = None
    require_cases = False
    while argv and argv[0] != "--":
        option = argv.pop(0)
        if option == "--timeout":
            timeout = float(argv.pop(0))
        elif option == "--require-cases":
            require_cases = True
        else:
            print(f"run-gtest: unknown option {option}", file=sys.stderr)
            return 2
    if not argv or len(argv) < 2:
        print("usage: run-gtest.py [--timeout SECONDS] [--require-cases] -- COMMAND [ARGS...]", file=sys.stderr)
        return 2
    command = argv[1:]

    running = []  # cases started and not ended, in order; the last one is the one running now
    started = 0
    failed = 0
    last_ended = None
    out = sys.stdout.buffer
    try:
        child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                 start_new_session=True)
    except OSError as error:
        print(f"run-gtest: cannot start {command[0]}: {error}", file=sys.stderr)
        return 1

    def pump():
        nonlocal started, failed, last_ended
        for line in iter(child.stdout.readline, b""):
            out.write(line)
            out.flush()
            stripped = line.rstrip(b"\r\n")
            match = RUN.match(stripped)
            if match:
                running.append(match.group(1))
                started += 1
                continue
            match = ENDED.match(stripped)
            if match and match.group(2) in running:
                running.remove(match.group(2))
                last_ended = match.group(2)
                if match.group(1) == b"FAILED":
                    failed += 1

    # Asked to end (CTest interrupted, a terminal's Control-C): what runs in the group goes too, not left orphaned.
    def end(number, _frame):
        signal_group(child.pid, signal.SIGTERM)
        sys.exit(128 + number)

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, end)

    reader = threading.Thread(target=pump, daemon=True)
    reader.start()

    timed_out = False
    try:
        code = child.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        timed_out = True
        signal_group(child.pid, signal.SIGTERM)
        try:
            code = child.wait(timeout=5)
        except subprocess.TimeoutExpired:
            signal_group(child.pid, signal.SIGKILL)
            code = child.wait()
    # What the executable started and left behind may still hold the output pipe: it gets a moment to finish
    # writing, then its group is ended.
    reader.join(timeout=5)
    if reader.is_alive():
        signal_group(child.pid, signal.SIGTERM)
        reader.join(timeout=5)
    if reader.is_alive():
        signal_group(child.pid, signal.SIGKILL)
        reader.join(timeout=5)

    name = os.path.basename(command[0])
    case = running[-1].decode(errors="replace") if running else None
    if timed_out:
        where = f"while {case} was running" if case else "outside any case"
        print(f"run-gtest: {name} timed out after {timeout:g} s {where}", flush=True)
        return 1
    if code < 0 or (code != 0 and case):
        how = f"signal {signal.Signals(-code).name}" if code < 0 else f"exit status {code}"
        where = f"while {case} was running" if case else "outside any case"
        print(f"run-gtest: {name} ended by {how} {where}", flush=True)
        return 1
    if code != 0 and not failed and not running and last_ended is not None:
        # Every case ended, yet the status is not a test failure's alone: a report at exit (LeakSanitizer) may be
        # the cause; the output above says which.
        print(f"run-gtest: {name} ended with exit status {code}; the last case to end was "
              f"{last_ended.decode(errors='replace')}", flush=True)
        return code
    if code == 0 and require_cases and started == 0:
        print(f"run-gtest: {name} ran no case", flush=True)
        return 1
    return code


def signal_group(pid, number):
    try:
        os.killpg(pid, number)
    except ProcessLookupError:
        pass


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
