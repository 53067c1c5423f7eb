/*
 * Wraps help text one line at a time, keeping the newlines it already has. WrapHelpText splits the
 * text and passes each line to AppendWrappedLine, which copies a fitting line as it is and cuts a
 * longer one at blanks. FindHangingIndent supplies the column at which the continuation lines
 * start.
 */
#include "protocol/HelpText.h"

#include <string_view>

namespace {
// The column under which a line's text goes on: its description's, or its indent's.
size_t FindHangingIndent(std::string_view line, size_t nWidth) {
    // The caller has already ruled out lines that are all blanks, so a first character is found.
    const size_t nIndent = line.find_first_not_of(' ');
    const size_t nGap = line.find("  ", nIndent);
    if (nGap != std::string_view::npos) {
        // A description that starts beyond half the width is not used, as it would leave its
        // continuation lines too little room. With width 80, "  --all    Every reader" has its gap
        // at 7 and gives 11.
        const size_t nDescription = line.find_first_not_of(' ', nGap);
        if (nDescription != std::string_view::npos && nDescription <= nWidth / 2)
            return nDescription;
    }
    return nIndent;
}

void AppendWrappedLine(std::string& strOut, std::string_view line, size_t nWidth) {
    if (line.size() <= nWidth || line.find_first_not_of(' ') == std::string_view::npos) {
        strOut += line;
        return;
    }
    // Taken once from the uncut line, so that all its continuation lines share one indent.
    const size_t nHanging = FindHangingIndent(line, nWidth);
    std::string strLine(line);
    size_t nTextStart = line.find_first_not_of(' ');
    while (strLine.size() > nWidth) {
        // The last blank within the width that has a word of this line before it.
        size_t nCut = strLine.rfind(' ', nWidth);
        // Backs up to the first blank of a run, so the finished line carries no trailing blanks.
        while (nCut != std::string::npos && nCut > nTextStart && strLine[nCut - 1] == ' ')
            --nCut;
        // A cut here would leave only the indent on the line, so an overlong word stays whole and
        // the cut moves to the first blank after it.
        if (nCut == std::string::npos || nCut <= nTextStart) {
            nCut = strLine.find(' ', nWidth);
            if (nCut == std::string::npos)
                break;
        }
        const size_t nNext = strLine.find_first_not_of(' ', nCut);
        if (nNext == std::string::npos)
            break;
        strOut.append(strLine, 0, nCut);
        strOut += '\n';
        // At width 20, "  -a  one two three four" is cut at 19, and "four" goes on under column 6,
        // where "one" starts.
        strLine = std::string(nHanging, ' ') + strLine.substr(nNext);
        nTextStart = nHanging;
    }
    strOut += strLine;
}
} // namespace

std::string WrapHelpText(const std::string& strText, size_t nWidth) {
    std::string strOut;
    size_t nStart = 0;
    while (nStart < strText.size()) {
        size_t nEnd = strText.find('\n', nStart);
        const bool bNewline = nEnd != std::string::npos;
        if (!bNewline)
            nEnd = strText.size();
        AppendWrappedLine(strOut, std::string_view(strText).substr(nStart, nEnd - nStart), nWidth);
        if (bNewline)
            strOut += '\n';
        // Without a final newline this is one past the size, which ends the loop.
        nStart = nEnd + 1;
    }
    return strOut;
}
