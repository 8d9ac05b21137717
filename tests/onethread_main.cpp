// The tool with every file read on the main thread, for the end-to-end test
// that compares the tool's output with a one-thread run.
#include "media_probe.h"
#include "picsift.h"
#include "platform.h"

int main(int argc, char** argv) {
  picsift::setReaderThreads(0);
  return picsift::run(picsift::platform::commandLine(argc, argv));
}
