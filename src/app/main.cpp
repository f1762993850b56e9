// daduzo: the call-centre agent's desktop companion. Takes no arguments and
// reads no environment; its only input file is config.ini in the working
// directory.
#include "app/program.h"

int main(int argc, char** argv) {
    return daduzo::RunDaduzo(argc, argv);
}
