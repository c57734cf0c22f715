// platform/zoneIdentifier.h
// The mark Windows browsers put on what they save: the Zone.Identifier stream's zone.
#pragma once

#include <string_view>

namespace platform {

// The zone that the text of a Zone.Identifier stream names: the number of the first ZoneId line
// of its [ZoneTransfer] section (names ignoring case, blanks around them and around "=" allowed,
// CR LF or LF lines, UTF-8 with or without its mark, or UTF-16 after its mark); -1 when it names none.
int zoneOfIdentifier(std::string_view stream);

// True when the zone is the Internet (3) or Restricted Sites (4): the file came from a download.
bool zoneMarksDownload(int zone);

} // namespace platform
