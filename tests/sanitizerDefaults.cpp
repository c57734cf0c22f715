// tests/sanitizerDefaults.cpp
// Sanitizer settings built into every program of a sanitized build.
//
// The whole-run tests start zorvak and the archivers with a bare environment, so ASAN_OPTIONS
// would never reach them; built in, the settings hold for every child as well. A report must
// fail its test even where the test expects exit code 1 (the usage text and every fatal error
// end with 1, the sanitizers' default), hence an exit code of its own that no DOS error number
// shares. ASAN_OPTIONS and UBSAN_OPTIONS, when set, still override these.

extern "C" {

const char* __asan_default_options()
{
    return "halt_on_error=1:abort_on_error=0:exitcode=86:detect_leaks=1:strict_string_checks=1:"
           "detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1";
}

const char* __ubsan_default_options()
{
    return "halt_on_error=1:abort_on_error=0:exitcode=86:print_stacktrace=1";
}

// The capped pool is a static arena, not heap, so live pool blocks at exit() are no leak.
const char* __lsan_default_options()
{
    return "exitcode=86";
}

} // extern "C"
