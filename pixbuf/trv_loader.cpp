// gdk-pixbuf loader module for Derez(4bit) pictures (*.trv, *.tr4).
//
// The loader collects the whole file, then decodes it at the end through the
// library face and turns the colour numbers into an RGB pixbuf. The stream
// cannot be decoded as it arrives: the fill pass reads one pattern per cell
// that no group painted, so nothing is final before the last group is read.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "trv_pixbuf.h"

namespace {

// One load in progress: the host's callbacks and the bytes so far.
struct TrvLoad {
  GdkPixbufModuleSizeFunc sizeFunc;
  GdkPixbufModulePreparedFunc preparedFunc;
  GdkPixbufModuleUpdatedFunc updatedFunc;
  gpointer userData;
  GByteArray *bytes;
  bool refused;  // an increment failed: the load ends without a picture
};

// Tells the host the size (it may ask for none), then hands the picture over.
void DeliverPixbuf(const TrvLoad *load, GdkPixbuf *pixbuf) {
  int width = gdk_pixbuf_get_width(pixbuf);
  int height = gdk_pixbuf_get_height(pixbuf);
  if (load->sizeFunc != nullptr) {
    load->sizeFunc(&width, &height, load->userData);
    if (width == 0 || height == 0) return;
  }
  if (load->preparedFunc != nullptr) load->preparedFunc(pixbuf, nullptr, load->userData);
  if (load->updatedFunc != nullptr) {
    load->updatedFunc(pixbuf, 0, 0, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), load->userData);
  }
}

gpointer BeginTrvLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                      GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError **) {
  TrvLoad *load = g_new0(TrvLoad, 1);
  load->sizeFunc = sizeFunc;
  load->preparedFunc = preparedFunc;
  load->updatedFunc = updatedFunc;
  load->userData = userData;
  load->bytes = g_byte_array_new();
  return load;
}

gboolean AddTrvBytes(gpointer context, const guchar *buffer, guint size, GError **error) {
  TrvLoad *load = static_cast<TrvLoad *>(context);
  if (size > MaximumStreamBytes - load->bytes->len) {
    SetTooLargeError(error);
    load->refused = true;
    return FALSE;
  }
  g_byte_array_append(load->bytes, buffer, size);
  return TRUE;
}

// Called once at the end of every load, also after a failed increment (with
// a null error); frees the load whatever happens.
gboolean StopTrvLoad(gpointer context, GError **error) {
  TrvLoad *load = static_cast<TrvLoad *>(context);
  GError *failure = nullptr;
  GdkPixbuf *pixbuf = nullptr;
  if (load->refused) {
    SetTooLargeError(&failure);
  } else {
    pixbuf = DecodeTrvPixbuf(load->bytes->data, load->bytes->len, &failure);
  }
  if (pixbuf != nullptr) {
    DeliverPixbuf(load, pixbuf);
    g_object_unref(pixbuf);
  } else {
    g_propagate_error(error, failure);
  }
  g_byte_array_unref(load->bytes);
  g_free(load);
  return pixbuf != nullptr;
}

// Unused by GIO's content sniffing, which decides for gdk-pixbuf on Linux;
// the format has no signature to offer anyway.
GdkPixbufModulePattern NoSignature[] = {{nullptr, nullptr, 0}};
char FormatName[] = "trv";
char FormatDescription[] = "Derez(4bit)";
char FormatLicense[] = "MIT";  // the project's own, as LICENSE says
char MimeType[] = "image/x-derez-trv";
char *MimeTypes[] = {MimeType, nullptr};
char TrvExtension[] = "trv";
char Tr4Extension[] = "tr4";
char *Extensions[] = {TrvExtension, Tr4Extension, nullptr};

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule *module) {
  module->begin_load = BeginTrvLoad;
  module->stop_load = StopTrvLoad;
  module->load_increment = AddTrvBytes;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat *info) {
  info->name = FormatName;
  info->signature = NoSignature;
  info->description = FormatDescription;
  info->mime_types = MimeTypes;
  info->extensions = Extensions;
  info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
  info->license = FormatLicense;
}

}  // extern "C"
