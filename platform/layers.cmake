# The libraries of the platform layers, each as "folder:what it stands on",
# lowest first. The folder is the library's own under platform/ (its files,
# less its tests/); what it stands on is the core's rooms it uses, with every
# room beneath them as app/layers.cmake says, and platform libraries listed
# before it, with all they stand on in turn. A library includes and links
# those and nothing else: not the rest of the core, not another platform
# library beside it.
#
# This list is the only statement of it: cmake/layers.cmake gives each of
# these libraries an include tree of just what it stands on and links it to
# those libraries, and scripts/check-layers reads it for the include
# spellings. The core's own system files (platform/<system>/core/) are no
# platform library: each is built into a room of the core and held to it,
# the room being the folder it sits in as in app/ (a file at the top of
# core/ serves the seams).
set(HARNWICK_PLATFORM_LAYERS
  # The X11 sampler and window operations, media players, random bytes:
  # the platform seam and the text helpers of base.
  "linux/desktop:seams"
  # GTK windows with their pages and the page bridge, tray, single instance:
  # the shell seam, records (the page bridge's JSON), the page store's
  # request rules, and the desktop's random source.
  "linux/shell:records,pages,linux/desktop"
  # The program (main.cpp): start-up on the shell and the desktop.
  "linux:startup,linux/shell,linux/desktop"
  # The Win32 sampler, window operations, icon and random source.
  "windows:seams")
