// driver/main.cpp
// The program's entry: hands the parameters to the platform and runs.
#include "driver/commandLine.h"
#include "driver/console.h"
#include "driver/mergeRun.h"
#include "platform/parameters.h"

#include <new>

int main(int argc, char** argv)
{
    platform::initParameters(argc, argv);
    try {
        driver::runProgram();
    } catch (const std::bad_alloc&) {
        // The host refused memory: a line that says so, not an abort. Work directories that are
        // still empty go.
        driver::removeWorkDirectories();
        driver::fatalOutOfMemory();
    }
}
