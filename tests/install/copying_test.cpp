// Space estimate and check, free space on DOS 1, the copy with its marks and
// every failure message, and the rollback's order, through the fake DOS.
#include "install/copying.h"
#include "tests/install/support.h"

#include <gtest/gtest.h>

namespace {

// Everything of a command-line installation after the key wait.
std::string afterKey(const RunResult& run, const std::string& keyword) {
    // The summary is looked up for B: and COM1, so this serves only runs that keep both defaults.
    // When it is missing, the returned marker makes the comparison fail with a readable text.
    std::string key = summary(keyword, "B:", "COM1") + "\n";
    std::size_t at = run.transcript.find(key);
    return at == std::string::npos ? "<no summary>" : run.transcript.substr(at + key.size());
}

// The check must come out one byte short and then exactly equal, which fixes both the estimate and
// the comparison.
TEST(Space, EachFileCountsAtTheNextKilobyteAboveItsSize) {
    // Sizes 512, 1024 and 40,448 (records of 512): 1024 + 2048 + 40,960 + 2048.
    FakeDos dos;
    putRelease(dos);
    // 1000 bytes take two records of 512, hence 1024; as the next kilobyte must lie above the
    // size, this counts as 2048. The 40,000 bytes take 79 records, 40,448 bytes, and count as
    // 40,960. The last 2048 of the sum belongs to none of the three sized files.
    dos.disks[0]["P_PLAIN.COM"] = patternBytes(1000, 1);
    dos.disks[0]["PLAIN.COM"] = patternBytes(40000, 2);
    // One byte less than the 46,080 needed. Index 2 is B:, in the DOS numbering where 0 is the
    // default drive, 1 is A: and 3 is C:.
    dos.freeBytes[2] = 46079;
    RunResult run = runOnFake(dos, {"PLAIN"});
    EXPECT_EQ(run.status, exitFailed);
    EXPECT_EQ(afterKey(run, "PLAIN"),
              "Insufficient space on destination disk\n"
              "Need 46080 Bytes for installation\n"
              "Rerun installation when enough space is available\n");
    // The space is checked before anything is created, so a refusal has nothing to roll back.
    EXPECT_TRUE(dos.disks[2].empty());

    // Equal is enough; the file over 32,256 bytes is sized and copied whole.
    FakeDos exact;
    putRelease(exact);
    exact.disks[0]["P_PLAIN.COM"] = patternBytes(1000, 1);
    exact.disks[0]["PLAIN.COM"] = patternBytes(40000, 2);
    exact.freeBytes[2] = 46080;
    EXPECT_EQ(runOnFake(exact, {"PLAIN"}).status, exitCompleted);
    // The copy has the exact 40,000 bytes; rounding to records affects the estimate and not what
    // is written.
    EXPECT_EQ(exact.disks[2]["PLAIN.COM"], patternBytes(40000, 2));
    EXPECT_EQ(exact.disks[2]["P_PLAIN.COM"], patternBytes(1000, 1));
}

TEST(Space, EarlyEndsChangeNothing) {
    FakeDos missing;
    putRelease(missing);
    missing.disks[0].erase("VARNEL.COM");
    RunResult run = runOnFake(missing, {"LOTUS"});
    EXPECT_EQ(run.status, exitFailed);
    EXPECT_EQ(afterKey(run, "LOTUS"), "PC Varnel disk not in default drive\n");

    // afterKey cannot be used here, since its summary names B:, so the end of the transcript is
    // compared. The drive was typed in lower case and is reported in upper case.
    FakeDos noDrive;
    putRelease(noDrive);
    run = runOnFake(noDrive, {"LOTUS", "e:"});
    EXPECT_EQ(run.status, exitFailed);
    EXPECT_TRUE(run.transcript.ends_with(
        "Type any key to continue.....or Control-Break to abort\n\nInvalid destination device name E:\n"));

    FakeDos aborted;
    putRelease(aborted);
    // Code 3 is Control-C. The transcript ends with the prompt itself, so an abort prints no error
    // line.
    aborted.keys = {3};
    run = runOnFake(aborted, {"LOTUS"});
    EXPECT_EQ(run.status, exitFailed);
    EXPECT_TRUE(run.transcript.ends_with("Control-Break to abort\n"));
    EXPECT_TRUE(aborted.disks[2].empty());

    // 0x83 keeps its low 7 bits: Control-C as well.
    FakeDos highBit;
    putRelease(highBit);
    highBit.keys = {0x83};
    EXPECT_EQ(runOnFake(highBit, {"LOTUS"}).status, exitFailed);
    EXPECT_TRUE(highBit.disks[2].empty());
}

// Clusters 2 to 9 of a made-up 12-bit table: 2, 5, 8 and 9 free.
TEST(FreeSpace, Dos1CountsZeroEntriesOfTheAllocationTable) {
    // Entries 0 and 1 are reserved in a FAT, so cluster numbers begin at 2. A zero entry marks a
    // free cluster.
    const std::uint16_t entries[] = {0xFF8, 0xFFF, 0x000, 0x004, 0xFFF, 0x000, 0x007, 0xFFF, 0x000, 0x000};
    Bytes table(15, 0);
    for (std::size_t c = 0; c < std::size(entries); ++c) {
        // Two 12-bit entries share three bytes, so entry c starts at byte c + c/2. An even entry
        // fills that byte and the low half of the next; an odd one fills the high half of its
        // first byte and all of the next. Entry 6, 0x007, puts 07 in byte 9 and 0 in the low half
        // of byte 10; entry 7, 0xFFF, then makes byte 10 F0 and byte 11 FF. The masks keep the
        // neighbour's half.
        std::size_t offset = c + c / 2;
        if (c % 2 == 0) {
            table[offset] = static_cast<std::uint8_t>(entries[c]);
            table[offset + 1] = static_cast<std::uint8_t>((table[offset + 1] & 0xF0) | (entries[c] >> 8));
        } else {
            table[offset] = static_cast<std::uint8_t>((table[offset] & 0x0F) | (entries[c] & 0x0F) << 4);
            table[offset + 1] = static_cast<std::uint8_t>(entries[c] >> 4);
        }
    }
    // Two sectors of 512 bytes make a cluster of 1024, and the 8 clusters are numbers 2 to 9, four
    // of them free.
    AllocationInfo info{2, 512, 8, table.data(), table.size()};
    EXPECT_EQ(freeSpaceFromAllocation(info), 4 * 1024);
    // A table shorter than its cluster count says is not read past its end.
    info.tableSize = 9;
    // Nine bytes hold entries up to number 5, which lies in bytes 7 and 8; entry 6 would start at
    // byte 9. Of clusters 2 to 5, numbers 2 and 5 are free.
    EXPECT_EQ(freeSpaceFromAllocation(info), 2 * 1024);
    // The cluster size is kept to 16 bits, as DOS 1 kept it.
    info = AllocationInfo{128, 512, 8, table.data(), table.size()};
    // 128 sectors of 512 bytes are 65,536, which is 0 in 16 bits, so the four free clusters add up
    // to nothing.
    EXPECT_EQ(freeSpaceFromAllocation(info), 0);

    // Through queryFreeSpace: B: is selected for the count, then A: again.
    FakeDos dos;
    // DOS 1 answers the version call with 0, which sends the query to the allocation table.
    dos.version = 0;
    // A: has no zero entry at all, so a count made on the wrong drive would give 0 and not 4096.
    // These tables are indexed from 0 for A:, while queryFreeSpace takes 2 for B:.
    dos.dos1Drives[0] = {1, 512, 8, Bytes(15, 0xFF)};
    dos.dos1Drives[1] = {2, 512, 8, table};
    auto state = std::make_unique<InstallState>();
    initialiseState(*state, dos);
    EXPECT_EQ(queryFreeSpace(*state, 2), 4096);
    EXPECT_EQ(dos.currentDrive(), 0);
    // A drive that does not exist gives -1, which cannot be mistaken for a full disk's 0, and the
    // current drive must be A: again on this path too.
    EXPECT_EQ(queryFreeSpace(*state, 5), -1);
    EXPECT_EQ(dos.currentDrive(), 0);
}

// The marks are three for each copied file plus one per block: 3 + 3 for P_LOTUS.COM and 3 + 1 for
// VARNEL.COM.
TEST(Copy, BlockModeShowsOneMarkPerBlock) {
    FakeDos dos;
    putRelease(dos);
    // Blocks are 512 bytes, so 1300 bytes are two full blocks and one of 276. The short last block
    // must not be padded in the copy.
    dos.disks[0]["P_LOTUS.COM"] = patternBytes(1300, 9);  // three blocks
    dos.disks[0]["VARNEL.COM"] = patternBytes(512, 8);    // one block
    // Too little to hold the 1300-byte file at once, which forces it through in blocks.
    dos.memory = 1000;
    RunResult run = runOnFake(dos, {"LOTUS"});
    EXPECT_EQ(run.status, exitCompleted);
    EXPECT_EQ(afterKey(run, "LOTUS"),
              "Copying P_LOTUS.COM to drive B: . . . . . .  Completed\n"
              "Copying VARNEL.COM to drive B: . . . .  Completed\n"
              "Creating AUTOEXEC.BAT on drive B: . .  Completed\n"
              "Creating MOUSE.BAT on drive B: . .  Completed\n"
              "Installation of LOTUS complete\n");
    EXPECT_EQ(dos.disks[2]["P_LOTUS.COM"], patternBytes(1300, 9));
    EXPECT_EQ(dos.disks[2]["VARNEL.COM"], patternBytes(512, 8));
}

TEST(Copy, EmptyFiles) {
    FakeDos dos;
    putRelease(dos);
    dos.disks[0]["VARNEL.COM"] = Bytes{};
    RunResult run = runOnFake(dos, {"LOTUS"});
    EXPECT_EQ(run.status, exitCompleted);
    // The entry is counted first because operator[] would create a missing one, and the emptiness
    // check would then pass for a file that was never written.
    ASSERT_EQ(dos.disks[2].count("VARNEL.COM"), 1u);
    EXPECT_TRUE(dos.disks[2]["VARNEL.COM"].empty());
}

// A release file that changed after it was sized.
TEST(Copy, FileThatIsNotTheOneSized) {
    // The size handed to copyFile is 1024; one file is far shorter and the other a single byte
    // longer, and both must be refused.
    for (std::size_t length : {100u, 1025u}) {
        FakeDos dos;
        dos.disks[0]["P_LOTUS.COM"] = patternBytes(length, 3);
        // copyFile is called directly because a full run would size the file itself and find no
        // difference. The destination, normally set by the dialogue, is therefore filled in by
        // hand.
        auto state = std::make_unique<InstallState>();
        initialiseState(*state, dos);
        state->destination = "B:";
        DestinationFile file{};
        EXPECT_EQ(copyFile(*state, "P_LOTUS.COM", "P_LOTUS.COM", 1024, file), 1);
        EXPECT_EQ(dos.transcript, "Copying P_LOTUS.COM to drive B: . \nInvalid file P_LOTUS.COM on Varnel Disk\n");
        // The mismatch is found before the destination is created. The flag must stay false, since
        // a rollback deletes the files marked as created.
        EXPECT_FALSE(file.created);
        EXPECT_TRUE(dos.disks[2].empty());
    }
}

TEST(Copy, DiskThatFillsUp) {
    // With no room nothing of the 300 bytes is stored, with 100 only a part. Both are short writes
    // and must give the same message and the same rollback.
    for (std::uint64_t room : {0u, 100u}) {
        FakeDos dos;
        putRelease(dos);
        dos.disks[0]["P_LOTUS.COM"] = patternBytes(300, 4);
        // This limits what the writes can store and not the free space reported beforehand, so the
        // space check passes and the disk fills during the copy.
        dos.diskRoom[2] = room;
        RunResult run = runOnFake(dos, {"LOTUS"});
        EXPECT_EQ(run.status, exitFailed);
        EXPECT_EQ(afterKey(run, "LOTUS"),
                  "Copying P_LOTUS.COM to drive B: . . . . \n"
                  "Not enough room on drive B:\n"
                  "\n"
                  "B:P_LOTUS.COM deleted\n"
                  "Error detected installing LOTUS\n"
                  "Resolve problem and repeat installation\n");
        EXPECT_TRUE(dos.disks[2].empty());
    }
}

// One fault, placed by the kind of call and its occurrence, with the text it must produce. As the
// fault is found in the log of a good run, a row needs no absolute call numbers.
struct CopyFault {
    const char* call;  // log prefix of the call that fails
    int occurrence;    // which such call
    FaultKind kind;
    std::uint32_t memory;  // small forces block mode
    const char* copyLine;  // what follows "Copying P_LOTUS.COM to drive B: "
    bool created;          // the failed copy had created its file
};

class CopyFailure : public testing::TestWithParam<CopyFault> {};

// Runs the installation twice: once without a fault to learn the sequence of calls, then again
// with the chosen call failing. Both runs start from the same disks and are the same up to that
// call.
TEST_P(CopyFailure, PrintsItsMessageAndRollsBack) {
    const CopyFault& c = GetParam();
    FakeDos probe;
    putRelease(probe);
    // The memory must match the second run's, because block mode makes a different sequence of
    // calls and the index would point at another one.
    probe.memory = c.memory;
    ASSERT_EQ(runOnFake(probe, {"LOTUS"}).status, exitCompleted);

    FakeDos dos;
    putRelease(dos);
    dos.memory = c.memory;
    dos.failAt = callIndex(probe.log, c.call, c.occurrence);
    dos.faultKind = c.kind;
    // Stops a row whose call does not occur in the good run, which would otherwise test no fault.
    ASSERT_NE(dos.failAt, 0) << c.call;
    RunResult run = runOnFake(dos, {"LOTUS"});
    EXPECT_EQ(run.status, exitFailed);
    // The line about the deleted file appears only when the failed copy had got as far as creating
    // it; a failure before that has nothing to remove.
    std::string expected = std::string("Copying P_LOTUS.COM to drive B: ") + c.copyLine + "\n" +
                           (c.created ? "B:P_LOTUS.COM deleted\n" : "") +
                           "Error detected installing LOTUS\nResolve problem and repeat installation\n";
    EXPECT_EQ(afterKey(run, "LOTUS"), expected);
    EXPECT_TRUE(dos.disks[2].empty());
}

// Whole-file mode reads the source before it creates the destination, so its read failure shows
// one mark and deletes nothing. In block mode the destination already exists at the first read, so
// the same fault shows three marks and a deletion. A write that fails is reported as a write
// error, one that stores too little as lack of room.
INSTANTIATE_TEST_SUITE_P(Messages, CopyFailure,
                         testing::Values(CopyFault{"open P_LOTUS.COM", 1, FaultKind::fail, 1u << 20,
                                                   ". \nVarnel disk not in default drive\n", false},
                                         CopyFault{"memory", 1, FaultKind::fail, 1u << 20,
                                                   ". \nInsufficient Memory for installation\n", false},
                                         CopyFault{"read P_LOTUS.COM", 1, FaultKind::fail, 1u << 20,
                                                   ". \nError reading P_LOTUS.COM from Varnel Disk\n", false},
                                         CopyFault{"create B:P_LOTUS.COM", 1, FaultKind::fail, 1u << 20,
                                                   ". . \nUnable to create P_LOTUS.COM on drive B:\n", false},
                                         CopyFault{"write P_LOTUS.COM", 1, FaultKind::fail, 1u << 20,
                                                   ". . . . \nError writing P_LOTUS.COM on drive B:\n", true},
                                         CopyFault{"write P_LOTUS.COM", 1, FaultKind::storeHalf, 1u << 20,
                                                   ". . . . \nNot enough room on drive B:\n", true},
                                         CopyFault{"write P_LOTUS.COM", 1, FaultKind::storeNothing, 1u << 20,
                                                   ". . . . \nNot enough room on drive B:\n", true},
                                         // The second close of that name is the destination's.
                                         CopyFault{"close P_LOTUS.COM", 2, FaultKind::fail, 1u << 20,
                                                   ". . . . \nUnable to create P_LOTUS.COM on drive B:\n", true},
                                         // Block mode ("disk" in lower case in this message).
                                         CopyFault{"read P_LOTUS.COM", 1, FaultKind::fail, 600,
                                                   ". . . \nError reading P_LOTUS.COM from Varnel disk\n", true},
                                         CopyFault{"write P_LOTUS.COM", 1, FaultKind::storeHalf, 600,
                                                   ". . . \nNot enough room on drive B:\n", true}));

// The order of the renames, deletes and restores of a failed PE installation.
TEST(RollBack, DeletesThenRestoresInListOrder) {
    FakeDos probe;
    putRelease(probe);
    // The probe needs the same two old files as the real run, since their renames are calls in the
    // log and shift the index of each later one.
    probe.disks[2]["PE.PRO"] = bytesOf("my profile");
    probe.disks[2]["PE.HLP"] = bytesOf("my help");
    ASSERT_EQ(runOnFake(probe, {"PE"}).status, exitCompleted);

    FakeDos dos;
    putRelease(dos);
    dos.disks[2] = {{"PE.PRO", bytesOf("my profile")}, {"PE.HLP", bytesOf("my help")}};
    Disk before = dos.disks[2];
    // PE.HLP is the last program file copied, so three finished copies and two backups are there
    // to undo. PE.HLP itself was never created and gets no delete.
    dos.failAt = callIndex(probe.log, "create B:PE.HLP");
    RunResult run = runOnFake(dos, {"PE"});
    EXPECT_EQ(run.status, exitFailed);
    // New files are deleted before backups are restored: PE.PRO must be gone before OLDPE.PRO can
    // take its name back.
    EXPECT_EQ(afterKey(run, "PE"),
              "B:PE.PRO renamed to OLDPE.PRO\n"
              "B:PE.HLP renamed to OLDPE.HLP\n" +
                  copyLine("P_PE.COM", "B:") + copyLine("VARNEL.COM", "B:") + copyLine("PE.PRO", "B:") +
                  "Copying PE.HLP to drive B: . . \n"
                  "Unable to create PE.HLP on drive B:\n"
                  "\n"
                  "B:P_PE.COM deleted\n"
                  "B:VARNEL.COM deleted\n"
                  "B:PE.PRO deleted\n"
                  "B:OLDPE.PRO restored to PE.PRO\n"
                  "B:OLDPE.HLP restored to PE.HLP\n"
                  "Error detected installing PE\n"
                  "Resolve problem and repeat installation\n");
    // The whole disk is compared, so a leftover file, a missing one or changed contents all fail.
    EXPECT_EQ(dos.disks[2], before);

    std::vector<std::string> changes;
    // Only renames and deletes are kept from the log, including renames that found no file and
    // printed nothing. PE.PRO and PE.HLP fall in that group the second time, as they were already
    // renamed to their backups.
    for (const std::string& line : dos.log) {
        if (line.rfind("rename", 0) == 0 || line.rfind("delete", 0) == 0) changes.push_back(line);
    }
    // Each keep-aside rename of a file that is not there is tried once.
    EXPECT_EQ(changes, (std::vector<std::string>{
                           "rename AUTOEXEC.BAT AUTOEXEC.OLD",
                           "rename PE.PRO OLDPE.PRO",
                           "rename PE.HLP OLDPE.HLP",
                           "rename P_PE.COM INSTAL00.$$$",
                           "rename VARNEL.COM INSTAL00.$$$",
                           "rename PE.PRO INSTAL00.$$$",
                           "rename PE.HLP INSTAL00.$$$",
                           "delete B:P_PE.COM",
                           "delete B:VARNEL.COM",
                           "delete B:PE.PRO",
                           "rename OLDPE.PRO PE.PRO",
                           "rename OLDPE.HLP PE.HLP",
                       }));
    // Each file comes back under the name it had on the disk.
    EXPECT_EQ(dos.spellings, (std::vector<std::string>{"PE.PRO", "PE.HLP"}));
}

// A file that the run replaces without a backup of its own comes back too.
TEST(RollBack, ReplacedFilesComeBack) {
    FakeDos dos;
    putRelease(dos);
    // AUTOEXEC.OLD already exists, so AUTOEXEC.BAT cannot be renamed to it. The old AUTOEXEC.BAT
    // has to be kept aside another way, and the older backup must survive.
    dos.disks[2] = {{"AUTOEXEC.BAT", bytesOf("old autoexec")},
                    {"AUTOEXEC.OLD", bytesOf("older autoexec")},
                    {"VARNEL.COM", bytesOf("old driver")},
                    {"MOUSE.BAT", bytesOf("old mouse")}};
    Disk before = dos.disks[2];
    // Copied before a fault is set, so the probe runs through on the same starting disk and leaves
    // dos untouched.
    FakeDos probe = dos;
    ASSERT_EQ(runOnFake(probe, {"LOTUS"}).status, exitCompleted);
    EXPECT_EQ(probe.disks[2]["AUTOEXEC.OLD"], bytesOf("older autoexec"));
    EXPECT_EQ(probe.disks[2]["AUTOEXEC.BAT"], bytesOf("DATE\r\nTIME\r\nMOUSE LOTUS\x1A"));
    // The four old names plus P_LOTUS.COM make five; a sixth would be a file kept aside and
    // forgotten.
    EXPECT_EQ(probe.disks[2].size(), 5u);  // nothing kept aside is left

    // Closing MOUSE.BAT comes after the other files have been replaced, so the rollback has all of
    // them to bring back.
    dos.failAt = callIndex(probe.log, "close MOUSE.BAT");
    RunResult run = runOnFake(dos, {"LOTUS"});
    EXPECT_EQ(run.status, exitFailed);
    // Files kept aside this way return without a "restored" line; only the deletions are printed.
    EXPECT_TRUE(
        run.transcript.ends_with("Creating MOUSE.BAT on drive B: . . \n"
                                 "B:P_LOTUS.COM deleted\n"
                                 "B:VARNEL.COM deleted\n"
                                 "B:AUTOEXEC.BAT deleted\n"
                                 "B:MOUSE.BAT deleted\n"
                                 "Error detected installing LOTUS\n"
                                 "Resolve problem and repeat installation\n"))
        << run.transcript;
    EXPECT_EQ(dos.disks[2], before);
    // Just the three files that were moved come back. AUTOEXEC.OLD was not touched, and
    // P_LOTUS.COM had no earlier version.
    EXPECT_EQ(dos.spellings, (std::vector<std::string>{"VARNEL.COM", "AUTOEXEC.BAT", "MOUSE.BAT"}));
}

}  // namespace

