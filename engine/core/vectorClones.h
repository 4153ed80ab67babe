#pragma once

// KORIN_VECTOR_CLONES before a function with a plain loop over pixels or samples has the
// compiler build the function twice on x86-64: for the baseline every x86-64 processor runs, and
// for AVX2, whose vectors are twice as wide. The loader picks the copy the processor supports when
// the program starts, so the build still runs anywhere. Both copies compute the same results; use
// it only on loops of integer or exact operations, where the width cannot change a value.
//
// Sanitized builds keep one copy: the loader runs the function that picks the copy before the
// sanitizer's runtime is set up, and the sanitizer's checks in that function would crash.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORIN_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORIN_SANITIZED_BUILD 1
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && defined(__ELF__) && !defined(KORIN_SANITIZED_BUILD)
#define KORIN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORIN_VECTOR_CLONES
#endif
