/* A program that starts and ends at once, linked statically: what starting any process
   costs on this machine, which bench/run takes off the start-up time of qelt. */
int main(void) { return 0; }
