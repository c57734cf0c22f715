// driver/main.cpp
// The program's entry: hands the parameters to the platform and runs.
#include "driver/commandLine.h"
#include "driver/mergeRun.h"
#include "platform/parameters.h"
#include "platform/runCleanup.h"
#include "run/console.h"

#include <new>

int main(int argc, char** argv)
{
    platform::initParameters(argc, argv);
    // From the first moment: an interrupt then ends the run with its work taken back.
    platform::catchInterrupts();
    try {
        driver::runProgram();
    } catch (const std::bad_alloc&) {
        // The host refused memory: a line that says so, not an abort. The run's work directories
        // go with the fatal error, as with any other.
        run::fatalOutOfMemory();
    }
}
