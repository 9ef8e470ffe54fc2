#include "Exceptions.h"

#include <string>
#include <utility>

// Kept out of line so that the return address is the code that raised the failure.
__attribute__((noinline)) Exception::Exception(std::string message)
    : m_message(std::move(message)), m_address(__builtin_extract_return_addr(__builtin_return_address(0))) {}
