#include "cli/CtlUsageError.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

namespace {
// A key is up to 12 hex digits; a word with four of them in a row may hold part of one.
constexpr size_t MAX_HEX_RUN_SHOWN = 3;
constexpr size_t MAX_WORD_SHOWN = 40;

// Whether the word can be shown: a short word of letters, digits and dashes, as an option's or a
// command's name is, that cannot hold four digits of a key.
bool MayShowWord(std::string_view word) {
    if (word.empty() || word.size() > MAX_WORD_SHOWN)
        return false;
    size_t nHexRun = 0;
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte) && c != '-' && c != '_')
            return false;
        nHexRun = std::isxdigit(byte) ? nHexRun + 1 : 0;
        if (nHexRun > MAX_HEX_RUN_SHOWN)
            return false;
    }
    return true;
}

// The option of this name, of the tool or of one of its commands.
const CLI::Option* FindOption(const CLI::App& app, const std::string& strName) {
    if (strName.rfind('-', 0) != 0)
        return nullptr;
    if (const CLI::Option* pOption = app.get_option_no_throw(strName))
        return pOption;
    for (const CLI::App* pCommand : app.get_subcommands({}))
        if (const CLI::Option* pOption = pCommand->get_option_no_throw(strName))
            return pOption;
    return nullptr;
}

// Optimal string alignment: insertions, deletions, substitutions and swaps of neighbours.
size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The command that the word most likely meant: one that it begins, or one a typo or two away.
std::optional<std::string> FindClosestCommand(const CLI::App& app, const std::string& strWord) {
    std::optional<std::string> closest;
    size_t nBest = 3;
    for (const CLI::App* pCommand : app.get_subcommands({})) {
        const std::string& strName = pCommand->get_name();
        const size_t nDistance = strWord.size() >= 2 && strName.rfind(strWord, 0) == 0
                                     ? 0
                                     : EditDistance(strWord, strName);
        if (nDistance < nBest && nDistance < strWord.size()) {
            nBest = nDistance;
            closest = strName;
        }
    }
    return closest;
}

std::string JoinNames(const std::vector<std::string>& names, const char* pszLast) {
    std::string strText;
    for (size_t i = 0; i < names.size(); ++i)
        strText += (i == 0 ? "" : i + 1 == names.size() ? pszLast : ", ") + names[i];
    return strText;
}

std::string CommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* pCommand : app.get_subcommands({}))
        names.push_back(pCommand->get_name());
    return JoinNames(names, " or ");
}

// The words that CLI11 could not place, sorted into what may be said of them.
struct CUnplacedWords {
    std::vector<std::string> astrUnknown;   // option names that no option has, and may be shown
    std::vector<std::string> astrMisplaced; // names of options that are not taken where given
    std::vector<std::string> astrOthers;    // the rest: values, and words that are no option
    bool bHidden = false;                   // some option names were not shown

    explicit CUnplacedWords(const CLI::App& app) {
        const std::vector<std::string> words = app.remaining(true);
        for (size_t i = 0; i < words.size(); ++i) {
            const std::string& strWord = words[i];
            if (strWord == "--") // the end of the options, itself none
                continue;
            if (strWord.size() < 2 || strWord[0] != '-') {
                astrOthers.push_back(strWord);
                continue;
            }
            const std::string strName = strWord.substr(0, strWord.find('='));
            if (const CLI::Option* pOption = FindOption(app, strName)) {
                astrMisplaced.push_back(strName);
                // Its value, if it takes one, is no command.
                if (strName.size() == strWord.size() && pOption->get_expected_min() > 0 &&
                    i + 1 < words.size())
                    ++i;
            } else if (MayShowWord(strName)) {
                astrUnknown.push_back(strName);
            } else {
                bHidden = true;
            }
        }
    }

    // pszMisplaced: what is said of the options of the tool's commands given where they are not
    // taken.
    std::string DescribeOptions(const char* pszMisplaced) const {
        std::string strText;
        if (!astrUnknown.empty())
            strText = (astrUnknown.size() == 1 ? "unknown option " : "unknown options ") +
                      JoinNames(astrUnknown, ", ");
        if (!astrMisplaced.empty())
            strText += (strText.empty() ? "" : "; ") + std::string(pszMisplaced) +
                       JoinNames(astrMisplaced, ", ");
        return strText;
    }
};
} // namespace

std::string DescribeParseError(const CLI::ParseError& error, const CLI::App& app) {
    const std::string strError = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        const CUnplacedWords words(app);
        const std::string strNames = words.DescribeOptions("arguments were not expected: ");
        if (!words.bHidden && words.astrOthers.empty())
            return strNames;
        return strNames.empty()
                   ? "arguments were not expected (not shown, as they may hold the key)"
                   : strNames + " (and others; not shown, as they may hold the key)";
    }
    if (dynamic_cast<const CLI::ConversionError*>(&error)) {
        constexpr std::string_view PREFIX = "Could not convert: ";
        const size_t end = strError.find(" = ");
        if (strError.rfind(PREFIX, 0) == 0 && end != std::string::npos &&
            FindOption(app, strError.substr(PREFIX.size(), end - PREFIX.size())))
            return strError.substr(PREFIX.size(), end - PREFIX.size()) +
                   ": a value it does not take (not shown, as it may be the key)";
        return "a value could not be read (not shown, as it may be the key)";
    }
    return strError;
}

std::string DescribeMissingCommand(const CLI::App& app) {
    const CUnplacedWords words(app);
    std::string strText = words.DescribeOptions("options that only a command takes: ");
    if (words.bHidden)
        strText += strText.empty() ? "options not shown, as they may hold the key, were given"
                                   : " (and others; not shown, as they may hold the key)";
    if (!strText.empty())
        strText += "; ";
    if (words.astrOthers.empty())
        return strText + "a command is required: " + CommandNames(app);
    const std::string& strWord = words.astrOthers.front();
    if (!MayShowWord(strWord))
        return strText + "the word given is no command (not shown, as it may hold the key); the " +
               "commands are " + CommandNames(app);
    if (const std::optional<std::string> closest = FindClosestCommand(app, strWord))
        return strText + strWord + " is no command; did you mean " + *closest + "?";
    return strText + strWord + " is no command; the commands are " + CommandNames(app);
}
