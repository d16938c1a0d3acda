// GTK and the libraries under it keep caches for the life of the process
// (fonts, type registries, the session bus); the leak checker is told to
// leave what they hold at exit, so only our own leaks fail these tests.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libdbus-1.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libpango\n"
           "leak:libcairo.so\n"
           "leak:libatk\n"
           "leak:<unknown module>\n";
}
