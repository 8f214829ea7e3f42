# The judge of kept answers: the program that makes one call of the driver set in a process of its own,
# which the property in kept_judge_test.cpp runs after each call of its long process.
if(TARGET kvplatform)
  add_executable(kept_call ${CMAKE_CURRENT_LIST_DIR}/kept_call.cpp)
  kv_test_code(kept_call)
  kv_sanitizer_defaults(kept_call)
  target_link_libraries(kept_call PRIVATE kvplatform)
  target_include_directories(kept_call PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/api/include)
  set_target_properties(kept_call PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()
if(TARGET cross_tests AND TARGET kept_call)
  add_dependencies(cross_tests kept_call)
  target_compile_definitions(cross_tests PRIVATE KV_KEPT_CALL="$<TARGET_FILE:kept_call>")
endif()
