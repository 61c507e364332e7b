# The desktop executable `korvanex`: start-up, the host's commands, the context and the GTK shell.
add_library(kvx_startup STATIC ${CMAKE_SOURCE_DIR}/host/startup.cpp)
target_include_directories(kvx_startup PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kvx_startup PUBLIC Threads::Threads)

add_executable(korvanex ${CMAKE_SOURCE_DIR}/host/main.cpp)
target_link_libraries(korvanex PRIVATE kvx_startup kvx_host kvx_context kvx_http kvx_shell_gtk kvx_shell_core)
set_target_properties(korvanex PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/host)
if(KVX_TEST_HOOKS)
  target_compile_definitions(korvanex PRIVATE KVX_TEST_HOOKS)
endif()
add_dependencies(korvanex kvx_webext)
