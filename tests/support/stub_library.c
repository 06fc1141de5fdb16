/* A shared library with one function and none of SDL's or GL's: the tests' stand-in for a library
 * that opens but lacks what the game resolves from it. */
int ld_stub_answer(void) { return 42; }
