"""Offline analysis of Rimtor telemetry logs (rimtor_log_*.bin)."""
