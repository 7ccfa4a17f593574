#include "platform/linux/shell/text_zoom.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace harnwick::linux_shell {

namespace {

// WebKit's scale for the font resolution, read as it reads it.
double text_scale() {
    double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
    if (dpi <= 0) {
        int xft_dpi = 0;
        g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &xft_dpi, nullptr);
        dpi = xft_dpi / 1024.0;
    }
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

// WebKit keeps a page zoom and a text zoom for each view. Turning text-only
// zoom on moves whatever page zoom the view has into its text zoom and
// leaves the page itself unzoomed, whatever the view went through before
// (made under one resolution, zoomed again for the next); the zoom level
// is then the text zoom alone.
void rezoom(WebKitWebView* view) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_zoom_text_only(settings, FALSE);
    webkit_settings_set_zoom_text_only(settings, TRUE);
    webkit_web_view_set_zoom_level(view, text_scale());
}

gboolean rezoom_later(gpointer data) {
    auto* ref = static_cast<GWeakRef*>(data);
    if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(ref))) {
        rezoom(view);
        g_object_unref(view);
    }
    return G_SOURCE_REMOVE;
}

void forget(gpointer data) {
    auto* ref = static_cast<GWeakRef*>(data);
    g_weak_ref_clear(ref);
    delete ref;
}

// WebKit zooms each whole page anew for a new resolution, from a handler of
// this same change that may run before or after this one: the view is
// zoomed back once every handler has run.
void on_font_resolution(GObject*, GParamSpec*, gpointer view) {
    auto* ref = new GWeakRef;
    g_weak_ref_init(ref, view);
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &rezoom_later, ref, &forget);
}

}  // namespace

void zoom_text_only(WebKitWebView* view) {
    rezoom(view);
    g_signal_connect_object(gtk_settings_get_default(), "notify::gtk-xft-dpi",
                            G_CALLBACK(&on_font_resolution), view, GConnectFlags{});
}

}  // namespace harnwick::linux_shell
