# Libraries of the Windows build, compiled from source: LZ4 and Dear ImGui from Debian's source
# packages (unpacked into RIMTOR_WIN_DEPS by scripts/build-windows), GoogleTest from Debian's
# /usr/src/googletest.
set(RIMTOR_WIN_DEPS "${CMAKE_BINARY_DIR}/_deps" CACHE PATH "Unpacked sources of lz4 and imgui")

set(_lz4_dir "${RIMTOR_WIN_DEPS}/lz4-1.9.4/lib")
set(_imgui_dir "${RIMTOR_WIN_DEPS}/imgui-1.86")
foreach(_f "${_lz4_dir}/lz4.c" "${_imgui_dir}/imgui.cpp")
  if(NOT EXISTS "${_f}")
    message(FATAL_ERROR "${_f} is missing: run scripts/build-windows, which fetches the sources")
  endif()
endforeach()

add_library(rimtor_lz4 STATIC "${_lz4_dir}/lz4.c")
target_include_directories(rimtor_lz4 SYSTEM PUBLIC "${_lz4_dir}")
set(RIMTOR_LZ4_LIB rimtor_lz4)

add_library(rimtor_imgui STATIC
  "${_imgui_dir}/imgui.cpp" "${_imgui_dir}/imgui_draw.cpp" "${_imgui_dir}/imgui_tables.cpp"
  "${_imgui_dir}/imgui_widgets.cpp" "${_imgui_dir}/imgui_demo.cpp"
  "${_imgui_dir}/backends/imgui_impl_win32.cpp" "${_imgui_dir}/backends/imgui_impl_dx11.cpp")
# The panels include <imgui.h> and <imgui_impl_*.h>, as with Debian's libimgui-dev on Linux.
target_include_directories(rimtor_imgui SYSTEM PUBLIC "${_imgui_dir}" "${_imgui_dir}/backends")
target_compile_options(rimtor_imgui PRIVATE -w)
target_link_libraries(rimtor_imgui PUBLIC d3d11 dxgi d3dcompiler dwmapi gdi32 imm32 user32)
set(RIMTOR_IMGUI_LIB rimtor_imgui)

set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/_googletest" EXCLUDE_FROM_ALL)

# C99 printf/scanf everywhere (%zu, %hhX, %lld), M_PI from <cmath>, no min/max macros from <windows.h>.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1 NOMINMAX _USE_MATH_DEFINES)
