"""The instance's control routes (/_sim/instance/...): configuration, the log, scripted messages and disconnects,
the data channel's fake agent and its routes, and the PCoIP routes of pcoip.py."""

import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from remoting import codec  # noqa: E402

import devices  # noqa: E402
from pcoip import PCOIP_ROUTES, pcoip_control  # noqa: E402

# The data channel: the agent's custom channel.
KALVOR = ("kalvor", "KalvorMessageChannel")

def control(instance, method, path, request):
    """The instance's control routes; None for a path it does not know."""
    answer = devices.control(instance, method, path, request)
    if answer is not None:
        return answer
    if path == "/_sim/instance/config" and method == "POST":
        instance.configure(request)
        return {"ok": True}
    if path == "/_sim/instance/log" and method == "GET":
        return instance.log()
    if path == "/_sim/instance/idle" and method == "POST":
        seconds = int(request.get("secondsLeft", 0))
        message = codec.message("IdleWarning", state=1 if seconds > 0 else 0, secondsLeft=seconds)
        return {"connections": instance.each(lambda c: c.send(message))}
    if path == "/_sim/instance/disconnect" and method == "POST":
        reason, text = int(request.get("reason", 1)), request.get("message", "")
        return {"connections": instance.each(lambda c: c.end(reason, text))}
    if path == "/_sim/instance/channel" and method == "POST":
        namespace, name = request.get("namespace", KALVOR[0]), request.get("name", KALVOR[1])
        if request.get("close"):
            return {"connections": instance.each(lambda c: c.close_channel(namespace, name))}
        data = request.get("data", "").encode()
        return {"connections": instance.each(
            lambda c: [c.send_channel(i, data) for i, ch in list(c.channels.items())
                       if (ch["namespace"], ch["name"]) == (namespace, name)])}
    if path == "/_sim/instance/cursor" and method == "POST":
        kind = {"arrow": 0, "image": 1, "hidden": 2}[request.get("kind", "arrow")]
        size = int(request.get("size", 16)) if kind == 1 else 0
        pixels = bytes((0, 0, 255, 255)) * size * size if kind == 1 else b""
        message = codec.message("CursorShape", kind=kind, width=size, height=size, hotX=size // 2 if size else 0,
                                hotY=size // 2 if size else 0, pixels=pixels)
        return {"connections": instance.each(lambda c: c.send(message))}
    if path.startswith(AGENT_ROUTES):
        return agent_control(instance, method, path[len(AGENT_ROUTES):], request)
    if path.startswith(PCOIP_ROUTES) and method == "POST":
        return pcoip_control(instance, path[len(PCOIP_ROUTES):], request)
    return None


# -- the data channel's fake agent -------------------------------------------------------------------------------

AGENT_ROUTES = "/_sim/instance/agent/"


class AgentHost:
    """The fake agent (datachannel/agent.py) behind "kalvor"."KalvorMessageChannel" of every session. Made at its first
    use, since it loads the data channel's generated message classes; one lock keeps the sessions' threads apart."""

    def __init__(self):
        self.lock = threading.Lock()
        self.agent = None

    def _agent(self):
        if self.agent is None:
            from datachannel import agent
            self.agent = agent.FakeAgent(instance=True)
        return self.agent

    def reset(self):
        with self.lock:
            if self.agent is not None:
                self.agent.reset()

    def handle(self, connection, channel_id, data):
        with self.lock:
            agent = self._agent()
            replies = agent.handle_message("%s.%s" % KALVOR, bytes(data))
            request = agent.requests[-1] if agent.requests else {}
        # The instance shows what it launched, as a person sees an application's window come up.
        overlay = getattr(connection, "overlay", None)
        if overlay is not None and request.get("kind") == "LaunchApp":
            overlay.launched((request.get("launchAppReq") or {}).get("appId") or "")
        for text, reply in replies:
            connection.send_named(text, reply)

    def control(self, command):
        """(result, messages to send) of one of the agent's commands, its log copied out."""
        with self.lock:
            result, out = self._agent().control(command)
            return json_copy(result), out


def json_copy(value):
    if isinstance(value, dict):
        return {k: json_copy(v) for k, v in value.items()}
    if isinstance(value, list):
        return [json_copy(v) for v in value]
    return value


def agent_control(instance, method, op, request):
    """GET log: the requests the agent answered and the instance's regional settings; POST script, release, push,
    reset: the agent's commands, whose messages go to the data channel of every session."""
    if method == "GET" and op == "log":
        result = instance.agent.control({"op": "requests"})[0]
        return {"requests": result["requests"], "regional": result["regional"]}
    if method != "POST" or op not in ("script", "release", "push", "reset"):
        return None
    command = dict(request)
    command["op"] = op
    result, out = instance.agent.control(command)
    if result.get("ok") and out:
        result["connections"] = instance.each(lambda c: [c.send_named(text, data) for text, data in out])
    return result


# -- PCoIP's own messages -----------------------------------------------------------------------------------------
