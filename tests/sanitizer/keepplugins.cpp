// Linked into the program and the tests of sanitizer builds only. libVLC unloads its plugins when
// its last instance goes, before the leak check runs at exit: what a plugin leaked is then reported
// with frames in unknown modules, which no suppression can name. A dlclose that keeps every
// library loaded leaves those frames resolvable, so the suppressions can match them by library.
extern "C" int dlclose(void*)
{
    return 0;
}
