/*
 * Moves a window up just enough to keep its bottom in the work area, never above its top.
 */
#include "platform/linux/shell/window_place.h"

#include <algorithm>

namespace harnwick::linux_shell {

Place keep_inside(Place home, int height, const Area& area) {
    const int bottom = area.y + area.height;
    if (home.y + height <= bottom) return home;
    return {home.x, std::max(area.y, bottom - height)};
}

}  // namespace harnwick::linux_shell
