/* The start-up floor: a process that prints one line. */
#include <stdio.h>

int main(void) {
  puts("landscape, 1.78");
  return 0;
}
