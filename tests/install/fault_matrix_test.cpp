// Every call that can fail, in every installation below, made to fail in
// turn (and every write made to store short): a failed run leaves the
// destination byte for byte as it was, and says so in its closing lines; a
// run that still completes leaves the complete installation.
#include "tests/install/support.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

struct Scenario {
    const char* name;
    std::vector<const char*> words;
    std::vector<std::string> answers;
    Disk destination;           // the destination drive before the run
    std::uint32_t memory;       // small forces the block copy
    int drive = 2;              // the destination drive (2 is B:)
    std::string prefix = "B:";  // the destination text
};

FakeDos prepare(const Scenario& scenario) {
    FakeDos dos;
    putRelease(dos);
    // Files of several blocks, so that block mode reads and writes in turn.
    dos.disks[0]["VARNEL.COM"] = patternBytes(1500, 11);
    dos.disks[0]["P_LOTUS.COM"] = patternBytes(700, 12);
    dos.disks[scenario.drive] = scenario.destination;
    dos.memory = scenario.memory;
    dos.lines.assign(scenario.answers.begin(), scenario.answers.end());
    return dos;
}

// Endings of a run that failed: the rollback, or an end before any change.
bool endsAsStated(const std::string& transcript, const std::string& keyword, const std::string& prefix) {
    for (const std::string& ending :
         {"Error detected installing " + keyword + "\nResolve problem and repeat installation\n",
          std::string("PC Varnel disk not in default drive\n"), "Invalid destination device name " + prefix + "\n",
          std::string("^C\n")}) {
        if (transcript.ends_with(ending)) return true;
    }
    return false;
}

// Every "B:X renamed to Y" line of the run is matched by "B:Y restored to X"
// (with a destination such as "C:ANY", "C:ANYX renamed to Y" by "C:Y restored
// to X": a rename leaves the file on the drive under the plain new name).
void expectRestoresForRenames(const std::string& transcript, const std::string& prefix) {
    const std::string marker = " renamed to ";
    std::size_t start = 0;
    while (start < transcript.size()) {
        std::size_t end = transcript.find('\n', start);
        if (end == std::string::npos) end = transcript.size();
        std::string line = transcript.substr(start, end - start);
        start = end + 1;
        std::size_t at = line.find(marker);
        if (!line.starts_with(prefix) || at == std::string::npos) continue;
        std::string name = line.substr(prefix.size(), at - prefix.size());
        std::string backup = line.substr(at + marker.size());
        std::string restore = prefix.substr(0, 2) + backup + " restored to " + name + "\n";
        EXPECT_NE(transcript.find(restore), std::string::npos) << restore;
    }
}

class FaultMatrix : public testing::TestWithParam<Scenario> {};

TEST_P(FaultMatrix, NoFaultLosesOrChangesAFile) {
    const Scenario& scenario = GetParam();
    const std::string keyword = scenario.words.empty() ? scenario.answers[0] : scenario.words[0];

    FakeDos baseline = prepare(scenario);
    RunResult clean = runOnFake(baseline, scenario.words);
    ASSERT_EQ(clean.status, exitCompleted) << clean.transcript;
    const Disk installed = baseline.disks[scenario.drive];
    const Disk release = baseline.disks[0];
    const int calls = baseline.callCount();

    int points = 0;
    for (int at = 1; at <= calls; ++at) {
        bool write = baseline.log[at - 1].rfind("write", 0) == 0;
        std::vector<FaultKind> kinds{FaultKind::fail};
        if (write) kinds.insert(kinds.end(), {FaultKind::storeHalf, FaultKind::storeNothing});
        for (FaultKind kind : kinds) {
            ++points;
            FakeDos dos = prepare(scenario);
            dos.failAt = at;
            dos.faultKind = kind;
            RunResult run = runOnFake(dos, scenario.words);
            SCOPED_TRACE(std::string(scenario.name) + ": call " + std::to_string(at) + " (" + baseline.log[at - 1] +
                         "), kind " + std::to_string(static_cast<int>(kind)) + "\n" + run.transcript);
            EXPECT_EQ(dos.disks[0], release);
            if (run.status == exitFailed) {
                EXPECT_EQ(dos.disks[scenario.drive], scenario.destination);
                EXPECT_TRUE(endsAsStated(run.transcript, keyword, scenario.prefix));
                expectRestoresForRenames(run.transcript, scenario.prefix);
            } else {
                ASSERT_EQ(run.status, exitCompleted);
                EXPECT_TRUE(run.transcript.ends_with("Installation of " + keyword + " complete\n"));
                // A kept-aside file that could not be deleted afterwards is
                // reported and still holds the old contents.
                Disk left = dos.disks[scenario.drive];
                for (auto it = left.begin(); it != left.end();) {
                    if (it->first.find("INSTA") != std::string::npos && installed.count(it->first) == 0) {
                        EXPECT_NE(run.transcript.find(" kept as "), std::string::npos);
                        bool oldContents = false;
                        for (const auto& [name, contents] : scenario.destination) {
                            oldContents = oldContents || contents == it->second;
                        }
                        EXPECT_TRUE(oldContents) << it->first;
                        it = left.erase(it);
                    } else {
                        ++it;
                    }
                }
                EXPECT_EQ(left, installed);
            }
        }
    }
    std::cout << scenario.name << ": " << calls << " calls, " << points << " fault points\n";
}

INSTANTIATE_TEST_SUITE_P(
    Installations, FaultMatrix,
    testing::Values(
        Scenario{"PE", {"PE"}, {}, {{"PE.PRO", bytesOf("my profile")}, {"PE.HLP", bytesOf("my help")}}, 1u << 20},
        Scenario{"PE_crowded",
                 {"PE"},
                 {},
                 {{"PE.PRO", bytesOf("my profile")},
                  {"PE.HLP", bytesOf("my help")},
                  {"OLDPE.HLP", bytesOf("older help")},
                  {"VARNEL.COM", bytesOf("old driver")},
                  {"P_PE.COM", bytesOf("old menus")},
                  {"AUTOEXEC.BAT", bytesOf("old autoexec")},
                  {"MOUSE.BAT", bytesOf("old mouse")},
                  {"INSTAL00.$$$", bytesOf("a user's file")}},
                 1u << 20},
        Scenario{"LOTUS",
                 {"LOTUS"},
                 {},
                 {{"AUTOEXEC.BAT", bytesOf("old autoexec")}, {"AUTOEXEC.OLD", bytesOf("older autoexec")}},
                 1u << 20},
        Scenario{"LOTUS_blocks",
                 {"LOTUS"},
                 {},
                 {{"AUTOEXEC.BAT", bytesOf("old autoexec")},
                  {"AUTOEXEC.OLD", bytesOf("older autoexec")},
                  {"VARNEL.COM", bytesOf("old driver")}},
                 600},
        // A destination with a name part: every name, backups included, gets it.
        Scenario{"PE_name_prefix",
                 {"PE", "C:ANY"},
                 {},
                 {{"ANYPE.PRO", bytesOf("my profile")},
                  {"ANYPE.HLP", bytesOf("my help")},
                  {"ANYAUTOE.BAT", bytesOf("old autoexec")},
                  {"ANYVARNE.COM", bytesOf("old driver")}},
                 1u << 20,
                 3,
                 "C:ANY"},
        Scenario{"ALTDRIVE_prompted",
                 {},
                 {"ALTDRIVE", "", "", "comd"},
                 {{"AUTOEXEC.BAT", bytesOf("old autoexec")}},
                 1u << 20}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
