"""The simulator's side of the remoting wire protocol (docs/remoting-protocol.md)."""
