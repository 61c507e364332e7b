/* Asks every top-level X window whose title is argv[1] to close, as a window manager's close
 * button does (WM_DELETE_WINDOW). Prints how many windows were asked. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>

/* Walks the window tree depth first from the root, sends a close request to the windows whose
   title matches exactly, and adds up how many were sent. main looks up the two atoms once, passes
   them down, and turns the total into the exit status: 0 if at least one window was asked, 1 if
   none. */
static int ask(Display *d, Window w, const char *title, Atom protocols, Atom del, int depth) {
  int n = 0;
  char *name = NULL;
  if (XFetchName(d, w, &name) && name) {
    if (strcmp(name, title) == 0) {
      XEvent ev;
      memset(&ev, 0, sizeof ev);
      ev.xclient.type = ClientMessage;
      ev.xclient.window = w;
      ev.xclient.message_type = protocols;
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = (long)del;
      ev.xclient.data.l[1] = CurrentTime;
      /* With an empty event mask the event goes to the client that created the window. */
      XSendEvent(d, w, False, NoEventMask, &ev);
      n++;
    }
    XFree(name);
  }
  /* The root is depth 0, so windows at depth 4 still have their title checked, but their children
     are not visited. */
  if (depth > 3) return n;
  Window root, parent, *children = NULL;
  unsigned int count = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; i++) n += ask(d, children[i], title, protocols, del, depth + 1);
    if (children) XFree(children);
  }
  return n;
}

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  Display *d = XOpenDisplay(NULL);
  if (!d) return 3;
  Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
  int n = ask(d, DefaultRootWindow(d), argv[1], protocols, del, 0);
  XFlush(d);
  XCloseDisplay(d);
  printf("%d\n", n);
  return n > 0 ? 0 : 1;
}
