// Stands in for the program behind the springs command in launcher_test.sh: prints the folder
// it was started in, then each of its arguments, argv[0] included, in brackets, one a line, and
// exits with the status SHOW_START_STATUS names (default 0).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    char folder[4096];
    if (!getcwd(folder, sizeof folder))
        return 100;
    printf("%s\n", folder);
    for (int i = 0; i < argc; ++i)
        printf("[%s]\n", argv[i]);
    const char *status = getenv("SHOW_START_STATUS");
    return status ? atoi(status) : 0;
}
