#pragma once
// The desktop's larger text in the program's pages. GTK learns of it as a
// font resolution (GDK_DPI_SCALE, Xft.dpi, a settings daemon's text scaling
// factor), and WebKitGTK makes that resolution a zoom of each whole page, so
// that a CSS pixel would be more than one of the window's logical pixels.
// Every size the program has is in logical pixels, the pages' own included:
// the main page sends its box's size for its window, the banner's pill is
// drawn for the banner's window. So each view zooms its text alone, and a
// CSS pixel stays a logical pixel (GDK_SCALE is the pages' device pixel
// ratio, as for any HiDPI screen) while the text takes the size the user
// asked for.

typedef struct _WebKitWebView WebKitWebView;

namespace harnwick::linux_shell {

// Zooms the text of `view` alone by the desktop's text scale, now and
// whenever that scale changes. `view` is new and has settings of its own:
// no other view may share them.
void zoom_text_only(WebKitWebView* view);

}  // namespace harnwick::linux_shell
