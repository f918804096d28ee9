# The client-side rate limiter's formulas, written out again in Python for the C++ limiter to be compared with.
#
# Input (the file named by sys.argv[1]), one step a line:
#   create <time>                   a new limiter, its clock reading <time>
#   update <time> <0|1>             updateSendingRate(isThrottling) at <time>
#   acquire <time> <amount>         acquireToken(amount) at <time>
# Output, one line a step after the first: fillRate maxCapacity currentCapacity measuredTXRate delay, each as
# repr() of the double ("none" for an acquire without delay, and for an update).
import math
import sys

MIN_FILL_RATE = 0.5
MIN_CAPACITY = 1.0
SMOOTH = 0.8
BETA = 0.7
SCALE_CONSTANT = 0.4


class Limiter:
    def __init__(self, now):
        self.now = now
        self.fill_rate = 0.0
        self.max_capacity = 0.0
        self.current_capacity = 0.0
        self.last_timestamp = 0.0
        self.enabled = False
        self.measured_tx_rate = 0.0
        self.last_tx_rate_bucket = math.floor(now)
        self.request_count = 0
        self.last_max_rate = 0.0
        self.last_throttle_time = now
        self.time_window = 0.0

    def refill(self):
        t = self.now
        if self.last_timestamp is not None:
            self.current_capacity = min(self.max_capacity,
                                        self.current_capacity + (t - self.last_timestamp) * self.fill_rate)
        self.last_timestamp = t

    def acquire(self, amount):
        if not self.enabled:
            return None
        self.refill()
        if self.current_capacity < amount:
            delay = (amount - self.current_capacity) / self.fill_rate
            self.current_capacity -= amount
            return delay
        self.current_capacity -= amount
        return None

    def update_measured_rate(self):
        t = self.now
        self.request_count += 1
        bucket = math.floor(t * 2) / 2
        if bucket > self.last_tx_rate_bucket:
            current_rate = self.request_count / (bucket - self.last_tx_rate_bucket)
            self.measured_tx_rate = current_rate * SMOOTH + self.measured_tx_rate * (1 - SMOOTH)
            self.request_count = 0
            self.last_tx_rate_bucket = bucket

    def update_sending_rate(self, throttling):
        self.update_measured_rate()
        if throttling:
            rate_to_use = min(self.measured_tx_rate, self.fill_rate) if self.enabled else self.measured_tx_rate
            self.last_max_rate = rate_to_use
            self.time_window = math.cbrt(self.last_max_rate * (1 - BETA) / SCALE_CONSTANT)
            self.last_throttle_time = self.now
            new_rate = rate_to_use * BETA
            self.enabled = True
        else:
            self.time_window = math.cbrt(self.last_max_rate * (1 - BETA) / SCALE_CONSTANT)
            new_rate = SCALE_CONSTANT * (self.now - self.last_throttle_time - self.time_window) ** 3 + self.last_max_rate
        new_rate = min(new_rate, 2 * self.measured_tx_rate)
        self.refill()
        self.fill_rate = max(new_rate, MIN_FILL_RATE)
        self.max_capacity = max(new_rate, MIN_CAPACITY)
        self.current_capacity = min(self.current_capacity, self.max_capacity)


def main():
    limiter = None
    out = []
    with open(sys.argv[1]) as steps:
        for line in steps:
            words = line.split()
            if not words:
                continue
            if words[0] == "create":
                limiter = Limiter(float(words[1]))
                continue
            limiter.now = float(words[1])
            delay = None
            if words[0] == "update":
                limiter.update_sending_rate(words[2] == "1")
            else:
                delay = limiter.acquire(float(words[2]))
            out.append(" ".join([repr(limiter.fill_rate), repr(limiter.max_capacity), repr(limiter.current_capacity),
                                 repr(limiter.measured_tx_rate), "none" if delay is None else repr(delay)]))
    print("\n".join(out))


main()
