# Settings bundles as set-up applies them: arbitrary bytes as the bundle file.
if(TARGET kvui)
  file(GLOB kv_fuzz_inst_bundles_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/entry/inst_*.cpp)
  kv_fuzz_target(inst_bundles ${CMAKE_CURRENT_LIST_DIR}/inst_bundles_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus/inst_bundles
                 LIBS kvui INCLUDES ${CMAKE_SOURCE_DIR}/ui ${CMAKE_SOURCE_DIR}/ui/entry
                 INSTRUMENT ${kv_fuzz_inst_bundles_sources})
  add_dependencies(inst_bundles_replay kv_model_data)
endif()
