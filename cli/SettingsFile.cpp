#include "cli/SettingsFile.h"

#include <algorithm>
#include <filesystem>
#include <istream>
#include <map>
#include <streambuf>
#include <string_view>

#include "cli/FlagValue.h"
#include "cli/KeyFile.h"
#include "cli/ReportText.h"
#include "protocol/SecretMemory.h"

namespace {
// A text read where it lies: no copy of a settings file, which may hold the key, is left behind.
class CTextView : public std::streambuf {
public:
    explicit CTextView(std::string_view text) {
        char* pBegin = const_cast<char*>(text.data());
        setg(pBegin, pBegin, pBegin + text.size());
    }
};
// A settings file is a few lines; this keeps a wrong file (a log, /dev/zero) from being read
// whole.
constexpr size_t MAX_SETTINGS_FILE_BYTES = 64 * 1024;
constexpr const char* KEY_NAME = "key";
constexpr const char* KEY_FILE_NAME = "key-file";
// What some editors put at the start of a UTF-8 file.
constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Whether the text names the option (--pages) as a whole word, not as the start of another.
bool NamesOption(const std::string& strText, const std::string& strOption) {
    for (size_t at = strText.find(strOption); at != std::string::npos;
         at = strText.find(strOption, at + 1)) {
        const size_t end = at + strOption.size();
        if (end == strText.size() ||
            (!std::isalnum(static_cast<unsigned char>(strText[end])) && strText[end] != '-'))
            return true;
    }
    return false;
}

// A value as CLI11's reader gives it back: bare where it can be, else in double quotes. The
// reader ends a value at a # even inside quotes, so such a value cannot be written.
std::optional<std::string> QuoteValue(const std::string& strValue) {
    if (strValue.find_first_of("\"#\r\n") != std::string::npos)
        return std::nullopt;
    const bool bBare =
        !strValue.empty() && strValue.find_first_of("[]'#;= \t") == std::string::npos;
    return bBare ? strValue : '"' + strValue + '"';
}

constexpr const char* UNWRITABLE_VALUE =
    "a value with a quote, a # or a line break cannot be written to a settings file";

// Every value given, as a list in double quotes, which the reader gives back as they were.
std::optional<std::string> QuoteList(const std::vector<std::string>& astrValues) {
    std::string strList;
    for (const std::string& strValue : astrValues) {
        if (!QuoteValue(strValue))
            return std::nullopt;
        strList += (strList.empty() ? "[\"" : ", \"") + strValue + '"';
    }
    return strList + ']';
}
} // namespace

CSettingsFileFormat::CSettingsFileFormat(const CLI::App& tool,
                                         std::vector<std::string> astrCommands)
    : m_tool(tool), m_astrCommands(std::move(astrCommands)) {}

CSettingsFileFormat::~CSettingsFileFormat() {
    WipeText(m_strText);
}

std::string CSettingsFileFormat::Load(const std::string& strPath) const {
    if (m_bLoaded && strPath == m_strPath)
        return {};
    WipeText(m_strText);
    m_bLoaded = false;
    m_strRefusal.clear();
    m_strPath = strPath;
    if (strPath == "-") {
        m_strRefusal = "--config: takes a file, not standard input";
        return m_strRefusal;
    }
    CSecretFile file = ReadSecretFile(strPath, MAX_SETTINGS_FILE_BYTES);
    const std::string strName = "--config" + (file.bOpened ? " " + strPath : std::string());
    if (!file.strError.empty())
        m_strRefusal = EscapeControlCharactersKeepingBackslashes(strName + ": " + file.strError);
    else if (file.bTooLong)
        m_strRefusal = EscapeControlCharactersKeepingBackslashes(
            strName + ": is longer than " + std::to_string(MAX_SETTINGS_FILE_BYTES / 1024) +
            " KiB; a settings file holds a few lines");
    if (!m_strRefusal.empty())
        return m_strRefusal;
    m_strText = std::move(file.strText);
    m_access = file.access;
    if (m_strText.rfind(UTF8_BYTE_ORDER_MARK, 0) == 0)
        m_strText.erase(0, UTF8_BYTE_ORDER_MARK.size());
    m_bLoaded = true;
    return {};
}

