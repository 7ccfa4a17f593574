// Built into the test program under ThreadSanitizer only. GLib, GIO and
// GObject are not built with it: their reference counts and slice allocator
// hand memory between GLib's own threads (the "gdbus" worker, the thread pool)
// through atomics the sanitizer cannot see, so the frees and fills that GLib
// makes through the intercepted C library look like races. Calls made from
// those libraries are left out; every access in our own code is still checked.
extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libgio-2.0.so.0\n"
           "called_from_lib:libgobject-2.0.so.0\n";
}
