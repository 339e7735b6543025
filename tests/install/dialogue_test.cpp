// Normalisation, the three selections, the text pool, and the tables.
#include "tests/install/support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The state is tied to the fake DOS: the calls below pass only the state, yet their output lands
// in dos.transcript. dos is declared first so that it is built before the state and destroyed
// after it.
struct Fixture {
    FakeDos dos;
    std::unique_ptr<InstallState> state = std::make_unique<InstallState>();
    Fixture() { initialiseState(*state, dos); }
};

// The text left after options are taken out, and the state they leave behind. argumentsGiven
// counts option signs, valid or not, while portSelections counts only those that chose a port.
struct NormaliseCase {
    const char* text;
    const char* normalised;
    std::uint16_t noAutoexec;
    std::uint16_t port;
    std::uint16_t portSelections;
    std::uint16_t argumentsGiven;
    const char* printed;
};

class Normalise : public testing::TestWithParam<NormaliseCase> {};

TEST_P(Normalise, UpperCasesAndActsOnOptions) {
    const NormaliseCase& c = GetParam();
    Fixture f;
    EXPECT_STREQ(normaliseText(*f.state, c.text), c.normalised);
    EXPECT_EQ(f.state->noAutoexec, c.noAutoexec);
    EXPECT_EQ(f.state->port, c.port);
    EXPECT_EQ(f.state->portSelections, c.portSelections);
    EXPECT_EQ(f.state->argumentsGiven, c.argumentsGiven);
    EXPECT_EQ(f.dos.transcript, c.printed);
}

// An option is the sign and exactly one character. In "c:/1x" the 1 chooses the port and the x
// stays in the text; in "//m" the second slash is taken as the option's letter, so M remains.
// Spaces are kept, as "LOTUS " shows, which matters to the exact matching further on.
INSTANTIATE_TEST_SUITE_P(
    Texts, Normalise,
    testing::Values(NormaliseCase{"lotus", "LOTUS", 0, 0, 0, 0, ""},
                    NormaliseCase{"lotus /2", "LOTUS ", 0, 2, 1, 1, ""}, NormaliseCase{"-m/d", "", 1, 3, 1, 2, ""},
                    NormaliseCase{"c:/1x", "C:X", 0, 1, 1, 1, ""},
                    NormaliseCase{"a/xb-q", "AB", 0, 0, 0, 2, "Invalid option /X\nInvalid option /Q\n"},
                    NormaliseCase{"//m", "M", 0, 0, 0, 1, "Invalid option //\n"},
                    // A sign at the very end has no letter: reported, and nothing past the end is read.
                    NormaliseCase{"c:/", "C:", 0, 0, 0, 1, "Invalid option /\n"},
                    NormaliseCase{"x-", "X", 0, 0, 0, 1, "Invalid option /\n"},
                    NormaliseCase{" a b ", " A B ", 0, 0, 0, 0, ""}));

struct DestinationCase {
    const char* text;
    const char* destination;  // nullptr: none chosen
    const char* printed;
};

class Destination : public testing::TestWithParam<DestinationCase> {};

// A refused text must leave the destination null, so the caller can tell that no choice was made
// and ask again.
TEST_P(Destination, AcceptsDriveTextsOnly) {
    const DestinationCase& c = GetParam();
    Fixture f;
    selectDestination(*f.state, c.text);
    if (c.destination == nullptr) {
        EXPECT_EQ(f.state->destination, nullptr);
    } else {
        ASSERT_NE(f.state->destination, nullptr);
        EXPECT_STREQ(f.state->destination, c.destination);
    }
    EXPECT_EQ(f.dos.transcript, c.printed);
}

