# Test programs that exercise Linux-only machinery (fork, POSIX spawn and sockets, /dev/shm) and so
# are not built for Windows. Their logic is covered there by the tests that remain and by the
# Windows end-to-end check (scripts/windows-e2e).
set(_posix_only_tests
)
foreach(_t ${_posix_only_tests})
  list(FILTER TEST_SOURCES EXCLUDE REGEX "/${_t}\\.cpp$")
endforeach()
