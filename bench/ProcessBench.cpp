#include "bench/ProcessBench.h"

#include <chrono>
#include <vector>

#include "bench/ChildProcess.h"

namespace {
constexpr auto CHILD_TIMEOUT = std::chrono::seconds(20);
constexpr double START_GOAL_RATIO = 1.3;

// What the runs of one program gave; empty when any run failed.
struct CRunSamples {
    std::vector<double> adMs;
    std::vector<double> adMaxRssKb;
    bool bFailed = false;

    void Add(const CChildRun& run, bool bMarked) {
        bFailed = bFailed || !run.bOk || (!bMarked && run.nExitStatus != 0);
        adMs.push_back(bMarked ? run.dMarkMs : run.dWallMs);
        adMaxRssKb.push_back(static_cast<double>(run.nMaxRssKb));
    }
};

CBenchRow RatioRow(std::string strFigure, double dMeasured, double dFloor,
                   const std::string& strMeasured, const std::string& strFloor) {
    const double dRatio = dMeasured / dFloor;
    return {std::move(strFigure), strMeasured + " (" + FormatRatio(dRatio) + ")", strFloor,
            "at most " + FormatRatio(START_GOAL_RATIO) + " the floor", dRatio <= START_GOAL_RATIO};
}
} // namespace

void BenchStartup(const CBenchPrograms& programs, int nRuns, CBenchTable& table) {
    const std::vector<std::string> probe{"LD_PRELOAD=" + programs.strStartProbe};
    CRunSamples config;
    CRunSamples floor;
    // In turn, so that a machine that slows down or speeds up treats both alike.
    for (int i = 0; i < nRuns; ++i) {
        floor.Add(RunChild({programs.strFloorDialog}, probe, true, CHILD_TIMEOUT), true);
        config.Add(RunChild({programs.strConfig}, probe, true, CHILD_TIMEOUT), true);
    }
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
                       FormatMs(dFloorStart) + ", minimal Qt dialog"));
    const double dMemory = Median(config.adMaxRssKb);
    const double dFloorMemory = Median(floor.adMaxRssKb);
    table.Add(RatioRow(strMemory, dMemory, dFloorMemory, FormatMiB(dMemory),
                       FormatMiB(dFloorMemory) + ", minimal Qt dialog"));
}

void BenchCtlSet(const CBenchPrograms& programs, int nRuns, CBenchTable& table) {
    CRunSamples set;
    CRunSamples help;
    for (int i = 0; i < nRuns; ++i) {
        help.Add(RunChild({programs.strCtl, "--help"}, {}, false, CHILD_TIMEOUT), false);
        set.Add(RunChild({programs.strCtl, "--emulate", "set"}, {}, false, CHILD_TIMEOUT), false);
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
    table.Add({strMemory, FormatMiB(Median(set.adMaxRssKb)),
               FormatMiB(Median(help.adMaxRssKb)) + ", `tk318ctl --help`", "", std::nullopt});
}
