// platform/windows/parameters.cpp
// The program's parameters, taken again in UTF-8 from the wide command line.
#include "platform/parameters.h"

#include "platform/hostLayer.h"
#include "platform/windows/wideText.h"

#include <string>
#include <vector>
#include <windows.h>
#include <shellapi.h>

// The runtime must hand wildcards over as typed: Zorvak expands its own sources.
extern "C" {
int _dowildcard = 0;
}

namespace platform {

namespace {

// Kept for the whole run, as argv is.
std::vector<std::string> words;
std::vector<char*> wordPointers;

} // namespace

void takeHostArguments(int& argc, char**& argv)
{
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
        return; // the runtime's own words are better than none
    words.clear();
    for (int i = 0; i < count; ++i)
        words.push_back(fromWide(wide[i]));
    ::LocalFree(wide);
    wordPointers.clear();
    for (std::string& word : words)
        wordPointers.push_back(word.data());
    wordPointers.push_back(nullptr);
    argc = count;
    argv = wordPointers.data();
}

void initParameters(int argc, char** argv)
{
    takeHostArguments(argc, argv);
    keepParameters(argc, argv);
}

} // namespace platform
