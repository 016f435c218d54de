// The library's sources live in one folder per subsystem below this one
// (r, read, cells, numeric, io, simd, vex, write; see CONTRIBUTING.md), and
// src/Makevars lists them. R's package check looks for sources at the top of
// src/ only, so this file marks the library's root; it holds no code.
