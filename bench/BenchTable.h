#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

double Median(std::vector<double> samples);
double Maximum(const std::vector<double>& samples);

std::string FormatMs(double dMs);
std::string FormatMiB(double dKb);
std::string FormatMillions(double dCount); // of instructions
std::string FormatRatio(double dRatio);
std::string FormatRate(double dPerSecond);
std::string FormatPercent(double dPercent); // of one core

// One figure of the benchmark, beside what it is measured against.
struct CBenchRow {
    std::string strFigure;
    std::string strMeasured;
    std::string strFloor; // measured in the same run, or the design's own number
    std::string strGoal;
    std::optional<bool> bMet; // none: the figure has no goal
};

// A figure whose measurement could not be made: it counts as a missed goal.
CBenchRow FailedRow(std::string strFigure);

// The benchmark's result, printed as a Markdown table.
class CBenchTable {
public:
    void Add(CBenchRow row);
    void Print(std::FILE* pFile) const;
    bool AllGoalsMet() const;

private:
    std::vector<CBenchRow> m_rows;
};
