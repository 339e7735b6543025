// Golden dialogues: the real install program on real directories. Each case
// gives the command-line words, the bytes on standard input, the release disk
// (the current directory), the destination drives before the run, and then
// the exact standard output, the exit status and the exact contents of the
// destination drives afterwards. Every expectation below is written out from
// the installer's documented behaviour, line by line and byte by byte.
#include <gtest/gtest.h>

#include "tests/install/program_runner.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A drive's contents: host file name -> bytes. A directory is shown by kDirectory.
using Drive = std::map<std::string, std::string>;
const std::string kDirectory = std::string("\0<directory>", 12);

// Release files carry their own name and bytes that a text-mode copy would
// change (CR LF, a lone LF, Control-Z, NUL, 8-bit bytes).
std::string body(const std::string& name) {
    return name + "\r\n\x1A\n" + std::string(1, '\0') + "\xFF\xB3 end of " + name;
}

Drive release(std::initializer_list<const char*> names) {
    Drive drive;
    for (const char* name : names) drive[name] = body(name);
    return drive;
}

const Drive kLotusRelease = release({"P_LOTUS.COM", "VARNEL.COM"});
const Drive kFullRelease = release({"P_LOTUS.COM", "P_MP80.COM", "P_PE.COM", "P_VC80.COM", "P_SC3.COM", "P_WRITE.COM",
                                    "P_VW.COM", "P_WS.COM", "P_WP.COM", "ALTDRIVE.COM", "P_FC.COM", "P_DBASE.COM",
                                    "P_PLAIN.COM", "VARNEL.COM", "PLAIN.COM", "PE.PRO", "PE.HLP"});

// The dialogue's fixed texts.
const std::string kBanner = "INSTALL V1.10  Copyright (C) 1985 Kestrix Corporation\n";
const std::string kIntro = "Type Control-Break to abort installation\n\n";
const std::string kApplications =
    "Installable Applications are:\n"
    "   LOTUS    (Lotus 1-2-3)\n"
    "   MP80     (Multiplan)\n"
    "   VC80     (VisiCalc)\n"
    "   FC       (FlashCalc)\n"
    "   SC3      (SuperCalc 3)\n"
    "   WP       (Multimate)\n"
    "   WS       (WordStar)\n"
    "   VW       (Volkswriter)\n"
    "   PE       (IBM Personal Editor)\n"
    "   WRITE    (PFS:WRITE)\n"
    "   DBASE    (dBase II)\n"
    "   ALTDRIVE  (Microsoft Word...)\n"
    "   PLAIN    (Generic pop-up menus)\n";
// Prompts, each followed by the line feed written after an answer read from a pipe.
const std::string kAskApplication = "Enter Application Name: \n";
const std::string kAskDestination = "\nEnter Destination Device [default = B:]: \n";
const std::string kAskAutoexec = "\nDo you want an AUTOEXEC.BAT file? (Y/N) [default = Y]: \n";
const std::string kPorts = "\nPossible Communication Ports are:\n    COM1, COM2, COMD (Davong COM2)\n";
const std::string kAskPort = "Enter Communication Port [default = COM1]: \n";
const std::string kTwoPorts = "\nMore than one Communication Port specified\n";
const std::string kBreak = "^C\n";

std::string summary(const std::string& keyword, const std::string& destination, const std::string& port) {
    return "\n\nInstalling " + keyword + "\nCopy of Kestrix release disk must be on default drive\n" + keyword +
           " disk must be in drive " + destination + "\nKestrix is attached to " + port +
           "\n\nType any key to continue.....or Control-Break to abort\n";
}
// What follows the key: a line end.
const std::string kKey = "\n";

std::string copied(const std::string& name, const std::string& destination) {
    return "Copying " + name + " to drive " + destination + " . . . .  Completed\n";
}
std::string created(const std::string& name, const std::string& destination) {
    return "Creating " + name + " on drive " + destination + " . .  Completed\n";
}
std::string complete(const std::string& keyword) { return "Installation of " + keyword + " complete\n"; }
std::string failed(const std::string& keyword) {
    return "Error detected installing " + keyword + "\nResolve problem and repeat installation\n";
}

std::string autoexecBat(const std::string& command) { return "DATE\r\nTIME\r\n" + command + "\x1A"; }
std::string mouseBat(char port) { return std::string("VARNEL /") + port + "\r\nP_%1\r\n%1 %2\x1A"; }

// The LOTUS files after an installation with AUTOEXEC.BAT on the given port.
Drive lotusInstalled(char port) {
    return {{"P_LOTUS.COM", body("P_LOTUS.COM")},
            {"VARNEL.COM", body("VARNEL.COM")},
            {"AUTOEXEC.BAT", autoexecBat("MOUSE LOTUS")},
            {"MOUSE.BAT", mouseBat(port)}};
}
// The console lines of a LOTUS installation with AUTOEXEC.BAT, from the key on.
std::string lotusLines(const std::string& destination, const std::string& keyword = "LOTUS") {
    return kKey + copied("P_LOTUS.COM", destination) + copied("VARNEL.COM", destination) +
           created("AUTOEXEC.BAT", destination) + created("MOUSE.BAT", destination) + complete(keyword);
}

Drive with(Drive drive, const Drive& more) {
    for (const auto& [name, contents] : more) drive[name] = contents;
    return drive;
}

struct Dialogue {
    std::string name;
    std::vector<std::string> words;
    std::string input;
    Drive releaseDisk;
    Drive beforeB;
    std::string transcript;
    int status;
    Drive afterB;
    Drive beforeC = {};
    Drive afterC = {};
    bool namesCaseBlind = false;  // compare destination names without regard to case
};

