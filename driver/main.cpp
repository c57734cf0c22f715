// driver/main.cpp
// The program's entry: hands the parameters to the platform and runs.
#include "driver/commandLine.h"
#include "platform/parameters.h"

int main(int argc, char** argv)
{
    platform::initParameters(argc, argv);
    driver::runProgram();
}
