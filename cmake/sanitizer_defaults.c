/* Run-time defaults of the address sanitizer for the test and example
 * programs of a sanitized build.
 *
 * The ODBC driver manager unloads a driver (and the libraries it pulled in)
 * when its last connection closes. The leak checker keeps the dynamic
 * thread-local blocks it saw through __tls_get_addr and scans them at exit;
 * for an unloaded library those records are stale and the scan itself
 * crashes ("Tracer caught signal 11"). Not intercepting __tls_get_addr
 * keeps the records out; static thread-local storage is still scanned. */
const char *__asan_default_options(void);
const char *__asan_default_options(void) { return "intercept_tls_get_addr=0"; }
