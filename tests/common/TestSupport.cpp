// Test support is header-only; this file keeps the library non-empty.
