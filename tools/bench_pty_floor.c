/* What answering a key costs on this machine whatever the program does: it reads each key
   from its terminal (after poll, as qelt waits) and writes as many bytes back as qelt writes
   for a PgDn. bench/run shows its CPU per key beside qelt's. Alt-X (ESC x) ends it.
     qelt_bench_pty_floor [BYTES]       (default 318) */
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
    size_t bytes = argc > 1 ? (size_t)atoi(argv[1]) : 318;
    static char out[4096], in[4096];
    if (bytes > sizeof out) bytes = sizeof out;
    memset(out, 'x', sizeof out);
    struct termios t;
    if (tcgetattr(0, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(0, TCSANOW, &t);
    }
    if (write(1, "\x1b[H\x1b[2Jready", 12) < 0) return 1;
    for (;;) {
        struct pollfd f = {0, POLLIN, 0};
        if (poll(&f, 1, -1) < 0) return 1;
        ssize_t n = read(0, in, sizeof in);
        if (n <= 0) return 0;
        if (n == 2 && in[0] == 27 && in[1] == 'x') return 0;
        if (write(1, out, bytes) < 0) return 1;
    }
}
