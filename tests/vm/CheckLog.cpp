/*
 * Prints each verdict at once and counts it as passed or failed, for the summary line at the end.
 */
#include "tests/vm/CheckLog.h"

#include <iostream>

bool CCheckLog::Check(const std::string& strName, bool bPassed, const std::string& strSeen) {
    ++(bPassed ? m_nPassed : m_nFailed);
    std::cout << (bPassed ? "PASS: " : "FAIL: ") << strName;
    if (!strSeen.empty())
        std::cout << (bPassed ? " (" : ": ") << strSeen << (bPassed ? ")" : "");
    // Flushed per line, so verdicts survive a later crash.
    std::cout << std::endl;
    return bPassed;
}

void CCheckLog::PrintSummary() const {
    std::cout << "checks: " << m_nPassed << " passed, " << m_nFailed << " failed" << std::endl;
}
