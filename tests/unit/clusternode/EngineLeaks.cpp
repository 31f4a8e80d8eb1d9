// The sanitizer build's leak check, for this test program only: the cluster
// engine (dqlite 1.11) frees a node's Raft I/O and event loop only from the
// node's own loop, which runs once the node has started, so a node that is
// made and destroyed without a start (the tests of an address taken and of
// data the engine refuses) leaves allocations behind in the engine's
// libraries and in the SQLite heap it allocates from. This program has no
// SQLite use of its own, so the SQLite line hides nothing of ours; the
// program itself leaves them only on the way to exit status 1.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdqlite.so\n"
         "leak:libraft.so\n"
         "leak:libuv.so\n"
         "leak:libsqlite3.so\n";
}
#endif
