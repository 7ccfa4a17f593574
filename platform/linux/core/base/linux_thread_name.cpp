#include "app/base/thread_name.h"

#include <pthread.h>

#include <algorithm>
#include <array>

namespace harnwick {

void set_current_thread_name(std::string_view name) {
    std::array<char, k_thread_name_limit + 1> text{};
    const std::size_t length = std::min(name.size(), k_thread_name_limit);
    std::copy_n(name.data(), length, text.data());
    (void)pthread_setname_np(pthread_self(), text.data());
}

}  // namespace harnwick
