// A library that is no automation server: it has no DllGetClassObject.
extern "C" __attribute__((visibility("default"))) int qyxNotAServer() { return 1; }
