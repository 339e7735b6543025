// The round-trip property: for a program menucomp writes, the decompiled
// source compiles back to the same program, byte for byte, with no note.
// Over the bundled examples and a few hundred generated sources; the golden
// test sources of menucomp are covered by menuview_golden_roundtrip.
#include <gtest/gtest.h>

#include "tests/menuview/source_generator.h"
#include "tests/menuview/support.h"

namespace {

constexpr unsigned generatedSources = 400;  // enough to meet every generator branch many times over

TEST(RoundTrip, BundledExamples) {
    int examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(projectDirectory() / "examples")) {
        if (entry.path().extension() != ".pud") continue;
        ++examples;
        std::string source = readWholeFile(entry.path());
        std::vector<std::uint8_t> program = compiledProgram(source);
        EXPECT_EQ(roundTripFailure(program), "") << entry.path();
        EXPECT_EQ(roundTripFailure(program, true, source), "") << entry.path();
    }
    EXPECT_GE(examples, 1);
}

TEST(RoundTrip, GeneratedSources) {
    for (unsigned seed = 1; seed <= generatedSources; ++seed) {
        std::string source = generateSource(seed);
        std::vector<std::uint8_t> program = compiledProgram(source);
        if (program.empty()) continue;  // reported by compiledProgram
        ASSERT_EQ(roundTripFailure(program), "") << "seed " << seed;
        ASSERT_EQ(roundTripFailure(program, true, source), "") << "seed " << seed;
    }
}

// The cases the generator meets only by luck, each spelled out.
TEST(RoundTrip, ChosenSources) {
    const std::string sources[] = {
        // the worked example: a forward reference from a button to a menu
        "B: button(menu(M)) M: menu(title('Go') item('Run' keys(r))) mouse(left(B))\n",
        // keystroke lists that later entries replaced, before and between lists in use
        "C: cursor(up(a) up(b) left(c) up(d)) B: button(keys(x) keys(y)) M: menu(item('i' keys(1) keys(2)) item('j' "
        "keys(3)))\n",
        // a button that only sends keys and a cursor that only moves up look alike
        "button(keys(a)) cursor(up(b)) button(keys(c)) cursor(up(d))\n",
        "cursor(up(b)) button(keys(a))\n",
        // statements of no keys anywhere between the others
        "A: cursor() B: button(cursor(A)) M: menu(item('x' button(B))) C: cursor(down(q)) N: menu(item(menu(M)))\n",
        // a menu whose only item does nothing: in expert mode, no exit item
        "expertmode(yes) M: menu(item('Exit Pop-up'))\n",
        "expertmode(yes) M: menu(item()) expertmode(no) N: menu(item('a') item('Exit Pop-up'))\n",
        // exit texts: empty, blank, changing
        "exitmenu() M: menu(item('a')) exitmenu('  ') N: menu(item('b')) exitmenu('Quit') O: menu(item('c'))\n",
        // titles: empty, blanks, of frame characters
        "M: menu(title('') footer('   ') item('x')) N: menu(title('\xC4\xC4') footer(' \xC4 ') item(''))\n",
        // comments: "$", empty lines, quotes, carriage return inside
        "comment('') comment('cost: $5') comment(\"it's\") comment('a\rb') comment('')\n",
        // settings at their limits
        "sensitivity(-32768 32767) hysteresis(0,0) fixedmenu(yes) menucenter(80,25) reversevideo(no) novicemode(yes)\n",
        // a menu 80 columns wide and 25 rows tall
        "M: menu(title('" + std::string(76, 'T') +
            "') item('1') item('2') item('3') item('4') item('5') item('6') item('7') "
            "item('8') item('9') item('10') item('11') item('12') item('13') item('14') item('15') item('16') "
            "item('17') "
            "item('18') item('19') item('20') item('21') item('22'))\n",
        // keystrokes of every form, 15 of them
        "C: cursor(left([s-tab][backtab]'x''y'[&d0][&hFFFF][c-2][enter][&d13][tab]\"\xE9\"[a-=][c-backspace]))\n",
    };
    for (const std::string& source : sources) {
        std::vector<std::uint8_t> program = compiledProgram(source);
        EXPECT_EQ(roundTripFailure(program), "") << source;
        EXPECT_EQ(roundTripFailure(program, true, source), "") << source;
    }
}

}  // namespace
