"""The simulator's check of signed requests: the request is signed again by the tests' one Python signer
(cruntime/auth/tests/support/signing_oracle.py, loaded by path) with the key, secret, session token, region and service
that a control route sets, and the two "Authorization" values compared. The identity services of the simulator share
it; what a recording keeps of a request never holds the signature or the session token.
"""

import hmac
import importlib.util
import os
import threading

ORACLE_PATH = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                           "cruntime", "auth", "tests", "support", "signing_oracle.py")
ALGORITHM = "TAZU4-HMAC-SHA256"
DATE_HEADER = "x-kexo-date"
TOKEN_HEADER = "x-kexo-security-token"
PAYLOAD_HEADER = "x-kexo-content-sha256"
# The headers the signer adds itself: the oracle refuses them among the ones it is given.
ADDED = {DATE_HEADER, TOKEN_HEADER, PAYLOAD_HEADER, "authorization"}
DEFAULTS = {"accessKeyId": "AKIDQVSIMPOOL0000001", "secretAccessKey": "qv-sim-pool-secret-access-key-0000000001",
            "sessionToken": "", "region": "us-west-2", "service": "ostrel-idp"}


def load_oracle():
    spec = importlib.util.spec_from_file_location("signing_oracle", ORACLE_PATH)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


ORACLE = load_oracle()


def redacted(headers):
    """|headers| (name, value pairs) as a recording keeps them: the signature and the session token left out."""
    kept = []
    for name, value in headers:
        lower = name.lower()
        if lower == "authorization":
            value = ", ".join(part.strip() for part in value.split(",") if not part.strip().startswith("Signature="))
        elif lower == TOKEN_HEADER:
            value = "(redacted)"
        kept.append([name, value])
    return kept


class SigningCheck:
    """The expected signer of requests; |verify| says whether a request is signed and, if so, why it does not hold."""

    def __init__(self, defaults=None):
        self.defaults = dict(defaults or DEFAULTS)
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        with self.lock:
            self.expected = dict(self.defaults)

    def configure(self, request):
        """Sets any of "accessKeyId", "secretAccessKey", "sessionToken", "region", "service" (texts)."""
        update = {}
        for name in DEFAULTS:
            if name in request:
                if not isinstance(request[name], str):
                    raise ValueError("%s takes a text" % name)
                update[name] = request[name]
        unknown = set(request) - set(DEFAULTS)
        if unknown:
            raise ValueError("unknown signing settings: %s" % ", ".join(sorted(unknown)))
        with self.lock:
            self.expected.update(update)
        return self.settings()

    def settings(self):
        """The expected values, the secret and the session token shown only as whether they are set."""
        with self.lock:
            expected = dict(self.expected)
        return {"accessKeyId": expected["accessKeyId"], "region": expected["region"], "service": expected["service"],
                "secretSet": bool(expected["secretAccessKey"]), "sessionTokenSet": bool(expected["sessionToken"])}

    def verify(self, method, target, headers, body):
        """(signed, problem): whether the request carries an "Authorization" header, and why its signature does not
        hold (None when it holds or when it is not signed). |headers| are (name, value) pairs of texts."""
        values = {}
        for name, value in headers:
            values.setdefault(name.lower(), []).append(value)
        authorization = values.get("authorization")
        if not authorization:
            return False, None
        with self.lock:
            expected = dict(self.expected)
        try:
            return True, self.problem(method, target, headers, values, authorization[0], body, expected)
        except (KeyError, ValueError, IndexError, UnicodeError) as failure:
            return True, "unreadable signature: %s" % type(failure).__name__

    @staticmethod
    def problem(method, target, headers, values, authorization, body, expected):
        algorithm, _, rest = authorization.partition(" ")
        if algorithm != ALGORITHM:
            return "the algorithm is not " + ALGORITHM
        fields = dict(part.strip().split("=", 1) for part in rest.split(","))
        credential = fields["Credential"].split("/")
        if len(credential) != 5 or credential[4] != "tazu4_request":
            return "the credential is malformed"
        akid, short_date, region, service, _ = credential
        if akid != expected["accessKeyId"]:
            return "the access key is not the one expected"
        if region != expected["region"]:
            return "the region is %s, not %s" % (region, expected["region"])
        if service != expected["service"]:
            return "the service is %s, not %s" % (service, expected["service"])
        date = values[DATE_HEADER][0]
        if date[:8] != short_date:
            return "the credential's date is not the request's"
        given_token = values.get(TOKEN_HEADER, [""])[0]
        if not hmac.compare_digest(given_token.encode(), expected["sessionToken"].encode()):
            return "the session token is not the one expected"
        signed = fields["SignedHeaders"].split(";")
        chosen = [(name, value) for name, value in headers if name.lower() in signed and name.lower() not in ADDED]
        case = {"method": method, "path": target, "region": region, "service": service, "akid": akid,
                "secret": expected["secretAccessKey"], "token": expected["sessionToken"], "date": date,
                "signature_type": 0, "algorithm": 0, "body": body.hex(), "headers": chosen, "unsigned_headers": [],
                "omit_session_token": False, "signed_body_value": "", "signed_body_header": PAYLOAD_HEADER in signed,
                "normalize": True, "double_encode": True, "expiration": 0}
        if PAYLOAD_HEADER in signed and values[PAYLOAD_HEADER][0] != ORACLE.sha(body).decode():
            return "the payload hash is not the body's"
        result = ORACLE.sign(case)
        if "error" in result:
            return "the signed headers are not signable"
        again = dict((bytes.fromhex(k).decode().lower(), bytes.fromhex(v).decode()) for k, v in result["headers"])
        if not hmac.compare_digest(again["authorization"].encode(), authorization.encode()):
            return "the signature does not match"
        return None
