/* Moves the keyboard focus of the X display: "x-focus away" gives it to a window of its own
 * (another program coming to the front), "x-focus <title>" to the top-level window of that title.
 * Prints how many windows took it. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include "x-window.h"

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  Display *d = XOpenDisplay(NULL);
  if (!d) return 3;
  Window target;
  if (strcmp(argv[1], "away") == 0) {
    target = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XStoreName(d, target, "kvx-away");
    XMapRaised(d, target);
    XSync(d, False);
    usleep(50000);
  } else {
    target = find(d, DefaultRootWindow(d), argv[1], 0);
  }
  if (!target) { printf("0\n"); return 1; }
  XSetInputFocus(d, target, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  printf("1\n");
  fflush(stdout);
  /* The window of its own lives as long as the program: kept until stdin closes. */
  if (strcmp(argv[1], "away") == 0) { char buf[16]; while (read(0, buf, sizeof buf) > 0) {} }
  XCloseDisplay(d);
  return 0;
}
