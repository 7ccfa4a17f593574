#pragma once
// Signal handlers written as plain functions of the signal's argument types,
// handed to GObject's untyped connect: the one cast every GTK program makes.

#include <glib-object.h>

namespace harnwick::linux_shell {

template <class R, class... Args>
GCallback as_callback(R (*handler)(Args...)) {
    return reinterpret_cast<GCallback>(handler);
}

}  // namespace harnwick::linux_shell
