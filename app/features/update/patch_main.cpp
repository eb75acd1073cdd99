// A stand-in patch for the tests: writes its working folder and arguments,
// one a line, to the file "patch-ran.txt" of its working folder.
#include <unistd.h>

#include <climits>
#include <cstdio>

int main(int argc, char** argv) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    FILE* f = std::fopen("patch-ran.txt", "w");
    if (!f) return 1;
    std::fprintf(f, "%s\n", cwd);
    for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return 0;
}