const Drive kOldAutoexec = {{"AUTOEXEC.BAT", "REM the user's own\r\nPROMPT $P$G\r\n\x1A"}};

// One case a row, laid out by hand.
// clang-format off
std::vector<Dialogue> dialogues() {
    std::vector<Dialogue> cases;

    // ---- The command line and the dialogue ----

    // The application alone on the command line: B:, COM1 and AUTOEXEC.BAT
    // without a question; only the key is read (the rest of the input stays).
    cases.push_back({"lotus_alone", {"LOTUS"}, "xyz\n", kLotusRelease, {},
                     kBanner + summary("LOTUS", "B:", "COM1") + lotusLines("B:"), 0, lotusInstalled('1')});

    // No words: everything asked, each list shown once however often its
    // prompt repeats; a trailing blank matches no keyword; an empty destination
    // is B:, an empty AUTOEXEC answer keeps it, an empty port answer is COM1.
    cases.push_back({"prompted_everything", {}, "foo\nlotus \nlotus\n\n\nbad\n\nx", kLotusRelease, {},
                     kBanner + kIntro + kApplications + kAskApplication + "Undefined Application Name: FOO\n" +
                         kAskApplication + "Undefined Application Name: LOTUS \n" + kAskApplication +
                         kAskDestination + kAskAutoexec + kPorts + kAskPort +
                         "Invalid Communications Device BAD\n" + kAskPort + summary("LOTUS", "B:", "COM1") +
                         lotusLines("B:"),
                     0, lotusInstalled('1')});

    // "LOTUS /2" as an answer: the option chooses COM2 and removes itself, the
    // blank stays, so the name is "LOTUS " and unknown; the option still counts,
    // so neither the AUTOEXEC question nor the port prompt comes.
    cases.push_back({"option_in_answer_with_blank", {}, "LOTUS /2\nLOTUS\n\nx", kLotusRelease, {},
                     kBanner + kIntro + kApplications + kAskApplication + "Undefined Application Name: LOTUS \n" +
                         kAskApplication + kAskDestination + summary("LOTUS", "B:", "COM2") + lotusLines("B:"),
                     0, lotusInstalled('2')});

    cases.push_back({"option_in_answer", {}, "lotus/2\n\nx", kLotusRelease, {},
                     kBanner + kIntro + kApplications + kAskApplication + kAskDestination +
                         summary("LOTUS", "B:", "COM2") + lotusLines("B:"),
                     0, lotusInstalled('2')});

    // An option in the AUTOEXEC answer chooses the port: no port prompt.
    cases.push_back({"option_in_autoexec_answer", {}, "lotus\n\nyes-d\nx", kLotusRelease, {},
                     kBanner + kIntro + kApplications + kAskApplication + kAskDestination + kAskAutoexec +
                         summary("LOTUS", "B:", "COMD") + lotusLines("B:"),
                     0, lotusInstalled('D')});

    cases.push_back({"unknown_word_then_application", {"FOO", "LOTUS", "C:"}, "x", kLotusRelease, {},
                     kBanner + "Undefined Application Name: FOO\n" + summary("LOTUS", "C:", "COM1") + lotusLines("C:"),
                     0, {}, {}, lotusInstalled('1')});

    // Command-line words are upper-cased like answers.
    cases.push_back({"lower_case_words", {"lotus", "c:"}, "x", kLotusRelease, {},
                     kBanner + summary("LOTUS", "C:", "COM1") + lotusLines("C:"), 0, {}, {}, lotusInstalled('1')});

    // A word of options only, where the application is expected, is an empty name.
    cases.push_back({"options_only_word_as_application", {"/2", "LOTUS"}, "x", kLotusRelease, {},
                     kBanner + "Undefined Application Name: \n" + summary("LOTUS", "B:", "COM2") + lotusLines("B:"),
                     0, lotusInstalled('2')});

    // The same without an application on the command line: the questions come,
    // but not the AUTOEXEC one (an option was seen, and it was M anyway).
    cases.push_back({"options_only_word_then_prompts", {"-m"}, "plain\nc\n\nx", kFullRelease, {},
                     kBanner + "Undefined Application Name: \n" + kIntro + kApplications + kAskApplication +
                         kAskDestination + kPorts + kAskPort + summary("PLAIN", "C:", "COM1") + kKey +
                         copied("P_PLAIN.COM", "C:") + copied("VARNEL.COM", "C:") + copied("PLAIN.COM", "C:") +
                         created("MOUSE.BAT", "C:") + complete("PLAIN"),
                     0, {}, kOldAutoexec,
                     with(kOldAutoexec, {{"P_PLAIN.COM", body("P_PLAIN.COM")},
                                         {"VARNEL.COM", body("VARNEL.COM")},
                                         {"PLAIN.COM", body("PLAIN.COM")},
                                         {"MOUSE.BAT", mouseBat('1')}})});

    // /M takes the destination's place: its empty remainder is B:; C: is then
    // only scanned for options. The old AUTOEXEC.BAT is not touched.
    cases.push_back({"no_autoexec_option_as_destination", {"LOTUS", "/M", "C:"}, "x", kLotusRelease, kOldAutoexec,
                     kBanner + summary("LOTUS", "B:", "COM1") + kKey + copied("P_LOTUS.COM", "B:") +
                         copied("VARNEL.COM", "B:") + created("MOUSE.BAT", "B:") + complete("LOTUS"),
                     0,
                     with(kOldAutoexec, {{"P_LOTUS.COM", body("P_LOTUS.COM")},
                                         {"VARNEL.COM", body("VARNEL.COM")},
                                         {"MOUSE.BAT", mouseBat('1')}})});

    // An option after the colon is taken out; the destination is C:.
    cases.push_back({"option_inside_destination", {"lotus", "c:/m"}, "x", kLotusRelease, {},
                     kBanner + summary("LOTUS", "C:", "COM1") + kKey + copied("P_LOTUS.COM", "C:") +
                         copied("VARNEL.COM", "C:") + created("MOUSE.BAT", "C:") + complete("LOTUS"),
                     0, {}, {},
                     {{"P_LOTUS.COM", body("P_LOTUS.COM")},
                      {"VARNEL.COM", body("VARNEL.COM")},
                      {"MOUSE.BAT", mouseBat('1')}}});

    cases.push_back({"bad_destination_word", {"LOTUS", "Q1"}, "x", kLotusRelease, {},
                     kBanner + "Invalid Destination Device Name Q1\n" + summary("LOTUS", "B:", "COM1") +
                         lotusLines("B:"),
                     0, lotusInstalled('1')});

    // Words after the destination are scanned for options only; an unknown
    // option letter is reported upper-cased and ignored.
    cases.push_back({"later_words_options_only", {"LOTUS", "-x", "C:", "junk/d"}, "x", kLotusRelease, {},
                    kBanner + "Invalid option /X\n" + summary("LOTUS", "B:", "COMD") + lotusLines("B:"), 0,
                    lotusInstalled('D')});

    // Destination answers: "1:" is refused, "c" becomes C:; "no" drops AUTOEXEC.BAT
    // (the old one on C: stays); DAVONG is COMD.
    cases.push_back({"destination_answers", {}, "lotus\n1:\nc\nno\ndavong\nx", kLotusRelease, {},
                     kBanner + kIntro + kApplications + kAskApplication + kAskDestination +
                         "Invalid Destination Device Name 1:\n" + kAskDestination + kAskAutoexec + kPorts + kAskPort +
                         summary("LOTUS", "C:", "COMD") + kKey + copied("P_LOTUS.COM", "C:") +
                         copied("VARNEL.COM", "C:") + created("MOUSE.BAT", "C:") + complete("LOTUS"),
                     0, {}, kOldAutoexec,
                     with(kOldAutoexec, {{"P_LOTUS.COM", body("P_LOTUS.COM")},
                                         {"VARNEL.COM", body("VARNEL.COM")},
                                         {"MOUSE.BAT", mouseBat('D')}})});

    // "C:any" is taken whole and put in front of every file name; DOS cuts
    // each resulting name to 8.3.
    cases.push_back({"destination_with_name_part", {}, "lotus\nC:any\n\ncomd\nx", kLotusRelease, {},
                     kBanner + kIntro + kApplications + kAskApplication + kAskDestination + kAskAutoexec + kPorts +
                         kAskPort + summary("LOTUS", "C:ANY", "COMD") + lotusLines("C:ANY"),
                     0, {}, {},
                     {{"ANYP_LOT.COM", body("P_LOTUS.COM")},
                      {"ANYVARNE.COM", body("VARNEL.COM")},
                      {"ANYAUTOE.BAT", autoexecBat("MOUSE LOTUS")},
                      {"ANYMOUSE.BAT", mouseBat('D')}}});

    // A destination too long for the 30-byte name buffer is refused.
    cases.push_back({"long_destination_answer", {}, "lotus\nC:ABCDEFGHIJKLMNOPQRSTUVWXYZ\nc\n\n\nx", kLotusRelease,
                     {},
                     kBanner + kIntro + kApplications + kAskApplication + kAskDestination +
                         "Invalid Destination Device Name C:ABCDEFGHIJKLMNOPQRSTUVWXYZ\n" + kAskDestination +
                         kAskAutoexec + kPorts + kAskPort + summary("LOTUS", "C:", "COM1") + lotusLines("C:"),
                     0, {}, {}, lotusInstalled('1')});
    cases.push_back({"long_destination_word", {"LOTUS", "c:abcdefghijklmnopqrstuvwxyz"}, "x", kLotusRelease, {},
                     kBanner + "Invalid Destination Device Name C:ABCDEFGHIJKLMNOPQRSTUVWXYZ\n" +
                         summary("LOTUS", "B:", "COM1") + lotusLines("B:"),
                     0, lotusInstalled('1')});

    // Two ports chosen: the message, then the port list and prompt.
    cases.push_back({"two_ports", {"LOTUS", "/1", "/2"}, "com2\nx", kLotusRelease, {},
                     kBanner + kTwoPorts + kPorts + kAskPort + summary("LOTUS", "B:", "COM2") + lotusLines("B:"), 0,
                     lotusInstalled('2')});

    // The same port twice is still two selections.
    cases.push_back({"same_port_twice", {"LOTUS", "c", "/1", "-1"}, "\nx", kLotusRelease, {},
                     kBanner + kTwoPorts + kPorts + kAskPort + summary("LOTUS", "C:", "COM1") + lotusLines("C:"), 0,
                     {}, {}, lotusInstalled('1')});

    // Two ports in the application answer: after the destination (no AUTOEXEC
    // question, an option was seen) the message and the port prompt; two
    // options in the port answer are not counted again, the last one wins.
    cases.push_back({"two_ports_in_answers", {}, "\nlotus/1/d\ncd\n\n/1/2\nx", kLotusRelease, {},
                     kBanner + kIntro + kApplications + kAskApplication + "Undefined Application Name: \n" +
                         kAskApplication + kAskDestination + "Invalid Destination Device Name CD\n" + kAskDestination +
                         kTwoPorts + kPorts + kAskPort + summary("LOTUS", "B:", "COM2") + lotusLines("B:"),
                     0, lotusInstalled('2')});

    // The character after a sign is the option letter, whatever it is: "/ "
    // is an unknown option and takes the blank with it (and, being an option,
    // skips the AUTOEXEC question); letters beyond a-z are not upper-cased; a
    // port answer of "/3" leaves the empty text, which is COM1.
    cases.push_back({"any_character_after_a_sign", {}, "lotus\x82\nlotus/ \n\n/3\nx", kLotusRelease, {},
                     kBanner + kIntro + kApplications + kAskApplication + "Undefined Application Name: LOTUS\x82\n" +
                         kAskApplication + "Invalid option / \n" + kAskDestination + kPorts + kAskPort +
                         "Invalid option /3\n" + summary("LOTUS", "B:", "COM1") + lotusLines("B:"),
                     0, lotusInstalled('1')});

    // A "/" at the very end of a word has no letter; it is reported with
    // nothing after the slash and the word is still LOTUS.
    cases.push_back({"trailing_slash", {"LOTUS/"}, "x", kLotusRelease, {},
                     kBanner + "Invalid option /\n" + summary("LOTUS", "B:", "COM1") + lotusLines("B:"), 0,
                     lotusInstalled('1')});
    cases.push_back({"trailing_dash_in_port_answer", {}, "lotus\n\n\ncom2-\nx", kLotusRelease, {},
                     kBanner + kIntro + kApplications + kAskApplication + kAskDestination + kAskAutoexec + kPorts +
                         kAskPort + "Invalid option /\n" + summary("LOTUS", "B:", "COM2") + lotusLines("B:"),
                     0, lotusInstalled('2')});

    // Only 79 characters of a line are kept: the "/2" beyond them is lost, so
    // no option was seen and the AUTOEXEC question comes.
    {
        const std::string a79(79, 'A');
        cases.push_back({"answer_cut_at_79", {}, a79 + "/2\nlotus\n\n\n\nx", kLotusRelease, {},
                         kBanner + kIntro + kApplications + kAskApplication + "Undefined Application Name: " + a79 +
                             "\n" + kAskApplication + kAskDestination + kAskAutoexec + kPorts + kAskPort +
                             summary("LOTUS", "B:", "COM1") + lotusLines("B:"),
                         0, lotusInstalled('1')});
    }

    // Many long answers after the destination was chosen: the store of typed
    // texts fills up, the destination stays C:ANY to the end.
    {
        std::string input = "lotus\nC:any\n\n";
        std::string asked;
        for (int i = 0; i < 12; ++i) {
            std::string bad = "PORT" + std::to_string(i) + std::string(60, 'Q');
            input += bad + "\n";
            asked += kAskPort + "Invalid Communications Device " + bad + "\n";
        }
        input += "com2\nx";
        cases.push_back({"many_answers_keep_destination", {}, input, kLotusRelease, {},
                         kBanner + kIntro + kApplications + kAskApplication + kAskDestination + kAskAutoexec +
                             kPorts + asked + kAskPort + summary("LOTUS", "C:ANY", "COM2") + lotusLines("C:ANY"),
                         0, {}, {},
                         {{"ANYP_LOT.COM", body("P_LOTUS.COM")},
                          {"ANYVARNE.COM", body("VARNEL.COM")},
                          {"ANYAUTOE.BAT", autoexecBat("MOUSE LOTUS")},
                          {"ANYMOUSE.BAT", mouseBat('2')}}});
    }

    // Control-C at the key wait ends the run with nothing more; nothing changes.
    cases.push_back({"control_c_at_key", {"LOTUS"}, "\x03", kLotusRelease, kOldAutoexec,
                     kBanner + summary("LOTUS", "B:", "COM1"), 1, kOldAutoexec});
    // The end of input ends the run as Control-Break would.
    cases.push_back({"end_of_input_at_key", {"LOTUS"}, "", kLotusRelease, kOldAutoexec,
                     kBanner + summary("LOTUS", "B:", "COM1") + kBreak, 1, kOldAutoexec});
    cases.push_back({"end_of_input_at_answer", {}, "", kLotusRelease, {},
                     kBanner + kIntro + kApplications + "Enter Application Name: " + kBreak, 1, {}});
    cases.push_back({"end_of_input_at_port", {}, "lotus\nc\n\n", kLotusRelease, {},
                     kBanner + kIntro + kApplications + kAskApplication + kAskDestination + kAskAutoexec + kPorts +
                         "Enter Communication Port [default = COM1]: " + kBreak,
                     1, {}});

    // ---- The applications ----

    // MULTIPLAN and MP80 share one list: the messages show the typed keyword,
    // the batch files the batch name MP80.
    for (const char* keyword : {"MULTIPLAN", "MP80"}) {
        cases.push_back({std::string("synonym_") + keyword, {keyword}, "x", kFullRelease, {},
                         kBanner + summary(keyword, "B:", "COM1") + kKey + copied("P_MP80.COM", "B:") +
                             copied("VARNEL.COM", "B:") + created("AUTOEXEC.BAT", "B:") + created("MOUSE.BAT", "B:") +
                             complete(keyword),
                         0,
                         {{"P_MP80.COM", body("P_MP80.COM")},
                          {"VARNEL.COM", body("VARNEL.COM")},
                          {"AUTOEXEC.BAT", autoexecBat("MOUSE MP80")},
                          {"MOUSE.BAT", mouseBat('1')}}});
    }

    // The alternative driver alone: no MOUSE.BAT (an old one stays), and
    // AUTOEXEC.BAT starts the driver by its name without ".COM".
    {
        const Drive oldMouse = {{"MOUSE.BAT", "VARNEL /2\r\nP_%1\r\n%1 %2\x1A"}};
        for (const char* keyword : {"MICROSOFT", "ALTDRIVE"}) {
            cases.push_back({std::string("alternative_driver_") + keyword, {keyword, "/D"}, "x", kFullRelease,
                             oldMouse,
                             kBanner + summary(keyword, "B:", "COMD") + kKey + copied("ALTDRIVE.COM", "B:") +
                                 created("AUTOEXEC.BAT", "B:") + complete(keyword),
                             0,
                             with(oldMouse, {{"ALTDRIVE.COM", body("ALTDRIVE.COM")},
                                             {"AUTOEXEC.BAT", autoexecBat("ALTDRIVE /D")}})});
        }
    }

    // PE onto a disk with PE.PRO and PE.HLP: both renamed before copying.
    {
        const Drive own = {{"PE.PRO", "my profile\r\n"}, {"PE.HLP", "my help\r\n"}};
        cases.push_back({"pe_keeps_profile_and_help", {"PE"}, "x", kFullRelease, own,
                         kBanner + summary("PE", "B:", "COM1") + kKey + "B:PE.PRO renamed to OLDPE.PRO\n" +
                             "B:PE.HLP renamed to OLDPE.HLP\n" + copied("P_PE.COM", "B:") + copied("VARNEL.COM", "B:") +
                             copied("PE.PRO", "B:") + copied("PE.HLP", "B:") + created("AUTOEXEC.BAT", "B:") +
                             created("MOUSE.BAT", "B:") + complete("PE"),
                         0,
                         {{"OLDPE.PRO", "my profile\r\n"},
                          {"OLDPE.HLP", "my help\r\n"},
                          {"P_PE.COM", body("P_PE.COM")},
                          {"VARNEL.COM", body("VARNEL.COM")},
                          {"PE.PRO", body("PE.PRO")},
                          {"PE.HLP", body("PE.HLP")},
                          {"AUTOEXEC.BAT", autoexecBat("MOUSE PE")},
                          {"MOUSE.BAT", mouseBat('1')}}});
    }

    // An older OLDPE.PRO is kept and PE.PRO replaced without a message; the old
    // AUTOEXEC.BAT is renamed first.
    {
        const Drive own = with(kOldAutoexec, {{"PE.PRO", "my profile\r\n"}, {"OLDPE.PRO", "older profile\r\n"}});
        cases.push_back({"pe_backup_name_taken", {"pe", "b:"}, "x", kFullRelease, own,
                         kBanner + summary("PE", "B:", "COM1") + kKey + "B:AUTOEXEC.BAT renamed to AUTOEXEC.OLD\n" +
                             copied("P_PE.COM", "B:") + copied("VARNEL.COM", "B:") + copied("PE.PRO", "B:") +
                             copied("PE.HLP", "B:") + created("AUTOEXEC.BAT", "B:") + created("MOUSE.BAT", "B:") +
                             complete("PE"),
                         0,
                         {{"AUTOEXEC.OLD", kOldAutoexec.at("AUTOEXEC.BAT")},
                          {"OLDPE.PRO", "older profile\r\n"},
                          {"P_PE.COM", body("P_PE.COM")},
                          {"VARNEL.COM", body("VARNEL.COM")},
                          {"PE.PRO", body("PE.PRO")},
                          {"PE.HLP", body("PE.HLP")},
                          {"AUTOEXEC.BAT", autoexecBat("MOUSE PE")},
                          {"MOUSE.BAT", mouseBat('1')}}});
    }

    cases.push_back({"plain_three_files", {"PLAIN", "/2"}, "x", kFullRelease, {},
                     kBanner + summary("PLAIN", "B:", "COM2") + kKey + copied("P_PLAIN.COM", "B:") +
                         copied("VARNEL.COM", "B:") + copied("PLAIN.COM", "B:") + created("AUTOEXEC.BAT", "B:") +
                         created("MOUSE.BAT", "B:") + complete("PLAIN"),
                     0,
                     {{"P_PLAIN.COM", body("P_PLAIN.COM")},
                      {"VARNEL.COM", body("VARNEL.COM")},
                      {"PLAIN.COM", body("PLAIN.COM")},
                      {"AUTOEXEC.BAT", autoexecBat("MOUSE PLAIN")},
                      {"MOUSE.BAT", mouseBat('2')}}});

    // Every keyword with a menu program: its P_ file, VARNEL.COM, MOUSE and its batch name.
    for (auto [keyword, batch] : std::vector<std::pair<const char*, const char*>>{
             {"VISICALC", "VC80"}, {"VC80", "VC80"}, {"SUPERCALC", "SC3"}, {"SC3", "SC3"},  {"WRITE", "WRITE"},
             {"VW", "VW"},         {"WORDSTAR", "WS"}, {"WS", "WS"},      {"WP", "WP"},    {"FC", "FC"},
             {"FLASHCALC", "FC"},  {"DBASE", "DBASE"}}) {
        const std::string menu = std::string("P_") + batch + ".COM";
        cases.push_back({std::string("keyword_") + keyword, {keyword}, "x", kFullRelease, {},
                         kBanner + summary(keyword, "B:", "COM1") + kKey + copied(menu, "B:") +
                             copied("VARNEL.COM", "B:") + created("AUTOEXEC.BAT", "B:") + created("MOUSE.BAT", "B:") +
                             complete(keyword),
                         0,
                         {{menu, body(menu)},
                          {"VARNEL.COM", body("VARNEL.COM")},
                          {"AUTOEXEC.BAT", autoexecBat(std::string("MOUSE ") + batch)},
                          {"MOUSE.BAT", mouseBat('1')}}});
    }

    // A destination with a name part: the backups are renamed on the same
    // drive under their own names, without the name part.
    {
        const Drive own = {{"ANYPE.PRO", "my profile\r\n"}, {"ANYPE.HLP", "my help\r\n"}, {"ANYAUTOE.BAT", "REM mine\r\n"}};
        cases.push_back({"pe_name_part_backups", {"PE", "C:any"}, "x", kFullRelease, {},
                         kBanner + summary("PE", "C:ANY", "COM1") + kKey +
                             "C:ANYAUTOEXEC.BAT renamed to AUTOEXEC.OLD\n" + "C:ANYPE.PRO renamed to OLDPE.PRO\n" +
                             "C:ANYPE.HLP renamed to OLDPE.HLP\n" + copied("P_PE.COM", "C:ANY") +
                             copied("VARNEL.COM", "C:ANY") + copied("PE.PRO", "C:ANY") + copied("PE.HLP", "C:ANY") +
                             created("AUTOEXEC.BAT", "C:ANY") + created("MOUSE.BAT", "C:ANY") + complete("PE"),
                         0, {}, own,
                         {{"AUTOEXEC.OLD", "REM mine\r\n"},
                          {"OLDPE.PRO", "my profile\r\n"},
                          {"OLDPE.HLP", "my help\r\n"},
                          {"ANYP_PE.COM", body("P_PE.COM")},
                          {"ANYVARNE.COM", body("VARNEL.COM")},
                          {"ANYPE.PRO", body("PE.PRO")},
                          {"ANYPE.HLP", body("PE.HLP")},
                          {"ANYAUTOE.BAT", autoexecBat("MOUSE PE")},
                          {"ANYMOUSE.BAT", mouseBat('1')}}});
    }

    // A name part so long that DOS cuts every name to the same 8 letters: each
    // file replaces the one before it, and the run still completes cleanly.
    cases.push_back({"name_part_cut_to_eight", {"LOTUS", "C:VeryLongName"}, "x", kLotusRelease, {},
                     kBanner + summary("LOTUS", "C:VERYLONGNAME", "COM1") + lotusLines("C:VERYLONGNAME"), 0, {}, {},
                     {{"VERYLONG.COM", body("VARNEL.COM")}, {"VERYLONG.BAT", mouseBat('1')}}});

    // ---- Copying ----

    // A release file over 32,256 bytes, and one over 65,535, copy in full.
    {
        std::string big(40000, '\0'), bigger(70001, '\0');
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 1);
        for (std::size_t i = 0; i < bigger.size(); ++i) bigger[i] = static_cast<char>(i * 13 + 5);
        cases.push_back({"large_release_files", {"LOTUS"}, "x", {{"P_LOTUS.COM", bigger}, {"VARNEL.COM", big}}, {},
                         kBanner + summary("LOTUS", "B:", "COM1") + lotusLines("B:"), 0,
                         {{"P_LOTUS.COM", bigger},
                          {"VARNEL.COM", big},
                          {"AUTOEXEC.BAT", autoexecBat("MOUSE LOTUS")},
                          {"MOUSE.BAT", mouseBat('1')}}});
    }

    cases.push_back({"empty_release_file", {"LOTUS"}, "x", {{"P_LOTUS.COM", ""}, {"VARNEL.COM", body("VARNEL.COM")}},
                     {}, kBanner + summary("LOTUS", "B:", "COM1") + lotusLines("B:"), 0,
                     with(lotusInstalled('1'), {{"P_LOTUS.COM", ""}})});

    // Release files are found without regard to case; new files get DOS names.
    cases.push_back({"release_names_any_case", {"LOTUS"}, "x",
                     {{"p_lotus.com", body("P_LOTUS.COM")}, {"Varnel.Com", body("VARNEL.COM")}}, {},
                     kBanner + summary("LOTUS", "B:", "COM1") + lotusLines("B:"), 0, lotusInstalled('1')});

    // A missing release file is found while sizing, before anything changes.
    cases.push_back({"missing_release_file", {"LOTUS"}, "x", release({"P_LOTUS.COM"}), kOldAutoexec,
                     kBanner + summary("LOTUS", "B:", "COM1") + kKey + "PC Varnel disk not in default drive\n", 1,
                     kOldAutoexec});

    // A directory is not a file to DOS: a release "file" that is a directory
    // cannot be sized.
    cases.push_back({"release_file_is_directory", {"LOTUS"}, "x",
                     {{"P_LOTUS.COM", body("P_LOTUS.COM")}, {"VARNEL.COM", kDirectory}}, {},
                     kBanner + summary("LOTUS", "B:", "COM1") + kKey + "PC Varnel disk not in default drive\n", 1, {}});

    // Files on the destination are found without regard to case: each old
    // file is renamed or replaced, never doubled by a second of the same DOS name.
    cases.push_back({"destination_names_any_case", {"LOTUS"}, "x", kLotusRelease,
                     {{"autoexec.bat", "old auto"}, {"Varnel.Com", "old driver"}, {"mouse.bat", "old mouse"}},
                     kBanner + summary("LOTUS", "B:", "COM1") + kKey + "B:AUTOEXEC.BAT renamed to AUTOEXEC.OLD\n" +
                         copied("P_LOTUS.COM", "B:") + copied("VARNEL.COM", "B:") + created("AUTOEXEC.BAT", "B:") +
                         created("MOUSE.BAT", "B:") + complete("LOTUS"),
                     0, with(lotusInstalled('1'), {{"AUTOEXEC.OLD", "old auto"}}), {}, {}, true});

    // A drive letter that is not mapped cannot be queried.
    cases.push_back({"unmapped_drive", {"LOTUS", "E:"}, "x", kLotusRelease, {},
                     kBanner + summary("LOTUS", "E:", "COM1") + kKey + "Invalid destination device name E:\n", 1, {}});

    // ---- Batch files and the rollback ----

    // An old AUTOEXEC.BAT is renamed to AUTOEXEC.OLD.
    cases.push_back({"autoexec_kept_as_old", {"LOTUS"}, "x", kLotusRelease, kOldAutoexec,
                     kBanner + summary("LOTUS", "B:", "COM1") + kKey + "B:AUTOEXEC.BAT renamed to AUTOEXEC.OLD\n" +
                         copied("P_LOTUS.COM", "B:") + copied("VARNEL.COM", "B:") + created("AUTOEXEC.BAT", "B:") +
                         created("MOUSE.BAT", "B:") + complete("LOTUS"),
                     0, with(lotusInstalled('1'), {{"AUTOEXEC.OLD", kOldAutoexec.at("AUTOEXEC.BAT")}})});

    // AUTOEXEC.OLD already there: it stays, AUTOEXEC.BAT is replaced silently;
    // an old VARNEL.COM and MOUSE.BAT are replaced too.
    {
        const Drive old = {{"AUTOEXEC.BAT", "REM current\r\n"},
                           {"AUTOEXEC.OLD", "REM older\r\n"},
                           {"VARNEL.COM", "old driver"},
                           {"MOUSE.BAT", "old mouse"}};
        cases.push_back({"autoexec_old_present", {"LOTUS"}, "x", kLotusRelease, old,
                         kBanner + summary("LOTUS", "B:", "COM1") + lotusLines("B:"), 0,
                         with(lotusInstalled('1'), {{"AUTOEXEC.OLD", "REM older\r\n"}})});
    }

    // A copy that cannot create its file (a directory holds the name): the
    // rollback deletes the copy made so far and gives AUTOEXEC.BAT back.
    {
        const Drive before = with(kOldAutoexec, {{"VARNEL.COM", kDirectory}});
        cases.push_back({"rollback_copy_cannot_create", {"LOTUS"}, "x", kLotusRelease, before,
                         kBanner + summary("LOTUS", "B:", "COM1") + kKey + "B:AUTOEXEC.BAT renamed to AUTOEXEC.OLD\n" +
                             copied("P_LOTUS.COM", "B:") + "Copying VARNEL.COM to drive B: . . " +
                             "\nUnable to create VARNEL.COM on drive B:\n" + "\n" + "B:P_LOTUS.COM deleted\n" +
                             "B:AUTOEXEC.OLD restored to AUTOEXEC.BAT\n" + failed("LOTUS"),
                         1, before});
    }

    // PE: the copy of VARNEL.COM fails after the two renames; both come back.
    {
        const Drive before = {{"PE.PRO", "my profile\r\n"}, {"PE.HLP", "my help\r\n"}, {"VARNEL.COM", kDirectory}};
        cases.push_back({"rollback_pe_restores_backups", {"PE"}, "x", kFullRelease, before,
                         kBanner + summary("PE", "B:", "COM1") + kKey + "B:PE.PRO renamed to OLDPE.PRO\n" +
                             "B:PE.HLP renamed to OLDPE.HLP\n" + copied("P_PE.COM", "B:") +
                             "Copying VARNEL.COM to drive B: . . \nUnable to create VARNEL.COM on drive B:\n" + "\n" +
                             "B:P_PE.COM deleted\n" + "B:OLDPE.PRO restored to PE.PRO\n" +
                             "B:OLDPE.HLP restored to PE.HLP\n" + failed("PE"),
                         1, before});
    }

    // MOUSE.BAT cannot be created: no message of its own, the rollback undoes
    // every copy and AUTOEXEC.BAT.
    cases.push_back({"rollback_mouse_bat", {"LOTUS"}, "x", kLotusRelease, {{"MOUSE.BAT", kDirectory}},
                     kBanner + summary("LOTUS", "B:", "COM1") + kKey + copied("P_LOTUS.COM", "B:") +
                         copied("VARNEL.COM", "B:") + created("AUTOEXEC.BAT", "B:") + "Creating MOUSE.BAT on drive B: " +
                         "\n" + "B:P_LOTUS.COM deleted\n" + "B:VARNEL.COM deleted\n" + "B:AUTOEXEC.BAT deleted\n" +
                         failed("LOTUS"),
                     1, {{"MOUSE.BAT", kDirectory}}});

    // The whole PE rollback: deletes before restores, row by row, then AUTOEXEC.BAT.
    {
        const Drive before =
            with(kOldAutoexec, {{"PE.PRO", "my profile\r\n"}, {"PE.HLP", "my help\r\n"}, {"MOUSE.BAT", kDirectory}});
        cases.push_back({"rollback_pe_everything", {"PE"}, "x", kFullRelease, before,
                         kBanner + summary("PE", "B:", "COM1") + kKey + "B:AUTOEXEC.BAT renamed to AUTOEXEC.OLD\n" +
                             "B:PE.PRO renamed to OLDPE.PRO\n" + "B:PE.HLP renamed to OLDPE.HLP\n" +
                             copied("P_PE.COM", "B:") + copied("VARNEL.COM", "B:") + copied("PE.PRO", "B:") +
                             copied("PE.HLP", "B:") + created("AUTOEXEC.BAT", "B:") +
                             "Creating MOUSE.BAT on drive B: " + "\n" + "B:P_PE.COM deleted\n" +
                             "B:VARNEL.COM deleted\n" + "B:PE.PRO deleted\n" + "B:OLDPE.PRO restored to PE.PRO\n" +
                             "B:PE.HLP deleted\n" + "B:OLDPE.HLP restored to PE.HLP\n" + "B:AUTOEXEC.BAT deleted\n" +
                             "B:AUTOEXEC.OLD restored to AUTOEXEC.BAT\n" + failed("PE"),
                         1, before});
    }

    // PE.PRO replaced while OLDPE.PRO was taken: the rollback deletes the new
    // one and the user's own PE.PRO is there again.
    {
        const Drive before = {{"PE.PRO", "my profile\r\n"}, {"OLDPE.PRO", "older profile\r\n"}, {"MOUSE.BAT", kDirectory}};
        cases.push_back({"rollback_pe_backup_name_taken", {"PE", "/M"}, "x", kFullRelease, before,
                         kBanner + summary("PE", "B:", "COM1") + kKey + copied("P_PE.COM", "B:") +
                             copied("VARNEL.COM", "B:") + copied("PE.PRO", "B:") + copied("PE.HLP", "B:") +
                             "Creating MOUSE.BAT on drive B: " + "\n" + "B:P_PE.COM deleted\n" +
                             "B:VARNEL.COM deleted\n" + "B:PE.PRO deleted\n" + "B:PE.HLP deleted\n" + failed("PE"),
                         1, before});
    }

    // Files replaced without a backup name (AUTOEXEC.BAT beside an existing
    // AUTOEXEC.OLD, an old VARNEL.COM) come back after a rollback.
    {
        const Drive before = {{"AUTOEXEC.BAT", "REM current\r\n"},
                              {"AUTOEXEC.OLD", "REM older\r\n"},
                              {"VARNEL.COM", "old driver"},
                              {"MOUSE.BAT", kDirectory}};
        cases.push_back({"rollback_replaced_files_return", {"LOTUS"}, "x", kLotusRelease, before,
                         kBanner + summary("LOTUS", "B:", "COM1") + kKey + copied("P_LOTUS.COM", "B:") +
                             copied("VARNEL.COM", "B:") + created("AUTOEXEC.BAT", "B:") +
                             "Creating MOUSE.BAT on drive B: " + "\n" + "B:P_LOTUS.COM deleted\n" +
                             "B:VARNEL.COM deleted\n" + "B:AUTOEXEC.BAT deleted\n" + failed("LOTUS"),
                         1, before});
    }

    return cases;
}
// clang-format on

