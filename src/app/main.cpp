#include "app/StartUp.h"

using namespace taper;

int main(int argc, char* argv[])
{
    return runDesktopProgram(argc, argv);
}