// A lone letter gets its colon, and a text that is empty once its options are gone means B:. The
// length limit comes from 17 + 12 characters plus the ending zero, exactly 30; with one more
// letter it would be 31.
INSTANTIATE_TEST_SUITE_P(Texts, Destination,
                         testing::Values(DestinationCase{"c", "C:", ""}, DestinationCase{"C:ANY", "C:ANY", ""},
                                         DestinationCase{"", "B:", ""}, DestinationCase{"/m", "B:", ""},
                                         DestinationCase{"1:", nullptr, "Invalid Destination Device Name 1:\n"},
                                         DestinationCase{"q1", nullptr, "Invalid Destination Device Name Q1\n"},
                                         DestinationCase{" c:", nullptr, "Invalid Destination Device Name  C:\n"},
                                         // The longest text that leaves room for a 12-character name in 30 bytes.
                                         DestinationCase{"c:abcdefghijklmno", "C:ABCDEFGHIJKLMNO", ""},
                                         DestinationCase{"c:abcdefghijklmnop", nullptr,
                                                         "Invalid Destination Device Name C:ABCDEFGHIJKLMNOP\n"}));

// Port 0 means none chosen; 1 and 2 are COM1 and COM2, and 3 is chosen by COMD, DAVONG or the
// option /d.
struct PortCase {
    const char* text;
    std::uint16_t port;
    std::uint16_t portSelections;
    const char* printed;
};

class Port : public testing::TestWithParam<PortCase> {};

TEST_P(Port, ChoosesByNameOrOption) {
    const PortCase& c = GetParam();
    Fixture f;
    selectPort(*f.state, c.text);
    EXPECT_EQ(f.state->port, c.port);
    EXPECT_EQ(f.state->portSelections, c.portSelections);
    EXPECT_EQ(f.dos.transcript, c.printed);
}

// An empty text means COM1. A trailing space is not trimmed, so "com1 " is refused, and a refusal
// leaves both the port and its count at 0.
INSTANTIATE_TEST_SUITE_P(Texts, Port,
                         testing::Values(PortCase{"com1", 1, 1, ""}, PortCase{"", 1, 1, ""}, PortCase{"COM2", 2, 1, ""},
                                         PortCase{"comd", 3, 1, ""}, PortCase{"Davong", 3, 1, ""},
                                         PortCase{"com3", 0, 0, "Invalid Communications Device COM3\n"},
                                         PortCase{"com1 ", 0, 0, "Invalid Communications Device COM1 \n"},
                                         // An option in the text decides; the rest of the text is not looked at.
                                         PortCase{"nonsense /d", 3, 1, ""}));

TEST(Application, MatchesKeywordsExactlyAndSynonymsShareRows) {
    Fixture f;
    selectApplication(*f.state, "multiplan");
    ASSERT_NE(f.state->application, nullptr);
    EXPECT_STREQ(f.state->application->keyword, "MULTIPLAN");
    // Saved because the next selection replaces the application. The pointers are compared, so a
    // synonym must share the very same rows and not hold an equal copy.
    const FileEntry* multiplanRows = f.state->application->fileList;
    selectApplication(*f.state, "mp80");
    EXPECT_EQ(f.state->application->fileList, multiplanRows);
    EXPECT_EQ(f.dos.transcript, "");

    Fixture g;
    selectApplication(*g.state, "lotus ");
    // Once the option is removed an empty keyword is left. Unlike the destination and the port,
    // the application has no default, so it is reported as undefined.
    selectApplication(*g.state, "/2");
    EXPECT_EQ(g.state->application, nullptr);
    EXPECT_EQ(g.dos.transcript, "Undefined Application Name: LOTUS \nUndefined Application Name: \n");
}

TEST(Tables, SynonymsAndListsHoldTheirFiles) {
    auto find = [](const char* keyword) -> const AppEntry& {
        for (const AppEntry& entry : applicationTable) {
            if (std::strcmp(entry.keyword, keyword) == 0) return entry;
        }
        // A missing keyword ends the test with the keyword as its message, and no reference to a
        // nonexistent entry is returned.
        throw std::runtime_error(keyword);
    };
    // The first element names std::pair so that the list's type can be deduced; the others can
    // then be bare braces.
    for (auto [a, b] : {std::pair{"MULTIPLAN", "MP80"},
                        {"VISICALC", "VC80"},
                        {"SUPERCALC", "SC3"},
                        {"WORDSTAR", "WS"},
                        {"MICROSOFT", "ALTDRIVE"},
                        {"FLASHCALC", "FC"}}) {
        EXPECT_EQ(find(a).fileList, find(b).fileList) << a;
        EXPECT_EQ(find(a).fileCount, find(b).fileCount) << a;
    }
    EXPECT_EQ(find("PLAIN").fileCount, 3);
    EXPECT_STREQ(find("PLAIN").fileList[2].sourceName, "PLAIN.COM");
    // A null batch name is allowed in this table, so code that uses it must test for null first.
    EXPECT_EQ(find("ALTDRIVE").batchName, nullptr);
    EXPECT_EQ(find("ALTDRIVE").fileCount, 1);
    EXPECT_STREQ(find("PE").fileList[3].backupName, "OLDPE.HLP");
}

