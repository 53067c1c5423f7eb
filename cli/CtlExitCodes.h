#pragma once

// What tk318ctl's exit status tells a script; the same table is in --help and the README.
constexpr int CTL_EXIT_DONE = 0;
constexpr int CTL_EXIT_READER_FAILED = 1; // the reader answered with a failure
constexpr int CTL_EXIT_USAGE = 2;
constexpr int CTL_EXIT_NO_READER = 3; // none attached, or not the one asked for
constexpr int CTL_EXIT_TIMEOUT = 4;   // no answer within --timeout
constexpr int CTL_EXIT_IO_ERROR = 5;  // permission denied and an unwritable stdout included
constexpr int CTL_EXIT_REFUSED = 6;   // not on a port or serial of --only-port, --only-serial
// Ended by signal N (SIGINT, SIGTERM): 128 + N, as the shell reports a program it killed.
constexpr int CTL_EXIT_SIGNAL_BASE = 128;
