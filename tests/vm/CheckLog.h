#pragma once

#include <string>

// The verdicts of the checks, one line each on standard output, for the harness that reads
// the VM's console: "PASS: name" or "FAIL: name: what was seen".
class CCheckLog {
public:
    // Returns bPassed, so that a check can guard the ones that build on it.
    bool Check(const std::string& strName, bool bPassed, const std::string& strSeen = {});
    int Failures() const { return m_nFailed; }
    void PrintSummary() const;

private:
    int m_nPassed = 0;
    int m_nFailed = 0;
};
