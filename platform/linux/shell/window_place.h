#pragma once
// Where a window of the program goes when its page changes its size: inside
// its monitor's work area (the screen less the panels and docks that reserve
// room), and otherwise where it was put. All in logical pixels.

namespace harnwick::linux_shell {

struct Place {
    int x = 0;
    int y = 0;
    bool operator==(const Place&) const = default;
};

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The top-left corner for a window `height` tall whose place is `home`
// (where it was centred, or moved to by the user or the program): there,
// unless its bottom would pass the work area's; then it moves up only as
// far as it must, and never above the area's top. It never moves sideways:
// a window the user left partly off the side stays so. A window that grows
// and shrinks again goes back to its place.
Place keep_inside(Place home, int height, const Area& area);

}  // namespace harnwick::linux_shell
