// Faults below the host layer. The real host DOS layer runs in process on
// real directories, its file calls through FaultyCalls (host_faults.h):
// - the matrix: seven installations, every call on the destination made to
//   fail in turn with every errno that call can give (every write also made
//   to store half, or to fill the disk); each run ends with exit 0 and the
//   complete installation, or exit 1 and the destination as it was, name
//   for name and byte for byte, with its modes and times; nothing outside
//   the destination ever changes;
// - a kill at every call: the old contents are all still on the disk, and a
//   second run completes the installation;
// - the order of flushes, deletes and the message of completion;
// - symbolic links, lower-case names and lookups that fail, one by one.
#include "tests/install/host_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <iterator>
#include <set>

using namespace hostfaults;

namespace {

// The errnos each call can give.
struct Errno {
    int code;
    const char* name;
};
#define ERRNO(code) \
    Errno { code, #code }
const std::map<std::string, std::vector<Errno>> errnosOf = {
    {"open",
     {ERRNO(EACCES), ERRNO(EIO), ERRNO(ENOENT), ERRNO(EEXIST), ERRNO(ELOOP), ERRNO(EMFILE), ERRNO(ENOSPC), ERRNO(EROFS),
      ERRNO(EINTR)}},
    {"read", {ERRNO(EIO), ERRNO(EINTR)}},
    {"write", {ERRNO(EIO), ERRNO(ENOSPC), ERRNO(EDQUOT), ERRNO(EFBIG), ERRNO(EINTR)}},
    {"fsync", {ERRNO(EIO), ERRNO(ENOSPC), ERRNO(EDQUOT), ERRNO(EINVAL), ERRNO(EROFS)}},
    {"fstat", {ERRNO(EIO), ERRNO(EOVERFLOW)}},
    {"close", {ERRNO(EIO), ERRNO(EINTR), ERRNO(ENOSPC), ERRNO(EDQUOT)}},
    {"stat", {ERRNO(EIO), ERRNO(EACCES), ERRNO(ENOENT), ERRNO(ELOOP), ERRNO(ENOMEM)}},
    {"lstat", {ERRNO(EIO), ERRNO(EACCES), ERRNO(ENOENT), ERRNO(ELOOP), ERRNO(ENOMEM)}},
    {"statvfs", {ERRNO(EIO), ERRNO(EACCES), ERRNO(ENOENT), ERRNO(ENOSYS)}},
    {"rename",
     {ERRNO(EIO), ERRNO(EACCES), ERRNO(EPERM), ERRNO(EBUSY), ERRNO(EEXIST), ERRNO(ENOENT), ERRNO(ENOSPC), ERRNO(EDQUOT),
      ERRNO(EROFS), ERRNO(EXDEV), ERRNO(EINVAL)}},
    {"unlink", {ERRNO(EIO), ERRNO(EACCES), ERRNO(EPERM), ERRNO(EBUSY), ERRNO(ENOENT), ERRNO(EROFS)}},
    {"opendir", {ERRNO(EIO), ERRNO(EACCES), ERRNO(EMFILE), ERRNO(ENFILE), ERRNO(ENOENT), ERRNO(ENOMEM)}},
    {"readdir", {ERRNO(EIO), ERRNO(ENOENT), ERRNO(EOVERFLOW)}},
    {"closedir", {ERRNO(EIO), ERRNO(EBADF)}},
};
#undef ERRNO

// Every file of every application on the release disk.
const std::vector<const char*> releaseNames = {"P_LOTUS.COM", "P_MP80.COM", "P_PE.COM", "ALTDRIVE.COM", "P_PLAIN.COM",
                                               "VARNEL.COM",  "PLAIN.COM",  "PE.PRO",   "PE.HLP"};

std::string releaseBody(const std::string& name) {
    std::string body = name + "\r\n\x1A" + std::string(1, '\0') + "\xFF";
    if (name == "VARNEL.COM") body += std::string(1500, 'v');
    return body;
}

struct HostScenario {
    const char* name;
    std::vector<const char*> words;
    Tree before;                // B: before the run
    bool installFirst = false;  // B: is what a clean run of words left on `before`
};

// A root directory of its own: rel (the release disk), b (the destination)
// and outside (where links lead), removed at the end.
class Root {
public:
    explicit Root(const std::string& name)
        : root_(scratch() / ("install-host-faults-" + std::to_string(::getpid()) + "-" + name)) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "rel");
        fs::create_directories(root_ / "outside");
        for (const char* file : releaseNames)
            std::ofstream(root_ / "rel" / file, std::ios::binary) << releaseBody(file);
        std::ofstream(root_ / "outside" / "existing.txt", std::ios::binary) << "a file outside the drive";
        fs::create_directories(b());
    }
    ~Root() { fs::remove_all(root_); }
    fs::path b() const { return root_ / "b"; }
    fs::path rel() const { return root_ / "rel"; }
    const fs::path& path() const { return root_; }
    // Everything but the destination (sizes and times, not contents).
    Tree outside() const {
        Tree all = snapshot(root_, false);
        for (auto it = all.begin(); it != all.end();) {
            it = it->first == "b" || it->first.rfind("b/", 0) == 0 ? all.erase(it) : std::next(it);
        }
        return all;
    }

private:
    // Memory-backed where the system has it: thousands of runs, each of
    // which plants the destination afresh.
    static fs::path scratch() {
        std::error_code error;
        if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
        return fs::temp_directory_path();
    }

