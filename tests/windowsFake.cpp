// tests/windowsFake.cpp
// A stand-in child for the Windows tests: writes its argv to ZORVAK_FAKE_ARGS, exits with ZORVAK_FAKE_EXIT.
#include <cstdio>
#include <cstdlib>
#include <windows.h>

extern "C" {
int _dowildcard = 0; // the words as they were handed over
}

int main(int argc, char** argv)
{
    if (const char* record = std::getenv("ZORVAK_FAKE_ARGS")) {
        if (std::FILE* out = std::fopen(record, "wb")) {
            for (int i = 1; i < argc; ++i)
                std::fprintf(out, "%s\n", argv[i]);
            std::fclose(out);
        }
    }
    const char* code = std::getenv("ZORVAK_FAKE_EXIT");
    // ExitProcess takes the whole 32-bit code, as a program that Ctrl-C or a fault ended leaves it.
    ::ExitProcess(code != nullptr ? static_cast<UINT>(std::strtoul(code, nullptr, 0)) : 0);
}
