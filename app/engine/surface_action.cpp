#include "app/engine/surface_action.h"

namespace harnwick {

BannerView banner_view(Banner kind, std::int64_t value) {
    BannerView view{kind, std::nullopt};
    // value becomes until only for break_start; every other kind leaves it empty.
    if (kind == Banner::break_start) view.until = value;
    return view;
}

}  // namespace harnwick
