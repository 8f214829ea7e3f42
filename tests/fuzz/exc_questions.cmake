# The questions of the exclusion interface (values, printer options and values, watermark lists, the
# base, the INI path) with exact-size and NULL buffers.
if(TARGET kvapi)
  file(GLOB kv_fuzz_exc_questions_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/api/exc_*.cpp)
  kv_fuzz_target(exc_questions ${CMAKE_CURRENT_LIST_DIR}/exc_questions_fuzz.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/corpus/exc_questions
                 LIBS kvapi INCLUDES ${CMAKE_SOURCE_DIR}/api ${CMAKE_SOURCE_DIR}/api/include
                 INSTRUMENT ${kv_fuzz_exc_questions_sources})
  add_dependencies(exc_questions_replay kv_model_data kvdrvui KV8350us KV8350jp)
endif()
