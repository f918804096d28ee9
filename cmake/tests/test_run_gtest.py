"""cmake/run-gtest.py against stand-ins of a GoogleTest executable: what it says when a case crashes, hangs or the
process ends badly after its cases, and that it ends what the executable left running."""

import os
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "run-gtest.py")


def run(script, *options):
    """Runs the stand-in |script| (Python) through the runner; returns (status, output)."""
    done = subprocess.run([sys.executable, RUNNER, *options, "--", sys.executable, "-c", textwrap.dedent(script)],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    return done.returncode, done.stdout.decode()


class RunGTest(unittest.TestCase):
    def test_the_last_line_names_what_was_running(self):
        cases = [
            ("passing", """
                print("[ RUN      ] A.One"); print("[       OK ] A.One (0 ms)")
             """, 0, None),
            ("a failure is GoogleTest's own report", """
                import sys
                print("[ RUN      ] A.One"); print("[  FAILED  ] A.One (0 ms)"); sys.exit(1)
             """, 1, None),
            ("a crash in a case", """
                import os, signal
                print("[ RUN      ] A.One"); print("[       OK ] A.One (0 ms)")
                print("[ RUN      ] A.Two", flush=True); os.kill(os.getpid(), signal.SIGSEGV)
             """, 1, "run-gtest: python3 ended by signal SIGSEGV while A.Two was running"),
            ("a sanitizer's report in a case", """
                import os
                print("[ RUN      ] A.Bad", flush=True); print("==1==ERROR: AddressSanitizer", flush=True); os._exit(1)
             """, 1, "run-gtest: python3 ended by exit status 1 while A.Bad was running"),
            ("a report at exit", """
                import sys
                print("[ RUN      ] A.One"); print("[       OK ] A.One (0 ms)"); print("LeakSanitizer"); sys.exit(23)
             """, 23, "run-gtest: python3 ended with exit status 23; the last case to end was A.One"),
        ]
        for name, script, status, last in cases:
            with self.subTest(name):
                code, output = run(script)
                self.assertEqual(code, status, output)
                if last is None:
                    self.assertNotIn("run-gtest:", output)
                else:
                    self.assertEqual(output.rstrip().splitlines()[-1], last)

    def test_a_run_without_cases_fails_only_when_cases_are_required(self):
        self.assertEqual(run("print('no tests')")[0], 0)
        code, output = run("print('no tests')", "--require-cases")
        self.assertEqual(code, 1)
        self.assertIn("run-gtest: python3 ran no case", output)

    def test_a_time_out_names_the_case_and_ends_what_the_executable_started(self):
        with tempfile.TemporaryDirectory() as folder:
            pid_file = os.path.join(folder, "child")
            started = time.monotonic()
            code, output = run(f"""
                import subprocess, sys, time
                child = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(60)"])
                open({pid_file!r}, "w").write(str(child.pid))
                print("[ RUN      ] A.Hangs", flush=True)
                time.sleep(60)
            """, "--timeout", "2")
            self.assertLess(time.monotonic() - started, 30)
            self.assertEqual(code, 1)
            self.assertEqual(output.rstrip().splitlines()[-1], "run-gtest: python3 timed out after 2 s while A.Hangs "
                                                               "was running")
            with open(pid_file) as file:
                child = int(file.read())
            # The grandchild was in the runner's process group: gone, or at most a zombie of an ended parent.
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and alive(child):
                time.sleep(0.05)
            self.assertFalse(alive(child))

    def test_a_runner_asked_to_end_ends_the_executable(self):
        with tempfile.TemporaryDirectory() as folder:
            pid_file = os.path.join(folder, "child")
            script = f"""
import os, time
open({pid_file!r}, "w").write(str(os.getpid()))
print("[ RUN      ] A.Hangs", flush=True)
time.sleep(60)
"""
            runner = subprocess.Popen([sys.executable, RUNNER, "--", sys.executable, "-c", script],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and not read(pid_file):
                time.sleep(0.05)
            child = int(read(pid_file))
            runner.send_signal(signal.SIGTERM)
            self.assertEqual(runner.wait(timeout=20), 128 + signal.SIGTERM)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and alive(child):
                time.sleep(0.05)
            self.assertFalse(alive(child))

    def test_output_left_open_by_a_child_does_not_hold_the_runner(self):
        started = time.monotonic()
        code, _ = run("""
            import subprocess, sys
            subprocess.Popen([sys.executable, "-c", "import time; time.sleep(60)"])
            print("[ RUN      ] A.One"); print("[       OK ] A.One (0 ms)")
        """)
        self.assertEqual(code, 0)
        self.assertLess(time.monotonic() - started, 30)


def read(path):
    try:
        with open(path) as file:
            return file.read()
    except FileNotFoundError:
        return ""


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().split(") ")[1][0] != "Z"
    except FileNotFoundError:
        return False


if __name__ == "__main__":
    unittest.main()
