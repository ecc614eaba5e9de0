// The font and X libraries keep caches for the life of the process and never
// free them; they are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libX11.so\nleak:libXft.so\nleak:libfreetype.so\n";
}
