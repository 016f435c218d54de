/*
 * Export and linkage markers shared by the tolvar_ headers.
 *
 * TOLVAR_API gives a function or variable default visibility, so that other
 * native code can find it in the package's shared library even when the
 * rest is built with hidden visibility. TOLVAR_BEGIN_DECLS / TOLVAR_END_DECLS
 * wrap declarations in C linkage when the header is read by a C++ compiler.
 */
#ifndef TOLVAR_API_H
#define TOLVAR_API_H

#if defined(_WIN32)
#define TOLVAR_API __declspec(dllexport)
#else
#define TOLVAR_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define TOLVAR_BEGIN_DECLS extern "C" {
#define TOLVAR_END_DECLS }
#else
#define TOLVAR_BEGIN_DECLS
#define TOLVAR_END_DECLS
#endif

#endif /* TOLVAR_API_H */