    fs::path root_;
};

HostRun run(const Root& root, FaultyCalls& calls, const std::vector<const char*>& words) {
    return runOnHost(root.b(), root.rel(), calls, words);
}

std::string keywordOf(const std::vector<const char*>& words) {
    std::string keyword = words.at(0);
    for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return keyword;
}

// Endings of a run that failed: the rollback, or an end before any change.
bool endsAsAFailure(const std::string& transcript, const std::string& keyword) {
    for (const std::string& ending :
         {"Error detected installing " + keyword + "\nResolve problem and repeat installation\n",
          std::string("PC Varnel disk not in default drive\n"), std::string("Invalid destination device name B:\n")}) {
        if (transcript.ends_with(ending)) return true;
    }
    return false;
}

bool isKeptAsideName(const std::string& name) {
    return name.size() == 12 && name.rfind("INSTAL", 0) == 0 && name.ends_with(".$$$");
}

// What a completed run must leave: the installation of a clean run, name for
// name and byte for byte; the files it did not write keep their modes and
// times. A file kept aside that could not be deleted may stay, reported,
// with old contents.
std::string checkComplete(const Tree& after, const Tree& installed, const Tree& before, const std::string& transcript) {
    std::string problems;
    Tree left = after;
    for (auto it = left.begin(); it != left.end();) {
        if (installed.count(it->first) == 0 && isKeptAsideName(it->first)) {
            bool old = std::any_of(before.begin(), before.end(),
                                   [&](const auto& entry) { return entry.second.sameContents(it->second); });
            if (!old) problems += "kept-aside " + it->first + " holds no old contents\n";
            if (transcript.find(" kept as B:" + it->first + "\n") == std::string::npos) {
                problems += it->first + " left without a word\n";
            }
            it = left.erase(it);
        } else {
            ++it;
        }
    }
    if (left.size() != installed.size()) problems += "other names than a clean run's\n";
    for (const auto& [name, node] : installed) {
        auto found = left.find(name);
        if (found == left.end() || !found->second.sameContents(node) || found->second.mode != node.mode) {
            problems += "differs from a clean run: " + name + "\n";
        } else if (node.mtime.tv_sec == plantedTime && !(found->second == node)) {
            problems += "an old file changed its time: " + name + "\n";
        }
    }
    return problems;
}

