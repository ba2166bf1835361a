# Test programs that exercise Linux-only machinery (fork, POSIX spawn, /dev/shm) and so
# are not built for Windows. Their logic is covered there by the tests that remain, by the Windows
# tests of the platform bodies (tests/test_*_win32.cpp) and by the end-to-end check
# (scripts/windows-e2e).
set(_posix_only_tests
  test_analyzer_console          # Debian's Python runs the snippet
  test_config_save               # fork, resource limits
  test_file_places               # the XDG rule (the Windows body reads APPDATA)
  test_bridge_log_place          # the bridge's log beside Rimtor's Linux debug logs
  test_force_loop_with_sim       # POSIX spawn of the simulator
  test_game_e2e                  # POSIX spawn of the simulator and the program
  test_game_hostile_files        # truncate, chown and /dev/shm
  test_game_lock                 # shm_open of a half-made object
  test_game_sim                  # POSIX spawn, /dev/shm
  test_log_write_failures        # file-size limit, /dev/full
  test_log_drain_linux           # the drain thread's sleeps, read from /proc
  test_memory_lock_linux         # mlockall, resource limits and fork
  test_force_loop_with_sim       # POSIX spawn of the simulator
  test_telemetry_log_crosscheck  # fork of the analyzer
  test_realtime_priority         # Linux scheduling, capabilities and fork
  test_program_command_line      # POSIX spawn of the program
  test_wheel_test_program        # POSIX spawn of the program and the simulator
)
foreach(_t ${_posix_only_tests})
  list(FILTER TEST_SOURCES EXCLUDE REGEX "/${_t}\\.cpp$")
endforeach()

# Single cases that state the Linux way of a platform fact, by program. On Windows the game's end
# is its window (test_game_presence_win32), not the removal of the object's name.
set(RIMTOR_WIN_GTEST_FILTER_test_game_connector "-GameConnectorTest.GameGoneDisconnectsAndReconnectsWhenBack")
# The bridge's file is read on Linux only, and there a game ends by removing its object's name; the
# Windows program's connection through the loop is checked end to end (scripts/windows-e2e).
set(RIMTOR_WIN_GTEST_FILTER_test_game_lifecycle
    "-LifecycleTest.BridgeIs*:LifecycleTest.ABridge*:LifecycleTest.LoopConnects*:LifecycleTest.FrozenData*")
