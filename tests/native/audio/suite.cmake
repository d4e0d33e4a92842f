# Shares the sound server and the stand-in with other suites, and measures pauses: one at a time.
set(NORVU_SUITE_LOCK services)