std::vector<CLI::ConfigItem> CSettingsFileFormat::from_config(std::istream&) const {
    m_taken.clear();
    m_strWarning.clear();
    const CLI::App& command = Command();

    std::vector<CLI::ConfigItem> items = ReadText(m_strText);
    // What is not taken, a key outranked by the command line or the rest of a refused file.
    const CWipeOnExit wipeItems([&items] {
        for (CLI::ConfigItem& item : items)
            for (std::string& strInput : item.inputs)
                WipeText(strInput);
    });
    std::vector<CLI::ConfigItem> taken;
    std::map<std::string, size_t> firstItemOf;
    for (size_t nItem = 0; nItem < items.size(); ++nItem) {
        CLI::ConfigItem& item = items[nItem];
        if (!item.parents.empty() || item.name == "++" || item.name == "--")
            Refuse(LineOf(nItem),
                   item.name == "++" || item.name == "--"
                       ? "[" + CLI::detail::join(item.parents, ".") + "]"
                       : item.fullname(),
                   "sections and dotted names are not read: the file holds the options of " +
                       command.get_name() + " alone");
        // Else the reader would keep the first line's value and drop the other unsaid.
        if (const auto [first, bNew] = firstItemOf.emplace(item.name, nItem); !bNew)
            RefuseRepeat(LineOf(nItem), item.name, LineOf(first->second));
        if (!Take(item, nItem, command))
            continue;
        m_taken.push_back({item.name, nItem});
        item.parents = {command.get_name()};
        taken.push_back(std::move(item));
    }
    if (const std::string strChangeable = DescribeChangeableSettings(m_strPath, m_access);
        m_strWarning.empty() && !strChangeable.empty())
        m_strWarning = EscapeControlCharactersKeepingBackslashes("--config " + m_strPath + ": " +
                                                                 strChangeable);
    return taken;
}

const CLI::App& CSettingsFileFormat::Command() const {
    for (const CLI::App* pCommand : m_tool.get_subcommands())
        if (std::find(m_astrCommands.begin(), m_astrCommands.end(), pCommand->get_name()) !=
            m_astrCommands.end())
            return *pCommand;
    std::string strCommands;
    for (const std::string& strCommand : m_astrCommands)
        strCommands += (strCommands.empty() ? "" : " and ") + strCommand;
    m_strRefusal = "--config is for " + strCommands;
    throw CLI::ConfigError(m_strRefusal);
}

bool CSettingsFileFormat::Take(CLI::ConfigItem& item, size_t nItem, const CLI::App& command) const {
    const CLI::Option* pOption = command.get_option_no_throw("--" + item.name);
    if (!pOption)
        Refuse(LineOf(nItem), item.name, command.get_name() + " has no option --" + item.name);
    if (!pOption->get_configurable())
        Refuse(LineOf(nItem), item.name, "is given on the command line, not in a file");
    // The value is never shown: it may be the key. The reader makes one key of a list, on one
    // line or more, and of the same name on lines one after another. Only an option that takes
    // many values (only-port) takes a list.
    if (item.inputs.size() != 1 && pOption->get_items_expected_max() <= 1) {
        const size_t nLine = LineOf(nItem);
        const size_t nSecondValueLine = FirstLineWhere([nItem](const auto& items) {
            return items.size() > nItem && items[nItem].inputs.size() > 1;
        });
        const std::vector<CLI::ConfigItem> again = ReadLines(nSecondValueLine, nSecondValueLine);
        if (nSecondValueLine != nLine && !again.empty() && again.front().name == item.name)
            RefuseRepeat(nSecondValueLine, item.name, nLine);
        Refuse(nLine, item.name, "takes one value, not a list");
    }
    if (item.name == KEY_NAME)
        CheckKeyMode(nItem);

    // The command line outranks the file, the other side of a choice included.
    if (pOption->count() > 0)
        return false;
    const auto& excluded = pOption->get_excludes();
    if (std::any_of(excluded.begin(), excluded.end(),
                    [](const CLI::Option* pOther) { return pOther->count() > 0; }))
        return false;

    std::string& strValue = item.inputs.front();
    if (pOption->get_expected_min() == 0 && ReadFlagValue(strValue) != true)
        Refuse(LineOf(nItem), item.name,
               "a choice is made with true; for the other way, name the other option = true");
    if (item.name == KEY_FILE_NAME && !strValue.empty() && strValue != "-" &&
        std::filesystem::path(strValue).is_relative())
        strValue = (std::filesystem::path(m_strPath).parent_path() / strValue).string();
    return true;
}

