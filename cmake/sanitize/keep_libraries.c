/* Sanitizer builds only: libraries stay loaded until the process ends.
 *
 * The GL driver allocates a little it never frees and is unloaded when the last context goes;
 * the leak checker at exit then sees those blocks with no library to name, so no suppression can
 * match them. Keeping every library loaded lets the checker name the driver (and the suppressions
 * in .ci/lsan.supp hold). The executable exports this definition, so it stands in for the C
 * library's for every caller. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
