// Entry points with the plain names that decorated Windows names map to.
extern "C" __attribute__((visibility("default"))) int InitModule(int value) { return value * 2 + 1; }
extern "C" __attribute__((visibility("default"))) int BuildInInstrument(int a, int b) { return a - b; }