void CSettingsFileFormat::CheckKeyMode(size_t nItem) const {
    // A service runs watch unattended.
    if (const std::string strRefusal = DescribeRefusedSettingsKey(m_strPath, m_access);
        Command().get_name() == "watch" && !strRefusal.empty())
        Refuse(LineOf(nItem), KEY_NAME, strRefusal);
    const std::string strProblems = DescribeKeyAccess(m_strPath, m_access);
    if (!strProblems.empty())
        m_strWarning =
            EscapeControlCharactersKeepingBackslashes("--config " + m_strPath + ": " + strProblems);
}

void CSettingsFileFormat::Refuse(size_t nLine, const std::string& strName,
                                 const std::string& strWhy) const {
    m_strRefusal = EscapeControlCharactersKeepingBackslashes(
        m_strPath + ":" + std::to_string(nLine) + ": " +
        (IsKnownName(strName) ? strName + ": " + strWhy
                              : "not \"option = value\" with an option's name (the line is not "
                                "shown, as it may hold the key)"));
    throw CLI::ConfigError(m_strRefusal);
}

bool CSettingsFileFormat::IsKnownName(const std::string& strName) const {
    const auto isKnownWord = [this](const std::string& strWord) {
        if (m_tool.get_option_no_throw("--" + strWord))
            return true;
        for (const CLI::App* pCommand : m_tool.get_subcommands({}))
            if (pCommand->get_name() == strWord || pCommand->get_option_no_throw("--" + strWord))
                return true;
        return false;
    };
    std::string strWords = strName;
    if (strWords.size() >= 2 && strWords.front() == '[' && strWords.back() == ']')
        strWords = strWords.substr(1, strWords.size() - 2);
    const std::vector<std::string> astrWords = CLI::detail::split(strWords, '.');
    return !astrWords.empty() && std::all_of(astrWords.begin(), astrWords.end(), isKnownWord);
}

void CSettingsFileFormat::RefuseRepeat(size_t nLine, const std::string& strName,
                                       size_t nFirstLine) const {
    Refuse(nLine, strName, "given again; line " + std::to_string(nFirstLine) + " gives it already");
}

std::string CSettingsFileFormat::Locate(const CLI::Error& error) const {
    if (!m_strRefusal.empty())
        return m_strRefusal;
    const std::string strError = error.what();
    // The last of two keys that exclude each other is the one that broke the rule.
    for (auto it = m_taken.rbegin(); it != m_taken.rend(); ++it)
        if (NamesOption(strError, "--" + it->strName))
            return EscapeControlCharactersKeepingBackslashes(
                m_strPath + ":" + std::to_string(LineOf(it->nItem)) + ": " + strError);
    return {};
}

std::string CSettingsFileFormat::Origin(const std::string& strName) const {
    for (const CTakenKey& key : m_taken)
        if (key.strName == strName)
            return EscapeControlCharactersKeepingBackslashes(m_strPath + ":" +
                                                             std::to_string(LineOf(key.nItem)));
    return {};
}