// Checks one run that left after on the destination; gives a description of
// what is wrong, or "".
std::string checkRun(const HostRun& result, const Root& root, const Tree& after, const Tree& before,
                     const Tree& installed, const Tree& outside, const std::string& keyword) {
    std::string problems;
    if (root.outside() != outside) problems += "something outside the destination changed\n";
    if (result.status == exitFailed) {
        if (after != before)
            problems += "the destination is not as it was:\n" + shown(before) + "now:\n" + shown(after);
        if (!endsAsAFailure(result.transcript, keyword)) problems += "the run ends without saying so\n";
    } else if (result.status == exitCompleted) {
        if (!result.transcript.ends_with("Installation of " + keyword + " complete\n")) problems += "no completion\n";
        problems += checkComplete(after, installed, before, result.transcript);
    } else {
        problems += "exit status " + std::to_string(result.status) + "\n";
    }
    return problems;
}

std::string faultName(Fault kind, const Errno& error) {
    switch (kind) {
    case Fault::half:
        return "half a write";
    case Fault::diskFull:
        return "disk full";
    case Fault::kill:
        return "kill";
    default:
        return error.name;
    }
}

// The destination before the run, and what a clean run leaves.
struct Prepared {
    Tree before;
    Tree installed;
    std::vector<std::string> log;
};

Prepared prepare(const Root& root, const HostScenario& scenario) {
    Prepared prepared;
    prepared.before = scenario.before;
    if (scenario.installFirst) {
        plant(root.b(), scenario.before);
        FaultyCalls first(root.b());
        HostRun done = run(root, first, scenario.words);
        EXPECT_EQ(done.status, exitCompleted) << done.transcript;
        prepared.before = snapshot(root.b());
    }
    plant(root.b(), prepared.before);
    EXPECT_EQ(snapshot(root.b()), prepared.before) << "planting";
    FaultyCalls clean(root.b());
    HostRun done = run(root, clean, scenario.words);
    EXPECT_EQ(done.status, exitCompleted) << done.transcript;
    prepared.installed = snapshot(root.b());
    prepared.log = clean.log;
    return prepared;
}

class HostMatrix : public testing::TestWithParam<HostScenario> {};

TEST_P(HostMatrix, EveryCallEveryErrno) {
    const HostScenario& scenario = GetParam();
    const std::string keyword = keywordOf(scenario.words);
    Root root(scenario.name);
    const Prepared prepared = prepare(root, scenario);
    ASSERT_FALSE(HasFailure());
    const Tree outside = root.outside();

    int points = 0;
    int failures = 0;
    bool planted = false;  // the destination is as before the run (most failed runs leave it so)
    for (std::size_t at = 1; at <= prepared.log.size() && failures < 10; ++at) {
        const std::string& call = prepared.log[at - 1];
        std::vector<std::pair<Fault, Errno>> faults;
        for (const Errno& error : errnosOf.at(call.substr(0, call.find(' ')))) faults.emplace_back(Fault::fail, error);
        if (call.rfind("write", 0) == 0) {
            faults.emplace_back(Fault::half, Errno{0, ""});
            faults.emplace_back(Fault::diskFull, Errno{0, ""});
        }
        for (auto [kind, error] : faults) {
            ++points;
            if (!planted) plant(root.b(), prepared.before);
            FaultyCalls calls(root.b());
            calls.failAt = static_cast<int>(at);
            calls.kind = kind;
            calls.error = error.code;
            HostRun result = run(root, calls, scenario.words);
            const Tree after = snapshot(root.b());
            planted = after == prepared.before;
            std::string problems = checkRun(result, root, after, prepared.before, prepared.installed, outside, keyword);
            if (!problems.empty()) {
                ++failures;
                ADD_FAILURE() << scenario.name << ": call " << at << " (" << call << "), " << faultName(kind, error)
                              << ":\n"
                              << problems << "transcript:\n"
                              << result.transcript;
            }
        }
    }
    std::cout << scenario.name << ": " << prepared.log.size() << " calls on the destination, " << points
              << " fault points\n";
}

