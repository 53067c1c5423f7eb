#include "bench/ProcessBench.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <vector>

#include <QTemporaryDir>

#include "bench/ChildProcess.h"

namespace {
constexpr auto CHILD_TIMEOUT = std::chrono::seconds(20);
// Under callgrind a start takes some fifty times as long.
constexpr auto CALLGRIND_TIMEOUT = std::chrono::seconds(120);
// Against the same window written plainly, whose gap is what tk318-config adds. Against the
// minimal dialog none: that gap is the window's own controls and glyphs.
constexpr double PLAIN_START_GOAL_RATIO = 1.05;
constexpr double PLAIN_MEMORY_GOAL_RATIO = 1.02;
constexpr const char* PLAIN_FLOOR = "the same window written plainly in Qt";
constexpr const char* MINIMAL_FLOOR = "minimal Qt dialog";

// What the runs of one program gave; empty when any run failed.
struct CRunSamples {
    std::vector<double> adMs;
    std::vector<double> adPeakKb;
    bool bFailed = false;

    void Add(const CChildRun& run, bool bMarked) {
        bFailed = bFailed || !run.bOk || (bMarked ? run.dMarkMs < 0 : run.nExitStatus != 0);
        adMs.push_back(bMarked ? run.dMarkMs : run.dWallMs);
        adPeakKb.push_back(static_cast<double>(run.nPeakKb));
    }
};

CBenchRow RatioRow(std::string strFigure, double dMeasured, double dFloor,
                   const std::string& strMeasured, const std::string& strFloor,
                   std::optional<double> dGoalRatio) {
    const double dRatio = dMeasured / dFloor;
    CBenchRow row{std::move(strFigure), strMeasured + " (" + FormatRatio(dRatio) + ")", strFloor,
                  "", std::nullopt};
    if (dGoalRatio) {
        row.strGoal = "at most " + FormatRatio(*dGoalRatio) + " the floor";
        row.bMet = dRatio <= *dGoalRatio;
    }
    return row;
}

// The instructions of one start under callgrind, up to the probe's mark, from the profile of
// the started process itself (a process it forks writes a profile of its own); -1 on failure.
double CountStartInstructions(const CBenchPrograms& programs, const std::string& strProgram,
                              const QTemporaryDir& profiles) {
    const std::string strPattern = profiles.filePath(QStringLiteral("%p")).toStdString();
    const CChildRun run = RunChild({programs.strValgrind, "--tool=callgrind",
                                    "--callgrind-out-file=" + strPattern, strProgram},
                                   programs.strStartProbe, CALLGRIND_TIMEOUT);
    if (!run.bOk || run.dMarkMs < 0)
        return -1;
    std::ifstream profile(profiles.filePath(QString::number(run.nPid)).toStdString());
    const std::string strTotals = "totals:";
    for (std::string strLine; std::getline(profile, strLine);)
        if (strLine.compare(0, strTotals.size(), strTotals) == 0)
            return std::stod(strLine.substr(strTotals.size()));
    return -1;
}

// The start and the memory rows of tk318-config against one floor.
void AddStartRows(const CRunSamples& config, const CRunSamples& floor, const char* pszFloorName,
                  std::optional<double> dStartGoal, std::optional<double> dMemoryGoal, int nRuns,
                  CBenchTable& table) {
    const std::string strRuns = " (median of " + std::to_string(nRuns) + ")";
    const std::string strStart = "tk318-config: exec to dialog shown and idle" + strRuns;
    const std::string strMemory = "tk318-config: peak memory, shown and idle" + strRuns;
    if (config.bFailed || floor.bFailed) {
        table.Add(FailedRow(strStart));
        table.Add(FailedRow(strMemory));
        return;
    }
    const double dStart = Median(config.adMs);
    const double dFloorStart = Median(floor.adMs);
    table.Add(RatioRow(strStart, dStart, dFloorStart, FormatMs(dStart),
                       FormatMs(dFloorStart) + ", " + pszFloorName, dStartGoal));
    const double dMemory = Median(config.adPeakKb);
    const double dFloorMemory = Median(floor.adPeakKb);
    table.Add(RatioRow(strMemory, dMemory, dFloorMemory, FormatMiB(dMemory),
                       FormatMiB(dFloorMemory) + ", " + pszFloorName, dMemoryGoal));
}
} // namespace

