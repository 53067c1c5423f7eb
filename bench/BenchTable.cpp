/*
 * Reduces samples to a median or maximum, turns figures into text with their units, and collects
 * the rows that Print writes as a Markdown table. A row's verdict is optional: without one its
 * last cell stays empty and AllGoalsMet does not count it as missed.
 */
#include "bench/BenchTable.h"

#include <algorithm>

// Takes a copy, since sorting reorders the samples. For 4, 1, 3, 2 the middle index is 2 and the
// result is (2 + 3) / 2 = 2.5; no samples give 0.
double Median(std::vector<double> samples) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t nMiddle = samples.size() / 2;
    return samples.size() % 2 ? samples[nMiddle] : (samples[nMiddle - 1] + samples[nMiddle]) / 2;
}

double Maximum(const std::vector<double>& samples) {
    return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
}

namespace {
std::string Format(const char* pszFormat, double dValue) {
    char text[64];
    std::snprintf(text, sizeof text, pszFormat, dValue);
    return text;
}
} // namespace

std::string FormatMs(double dMs) {
    // Short times keep a second decimal: 9.5 becomes "9.50 ms" and 12.34 becomes "12.3 ms".
    return Format(dMs < 10 ? "%.2f ms" : "%.1f ms", dMs);
}

std::string FormatMiB(double dKb) {
    return Format("%.1f MiB", dKb / 1024);
}

std::string FormatMillions(double dCount) {
    return Format("%.2f M instructions", dCount / 1e6);
}

std::string FormatRatio(double dRatio) {
    return Format("%.2fx", dRatio);
}

std::string FormatRate(double dPerSecond) {
    return Format("%.1f/s", dPerSecond);
}

std::string FormatPercent(double dPercent) {
    return Format("%.3f%% of a core", dPercent);
}

CBenchRow FailedRow(std::string strFigure) {
    return {std::move(strFigure), "did not run", "", "", false};
}

void CBenchTable::Add(CBenchRow row) {
    m_rows.push_back(std::move(row));
}

void CBenchTable::Print(std::FILE* pFile) const {
    std::fputs("| figure | measured | against | goal | |\n|---|---|---|---|---|\n", pFile);
    for (const CBenchRow& row : m_rows) {
        const char* pszVerdict = !row.bMet ? "" : *row.bMet ? "met" : "**missed**";
        std::fprintf(pFile, "| %s | %s | %s | %s | %s |\n", row.strFigure.c_str(),
                     row.strMeasured.c_str(), row.strFloor.c_str(),
                     row.strGoal.empty() ? "none set" : row.strGoal.c_str(), pszVerdict);
    }
}

bool CBenchTable::AllGoalsMet() const {
    // An empty table counts as meeting its goals, as all_of is true for an empty range.
    return std::all_of(m_rows.begin(), m_rows.end(),
                       [](const CBenchRow& row) { return row.bMet.value_or(true); });
}
