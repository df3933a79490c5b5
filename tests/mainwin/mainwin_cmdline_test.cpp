// The command line of the first paint: "/U=user/password@server" and "/V=version".
#include "mainwin/fmain.h"

#include <gtest/gtest.h>

// Each case is parsed on its own. Where the switch has an '@', the text before the first '@' gives
// the user and password, split at '/', and the rest goes to the server, further '@' included:
// "sa/p@ss@srv" gives sa, p and ss@srv. Without an '@' there is no server ("/U=sa"). HasUser is
// false when the user part is empty ("/U=@srv"). Arguments with no /U switch leave everything
// empty.
TEST(CommandLine, SplitsLogonSwitchInAnyCase)
{
    struct Case
    {
        QStringList args;
        bool hasUser;
        QString user, password, server;
    };
    const Case cases[] = {
        {{"/u=sa/pw@srv"}, true, "sa", "pw", "srv"},
        {{"/U=Sa/Pw@Srv\\Inst"}, true, "Sa", "Pw", "Srv\\Inst"},
        {{"/U=@srv"}, false, "", "", "srv"},
        {{"/U="}, false, "", "", ""},
        {{"/U=sa@srv"}, true, "sa", "", "srv"},
        {{"/U=sa"}, true, "sa", "", ""},
        {{"/U=sa/p@ss@srv"}, true, "sa", "p", "ss@srv"},
        {{"/U=a/x@s1", "/U=b/y@s2"}, true, "b", "y", "s2"}, // a later switch replaces
        {{"other", "/X=1"}, false, "", "", ""},
    };
    for (const Case &c : cases) {
        const TdvCommandLine line = ParseCommandLine(c.args);
        // Prints the arguments of the current case with any failure in this iteration.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(line.HasUser, c.hasUser);
        EXPECT_EQ(line.UserID, c.user);
        EXPECT_EQ(line.Password, c.password);
        EXPECT_EQ(line.Server, c.server);
    }
}

// /V takes a number in either letter case. With "/V=9" then "/V=x", the later switch wins:
// VersionGiven stays true but ForcedVersion falls to 0. No arguments at all leaves VersionGiven
// false.
TEST(CommandLine, VersionSwitchForcesOnlyNumbers)
{
    EXPECT_EQ(ParseCommandLine({"/V=9"}).ForcedVersion, 9);
    EXPECT_EQ(ParseCommandLine({"/v=8"}).ForcedVersion, 8);
    const TdvCommandLine notNumber = ParseCommandLine({"/V=9", "/V=x"});
    EXPECT_TRUE(notNumber.VersionGiven);
    EXPECT_EQ(notNumber.ForcedVersion, 0);
    EXPECT_FALSE(ParseCommandLine({}).VersionGiven);
}
