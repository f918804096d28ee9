"""The Python side of the C++ message-coding tests: python3-thrift's TJSONProtocol over the classes `thrift --gen py`
made from the same IDL.

Lines exchanged with the C++ test are "<label> <hex of the message bytes>"; run as main(mode, input file):

    samples     one client message per ClientMessageType and one server message per ServerMessageType, each once
                with every field set ("full") and once with only the required ones ("minimal"); labels
                "client|server:full|minimal:<kind name>:<payload type>:<request id of the payload or ->"
    verify      reads the same labels with the bytes the C++ side wrote after reading the samples, and prints one
                line per field that differs, then "verified <count>"; a field of default requiredness that a
                sample left unset must come back with its type's default, as such fields are always written
    dump        reads "client|server:<name>" lines and prints "<name> <the message as JSON, fields by name>"
    named       prints a few server messages built field by field, labelled by name
    refuse      reads "<name> <hex>" lines and prints "<name> accepted|refused" for each as a client message
    enums       prints "<enumeration> <value> <name>" for every enumerator
"""

import json
import os
import sys

from thrift.Thrift import TType

from datachannel import codec

T = codec.load()


class Filler:
    """Distinct values for every field, so that two fields swapped or one dropped never goes unseen."""

    def __init__(self):
        self.n = 0

    def next(self):
        self.n += 1
        return self.n

    def value(self, ttype, args, owner, name):
        n = self.next()
        if ttype == TType.BOOL:
            return n % 2 == 0
        if ttype == TType.BYTE:
            return -(n % 100)
        if ttype == TType.I16:
            return -1000 - n
        if ttype == TType.I32:
            # Fields of an enumeration are i32 on the wire; a value no enumerator has must survive as well.
            return 1000 + n if n % 3 else -(n % 7)
        if ttype == TType.I64:
            return (2**40 + n) * (-1 if n % 2 else 1)
        if ttype == TType.DOUBLE:
            return n + 0.25
        if ttype == TType.STRING:
            # Quotes, back slashes, control characters and text outside the Basic Multilingual Plane.
            return f'{owner}.{name} "{n}" \\ \t\n ü € \U0001F600'
        if ttype == TType.STRUCT:
            return self.struct(args[0], full=True)
        if ttype == TType.LIST:
            return [self.value(args[0], args[1], owner, name) for _ in range(2)]
        if ttype == TType.MAP:
            return {
                self.value(args[0], args[1], owner, name + ".key"): self.value(args[2], args[3], owner, name)
                for _ in range(2)
            }
        raise ValueError(f"no sample value for type {ttype}")

    def struct(self, cls, full):
        message = cls()
        required = () if full else required_fields(cls)
        for spec in cls.thrift_spec:
            if spec is None:
                continue
            _, ttype, name, args, _ = spec
            if full:
                setattr(message, name, self.value(ttype, args, cls.__name__, name))
            elif name in required:
                minimal = self.struct(args[0], full=False) if ttype == TType.STRUCT else None
                setattr(message, name, minimal if minimal is not None else self.value(ttype, args, cls.__name__, name))
        return message


def required_fields(cls):
    """The fields validate() insists on: those whose absence it refuses."""
    found = []
    for spec in cls.thrift_spec:
        if spec is None:
            continue
        probe = Filler().struct(cls, full=True)
        setattr(probe, spec[2], None)
        try:
            probe.validate()
        except Exception:
            found.append(spec[2])
    return found


CLIENT_PAYLOADS = {
    "LaunchApp": "LaunchAppRequest",
    "SwitchWindow": "SwitchWindowRequest",
    "GetWindows": "GetWindowsRequest",
    "SwitchUserMode": "SwitchUserModeRequest",
    "GetUserMode": "GetUserModeRequest",
    "GetImageBuilderCredentials": "GetImageBuilderCredentialsRequest",
    "SetStorageOAuthCredentials": "SetStorageOAuthCredentialsRequest",
    "SetStowaDriveInformation": "SetStowaDriveInformationRequest",
    "Logon": "LogonRequest",
    "SwitchUser": "SwitchUserRequest",
    "SetRegionalSettings": "SetRegionalSettingsRequest",
    "GetSupportedRegionalSettings": "GetSupportedRegionalSettingsRequest",
    "SmartCardLogon": "SmartCardLogonRequest",
    "GetUserLogonCertificateResponse": "GetUserLogonCertificateResponse",
}


