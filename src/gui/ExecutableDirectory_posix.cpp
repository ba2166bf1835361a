/*
 * Finds the program's own directory by resolving the /proc/self/exe link and cutting the file
 * name.
 */
#include "gui/ExecutableDirectory.h"

#include <limits.h>
#include <unistd.h>

std::string ExecutableDirectory() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminator, so the length must come from n.
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    path.resize(slash);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}
