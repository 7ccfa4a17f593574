# The rooms of the core, lowest first, each as "room:the rooms right below it".
# A room includes and links its own files and those of every room beneath it,
# all the way down; never a room above it or beside it (poll, bridge and
# updates stand side by side, and so do the page store's rules and the
# engine's rooms). "seams" is the files at the top of app/ (the shell and
# platform interfaces, the page store, the window config, the application
# context): interfaces that every room above base may use.
#
# This list is the only statement of the order: cmake/layers.cmake reads it
# (and platform/layers.cmake, what each platform library stands on),
# app/CMakeLists.txt builds one library per room on an include tree of just
# the rooms it may see, and scripts/check-layers reads it for the include
# spellings that the build cannot refuse (anything through the repository
# root).
set(HARNWICK_ROOMS
  "resources:"
  "base:resources"
  "seams:base"
  "records:seams"
  "store:records"
  "rules:store"
  "engine:rules"
  "surfaces:engine"
  "poll:surfaces"
  "bridge:surfaces"
  "updates:surfaces"
  "pages:seams"
  "commands:poll,bridge,updates,pages"
  "startup:commands")
