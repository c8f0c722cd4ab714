#include "page/parse/ProcessListing.h"

#include <gtest/gtest.h>

#include "ctl/page/parse/Feed.h"

namespace ctl
{
namespace
{

constexpr const char* LISTING = R"(  PID %MEM   RSS    VSZ    SZ  SIZE COMMAND
    2  0.0     0      0     0     0 [kthreadd]
    3  0.0     0      0     0     0  \_ [pool_workqueue_release]
 4321 12.5 412345 998877 249719 55555 /usr/tarnv/tarnhaven/bin/tbrd -d
 4330  0.1  1200   5000  1250   300  |   \_ sh -c echo \_ odd
)";

ProcessListing ReadListing(std::string_view text)
{
    ProcessListingParser parser;
    Feed(parser, text);
    return parser.Get();
}

TEST(ProcessListing, ReadsItsColumns)
{
    const ProcessListing listing = ReadListing(LISTING);
    ASSERT_EQ(listing.mProcesses.size(), 4u);
    const ProcessRow& row = listing.mProcesses[2];
    EXPECT_EQ(row.mPid, 4321);
    EXPECT_EQ(row.mMemory, 12.5);
    EXPECT_EQ(row.mResident, 412345);
    EXPECT_EQ(row.mVirtual, 998877);
    EXPECT_EQ(row.mCommand, "/usr/tarnv/tarnhaven/bin/tbrd -d");
}

TEST(ProcessListing, LeavesTheBranchesOfTheTreeOut)
{
    const ProcessListing listing = ReadListing(LISTING);
    EXPECT_EQ(listing.mProcesses[1].mCommand, "[pool_workqueue_release]");
    EXPECT_EQ(listing.mProcesses[3].mCommand, "sh -c echo \\_ odd");
}

TEST(ProcessListing, LeavesTheEnvironmentOut)
{
    const ProcessListing listing = ReadListing(
        "  PID %MEM   RSS    VSZ    SZ  SIZE COMMAND\n"
        "   66  0.1  2000   5000  1250   300  \\_ /opt/tbrd --id=4 2 300 PATH=/bin DB_PASSWORD=secret\n");
    ASSERT_EQ(listing.mProcesses.size(), 1u);
    EXPECT_EQ(listing.mProcesses[0].mCommand, "/opt/tbrd --id=4 2 300");
    EXPECT_EQ(StripEnvironment("tbrd 2 300 http_proxy=web://u:secret@proxy LANG=C"), "tbrd 2 300");
    EXPECT_EQ(StripEnvironment("tbrd npm_config_//npm.example/:_authToken=secret"), "tbrd");
    EXPECT_EQ(StripEnvironment("tbrd BASH_FUNC_f%%=() { secret"), "tbrd");
    EXPECT_EQ(StripEnvironment("A=1"), "");
    EXPECT_EQ(StripEnvironment("x =1 b=2 Name=3"), "x =1");
    EXPECT_EQ(StripEnvironment("x /a=1 -Db=2 web://h/?c=3"), "x /a=1 -Db=2 web://h/?c=3");
    EXPECT_EQ(StripEnvironment(""), "");
}

std::string ReadCommandCutAt(std::size_t width, const std::string& command)
{
    const std::string row = "   66  0.1  2000   5000  1250   300 " + command;
    ProcessListingParser parser(width == 0 ? row.size() : width);
    Feed(parser, "  PID %MEM   RSS    VSZ    SZ  SIZE COMMAND\n" + row + "\n");
    return parser.Get().mProcesses.at(0).mCommand;
}

TEST(ProcessListing, LeavesOutAWordThatIsCutAndMayBeAVariable)
{
    EXPECT_EQ(ReadCommandCutAt(0, "catcher.py /tmp/system.log LIBRARY_PATH"), "catcher.py /tmp/system.log");
    EXPECT_EQ(ReadCommandCutAt(0, "tbrd -Durl=db://u:sec"), "tbrd");
    EXPECT_EQ(ReadCommandCutAt(0, "db://u:sec"), "");
    EXPECT_EQ(ReadCommandCutAt(0, "tbrd /var/lib/tarn"), "tbrd /var/lib/tarn");
    EXPECT_EQ(ReadCommandCutAt(0, "tbrd --verb"), "tbrd --verb");
    EXPECT_EQ(ReadCommandCutAt(0, "[kworker/0:1-events]"), "[kworker/0:1-events]");
    EXPECT_EQ(ReadCommandCutAt(0, "tbrd 2 LANG=C HO"), "tbrd 2");
    EXPECT_EQ(ReadCommandCutAt(120, "catcher.py LIBRARY"), "catcher.py LIBRARY") << "not cut";
}

TEST(ProcessListing, KnowsTheWidthThatTheToolWasAskedFor)
{
    EXPECT_EQ(GetListingWidth("ps faxeo pid,args --width 120"), 120u);
    EXPECT_EQ(GetListingWidth("ps faxeo pid,args --width 80 -x"), 80u);
    EXPECT_EQ(GetListingWidth("ps faxeo pid,args"), 0u);
    EXPECT_EQ(GetListingWidth("ps --width -4"), 0u);
    EXPECT_EQ(GetListingWidth("ps --width "), 0u);
}

TEST(ProcessListing, KeepsACommandThatLooksLikeABranch)
{
    EXPECT_EQ(StripTree("grep \\_ x"), "grep \\_ x");
    EXPECT_EQ(StripTree(""), "");
}

TEST(ProcessListing, IsEmptyForHostileText)
{
    for (const std::string& text : HOSTILE_TEXTS) {
        EXPECT_LE(ReadListing(text).mProcesses.size(), 1u) << text.substr(0, 40);
    }
}

} // namespace
} // namespace ctl
