/* Reports what the X server is asked to redraw in the top-level window titled argv[1]: prints
 * "ready" once it watches, then one line "x y width height" (window coordinates) per damaged
 * rectangle, until it is killed. */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include "x-window.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: x-damage TITLE\n");
    return 2;
  }
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "x-damage: no display\n");
    return 1;
  }
  int event_base, error_base;
  if (!XDamageQueryExtension(d, &event_base, &error_base)) {
    fprintf(stderr, "x-damage: the X server has no DAMAGE extension\n");
    return 1;
  }
  Window w = 0;
  for (int i = 0; i < 100 && !w; i++) {
    w = find(d, DefaultRootWindow(d), argv[1], 0);
    if (!w) {
      struct timespec pause = {0, 100000000L};
      nanosleep(&pause, NULL);
    }
  }
  if (!w) {
    fprintf(stderr, "x-damage: no window titled %s\n", argv[1]);
    return 1;
  }
  XDamageCreate(d, w, XDamageReportRawRectangles);
  XSync(d, False);
  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("ready\n");
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == event_base + XDamageNotify) {
      XDamageNotifyEvent *de = (XDamageNotifyEvent *)&e;
      printf("%d %d %d %d\n", de->area.x, de->area.y, de->area.width, de->area.height);
    }
  }
}
