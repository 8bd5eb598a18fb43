// Compiled into every test program (an interface source of vorn_test_support).
//
// fontconfig loses a few hundred bytes once per process while it parses its XML configuration.
// LeakSanitizer asks this hook for suppressions; naming only fontconfig's own library keeps every
// leak of ours reported. Builds without the sanitizer never call these hooks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// libX11 releases a display's lock once more than it took it when a lost connection's exit handler
// returns (a connection killed or its server gone): ThreadSanitizer reports that as an unlock of an
// unlocked mutex inside libX11. Naming only libX11's own library keeps every report of ours.
extern "C" const char* __tsan_default_suppressions() { return "mutex:libX11.so\n"; }
