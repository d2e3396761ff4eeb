// Every MP3 decoder handle of the process is made quiet.
//
// libmpg123 prints its own warnings and notes ("Xing stream size off…", "Illegal
// Audio-MPEG-Header…") on standard error unless a handle carries MPG123_QUIET, and SDL_mixer
// creates its handles without that flag and offers no hint to set it. The program says what
// matters itself (a file that cannot be played is reported as such), so this definition stands
// in for the library's mpg123_new: the linker exports it from the executable, SDL_mixer's calls
// bind to it, and it creates the handle with the library's own function and adds the flag.

#include <dlfcn.h>
#include <mpg123.h>

extern "C" mpg123_handle* mpg123_new(const char* decoder, int* error) {
    using NewHandle = mpg123_handle* (*)(const char*, int*);
    static const auto next = reinterpret_cast<NewHandle>(dlsym(RTLD_NEXT, "mpg123_new"));
    if (!next) {
        if (error)
            *error = MPG123_ERR;
        return nullptr;
    }
    mpg123_handle* handle = next(decoder, error);
    if (handle)
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    return handle;
}
