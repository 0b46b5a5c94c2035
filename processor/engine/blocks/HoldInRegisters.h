#pragma once

/** VELKHORN_HOLD_IN_REGISTERS ("+r"(flag)), or ("+x"(number), ...) for floating-point numbers:
    from this point on the compiler cannot see into the values. It holds each as it stands, in a
    register ("r" a general one, "x" a vector one), and can neither make it again from what it
    was made of nor read it back from the memory it came from. Left to themselves, GCC and clang
    would redo a flag's comparison at each of its tests (four instructions where a held flag's
    test is two), and read two numbers just stored one by one back with one wide load, which
    waits for both stores to land where two loads take each from its own store. It costs no
    instruction. A macro, not an inline function: passing the values through even an inlined
    call changes GCC's estimates of the branches around them, and so the code it lays out. */
#define VELKHORN_HOLD_IN_REGISTERS(...) asm ("" : __VA_ARGS__)
