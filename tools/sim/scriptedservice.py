"""What the simulator's signed services share: the status each recorded request was answered with and the scripted
answers taken in turn (every one of them); for the two JSON 1.1 services (the user pool and the identity pool) also
each request recorded with its signature checked, and the refusal of a signed operation's request whose signature is
missing or does not hold."""

import json

import signing


class ScriptedService:
    """Mixed into a service of the simulator whose instance holds lock, scripts and repeat: the status each recorded
    request was answered with, and the scripted answers taken in turn."""

    def answered(self, entry, answer):
        """Notes the status |answer| gives the recorded request |entry| (None for one never answered)."""
        with self.lock:
            entry["status"] = None if answer.get("never") or answer.get("closeBeforeHead") \
                else answer.get("status", 200)

    def next_script(self):
        """The next scripted answer, or None; the last one stays when the scripts repeat."""
        with self.lock:
            if not self.scripts:
                return None
            if len(self.scripts) == 1 and self.repeat:
                return self.scripts[0]
            return self.scripts.pop(0)


class Json11Service(ScriptedService):
    """Mixed into a service whose class names TARGET_PREFIX, UNSIGNED_OPERATIONS and error (its error answer), and
    whose instance holds lock, requests, scripts, repeat and signing."""

    TARGET_PREFIX = ""
    UNSIGNED_OPERATIONS = frozenset()

    def record(self, method, target, path, headers, facts, body):
        """Records one request of the service's listener, its signature checked; returns the entry."""
        try:
            parsed = json.loads(body.decode("utf-8")) if body else None
        except ValueError:
            parsed = None
        pairs = list(headers.items())
        signed, problem = self.signing.verify(method, target, pairs, body)
        entry = {"method": method, "target": target, "path": path, "headers": signing.redacted(pairs),
                 "json": parsed, **facts, "signed": signed, "signatureHeld": (problem is None) if signed else None,
                 "signatureProblem": problem, "status": None}
        with self.lock:
            self.requests.append(entry)
        return entry

    def refusal(self, entry):
        """The 403 answer to a recorded request of a signed operation whose signature is missing or does not hold,
        else None."""
        target = dict((k.lower(), v) for k, v in entry["headers"]).get("x-kexo-target") or ""
        prefix = self.TARGET_PREFIX
        if not target.startswith(prefix) or target[len(prefix):] in self.UNSIGNED_OPERATIONS:
            return None
        if not entry["signed"]:
            return self.error("MissingAuthenticationTokenException", "Missing Authentication Token", 403)
        problem = entry["signatureProblem"]
        if problem is None:
            return None
        if problem.startswith(("the access key", "the session token")):
            return self.error("UnrecognizedClientException",
                              "The security token included in the request is invalid.", 403)
        return self.error("InvalidSignatureException", "The request signature we calculated does not match the "
                          "signature you provided: %s." % problem, 403)
