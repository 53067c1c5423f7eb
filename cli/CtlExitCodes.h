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

// The lines of the exit code table in --help, each for the commands that can end with it.
constexpr const char* CTL_EXIT_DONE_LINE = "  0  done";
constexpr const char* CTL_EXIT_STOPPED_LINE = "  0  done, or ended by Ctrl+C (SIGINT) or SIGTERM";
constexpr const char* CTL_EXIT_READER_FAILED_LINE = "  1  the reader answered with a failure";
constexpr const char* CTL_EXIT_USAGE_LINE = "  2  usage error; nothing was sent";
constexpr const char* CTL_EXIT_NO_READER_LINE = "  3  no reader attached, or none at --device";
constexpr const char* CTL_EXIT_TIMEOUT_LINE = "  4  no answer within --timeout";
constexpr const char* CTL_EXIT_IO_ERROR_LINE =
    "  5  I/O error, permission denied included, or stdout not writable";
constexpr const char* CTL_EXIT_REFUSED_LINE =
    "  6  a reader refused by --only-port or --only-serial; nothing was sent to it";
constexpr const char* CTL_EXIT_ONCE_LINE =
    "  1, 3, 4, 6  with --once: that reader's code, as set gives it";
constexpr const char* CTL_EXIT_SIGNAL_LINE = "  130, 143  ended by Ctrl+C (SIGINT) or SIGTERM";
constexpr const char* CTL_EXIT_SECOND_SIGNAL_LINE =
    "  130, 143  a second Ctrl+C or SIGTERM, which does not wait for the reader in progress";
