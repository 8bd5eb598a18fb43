// Compiled into every test program (an interface source of vorn_test_support).
//
// fontconfig loses a few hundred bytes once per process while it parses its XML configuration.
// LeakSanitizer asks this hook for suppressions; naming only fontconfig's own library keeps every
// leak of ours reported. Builds without the sanitizer never call it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
