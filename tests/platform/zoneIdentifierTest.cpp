// tests/platform/zoneIdentifierTest.cpp
// The zone a Zone.Identifier stream names, read on every host.
#include "platform/zoneIdentifier.h"

#include <gtest/gtest.h>

namespace {

// The text as UTF-16 little-endian after its mark, as some tools write the stream.
std::string utf16(const std::string& ascii)
{
    std::string bytes = "\xFF\xFE";
    for (char c : ascii)
        bytes += std::string{c, '\0'};
    return bytes;
}

TEST(ZoneIdentifierTest, TheZoneTransferSectionsZoneIdIsTheZone)
{
    struct Case {
        std::string stream;
        int zone;
    };
    const Case cases[] = {
        // As browsers write it.
        {"[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://bbs.example/\r\nHostUrl=https://bbs.example/x.zip\r\n", 3},
        {"[ZoneTransfer]\r\nZoneId=4\r\n", 4},
        {"[ZoneTransfer]\nZoneId=0\n", 0},
        {"[ZoneTransfer]\r\nZoneId=2", 2},
        // Names ignore case; blanks around them and around "=" are no part of them.
        {"[zonetransfer]\r\nzoneid = 3 \r\n", 3},
        {"  [ ZoneTransfer ]  \r\n\tZONEID\t=\t4\r\n", 4},
        {"\xEF\xBB\xBF[ZoneTransfer]\r\nZoneId=3\r\n", 3},
        {utf16("[ZoneTransfer]\r\nZoneId=3\r\n"), 3},
        // The first ZoneId of the section; one in another section is no zone.
        {"[ZoneTransfer]\r\nZoneId=1\r\nZoneId=3\r\n", 1},
        {"[Other]\r\nZoneId=3\r\n[ZoneTransfer]\r\nHostUrl=x\r\n", -1},
        {"ZoneId=3\r\n", -1},
        {"[ZoneTransfer]\r\nLastWriterPackageFamilyName=x\r\n", -1},
        {"[ZoneTransfer]\r\nZoneId=\r\n", -1},
        {"[ZoneTransfer]\r\nZoneId=x3\r\n", -1},
        {"[ZoneTransfer]\r\nZoneIdentifier=3\r\n", -1},
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::zoneOfIdentifier(c.stream), c.zone) << c.stream;
}

TEST(ZoneIdentifierTest, OnlyTheInternetAndRestrictedZonesMarkADownload)
{
    for (int zone : {-1, 0, 1, 2, 5, 33})
        EXPECT_FALSE(platform::zoneMarksDownload(zone)) << zone;
    EXPECT_TRUE(platform::zoneMarksDownload(3));
    EXPECT_TRUE(platform::zoneMarksDownload(4));
}

} // namespace
