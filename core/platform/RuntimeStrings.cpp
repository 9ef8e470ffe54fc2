// GCC 14's <string> leaves one member of std::string, _M_replace_cold, to the copy that libstdc++ instantiates
// in its string-inst.o, even in C++20, where every other member is instantiated in our own objects. Taking that
// one member from the library brings the whole object, and its unwind tables keep all its code: 27 KiB, more
// than a quarter of each tool. Instantiated here, the library's object stays out. Older libraries (GCC 12's) have
// no such member, and cmake/Tool.cmake leaves this file out there.
#include <string> // IWYU pragma: keep (the instantiation below is of its template)

template void std::basic_string<char>::_M_replace_cold(char*, size_type, const char*, size_type, size_type);
