// Linked into the desktop layer's sanitized test programs (the platform's
// tests, the shell's probe): each sanitizer reads its suppressions from the
// list beside this file, whether the program runs under CTest or by hand.
// Options given in the environment still apply on top of these.
extern "C" const char* __tsan_default_options();
extern "C" const char* __lsan_default_options();
extern "C" const char* __ubsan_default_options();

extern "C" const char* __tsan_default_options() {
    return "suppressions=" HARNWICK_DESKTOP_SUPPRESSIONS "/tsan.supp";
}

extern "C" const char* __lsan_default_options() {
    return "suppressions=" HARNWICK_DESKTOP_SUPPRESSIONS "/lsan.supp:print_suppressions=0";
}

extern "C" const char* __ubsan_default_options() {
    return "suppressions=" HARNWICK_DESKTOP_SUPPRESSIONS "/ubsan.supp";
}
