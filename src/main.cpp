/*
 * Exits with whatever run returns for the arguments commandLine yields.
 */
#include "picsift.h"
#include "platform.h"

int main(int argc, char** argv) { return picsift::run(picsift::platform::commandLine(argc, argv)); }
