// Asks the compiler to inline a function into every caller, so that the
// arguments a caller passes as constants fold into its body.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define GRID2ASC_ALWAYS_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define GRID2ASC_ALWAYS_INLINE __forceinline
#else
#define GRID2ASC_ALWAYS_INLINE inline
#endif
