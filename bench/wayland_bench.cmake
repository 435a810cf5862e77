# The Wayland measurement: the floor program on libwayland-client alone, and the tool that
# runs it and the program under headless sway. Included by this folder's CMakeLists.txt.
if(NOT TARGET toolkit_wayland)
  return()
endif()

set(wayland_floor_protocols)
hover_wayland_protocol(wayland_floor_protocols
  ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml xdg-shell
  ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
hover_wayland_protocol(wayland_floor_protocols
  ${WAYLAND_PROTOCOLS_DIR}/unstable/xdg-decoration/xdg-decoration-unstable-v1.xml
  xdg-decoration ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
add_executable(hover_wayland_floor wayland_floor.c ${floor_pixels} ${wayland_floor_protocols})
set_target_properties(hover_wayland_floor PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON)
target_include_directories(hover_wayland_floor PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated
                                                       ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
target_link_libraries(hover_wayland_floor PRIVATE PkgConfig::WAYLAND_CLIENT hover_warnings)

# The Wayland true floor: the floor that also measures the text height, as the X11 one does.
add_executable(hover_wayland_true_floor wayland_floor.c text_height.c ${floor_pixels}
                                        ${wayland_floor_protocols})
set_target_properties(hover_wayland_true_floor PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON)
target_compile_definitions(hover_wayland_true_floor PRIVATE FLOOR_MEASURES_TEXT)
target_include_directories(hover_wayland_true_floor PRIVATE
                           ${CMAKE_CURRENT_BINARY_DIR}/generated
                           ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols
                           ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(hover_wayland_true_floor PRIVATE PkgConfig::WAYLAND_CLIENT
                                                       PkgConfig::BENCH_FONTS hover_warnings)

# The measuring tool runs both under the test kit's headless sway.
if(TARGET wl_test_support AND TARGET hover)
  add_executable(hover_wayland_bench wayland_bench.cpp)
  target_link_libraries(hover_wayland_bench PRIVATE wl_test_support hover_warnings)
  add_custom_target(wayland_bench
    COMMAND hover_wayland_bench --program $<TARGET_FILE:hover>
                                --floor $<TARGET_FILE:hover_wayland_floor>
                                --true-floor $<TARGET_FILE:hover_wayland_true_floor>
    DEPENDS hover hover_wayland_floor hover_wayland_true_floor hover_wayland_bench
    USES_TERMINAL VERBATIM)
  add_custom_target(wayland_bench_smoke
    COMMAND hover_wayland_bench --smoke --program $<TARGET_FILE:hover>
                                --floor $<TARGET_FILE:hover_wayland_floor>
                                --true-floor $<TARGET_FILE:hover_wayland_true_floor>
    DEPENDS hover hover_wayland_floor hover_wayland_true_floor hover_wayland_bench
    USES_TERMINAL VERBATIM)
endif()
