#!/usr/bin/env python3
"""Starts the native voice engine that sits beside this file.

The host's supervisor looks for an engine directory holding run_server.py; on Linux it starts
the velmora-engine executable in the same directory directly, and this launcher lets
`python3 run_server.py` do the same. Settings come from the environment
(VELMORA_ENGINE_HOST, VELMORA_ENGINE_PORT and the others in docs/engine.md).
"""
import os
import sys

engine = os.path.join(os.path.dirname(os.path.abspath(__file__)), "velmora-engine")
if not os.access(engine, os.X_OK):
    sys.stderr.write(f"run_server.py: {engine} is missing or not executable\n")
    sys.exit(127)
os.execv(engine, [engine] + sys.argv[1:])
