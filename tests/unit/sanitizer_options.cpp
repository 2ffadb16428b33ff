// Some tests ask for blocks no machine has (2^30 x 2^30 pixels) and expect
// the renderer to be told no. Under AddressSanitizer such a request aborts
// the program unless the allocator may answer with null, as the ordinary
// allocator does.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