def payloads(envelope, kinds, payload_of):
    """(kind name, kind value, payload field, payload class) per kind: the one field of the payload's class."""
    result = []
    for value, kind in sorted(kinds._VALUES_TO_NAMES.items()):
        payload_class = getattr(T, payload_of(kind))
        fields = [s[2] for s in envelope.thrift_spec if s and s[1] == TType.STRUCT and s[3][0] is payload_class]
        if len(fields) != 1:
            raise SystemExit(f"{envelope.__name__} has {len(fields)} fields of {payload_class.__name__}")
        result.append((kind, value, fields[0], payload_class))
    return result


def samples():
    """[(label, message)], deterministic, so that verify can make them again."""
    filler = Filler()
    result = []
    for side, envelope, kinds, payload_of in (
        ("client", T.ClientMessage, T.ClientMessageType, CLIENT_PAYLOADS.__getitem__),
        ("server", T.ServerMessage, T.ServerMessageType, lambda kind: kind + "Message"),
    ):
        for depth in ("full", "minimal"):
            for kind, value, field, payload_class in payloads(envelope, kinds, payload_of):
                payload = filler.struct(payload_class, full=depth == "full")
                message = envelope(messageType=value)
                setattr(message, field, payload)
                if side == "client":
                    message.requestId = f"request {filler.next()}"
                request_id = getattr(payload, "requestId", None) if side == "server" else None
                label = f"{side}:{depth}:{kind}:{payload_class.__name__}:{request_id.encode().hex() if request_id else '-'}"
                result.append((label, message))
    return result


def plain(value):
    """A message as JSON-ready data, fields by name, absent fields left out."""
    if hasattr(value, "thrift_spec"):
        return {spec[2]: plain(getattr(value, spec[2])) for spec in value.thrift_spec if spec and getattr(value, spec[2]) is not None}
    if isinstance(value, list):
        return [plain(v) for v in value]
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    return value


def always_written():
    """{struct name: [field names]} of the fields of default requiredness, from Thrift's own description of the IDL:
    a writer always writes them, so a field Python left unset comes back from the C++ side with its type's default."""
    with open(os.environ["QUORVEL_DATACHANNEL_DESCRIPTION"], encoding="utf-8") as f:
        description = json.load(f)
    return {
        s["name"]: [f["name"] for f in s["fields"] if f["required"] == "req_out"] for s in description["structs"]
    }


DEFAULTS = {TType.BOOL: False, TType.BYTE: 0, TType.I16: 0, TType.I32: 0, TType.I64: 0, TType.DOUBLE: 0.0,
            TType.STRING: ""}


def with_defaults(message, written):
    """|message| as a writer that always writes the fields of default requiredness sends it."""
    for spec in message.thrift_spec:
        if spec is None:
            continue
        _, ttype, name, args, _ = spec
        value = getattr(message, name)
        if value is None and name in written[type(message).__name__]:
            if ttype == TType.STRUCT:
                value = with_defaults(args[0](), written)
            else:
                value = {TType.LIST: [], TType.MAP: {}}.get(ttype, DEFAULTS.get(ttype))
            setattr(message, name, value)
        elif ttype == TType.STRUCT and value is not None:
            with_defaults(value, written)
        elif ttype == TType.LIST and args[0] == TType.STRUCT and value is not None:
            for element in value:
                with_defaults(element, written)
    return message


def differences(want, got, path):
    if type(want) is not type(got):
        return [f"{path}: {want!r} became {got!r}"]
    if hasattr(want, "thrift_spec"):
        found = []
        for spec in want.thrift_spec:
            if spec:
                found += differences(getattr(want, spec[2]), getattr(got, spec[2]), f"{path}.{spec[2]}")
        return found
    if isinstance(want, list) and len(want) == len(got):
        return [d for i, (w, g) in enumerate(zip(want, got)) for d in differences(w, g, f"{path}[{i}]")]
    return [] if want == got else [f"{path}: {want!r} became {got!r}"]


