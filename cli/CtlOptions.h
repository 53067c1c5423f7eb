#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/ReaderFilter.h"
#include "device/ReaderBehaviour.h"
#include "protocol/ReaderSettings.h"

enum class CtlCommand { List, Set, Baud, Monitor, Watch };

// One tk318ctl invocation, as the command line asked for it.
struct CCtlOptions {
    CtlCommand nCommand = CtlCommand::List;
    ReaderSettings settings;      // set, watch: what is sent; unset options keep the dialog's
    std::string strKeyFile;       // set, watch: the key's file ("-": stdin), read when set runs
    std::string strKeyFileOrigin; // "FILE:LINE" when a settings file named it, for its errors
    std::optional<uint32_t> nBaudRate; // baud: the rate to set, or none to read it
    std::string strDevice;             // one reader by its node; empty: the only one
    bool bAll = false;                 // every attached reader, all at once
    bool bJson = false;
    std::chrono::milliseconds timeout{2000}; // set: the wait for the acknowledgement
    bool bOnce = false;                      // watch: end after the first reader
    bool bCheckFiles = false;                // watch: end once the files are judged
    CReaderFilter filter;                    // set, watch: the readers that may be sent to

    // --emulate: this many emulated readers instead of the system's, answering so.
    uint32_t nEmulatedReaders = 0;
    ReaderAnswer nEmulatedAnswer = ReaderAnswer::Acknowledge;
};
