#include "cli/GlobPattern.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <optional>
#include <string_view>

#include "cli/ReportText.h"

namespace {
// A byte that starts no UTF-8 character stands for itself, apart from every character.
constexpr char32_t STRAY_BYTE_BASE = 0x110000;

std::u32string DecodeCharacters(std::string_view text) {
    std::u32string characters;
    while (!text.empty()) {
        const CUtf8Character character = DecodeUtf8Character(text);
        if (character.nLength == 0) {
            characters += STRAY_BYTE_BASE + static_cast<unsigned char>(text.front());
            text.remove_prefix(1);
        } else {
            characters += character.nCharacter;
            text.remove_prefix(character.nLength);
        }
    }
    return characters;
}

// The named class of [:name:]; none for a name that is no class. Outside the Basic Multilingual
// Plane, which the system's functions do not know, a character is in none.
std::optional<bool> IsInClass(std::u32string_view name, char32_t nCharacter) {
    using Test = int (*)(wint_t);
    static constexpr std::array<std::pair<std::u32string_view, Test>, 12> s_classes{{
        {U"alnum", std::iswalnum},
        {U"alpha", std::iswalpha},
        {U"blank", std::iswblank},
        {U"cntrl", std::iswcntrl},
        {U"digit", std::iswdigit},
        {U"graph", std::iswgraph},
        {U"lower", std::iswlower},
        {U"print", std::iswprint},
        {U"punct", std::iswpunct},
        {U"space", std::iswspace},
        {U"upper", std::iswupper},
        {U"xdigit", std::iswxdigit},
    }};
    const auto found = std::find_if(s_classes.begin(), s_classes.end(),
                                    [name](const auto& entry) { return entry.first == name; });
    if (found == s_classes.end())
        return std::nullopt;
    return nCharacter <= 0xFFFF && found->second(static_cast<wint_t>(nCharacter)) != 0;
}

// One bracket expression at the pattern's start, "[" included. Its length in the pattern and
// whether the character is in it; no length where the "[" opens none (it is then an ordinary
// character), and a length with no match where it names no class.
struct CBracketMatch {
    size_t nLength = 0;
    bool bMatches = false;
};
CBracketMatch MatchBracket(std::u32string_view pattern, char32_t nCharacter) {
    size_t i = 1;
    const bool bNegated = i < pattern.size() && (pattern[i] == U'!' || pattern[i] == U'^');
    if (bNegated)
        ++i;
    bool bIn = false;
    bool bValid = true;
    for (bool bFirst = true; i < pattern.size(); bFirst = false) {
        if (pattern[i] == U']' && !bFirst)
            return {i + 1, bValid && bIn != bNegated};
        if (pattern.substr(i, 2) == U"[:") {
            const size_t end = pattern.find(U":]", i + 2);
            if (end == std::u32string_view::npos)
                return {};
            const std::optional<bool> inClass =
                IsInClass(pattern.substr(i + 2, end - i - 2), nCharacter);
            bValid = bValid && inClass.has_value();
            bIn = bIn || inClass.value_or(false);
            i = end + 2;
            continue;
        }
        if (pattern[i] == U'\\' && i + 1 < pattern.size())
            ++i;
        const char32_t nLow = pattern[i++];
        char32_t nHigh = nLow;
        if (i + 1 < pattern.size() && pattern[i] == U'-' && pattern[i + 1] != U']') {
            i += 1;
            if (pattern[i] == U'\\' && i + 1 < pattern.size())
                ++i;
            nHigh = pattern[i++];
        }
        bIn = bIn || (nLow <= nCharacter && nCharacter <= nHigh);
    }
    return {};
}

// How a pattern's element at its start meets one character: its length, and whether it does.
// A lone "\" at the end matches nothing.
CBracketMatch MatchOne(std::u32string_view pattern, char32_t nCharacter) {
    switch (pattern.front()) {
    case U'?':
        return {1, true};
    case U'[':
        if (const CBracketMatch bracket = MatchBracket(pattern, nCharacter); bracket.nLength != 0)
            return bracket;
        return {1, nCharacter == U'['};
    case U'\\':
        if (pattern.size() == 1)
            return {1, false};
        return {2, pattern[1] == nCharacter};
    default:
        return {1, pattern.front() == nCharacter};
    }
}
} // namespace

bool MatchesGlob(const std::string& strPattern, const std::string& strText) {
    const std::u32string pattern = DecodeCharacters(strPattern);
    const std::u32string text = DecodeCharacters(strText);
    // Each element but * takes one character: on a mismatch, the last * takes one more.
    size_t p = 0;
    size_t t = 0;
    std::optional<std::pair<size_t, size_t>> lastStar; // after the *, and its text's start
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            lastStar = {++p, t};
            continue;
        }
        if (p < pattern.size()) {
            const CBracketMatch one = MatchOne(std::u32string_view(pattern).substr(p), text[t]);
            if (one.bMatches) {
                p += one.nLength;
                ++t;
                continue;
            }
        }
        if (!lastStar)
            return false;
        p = lastStar->first;
        t = ++lastStar->second;
    }
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}
