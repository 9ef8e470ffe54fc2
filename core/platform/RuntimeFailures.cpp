// The C++ runtime raises its own failures (a string too long, an index out of range) through these hooks.
// Defining them here turns them into failures of ours, which the failure report knows, and keeps the
// runtime's versions out of the executable: those drag in a second string implementation and the random
// number device, more than the whole tool's own code.
#include "logic/Exceptions.h"

#include <new>

// NOLINTBEGIN(cert-dcl58-cpp,bugprone-reserved-identifier,bugprone-std-namespace-modification): the runtime's
// documented hooks, replaced at link time
namespace std {

void __throw_bad_alloc() {
    throw bad_alloc();
}

// A count of wide characters whose size in bytes overflows: no allocation could satisfy it either.
void __throw_bad_array_new_length() {
    throw bad_alloc();
}

// A length beyond what a string can hold: no allocation could satisfy it.
void __throw_length_error(const char* /*what*/) {
    throw bad_alloc();
}

void __throw_logic_error(const char* what) {
    throw Exception(what);
}

// Variadic as the runtime declares it.
void __throw_out_of_range_fmt(const char* /*format*/, ...) { // NOLINT(modernize-avoid-variadic-functions)
    throw Exception("Index out of range");
}

void __throw_bad_function_call() {
    throw Exception("Bad function call");
}

} // namespace std
// NOLINTEND(cert-dcl58-cpp,bugprone-reserved-identifier,bugprone-std-namespace-modification)