def named():
    """Server messages built by field name; the C++ test checks each field by name."""
    S = T.ServerMessage
    K = T.ServerMessageType
    return [
        (
            "logonResult",
            S(
                messageType=K.LogonResult,
                logonResultMessage=T.LogonResultMessage(
                    success=False,
                    error=T.Error(errorCode="E17", errorMessage="Wrong password"),
                    certificateAuthFallback=T.CertificateAuthFallback.Password,
                ),
            ),
        ),
        (
            "logonForm",
            S(
                messageType=K.RequestDisplayLogonForm,
                requestDisplayLogonFormMessage=T.RequestDisplayLogonFormMessage(
                    smartcardLogonEnabled=True, instanceUsers=["Administrator", "Jürgen"]
                ),
            ),
        ),
        (
            "addApplications",
            S(
                messageType=K.AddApplications,
                addApplicationsMessage=T.AddApplicationsMessage(
                    applications=[
                        T.Application(appId="notepad", displayName="Notepad", iconBase64="iVBORw0KGgo="),
                        T.Application(appId="calc"),
                    ]
                ),
            ),
        ),
        (
            "supportedRegionalSettings",
            S(
                messageType=K.GetSupportedRegionalSettings,
                getSupportedRegionalSettingsMessage=T.GetSupportedRegionalSettingsMessage(
                    requestId="6F9619FF-8B86-D011-B42D-00C04FC964FF",
                    success=True,
                    enabled=True,
                    locales={"en-US": "English (United States)", "de-DE": "Deutsch (Deutschland)"},
                    timezones={"UTC": "(UTC) Coordinated Universal Time"},
                ),
            ),
        ),
        (
            "appBlockStatus",
            S(
                messageType=K.NotifyAppBlockStatus,
                notifyAppBlockStatusMessage=T.NotifyAppBlockStatusMessage(
                    deploymentDetails=[
                        T.AppBlockDeploymentDetail(
                            appBlockName="Office", status=T.AppBlockStatus.TimedOut, error=T.Error(errorMessage="late")
                        ),
                        T.AppBlockDeploymentDetail(appBlockName="Later", status=7),
                    ]
                ),
            ),
        ),
        (
            "certificateRequest",
            S(messageType=K.GetUserLogonCertificate, getUserLogonCertificateMessage=T.GetUserLogonCertificateMessage()),
        ),
        (
            "profileStatus",
            S(
                messageType=K.NotifyUserProfileLoadStatus,
                notifyUserProfileLoadStatusMessage=T.NotifyUserProfileLoadStatusMessage(
                    status=T.UserProfileLoadStatus.Pending
                ),
            ),
        ),
    ]


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                label, _, data = line.strip().partition(" ")
                yield label, bytes.fromhex(data)


def main(mode, path):
    if mode == "samples":
        for label, message in samples():
            print(label, codec.encode(message).hex())
    elif mode == "verify":
        written = always_written()
        want = {label: with_defaults(message, written) for label, message in samples()}
        count = 0
        for label, data in read_lines(path):
            cls = T.ClientMessage if label.startswith("client:") else T.ServerMessage
            try:
                got = codec.decode(cls, data)
            except codec.CodingError as error:
                print(f"{label}: {error}")
                continue
            for difference in differences(want.pop(label), got, label):
                print(difference)
            count += 1
        for label in want:
            print(f"{label}: never came back")
        print("verified", count)
    elif mode == "dump":
        for label, data in read_lines(path):
            side, name = label.split(":", 1)
            message = codec.decode(T.ClientMessage if side == "client" else T.ServerMessage, data)
            print(name, json.dumps(plain(message), sort_keys=True, ensure_ascii=False))
    elif mode == "refuse":
        for label, data in read_lines(path):
            try:
                codec.decode_client_message(data)
                print(label, "accepted")
            except codec.CodingError:
                print(label, "refused")
    elif mode == "named":
        for label, message in named():
            print(label, codec.encode(message).hex())
    elif mode == "enums":
        for name in ("ClientMessageType", "ServerMessageType", "UserProfileLoadStatus", "LifecycleHookStatus",
                     "AppBlockStatus", "CertificateAuthFallback", "StorageType", "UserMode"):
            for value, text in sorted(getattr(T, name)._VALUES_TO_NAMES.items()):
                print(name, value, text)
    else:
        raise SystemExit(f"unknown mode {mode}")
