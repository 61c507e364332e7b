// Runs inside WebKit's web process. Raw-byte answers of the shell (response bodies above all) reach
// the page here as a shared-memory file descriptor, read straight into an ArrayBuffer of the page's
// script: no base64, no script text to parse.
//
// Message "kvx-bytes": parameters (t id, t size), one descriptor. The reply tells the shell that the
// bytes were delivered; without a reply (no extension, not our page) the shell answers as before.

#include <errno.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#define OWN_PAGE_PREFIX "korvanex://localhost/"

// Reads the descriptor's `size` bytes into `data`.
static gboolean read_all(int fd, guint8* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, data + done, size - done, (off_t)done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FALSE;
    done += (size_t)n;
  }
  return TRUE;
}

// A buffer of at least `size` bytes that the page has finished with, or NULL.
static JSCValue* take_spare(JSCContext* js, guint64 size) {
  JSCValue* take = jsc_context_get_value(js, "__kvxShellSpare");
  JSCValue* buffer = NULL;
  if (jsc_value_is_function(take)) {
    buffer = jsc_value_function_call(take, G_TYPE_DOUBLE, (double)size, G_TYPE_NONE);
    gsize length = 0;
    if (buffer && !(jsc_value_is_array_buffer(buffer) && jsc_value_array_buffer_get_data(buffer, &length) && length >= size))
      g_clear_object(&buffer);
  }
  g_object_unref(take);
  if (jsc_context_get_exception(js)) jsc_context_clear_exception(js);
  return buffer;
}

static gboolean deliver(WebKitWebPage* page, guint64 id, int fd, guint64 size) {
  // Only our own page's top frame receives bodies.
  const char* uri = webkit_web_page_get_uri(page);
  if (!uri || !g_str_has_prefix(uri, OWN_PAGE_PREFIX) || size == 0 || size > ((guint64)1 << 32)) return FALSE;

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSCContext* js = webkit_frame_get_js_context(frame);
  gboolean delivered = FALSE;
  JSCValue* fn = jsc_context_get_value(js, "__kvxShellBytes");
  JSCValue* ctor = jsc_context_get_value(js, "ArrayBuffer");
  if (jsc_value_is_function(fn) && jsc_value_is_constructor(ctor)) {
    // The buffer is one the page has handed back, or else made by the page's engine (buffers over
    // outside memory are not allowed in this process); the bytes are read straight into it: one
    // copy, no script text.
    JSCValue* buffer = take_spare(js, size);
    if (!buffer) buffer = jsc_value_constructor_call(ctor, G_TYPE_DOUBLE, (double)size, G_TYPE_NONE);
    gsize length = 0;
    guint8* data = buffer && jsc_value_is_array_buffer(buffer) ? jsc_value_array_buffer_get_data(buffer, &length) : NULL;
    if (data && length >= size && read_all(fd, data, (size_t)size)) {
      JSCValue* result = jsc_value_function_call(fn, G_TYPE_DOUBLE, (double)id, JSC_TYPE_VALUE, buffer, G_TYPE_DOUBLE,
                                                 (double)size, G_TYPE_NONE);
      delivered = result && jsc_value_is_boolean(result) && jsc_value_to_boolean(result);
      if (result) g_object_unref(result);
    }
    if (buffer) g_object_unref(buffer);
    if (jsc_context_get_exception(js)) jsc_context_clear_exception(js);
  }
  g_object_unref(ctor);
  g_object_unref(fn);
  g_object_unref(js);
  return delivered;
}

static gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer unused) {
  (void)unused;
  if (g_strcmp0(webkit_user_message_get_name(message), "kvx-bytes") != 0) return FALSE;
  gboolean delivered = FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(tt)")) && fds && g_unix_fd_list_get_length(fds) == 1) {
    guint64 id = 0, size = 0;
    g_variant_get(params, "(tt)", &id, &size);
    int fd = g_unix_fd_list_get(fds, 0, NULL);
    if (fd >= 0) {
      delivered = deliver(page, id, fd, size);
      close(fd);
    }
  }
  webkit_user_message_send_reply(message, webkit_user_message_new("kvx-bytes", g_variant_new_boolean(delivered)));
  return TRUE;
}

static void on_page_created(WebKitWebExtension* extension, WebKitWebPage* page, gpointer unused) {
  (void)extension;
  (void)unused;
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), NULL);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), NULL);
}