size_t CSettingsFileFormat::LineOf(size_t nItem) const {
    return FirstLineWhere([nItem](const auto& items) { return items.size() > nItem; });
}

size_t CSettingsFileFormat::FirstLineWhere(
    const std::function<bool(const std::vector<CLI::ConfigItem>&)>& bHolds) const {
    // What the reader makes of a beginning of the text only grows with it.
    size_t nLines = static_cast<size_t>(std::count(m_strText.begin(), m_strText.end(), '\n'));
    if (!m_strText.empty() && m_strText.back() != '\n')
        ++nLines;
    size_t nLow = 1;
    size_t nHigh = std::max<size_t>(nLines, 1);
    while (nLow < nHigh) {
        const size_t nMiddle = nLow + (nHigh - nLow) / 2;
        if (bHolds(ReadLines(1, nMiddle)))
            nHigh = nMiddle;
        else
            nLow = nMiddle + 1;
    }
    return nLow;
}

std::vector<CLI::ConfigItem> CSettingsFileFormat::ReadLines(size_t nFirst, size_t nLast) const {
    const size_t begin = std::min(LineStart(nFirst), m_strText.size());
    const size_t end = std::min(LineStart(nLast + 1), m_strText.size());
    return ReadText(std::string_view(m_strText).substr(begin, end - begin));
}

std::vector<CLI::ConfigItem> CSettingsFileFormat::ReadText(std::string_view text) const {
    CTextView view(text);
    std::istream stream(&view);
    try {
        return CLI::ConfigTOML::from_config(stream);
    } catch (const CLI::ParseError&) {
        // CLI11 2.4 refuses a bad escape in a quoted value with the value in its words.
        m_strRefusal = EscapeControlCharactersKeepingBackslashes(m_strPath) +
                       ": a value could not be read (not shown, as it may hold the key)";
        throw CLI::ConfigError(m_strRefusal);
    }
}

size_t CSettingsFileFormat::LineStart(size_t nLine) const {
    size_t at = 0;
    for (size_t i = 1; i < nLine && at != std::string::npos; ++i) {
        at = m_strText.find('\n', at);
        if (at != std::string::npos)
            ++at;
    }
    return at;
}

CSettingsFileText WriteSettingsFile(const CLI::App& command) {
    std::string strText = "# The options of tk318ctl " + command.get_name() +
                          ", read with --config FILE; the command line outranks them.\n";
    for (const CLI::Option* pOption : command.get_options()) {
        if (pOption->count() == 0 || !pOption->get_configurable() || pOption->get_lnames().empty())
            continue;
        const std::string& strName = pOption->get_lnames().front();
        if (strName == KEY_NAME)
            return {{},
                    "--print-config writes the key only as a key-file line, never as digits: put "
                    "the digits in a file that only you can read and give --key-file"};
        if (pOption->get_items_expected_max() > 1) {
            const std::optional<std::string> list = QuoteList(pOption->results());
            if (!list)
                return {{}, "--" + strName + ": " + UNWRITABLE_VALUE};
            strText += strName + " = " + *list + '\n';
            continue;
        }
        std::string strValue = pOption->results().back();
        if (pOption->get_expected_min() == 0) {
            if (ReadFlagValue(strValue) != true)
                continue; // --forward=false chose nothing
            strValue = "true";
        }
        // Standard input is read once, when set runs: a file that names it has no key to read.
        if (strName == KEY_FILE_NAME && strValue == "-")
            return {{},
                    "--print-config writes the key only as a key-file line that names a file, "
                    "not standard input: put the digits in a file that only you can read and "
                    "give --key-file"};
        if (strName == KEY_FILE_NAME)
            strValue = std::filesystem::absolute(strValue).string();
        const std::optional<std::string> quoted = QuoteValue(strValue);
        if (!quoted)
            return {{}, "--" + strName + ": " + UNWRITABLE_VALUE};
        strText += strName + " = " + *quoted + '\n';
    }
    return {strText, {}};
}