// ---- Running the real program ----

void fill(const fs::path& directory, const Drive& drive) {
    fs::create_directories(directory);
    for (const auto& [name, contents] : drive) {
        if (contents == kDirectory) {
            fs::create_directory(directory / name);
        } else {
            std::ofstream(directory / name, std::ios::binary) << contents;
        }
    }
}

Drive snapshot(const fs::path& directory, bool caseBlind = false) {
    Drive drive;
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        if (caseBlind) {
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(drive.count(name), 0u) << "two files named " << name;
        }
        drive[name] = entry.is_directory() ? kDirectory : readWholeFile(entry.path());
    }
    return drive;
}

using Outcome = ProgramOutcome;

// Runs install in root/rel (the release disk) with B: and C: mapped to root/b
// and root/c, standard input from root/input; gives the status and the output.
Outcome run(const fs::path& root, const std::vector<std::string>& words) {
    std::vector<std::string> all = mappedDrives(root);
    all.push_back("--");
    all.insert(all.end(), words.begin(), words.end());
    return runInstallProgram(root, all);
}

// Shows bytes that would otherwise be invisible in a failure message.
std::string visible(const std::string& bytes) {
    if (bytes == kDirectory) return "<directory>";
    std::string shown;
    for (unsigned char c : bytes) {
        if (c == '\n') {
            shown += "\\n\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c < 0x20 || c >= 0x7F) {
            static const char* hex = "0123456789ABCDEF";
            shown += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

std::string visible(const Drive& drive) {
    std::string shown;
    for (const auto& [name, contents] : drive) shown += "[" + name + "] " + visible(contents) + "\n";
    return shown;
}

TEST(GoldenDialogue, EveryDialogueByteForByte) {
    const fs::path base = fs::temp_directory_path() / ("install-golden-" + std::to_string(::getpid()));
    for (const Dialogue& d : dialogues()) {
        SCOPED_TRACE("dialogue " + d.name);
        const fs::path root = base / d.name;
        fs::remove_all(root);
        fill(root / "rel", d.releaseDisk);
        fill(root / "b", d.beforeB);
        fill(root / "c", d.beforeC);
        std::ofstream(root / "input", std::ios::binary) << d.input;

        Outcome outcome = run(root, d.words);

        EXPECT_EQ(visible(outcome.out), visible(d.transcript));
        EXPECT_EQ(outcome.status, d.status);
        EXPECT_EQ(visible(snapshot(root / "b", d.namesCaseBlind)), visible(d.afterB));
        EXPECT_EQ(visible(snapshot(root / "c")), visible(d.afterC));
        EXPECT_EQ(visible(snapshot(root / "rel")), visible(d.releaseDisk)) << "the release disk is only read";
        // Standard error carries only the host's hints: an unmapped drive,
        // and a release file that is not in the release directory (named
        // with the directory searched).
        if (d.name == "missing_release_file" || d.name == "release_file_is_directory") {
            EXPECT_EQ(outcome.err, "mouse-install: VARNEL.COM is not in the release directory " +
                                       fs::canonical(root / "rel").string() + "\n");
        } else if (d.name != "unmapped_drive") {
            EXPECT_EQ(outcome.err, "");
        }
    }
    fs::remove_all(base);
}

}  // namespace