// A run killed at any call (nothing of that call or after it reaches the
// disk): every old file is still on the disk with its contents (under its
// name, a backup name or INSTALnn.$$$), unless the installation was complete
// on the disk already and the file one it replaces; nothing outside changed;
// and a second run completes the installation and keeps whatever the first
// one had put aside.
TEST_P(HostMatrix, KilledAtAnyCallLosesNothing) {
    const HostScenario& scenario = GetParam();
    const std::string keyword = keywordOf(scenario.words);
    Root root(scenario.name);
    const Prepared prepared = prepare(root, scenario);
    ASSERT_FALSE(HasFailure());
    const Tree outside = root.outside();

    auto contents = [](const Tree& tree) {
        std::multiset<std::pair<char, std::string>> all;
        for (const auto& [name, node] : tree) all.emplace(node.type, node.data);
        return all;
    };
    auto includes = [](const auto& whole, const auto& part) {
        return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
    };
    const auto old = contents(prepared.before);
    std::multiset<std::pair<char, std::string>> dropped;  // what a clean run does not keep
    const auto installedContents = contents(prepared.installed);
    std::set_difference(old.begin(), old.end(), installedContents.begin(), installedContents.end(),
                        std::inserter(dropped, dropped.end()));
    // Whether every file the installation writes is there in full.
    auto complete = [&](const Tree& tree) {
        for (const auto& [name, node] : prepared.installed) {
            if (old.count({node.type, node.data}) != 0) continue;
            if (tree.count(name) == 0 || !tree.at(name).sameContents(node)) return false;
        }
        return true;
    };
    int failures = 0;
    for (std::size_t at = 1; at <= prepared.log.size() && failures < 10; ++at) {
        plant(root.b(), prepared.before);
        FaultyCalls calls(root.b());
        calls.failAt = static_cast<int>(at);
        calls.kind = Fault::kill;
        HostRun killed = run(root, calls, scenario.words);  // it goes on, but nothing more reaches the disk
        std::string problems;
        if (!calls.killed()) problems += "not killed\n";
        if (root.outside() != outside) problems += "something outside the destination changed\n";
        const Tree left = snapshot(root.b());
        // Old contents may be gone only where the installation is complete
        // and durable already, and only those that a clean run drops too.
        std::multiset<std::pair<char, std::string>> missing;
        const auto kept = contents(left);
        std::set_difference(old.begin(), old.end(), kept.begin(), kept.end(), std::inserter(missing, missing.end()));
        if (!missing.empty() && (!includes(dropped, missing) || !complete(left))) {
            problems += "old contents lost:\n" + shown(left);
        }

        Tree putAside;  // what the killed run renamed away from its name
        for (const auto& [name, node] : left) {
            if (isKeptAsideName(name) || name == "AUTOEXEC.OLD" || name.rfind("OLDPE.", 0) == 0) putAside[name] = node;
        }
        FaultyCalls again(root.b());
        HostRun second = run(root, again, scenario.words);
        const Tree after = snapshot(root.b());
        if (second.status != exitCompleted) problems += "the second run fails:\n" + second.transcript;
        if (!complete(after)) problems += "the second run did not install everything:\n" + shown(after);
        for (const auto& [name, node] : putAside) {
            if (after.count(name) == 0 || !after.at(name).sameContents(node)) problems += "lost " + name + "\n";
        }
        if (!problems.empty()) {
            ++failures;
            ADD_FAILURE() << scenario.name << ": killed at call " << at << " (" << prepared.log[at - 1] << "):\n"
                          << problems << "transcript:\n"
                          << killed.transcript;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Installations, HostMatrix,
                         testing::Values(HostScenario{"plain",
                                                      {"PE"},
                                                      {{"PE.PRO", regular("my profile\r\n")},
                                                       {"PE.HLP", regular("my help\r\n", 0600)},
                                                       {"AUTOEXEC.BAT", regular("REM mine\r\n")}}},
                                         HostScenario{"crowded",
                                                      {"PE"},
                                                      {{"PE.PRO", regular("my profile")},
                                                       {"PE.HLP", regular("my help")},
                                                       {"OLDPE.HLP", regular("older help")},
                                                       {"VARNEL.COM", regular("old driver", 0755)},
                                                       {"P_PE.COM", regular("old menus")},
                                                       {"AUTOEXEC.BAT", regular("old autoexec")},
                                                       {"MOUSE.BAT", regular("old mouse", 0600)},
                                                       {"INSTAL00.$$$", regular("a user's file")},
                                                       {"README.TXT", regular("unrelated")}}},
                                         HostScenario{"lotus_autoexec_old",
                                                      {"LOTUS"},
                                                      {{"AUTOEXEC.BAT", regular("old autoexec")},
                                                       {"AUTOEXEC.OLD", regular("older autoexec")},
                                                       {"VARNEL.COM", regular("old driver")}}},
                                         HostScenario{"second_install",
                                                      {"PE"},
                                                      {{"PE.PRO", regular("my profile")},
                                                       {"PE.HLP", regular("my help")},
                                                       {"AUTOEXEC.BAT", regular("REM mine")}},
                                                      true},
                                         // Lower-case names: every file comes back under the very name it had;
                                         // oldpe.pro is found although OLDPE.PRO is asked for.
                                         HostScenario{"lower_case",
                                                      {"pe"},
                                                      {{"autoexec.bat", regular("old autoexec")},
                                                       {"pe.pro", regular("my profile")},
                                                       {"oldpe.pro", regular("older profile")},
                                                       {"pe.hlp", regular("my help")},
                                                       {"varnel.com", regular("old driver", 0700)},
                                                       {"Mouse.Bat", regular("old mouse")},
                                                       {"readme.txt", regular("unrelated")}}},
                                         // The user's own INSTAL00.$$$ and instal01.$$$ are never taken.
                                         HostScenario{"user_instal_files",
                                                      {"LOTUS"},
                                                      {{"INSTAL00.$$$", regular("a user's file")},
                                                       {"instal01.$$$", regular("another one")},
                                                       {"AUTOEXEC.BAT", regular("old autoexec")},
                                                       {"AUTOEXEC.OLD", regular("older autoexec")},
                                                       {"VARNEL.COM", regular("old driver")},
                                                       {"MOUSE.BAT", regular("old mouse")}}},
                                         // Links, to missing and to existing files, inside and outside the drive's
                                         // directory: each is the file in the way, never followed to write.
                                         HostScenario{"symbolic_links",
                                                      {"PE"},
                                                      {{"P_PE.COM", symlinkTo("gone.txt")},
                                                       {"VARNEL.COM", symlinkTo("../outside/VARNEL.COM")},
                                                       {"PE.PRO", symlinkTo("../outside/existing.txt")},
                                                       {"AUTOEXEC.BAT", symlinkTo("../outside/missing.bat")},
                                                       {"MOUSE.BAT", symlinkTo("mine.txt")},
                                                       {"mine.txt", regular("inside the drive")}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Before the first file kept aside is deleted, and before the completion is
// reported, every file written has been flushed before it was closed, and the
// directory after the last name the run created or renamed.
TEST(HostDurability, FlushesComeBeforeDeletesAndCompletion) {
    Root root("durability");
    plant(root.b(), {{"PE.PRO", regular("my profile")},
                     {"OLDPE.PRO", regular("older profile")},
                     {"VARNEL.COM", regular("old driver")},
                     {"AUTOEXEC.BAT", regular("old autoexec")},
                     {"AUTOEXEC.OLD", regular("older autoexec")},
                     {"MOUSE.BAT", regular("old mouse")}});
    FaultyCalls calls(root.b());
    calls.realSync = true;
    HostRun result = run(root, calls, {"PE"});
    ASSERT_EQ(result.status, exitCompleted) << result.transcript;

    std::set<std::string> unflushed;  // files written since their last fsync
    bool namesUnflushed = false;      // a name created or renamed since the directory's last fsync
    bool deletesUnflushed = false;
    int keptAsideDeletes = 0;
    bool completed = false;
    for (const std::string& event : calls.events) {
        std::string call = event.substr(0, event.find(' '));
        std::string path = event.substr(event.find(' ') + 1);
        if (call == "write") unflushed.insert(path);
        if (call == "fsync" && path == "B") namesUnflushed = deletesUnflushed = false;
        if (call == "fsync") unflushed.erase(path);
        if (call == "close") {
            EXPECT_EQ(unflushed.count(path), 0u) << path << " closed before it was flushed";
        }
        if (call == "rename" || (call == "open" && path != "B")) namesUnflushed = true;
        if (call == "unlink" && isKeptAsideName(path.substr(2))) {
            ++keptAsideDeletes;
            EXPECT_TRUE(unflushed.empty()) << "deleted " << path << " before the data was flushed";
            EXPECT_FALSE(namesUnflushed) << "deleted " << path << " before the directory was flushed";
            deletesUnflushed = true;
        }
        if (event.find("Installation of PE complete") != std::string::npos) {
            completed = true;
            EXPECT_TRUE(unflushed.empty());
            EXPECT_FALSE(namesUnflushed);
            EXPECT_FALSE(deletesUnflushed);
        }
    }
    EXPECT_EQ(keptAsideDeletes, 4);  // VARNEL.COM, PE.PRO, AUTOEXEC.BAT, MOUSE.BAT
    EXPECT_TRUE(completed);
}

// ---- One by one ----

struct LinkCase {
    const char* name;
    Tree before;
    Tree installedLinks;  // the links a completed run leaves (backups of links)
};

class HostLinks : public testing::TestWithParam<LinkCase> {};

// A completed run replaces each link (or backs it up, a link still); a failed
// one puts every link back as it was. Nothing is ever written outside.
TEST_P(HostLinks, AreFilesInTheWayNeverFollowed) {
    const LinkCase& c = GetParam();
    Root root(c.name);
    plant(root.b(), c.before);
    const Tree outside = root.outside();
    FaultyCalls calls(root.b());
    HostRun done = run(root, calls, {"LOTUS"});
    EXPECT_EQ(done.status, exitCompleted) << done.transcript;
    EXPECT_EQ(root.outside(), outside);
    Tree after = snapshot(root.b());
    for (const char* name : {"P_LOTUS.COM", "VARNEL.COM"}) {
        ASSERT_EQ(after.count(name), 1u) << name;
        EXPECT_EQ(after[name].type, 'f') << name;
        EXPECT_EQ(after[name].data, releaseBody(name)) << name;
    }
    EXPECT_EQ(after["AUTOEXEC.BAT"].type, 'f');
    EXPECT_EQ(after["MOUSE.BAT"].type, 'f');
    for (const auto& [name, node] : after) {
        if (node.type != 'l') continue;
        ASSERT_EQ(c.installedLinks.count(name), 1u) << name;
        EXPECT_EQ(node.data, c.installedLinks.at(name).data);
    }

    // The same with MOUSE.BAT a directory: the run rolls back.
    Tree failing = c.before;
    failing.erase("MOUSE.BAT");
    failing["MOUSE.BAT"] = directory();
    plant(root.b(), failing);
    FaultyCalls again(root.b());
    HostRun failed = run(root, again, {"LOTUS"});
    EXPECT_EQ(failed.status, exitFailed) << failed.transcript;
    EXPECT_EQ(shown(snapshot(root.b())), shown(failing));
    EXPECT_EQ(root.outside(), outside);
}

INSTANTIATE_TEST_SUITE_P(
    Links, HostLinks,
    testing::Values(
        // The case of issue 13: the create followed the link and wrote outside.
        LinkCase{"missing_outside",
                 {{"VARNEL.COM", symlinkTo("../outside/NEW.COM")}, {"AUTOEXEC.BAT", symlinkTo("../outside/A.BAT")}},
                 {{"AUTOEXEC.OLD", symlinkTo("../outside/A.BAT")}}},
        LinkCase{"existing_outside",
                 {{"VARNEL.COM", symlinkTo("../outside/existing.txt")},
                  {"P_LOTUS.COM", symlinkTo("/dev/null")},
                  {"MOUSE.BAT", symlinkTo("../outside")}},
                 {}},
        LinkCase{"missing_inside",
                 {{"VARNEL.COM", symlinkTo("nothing.here")}, {"varnel.lnk", symlinkTo("VARNEL.COM")}},
                 {{"varnel.lnk", symlinkTo("VARNEL.COM")}}},
        LinkCase{"existing_inside",
                 {{"varnel.com", symlinkTo("old.com")},
                  {"old.com", regular("old driver")},
                  {"AUTOEXEC.BAT", symlinkTo("old.com")}},
                 {{"AUTOEXEC.OLD", symlinkTo("old.com")}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Issue 13: a rollback after the first copies gave autoexec.bat, pe.pro and
// varnel.com back as AUTOEXEC.BAT, PE.PRO and VARNEL.COM.
TEST(HostNames, RollbackGivesBackLowerCaseNames) {
    Root root("lower-case-rollback");
    const Tree before = {{"autoexec.bat", regular("old autoexec")},
                         {"pe.pro", regular("my profile")},
                         {"varnel.com", regular("old driver")},
                         {"Pe.Hlp", regular("my help")},
                         {"MOUSE.BAT", directory()}};
    plant(root.b(), before);
    FaultyCalls calls(root.b());
    HostRun result = run(root, calls, {"PE"});
    EXPECT_EQ(result.status, exitFailed);
    EXPECT_NE(result.transcript.find("B:OLDPE.PRO restored to PE.PRO\n"), std::string::npos) << result.transcript;
    EXPECT_EQ(shown(snapshot(root.b())), shown(before));
}

// Issue 13: with the listing failing while OLDPE.PRO was looked up, the run
// took the user's oldpe.pro for absent and made a second OLDPE.PRO.
TEST(HostNames, AFailedLookupIsNoAbsence) {
    Root root("failed-lookup");
    const Tree before = {{"pe.pro", regular("my profile")}, {"oldpe.pro", regular("older profile")}};
    plant(root.b(), before);
    FaultyCalls probe(root.b());
    ASSERT_EQ(run(root, probe, {"PE"}).status, exitCompleted);
    // Every readdir and every lstat of the OLDPE.PRO lookups, failed in turn.
    int tried = 0;
    for (std::size_t at = 1; at <= probe.log.size(); ++at) {
        const std::string& call = probe.log[at - 1];
        bool lookup = call.rfind("readdir", 0) == 0 || call == "lstat B/OLDPE.PRO" || call == "lstat B/oldpe.pro";
        if (!lookup) continue;
        ++tried;
        plant(root.b(), before);
        FaultyCalls calls(root.b());
        calls.failAt = static_cast<int>(at);
        HostRun result = run(root, calls, {"PE"});
        std::set<std::string> dosNames;
        for (const auto& [name, node] : snapshot(root.b())) {
            std::string upper = name;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_TRUE(dosNames.insert(upper).second) << "two files named " << upper << " after " << call;
        }
        if (result.status == exitFailed) {
            EXPECT_EQ(snapshot(root.b()), before) << call;
        } else {
            EXPECT_EQ(result.status, exitCompleted);
            EXPECT_EQ(snapshot(root.b()).at("oldpe.pro"), before.at("oldpe.pro")) << call;
        }
    }
    EXPECT_GT(tried, 10);
}

}  // namespace
