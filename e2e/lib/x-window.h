/* The X tools' shared lookup: the window of a title at most four levels below `w`
 * (the top-level window, its frame, and the toolkit's own windows). */
#ifndef KVX_X_WINDOW_H
#define KVX_X_WINDOW_H
#include <X11/Xlib.h>
#include <string.h>

static Window find(Display *d, Window w, const char *title, int depth) {
  char *name = NULL;
  if (XFetchName(d, w, &name) && name) {
    int same = strcmp(name, title) == 0;
    XFree(name);
    if (same) return w;
  }
  if (depth > 3) return 0;
  Window root, parent, *kids = NULL, found = 0;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; i++) found = find(d, kids[i], title, depth + 1);
  if (kids) XFree(kids);
  return found;
}
#endif