// The pool never overflows, and the destination survives however many
// answers follow it.
TEST(TextPool, FillsWithoutOverflowAndKeepsTheDestination) {
    // The destination lives in the same pool as the answers, so space reclaimed for new answers
    // must not include it.
    Fixture f;
    selectDestination(*f.state, "c:sub");
    std::string longAnswer(70, 'q');
    // Forty answers of 70 characters are 2800, far more than the pool can hold, so space must be
    // reused. A pointer from an earlier answer therefore cannot be relied on after later calls.
    for (int i = 0; i < 40; ++i) {
        const char* text = normaliseText(*f.state, longAnswer.c_str());
        EXPECT_EQ(std::strlen(text), 70u);
        ASSERT_LE(f.state->pool.fill, textPoolSize);
    }
    EXPECT_STREQ(f.state->destination, "C:SUB");

    // A text longer than the whole pool is cut; options after the cut still act.
    std::string huge(600, 'a');
    huge += "/2";
    const char* text = normaliseText(*f.state, huge.c_str());
    // The cut answer must be short enough to leave the stored destination its place.
    EXPECT_LT(std::strlen(text), textPoolSize - std::strlen("C:SUB"));
    EXPECT_EQ(f.state->port, 2);
    EXPECT_STREQ(f.state->destination, "C:SUB");
    EXPECT_LE(f.state->pool.fill, textPoolSize);
}

// A lone drive letter at the very end of the pool still gets its colon.
TEST(TextPool, LoneDriveLetterAtTheEnd) {
    // Sixteen filler lengths move the place where the letter is stored one byte at a time. Adding
    // the colon makes the text one byte longer than the answer, which matters when the letter is
    // the last thing that fits.
    for (std::size_t filler = 240; filler < 256; ++filler) {
        Fixture f;
        std::string text(filler, 'z');
        normaliseText(*f.state, text.c_str());
        selectDestination(*f.state, "d");
        ASSERT_NE(f.state->destination, nullptr);
        EXPECT_STREQ(f.state->destination, "D:");
        EXPECT_LE(f.state->pool.fill, textPoolSize);
        // One more answer checks that the added colon counts as part of the destination and is not
        // overwritten.
        normaliseText(*f.state, "more text after the destination");
        EXPECT_STREQ(f.state->destination, "D:");
    }
}

TEST(TextPool, ManyBadAnswersThenAnInstallation) {
    FakeDos dos;
    putRelease(dos);
    // Refused application names are asked for again, so 30 bad lines fill the pool several times
    // before a good one arrives.
    for (int i = 0; i < 30; ++i) dos.lines.push_back(std::string(79, 'x'));
    dos.lines.push_back("lotus");
    dos.lines.push_back("b");
    dos.lines.push_back("");
    // The same again for the port, now with a chosen application and destination that have to
    // survive.
    for (int i = 0; i < 30; ++i) dos.lines.push_back(std::string(79, 'y'));
    dos.lines.push_back("com2");
    RunResult run = runOnFake(dos, {});
    EXPECT_EQ(run.status, exitCompleted);
    // The summary proves that both earlier choices are intact after the second flood, and the
    // batch file that the chosen port reached the installation as /2.
    EXPECT_NE(run.transcript.find(summary("LOTUS", "B:", "COM2")), std::string::npos);
    EXPECT_EQ(dos.disks[2]["MOUSE.BAT"], bytesOf("VARNEL /2\r\nP_%1\r\n%1 %2\x1A"));
}

}  // namespace
