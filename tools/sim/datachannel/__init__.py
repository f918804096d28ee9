"""The fake agent's side of the data channel: its messages in python3-thrift (codec.py)."""
