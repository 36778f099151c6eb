// The installed springs command. The program reads icon.bmp from the folder it is started in;
// this starts it there when that folder holds an icon.bmp (a user's own sprite), and otherwise
// in the folder of the sample sprite, SPRINGS_SPRITE_DIR. It then becomes the program,
// SPRINGS_PROGRAM, with the very argument list it was given: argv[0] as the user typed it,
// which the program's usage line names, and every argument unchanged. The exit status and
// any signal are the program's own, as no process stands in between.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int, char *argv[])
{
    // Any entry of that name counts, even one that is no readable image: the program then says
    // what is wrong with it, rather than showing another sprite.
    struct stat entry;
    if (lstat("icon.bmp", &entry) != 0 && chdir(SPRINGS_SPRITE_DIR) != 0) {
        fprintf(stderr, "%s: cannot enter %s: %s\n", argv[0], SPRINGS_SPRITE_DIR,
                strerror(errno));
        return 1;
    }
    execv(SPRINGS_PROGRAM, argv);
    fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], SPRINGS_PROGRAM, strerror(errno));
    return 1;
}