namespace {

// With a destination such as C:ANY a backup lands where DOS puts a rename,
// on that drive under the plain backup name; a rollback renames it back
// from there to the name it had.
TEST(RollBack, NamePrefixBackupsStayOnTheDriveAndComeBack) {
    // The text after the colon is put before each file name, so PE.PRO is looked for as ANYPE.PRO
    // on drive 3, C:.
    FakeDos dos;
    putRelease(dos);
    dos.disks[3] = {{"ANYPE.PRO", bytesOf("my profile")}};
    RunResult run = runOnFake(dos, {"PE", "c:any"});
    EXPECT_EQ(run.status, exitCompleted);
    EXPECT_NE(run.transcript.find("C:ANYPE.PRO renamed to OLDPE.PRO\n"), std::string::npos);
    // The backup name takes no prefix: the old file is OLDPE.PRO, not ANYOLDPE.PRO, and the
    // release file takes over ANYPE.PRO.
    EXPECT_EQ(dos.disks[3]["OLDPE.PRO"], bytesOf("my profile"));
    EXPECT_EQ(dos.disks[3]["ANYPE.PRO"], releaseContents("PE.PRO"));
    // ANYAUTOEXEC is longer than the 8 characters a DOS name may have and is cut to ANYAUTOE.
    EXPECT_EQ(dos.disks[3]["ANYAUTOE.BAT"], bytesOf("DATE\r\nTIME\r\nMOUSE PE\x1A"));
}

}  // namespace
