/* Types a text into the top-level X window titled argv[1] as a keyboard does, through the XTEST
 * extension (the way xdotool types): each character is a key press and a release, then a pause of
 * argv[3] milliseconds (0: none). Prints, one line per key, the wall-clock time in milliseconds at
 * which its press was sent, so that a page can time each key from there to its frame.
 * Types lower-case letters, digits and "/" only.
 *   xkeys TITLE TEXT GAP_MS */
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include "../e2e/lib/x-window.h"

static double now_ms(void) {
  struct timeval tv;
  gettimeofday(&tv, NULL);
  return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: xkeys TITLE TEXT GAP_MS\n");
    return 2;
  }
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "xkeys: no display\n");
    return 1;
  }
  int ev, er, major, minor;
  if (!XTestQueryExtension(d, &ev, &er, &major, &minor)) {
    fprintf(stderr, "xkeys: the X server has no XTEST extension\n");
    return 1;
  }
  Window w = find(d, DefaultRootWindow(d), argv[1], 0);
  if (!w) {
    fprintf(stderr, "xkeys: no window titled %s\n", argv[1]);
    return 1;
  }
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  long gap = atol(argv[3]);
  for (const char *p = argv[2]; *p; p++) {
    KeySym sym = *p == '/' ? XK_slash : (KeySym)(unsigned char)*p;
    KeyCode code = XKeysymToKeycode(d, sym);
    if (!code) {
      fprintf(stderr, "xkeys: no key for '%c'\n", *p);
      return 1;
    }
    printf("%.3f\n", now_ms());
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
    if (gap > 0) {
      struct timespec ts = {gap / 1000, (gap % 1000) * 1000000L};
      nanosleep(&ts, NULL);
    }
  }
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
