// Included first by the files compiled for AVX-512. GCC 12's AVX-512 intrinsics start some
// results from an undefined register, which its own uninitialised-value warnings then flag
// inside the intrinsic headers; these warnings stay off for the rest of such a file.
#pragma once

#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic ignored "-Wuninitialized"
    #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
