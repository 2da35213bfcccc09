// Defaults for the sanitizer runtimes when the tests are built with them.
//
// libstdc++ 12 releases std::stable_sort's temporary buffer with free() after
// allocating it with operator new(nothrow); AddressSanitizer reports that
// pairing although the library does it by design, so that one check is off.
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0:detect_leaks=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
