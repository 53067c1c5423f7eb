#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/SecretFile.h"

// The options of set or watch from a file (--config), read by CLI11's own reader: INI or TOML,
// one key per line named as the option (pages = 0-3, reverse = true), each key once. The command
// line outranks the file, and so does an option that excludes the file's (--forward over
// reverse = true). Errors name the file, the line and the option, never a value nor a name that
// is no option's: either may be the key. A relative key-file is taken from the file's folder.
// CLI11 tells no lines, so the line of a key is found by reading ever longer beginnings of the
// same text with the same reader.
class CSettingsFileFormat : public CLI::ConfigTOML {
public:
    // tool: the whole command line; astrCommands: the commands that take a file.
    CSettingsFileFormat(const CLI::App& tool, std::vector<std::string> astrCommands);
    ~CSettingsFileFormat() override;
    CSettingsFileFormat(const CSettingsFileFormat&) = delete;
    CSettingsFileFormat& operator=(const CSettingsFileFormat&) = delete;

    // Reads the file that --config names, once, through one descriptor: the text that
    // from_config takes. Returns why it cannot be read (no such file, not a regular file), or
    // empty.
    std::string Load(const std::string& strPath) const;
    // The text is the one Load read: the stream CLI11 opened by name is not read.
    std::vector<CLI::ConfigItem> from_config(std::istream& input) const override;

    // A parse error as the file caused it: "FILE:LINE: " and the error, when an option the file
    // gave is named in it; empty when the file had no part in it.
    std::string Locate(const CLI::Error& error) const;
    // "FILE:LINE" of the option the file gave under this name (key-file); empty when it gave none
    // or the command line outranked it.
    std::string Origin(const std::string& strName) const;
    // On stderr before the command runs: a key written in a file that others can read (set) or
    // change.
    const std::string& Warning() const { return m_strWarning; }

private:
    struct CTakenKey {
        std::string strName; // as in the file: pages
        size_t nItem;        // its place among the file's keys
    };

    // The command the file is for; throws when it takes no file.
    const CLI::App& Command() const;
    // Checks one key against the command's options: false when the command line outranks it.
    bool Take(CLI::ConfigItem& item, size_t nItem, const CLI::App& command) const;
    [[noreturn]] void Refuse(size_t nLine, const std::string& strName,
                             const std::string& strWhy) const;
    // Whether a name read from the file may be shown: the name of a command or an option.
    bool IsKnownName(const std::string& strName) const;
    // A key written in the file: refused by watch where others can read it or another user owns
    // it, else a warning.
    void CheckKeyMode(size_t nItem) const;
    // A key given again on nLine, first given on nFirstLine.
    [[noreturn]] void RefuseRepeat(size_t nLine, const std::string& strName,
                                   size_t nFirstLine) const;
    size_t LineOf(size_t nItem) const;
    // The first line by which the beginning of the text holds what bHolds asks of its keys.
    size_t
    FirstLineWhere(const std::function<bool(const std::vector<CLI::ConfigItem>&)>& bHolds) const;
    // Lines nFirst to nLast (from 1) as the reader makes them out, on their own.
    std::vector<CLI::ConfigItem> ReadLines(size_t nFirst, size_t nLast) const;
    // CLI11's reading of a part of the text, in place; a value it cannot make out is refused
    // without being shown.
    std::vector<CLI::ConfigItem> ReadText(std::string_view text) const;
    // Where line nLine begins in the text; npos past its end.
    size_t LineStart(size_t nLine) const;

    const CLI::App& m_tool;
    const std::vector<std::string> m_astrCommands;
    mutable std::string m_strPath;
    mutable std::string m_strText; // wiped when the object goes
    mutable CFileAccess m_access;
    mutable bool m_bLoaded = false;
    mutable std::vector<CTakenKey> m_taken;
    mutable std::string m_strWarning;
    mutable std::string m_strRefusal; // an error the file's reading made whole, line and all
};

// The file that stands for the options given to the command: what --print-config prints. The
// key goes in only as a key-file line; given as digits, there is no such file (strError).
struct CSettingsFileText {
    std::string strText;
    std::string strError;
};
CSettingsFileText WriteSettingsFile(const CLI::App& command);
