// platform/faultHook.cpp
// The fault hook of the test builds, read from ZORVAK_FAULT; empty in every other build.
#include "platform/faultHook.h"

#ifdef ZORVAK_FAULT_HOOK

#include "platform/ioStatus.h"
#include "platform/asciiCase.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

// Counts the record operations that match one setting and makes a single one of them fail. The
// first call of recordFault has readSetting parse the environment into the shared state, and later
// calls go by that state alone. An unset or empty setting leaves nothing armed; a malformed one
// ends the program.
struct Fault {
    bool read = false;        // the setting has been looked at
    bool armed = false;       // a fault is still to come
    RecordOperation operation = RecordOperation::open;
    unsigned long remaining = 0; // matching calls until the failing one, that one included
    std::uint16_t error = 0;
    std::string ending;
};

Fault fault;

constexpr std::array<std::pair<std::string_view, RecordOperation>, 10> operationNames = {{
    {"open", RecordOperation::open},
    {"create", RecordOperation::create},
    {"size", RecordOperation::size},
    {"seek", RecordOperation::seek},
    {"read", RecordOperation::read},
    {"write", RecordOperation::write},
    {"truncate", RecordOperation::truncate},
    {"eof", RecordOperation::endOfFile},
    {"close", RecordOperation::close},
    {"held", RecordOperation::heldWrite},
}};

[[noreturn]] void unreadable(std::string_view setting)
{
    std::fprintf(stderr, "zorvak-faults: ZORVAK_FAULT=%.*s is not operation,n,error[,ending]\n",
                 static_cast<int>(setting.size()), setting.data());
    std::exit(255);
}

// The next field up to a comma (or the end), taken off the front of `rest`.
std::string_view field(std::string_view& rest)
{
    const std::size_t comma = rest.find(',');
    const std::string_view value = rest.substr(0, comma);
    // Without the test for npos, comma + 1 would wrap to 0 and hand the last field out again.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    return value;
}

template <typename Number>
bool parseNumber(std::string_view text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be digits: "3x" stops early, and an empty or too large number gives an
    // error.
    return error == std::errc() && end == text.data() + text.size();
}

void readSetting()
{
    // Set before the early return, so an unset variable is looked up once only.
    fault.read = true;
    const char* value = std::getenv("ZORVAK_FAULT");
    if (value == nullptr || *value == '\0')
        return;
    const std::string_view setting(value);
    std::string_view rest = setting;
    const std::string_view name = field(rest);
    bool known = false;
    for (const auto& [text, operation] : operationNames)
        if (name == text) {
            fault.operation = operation;
            known = true;
        }
    // The fields come off `rest` from left to right, so the order of these tests is the order of
    // the setting.
    if (!known || !parseNumber(field(rest), fault.remaining) || fault.remaining == 0
        || !parseNumber(field(rest), fault.error) || fault.error == 0)
        unreadable(setting);
    fault.ending = std::string(field(rest));
    // Text left after the fourth field, as in "read,2,5,a,b", is refused.
    if (!rest.empty())
        unreadable(setting);
    fault.armed = true;
}

bool endsWith(std::string_view name, std::string_view ending)
{
    // The size test keeps the subtraction from wrapping; an empty ending matches every name.
    return name.size() >= ending.size() && equalIgnoringCase(name.substr(name.size() - ending.size()), ending);
}

} // namespace

bool recordFault(RecordOperation operation, std::string_view fileName)
{
    if (!fault.read)
        readSetting();
    if (!fault.armed || operation != fault.operation || !endsWith(fileName, fault.ending))
        return false;
    // With n = 3 the count goes 2, 1, 0, and the third matching call fails.
    if (--fault.remaining > 0)
        return false;
    // Disarmed for good, so later matching calls run as usual.
    fault.armed = false;
    ioStatus = fault.error;
    return true;
}

} // namespace platform

#endif
