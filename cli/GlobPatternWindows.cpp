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

// One bracket expression at the pattern's start, "[" included: its length in the pattern and
// whether the character is in it. It is read as fnmatch reads one on Linux, so that a pattern
// means the same on both, an ill-formed one included: such a one matches nothing (a range or a
// class cut off by the pattern's end, an unknown class, a member after the one that matched left
// unclosed), and a "[" that nothing closes is an ordinary character.
struct CBracketMatch {
    size_t nLength = 0;
    bool bMatches = false;
};
constexpr CBracketMatch MATCHES_NOTHING{1, false};

class CBracketReader {
public:
    explicit CBracketReader(std::u32string_view pattern) : m_pattern(pattern) {}

    // The character at i, or 0 past the pattern's end.
    char32_t At(size_t i) const { return i < m_pattern.size() ? m_pattern[i] : U'\0'; }

    // The end of "[:name:]" whose ":" is at i: past its "]". None where the letters a to y (no
    // class name has a z) end in no ":]", and the "[" is then an ordinary member.
    std::optional<size_t> FindClassEnd(size_t i) const {
        size_t end = i + 1;
        while (At(end) >= U'a' && At(end) < U'z')
            ++end;
        if (At(end) == U':' && At(end + 1) == U']')
            return end + 2;
        return std::nullopt;
    }

    // The end of "[.name.]" whose first "." is at i: past its "]"; none where no ".]" follows.
    std::optional<size_t> FindSymbolEnd(size_t i) const {
        for (size_t end = i + 1; At(end) != U'\0'; ++end)
            if (At(end) == U'.' && At(end + 1) == U']')
                return end + 2;
        return std::nullopt;
    }

    // The whole expression once a member matched, from i after it: matched where it is
    // closed, the "[" an ordinary character where nothing closes it.
    CBracketMatch SkipRest(size_t i, bool bNegated, char32_t nCharacter) const {
        for (;;) {
            const char32_t c = At(i++);
            if (c == U'\0')
                return {1, nCharacter == U'['};
            if (c == U']')
                return {i, !bNegated};
            if (c == U'\\') {
                if (At(i++) == U'\0')
                    return MATCHES_NOTHING;
            } else if (c == U'[' && At(i) == U':') {
                i = FindClassEnd(i).value_or(i);
            } else if (c == U'[' && At(i) == U'.') {
                const std::optional<size_t> end = FindSymbolEnd(i);
                if (!end)
                    return MATCHES_NOTHING;
                i = *end;
            } else if (c == U'[' && At(i) == U'=') {
                if (At(i + 1) == U'\0' || At(i + 2) != U'=' || At(i + 3) != U']')
                    return MATCHES_NOTHING;
                i += 4;
            }
        }
    }

    CBracketMatch Match(char32_t nCharacter) const {
        size_t i = 1;
        const bool bNegated = At(i) == U'!' || At(i) == U'^';
        if (bNegated)
            ++i;
        const auto matched = [this, bNegated, nCharacter](size_t nAfter) {
            return SkipRest(nAfter, bNegated, nCharacter);
        };
        char32_t c = At(i++);
        for (;;) {
            char32_t nLow = c; // a member, or a range's start
            bool bSymbol = false;
            if (c == U'\\') {
                if (At(i) == U'\0')
                    return MATCHES_NOTHING;
                nLow = At(i++);
            } else if (c == U'\0') {
                return {1, nCharacter == U'['};
            } else if (c == U'[' && At(i) == U':') {
                if (const std::optional<size_t> end = FindClassEnd(i)) {
                    const std::optional<bool> inClass =
                        IsInClass(m_pattern.substr(i + 1, *end - i - 3), nCharacter);
                    if (!inClass)
                        return MATCHES_NOTHING;
                    if (*inClass)
                        return matched(*end);
                    i = *end;
                    c = At(i++);
                    if (c == U']')
                        return {i, bNegated};
                    continue;
                }
            } else if (c == U'[' && At(i) == U'.') {
                // Only a character's own name is known: "[.a.]" is a.
                const std::optional<size_t> end = FindSymbolEnd(i);
                if (!end || *end != i + 4)
                    return MATCHES_NOTHING;
                nLow = At(i + 1);
                i = *end;
                bSymbol = true;
            } else if (c == U'[' && At(i) == U'=' && At(i + 1) != U'\0' && At(i + 2) == U'=' &&
                       At(i + 3) == U']') {
                // A character's class of equals is the character alone.
                if (At(i + 1) == nCharacter)
                    return matched(i + 4);
                i += 4;
                c = At(i++);
                if (c == U']')
                    return {i, bNegated};
                continue;
            }
            const bool bRange =
                At(i) == U'-' && At(i + 1) != U'\0' && (bSymbol || At(i + 1) != U']');
            if (!bRange && nLow == nCharacter)
                return matched(i);
            c = At(i++);
            if (c == U'-' && At(i) != U']') {
                char32_t nHigh = At(i++);
                if (nHigh == U'\\')
                    nHigh = At(i++);
                if (nHigh == U'\0')
                    return MATCHES_NOTHING;
                if (nHigh == U'[' && At(i) == U'.') {
                    const std::optional<size_t> end = FindSymbolEnd(i);
                    if (!end || *end != i + 4)
                        return MATCHES_NOTHING;
                    nHigh = At(i + 1);
                    i = *end;
                }
                if (nLow <= nCharacter && nCharacter <= nHigh)
                    return matched(i);
                c = At(i++);
            }
            if (c == U']')
                return {i, bNegated};
        }
    }

private:
    const std::u32string_view m_pattern;
};

// How a pattern's element at its start meets one character: its length, and whether it does.
// A lone "\" at the end matches nothing.
CBracketMatch MatchOne(std::u32string_view pattern, char32_t nCharacter) {
    switch (pattern.front()) {
    case U'?':
        return {1, true};
    case U'[':
        return CBracketReader(pattern).Match(nCharacter);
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
    // Up to a NUL, as fnmatch reads them.
    const std::u32string pattern = DecodeCharacters(strPattern.c_str());
    const std::u32string text = DecodeCharacters(strText.c_str());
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
