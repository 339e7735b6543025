// VARNEL.COM on the simulated PC.
#include "driver_rig.h"

#include <gtest/gtest.h>

namespace {

using namespace rig;
using pcsim::PcConfig;

const std::string basicMenus = R"(
sensitivity (4, 4)
hysteresis (0, 0)
fixedmenu (yes)
menucenter (40, 12)
comment ("Test menus loaded.")
Arrows: cursor (left ([left]) right ([right]) up ([up]) down ([down]))
Enter:  button (keys ([enter]))
Pop:    button (menu (Main))
Main: menu (title ("Main")
            item ("One", keys ('1'))
            item ("Two", keys ('2' [f1])))
mouse (left (Enter) right (Pop) cursor (Arrows))
)";

TEST(DriverSmoke, MovesAndClicks)
{
    Machine machine = startWithMenus(basicMenus);
    EXPECT_NE(machine.menus.console.find("Test menus loaded."), std::string::npos);
    send(machine, packet(machine, 9, 0, 0));
    send(machine, click(machine, 1));
    EXPECT_TRUE(machine.pc->faults.empty()) << machine.pc->faults.front();
    EXPECT_EQ(pcsim::biosKeys(*machine.pc),
              (std::vector<std::uint16_t>{keyRight, keyRight, keyEnter}));
    send(machine, click(machine, 4));
    EXPECT_NE(boxCorner(*machine.pc).first, -1);
}

} // namespace
