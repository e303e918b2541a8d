// The intro's window procedure refuses the screensaver and the monitor's
// power-off while it plays, and passes every other system command on.
#include <gtest/gtest.h>

#include "platform/win32/win32_window.h"

namespace {

TEST(WindowProc, RefusesOnlyScreenSaverAndMonitorPower) {
    struct Case {
        WPARAM command;
        bool refused;
    };
    // The low four bits are the system's: a command with them set is the same command.
    const Case cases[] = {{SC_SCREENSAVE, true},   {SC_SCREENSAVE | 0x3, true},
                          {SC_MONITORPOWER, true}, {SC_MONITORPOWER | 0x2, true},
                          {SC_CLOSE, false},       {SC_KEYMENU, false},
                          {SC_MINIMIZE, false},    {SC_RESTORE, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(isRefusedSystemCommand(c.command), c.refused) << std::hex << c.command;
    }
}

}  // namespace