void BenchStartup(const CBenchPrograms& programs, int nRuns, CBenchTable& table) {
    const std::string& strProbe = programs.strStartProbe;
    CRunSamples config;
    CRunSamples plain;
    CRunSamples minimal;
    // In turn, so that a machine that slows down or speeds up treats all three alike.
    for (int i = 0; i < nRuns; ++i) {
        minimal.Add(RunChild({programs.strFloorDialog}, strProbe, CHILD_TIMEOUT), true);
        plain.Add(RunChild({programs.strPlainDialog}, strProbe, CHILD_TIMEOUT), true);
        config.Add(RunChild({programs.strConfig}, strProbe, CHILD_TIMEOUT), true);
    }
    AddStartRows(config, plain, PLAIN_FLOOR, PLAIN_START_GOAL_RATIO, PLAIN_MEMORY_GOAL_RATIO, nRuns,
                 table);
    AddStartRows(config, minimal, MINIMAL_FLOOR, std::nullopt, std::nullopt, nRuns, table);
}

void BenchStartInstructions(const CBenchPrograms& programs, int nRuns, CBenchTable& table) {
    const std::string strFigure = "tk318-config: instructions from exec to dialog shown and "
                                  "idle (callgrind, median of " +
                                  std::to_string(nRuns) + ")";
    const QTemporaryDir profiles;
    if (programs.strValgrind.empty() || !profiles.isValid()) {
        table.Add(FailedRow(strFigure));
        return;
    }
    std::vector<double> adConfig;
    std::vector<double> adPlain;
    std::vector<double> adMinimal;
    bool bFailed = false;
    for (int i = 0; i < nRuns; ++i) {
        adMinimal.push_back(CountStartInstructions(programs, programs.strFloorDialog, profiles));
        adPlain.push_back(CountStartInstructions(programs, programs.strPlainDialog, profiles));
        adConfig.push_back(CountStartInstructions(programs, programs.strConfig, profiles));
        bFailed = bFailed || adMinimal.back() < 0 || adPlain.back() < 0 || adConfig.back() < 0;
    }
    if (bFailed) {
        table.Add(FailedRow(strFigure));
        return;
    }
    const double dConfig = Median(adConfig);
    const double dPlain = Median(adPlain);
    const double dMinimal = Median(adMinimal);
    table.Add(RatioRow(strFigure, dConfig, dPlain, FormatMillions(dConfig),
                       FormatMillions(dPlain) + ", " + PLAIN_FLOOR, PLAIN_START_GOAL_RATIO));
    table.Add(RatioRow(strFigure, dConfig, dMinimal, FormatMillions(dConfig),
                       FormatMillions(dMinimal) + ", " + MINIMAL_FLOOR, std::nullopt));
}

void BenchCtlSet(const CBenchPrograms& programs, int nRuns, CBenchTable& table) {
    CRunSamples set;
    CRunSamples help;
    for (int i = 0; i < nRuns; ++i) {
        help.Add(RunChild({programs.strCtl, "--help"}, programs.strExitProbe, CHILD_TIMEOUT),
                 false);
        set.Add(
            RunChild({programs.strCtl, "--emulate", "set"}, programs.strExitProbe, CHILD_TIMEOUT),
            false);
    }
    const std::string strRuns = " (median of " + std::to_string(nRuns) + ")";
    const std::string strWall = "`tk318ctl --emulate set`: wall time" + strRuns;
    const std::string strMemory = "`tk318ctl --emulate set`: peak memory" + strRuns;
    if (set.bFailed || help.bFailed) {
        table.Add(FailedRow(strWall));
        table.Add(FailedRow(strMemory));
        return;
    }
    table.Add({strWall, FormatMs(Median(set.adMs)),
               FormatMs(Median(help.adMs)) + ", `tk318ctl --help`", "", std::nullopt});
    table.Add({strMemory, FormatMiB(Median(set.adPeakKb)),
               FormatMiB(Median(help.adPeakKb)) + ", `tk318ctl --help`", "", std::nullopt});
}
