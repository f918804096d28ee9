"""Thrift JSON coding of the data channel's messages, for the fake agent and the tests.

The message classes are what `thrift --gen py` makes of platform/datachannel/idl/KalvorDataChannelMessages.thrift,
the IDL the client's C++ is made from. The build makes them under <build>/platform/datachannel/generated/py; load()
takes that folder, else $QUORVEL_DATACHANNEL_PY, else runs the thrift compiler itself into a temporary folder.

    from datachannel import codec
    types = codec.load()
    request = codec.decode_client_message(data)
    answer = types.ServerMessage(messageType=types.ServerMessageType.LaunchApp,
                                 launchAppMessage=types.LaunchAppMessage(requestId=request.requestId, success=True))
    reply = codec.encode(answer)
"""

import atexit
import importlib
import os
import shutil
import subprocess
import sys
import tempfile

from thrift.protocol import TJSONProtocol
from thrift.Thrift import TType
from thrift.transport import TTransport

IDL = os.path.normpath(
    os.path.join(
        os.path.dirname(os.path.abspath(__file__)),
        "..",
        "..",
        "..",
        "platform",
        "datachannel",
        "idl",
        "KalvorDataChannelMessages.thrift",
    )
)
PACKAGE = "kalvor_datachannel"


class CodingError(Exception):
    """Bytes that are not a message of the type asked for, or a message that cannot be written."""


_types = None


def load(generated=None):
    """The module of message classes (kalvor_datachannel.ttypes), loaded once per process."""
    global _types
    if _types is not None:
        return _types
    folder = generated or os.environ.get("QUORVEL_DATACHANNEL_PY")
    if not folder:
        folder = tempfile.mkdtemp(prefix="kalvor-datachannel-py-")
        atexit.register(shutil.rmtree, folder, ignore_errors=True)
        subprocess.run(["thrift", "--gen", "py", "-out", folder, IDL], check=True)
    sys.path.insert(0, folder)
    _types = importlib.import_module(PACKAGE + ".ttypes")
    return _types


def _check_required(message):
    """Python's own validate() looks at one level only; the C++ reader checks every level."""
    message.validate()
    for spec in message.thrift_spec:
        if spec is None:
            continue
        _, ttype, name, args, _ = spec
        value = getattr(message, name)
        if value is None:
            continue
        if ttype == TType.STRUCT:
            _check_required(value)
        elif ttype == TType.LIST and args[0] == TType.STRUCT:
            for element in value:
                _check_required(element)


def encode(message):
    """The bytes of |message| in Thrift's JSON protocol."""
    try:
        _check_required(message)
        buffer = TTransport.TMemoryBuffer()
        message.write(TJSONProtocol.TJSONProtocol(buffer))
    except Exception as error:
        raise CodingError(f"{type(message).__name__} could not be written: {error}") from error
    return buffer.getvalue()


def decode(cls, data):
    """Reads one |cls| from exactly |data|; raises CodingError for anything else."""
    buffer = TTransport.TMemoryBuffer(bytes(data))
    message = cls()
    try:
        message.read(TJSONProtocol.TJSONProtocol(buffer))
        _check_required(message)
    except Exception as error:
        raise CodingError(f"not a {cls.__name__}: {error}") from error
    rest = buffer.read(len(data))
    if rest.strip():
        raise CodingError(f"not a {cls.__name__}: {len(rest)} bytes after the message")
    return message


def decode_client_message(data):
    return decode(load().ClientMessage, data)


def decode_server_message(data):
    return decode(load().ServerMessage, data)


def kind_name(enum_class, value):
    """The text form of an enumeration value, as Thrift's name table gives it; the number when unknown."""
    return enum_class._VALUES_TO_NAMES.get(value, str(value))
