// Part of the plug-in binary only (not of its tests): the C++ runtime linked
// into the binary gives back its reserves when the binary is unloaded.
#ifdef TARVIK_STATIC_CXX_RUNTIME

// Frees the emergency pool that the C++ runtime reserves for throwing
// exceptions when memory is short. Defined by the runtime, declared by no
// header.
namespace __gnu_cxx {
void __freeres();
}

namespace {

// The C++ runtime is linked into this library, so each load of the library
// brings its own copy, and that copy's start-up reserves an emergency pool
// for exceptions (some 70 kB) that nothing ever frees: every reload would
// leak it. This object is constructed before every other static object of
// the library, so its destructor runs after theirs, when the library is
// being unloaded and none of its code runs again; only then is the pool
// handed back. (Freeing it in XPluginStop would leave a dangling pool to a
// plug-in that the simulator starts again without unloading it.)
struct RuntimeReservesRelease {
  ~RuntimeReservesRelease() { __gnu_cxx::__freeres(); }
};
__attribute__((init_priority(101))) RuntimeReservesRelease g_runtimeReservesRelease;

}  // namespace

#endif
